// The spine of the engine: the process entry, the start-up sequence, the frame loop with its
// 16 ms accounting, and the orderly shutdown. An Engine owns the GameState and borrows the
// Platform it runs on; every other unit works through it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "author/live_reload.h"
#include "core/autoplay.h"
#include "core/game_state.h"
#include "debug/error_report.h"
#include "platform/instance_lock.h"
#include "platform/platform.h"
#include "platform/registry.h"

namespace koru {

struct SoundSystem;

struct EngineOptions {
  std::string gameDirectory;      // the game to play; empty: the registry's GAME_SET_DIR
  std::string fallbackDirectory;  // used when neither names one
  std::string settingsDirectory;  // the registry file and the one-instance lock
  std::string saveDirectory;      // overrides where saves and logs go; empty: the game's own
  bool developer = false;
  bool seedGiven = false;
  uint32_t seed = 0;
  int maxFrames = -1;  // stop after this many frames; -1: until the player quits
  bool trace = false;
  // Print "koru: first frame presented at N" (N: the wall clock in nanoseconds since the epoch)
  // on stderr once the first frame of the loop is shown: start-up measurements.
  bool stampFirstFrame = false;
  bool autoplay = false;  // click whenever the story waits, pick choices by the seed
  uint32_t autoplaySeed = 0;
  // Developer configuration: script sources to watch and reload on change (and on F5).
  std::string watchDirectory;
  // Developer configuration: "SCRIPT" or "SCRIPT:LABEL" (UTF-8) to start the story at, in place
  // of the start script.
  std::string startTarget;
  // Tools that drive a run (the route explorer): called at the start of every frame of the loop
  // (false ends the loop, as a quit would), and for every script record before it executes.
  std::function<bool(Engine&)> frameHook;
  std::function<void(Engine&, int slot, int32_t position, int line, int opcode)> recordHook;
  // False: the saves the game writes get a black thumbnail (of the configured size) instead of
  // a picture of the scene, for tools whose saves are never shown (the route explorer).
  bool sceneThumbnails = true;
};

// Exit statuses of RunEngine.
constexpr int kExitOk = 0;
constexpr int kExitStartUpFailed = 1;

class Engine {
 public:
  Engine(Platform& platform, EngineOptions options);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The whole run: one-instance rule, settings, window, start-up, frame loop, shutdown.
  // Returns kExitOk, or kExitStartUpFailed with the reason in StartUpError(). The window never
  // opens when start-up fails.
  int RunEngine();

  // The start-up sequence (settings must be loaded). False with StartUpError() set on failure,
  // and quitRequested is set.
  bool StartUp();
  // One pass of the loop's work: input, sound, the script or the screen in force, drawing.
  void FrameStep();
  // One frame without script or screen logic, for blocking animations. Returns lateFrames.
  int InnerFrame();

  const std::string& StartUpError() const { return startUpError_; }
  // The autoplay in force (options.autoplay), for tools that steer it.
  AutoplayState& Autoplay() { return autoplay_; }

  GameState state;
  Platform& platform;
  Registry registry;
  ErrorReporter reporter;
  EngineOptions options;
  // The sound channels, the mixer and the movie player (sound/sound.h).
  std::unique_ptr<SoundSystem> sound;
  LiveReloadState liveReload;  // the watched script sources (developer configuration)

 private:
  bool ProcessEntryBeforeWindow();
  void StampFirstFrame();
  bool StartAt(const std::string& target);
  void ReadInputDevices();
  void MeasureLateFrames();
  // `windowStands`: the game ended itself (a quit the player confirmed, the script's end), so
  // the window is still there to show a last panel; not after the window's close box or a frame
  // budget.
  void ShutDown(bool windowStands);
  void KeepGlobalSaveData(bool windowStands);
  bool Fail(const std::string& message);

  InstanceLock lock_;
  AutoplayState autoplay_;
  std::string startUpError_;
};

}  // namespace koru
