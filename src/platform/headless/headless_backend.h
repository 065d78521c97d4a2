// The headless backend: no window, a virtual clock and scripted input, so that the same input
// and seed give the same frames, bit for bit. Frames are presented on a virtual 16 ms display:
// presenting waits for the next 16 ms boundary of the virtual clock, so a frame whose work takes
// longer (a scripted "lag") is late exactly as it would be on a real display.
//
// Input script: one event per line, "FRAME VERB ARGS", '#' starts a comment. The engine sees an
// event in frame FRAME (frames count from 0). Verbs:
//   move X Y            mouse position in game pixels
//   press left|right|middle     release left|right|middle
//   click X Y           move, press left, and release it in the next frame
//   wheel N             wheel notches (positive away from the player)
//   keydown KEY         keyup KEY          key  KEY  (down, and up in the next frame)
//                       KEY: a scan code (decimal or 0x..) or a name: RETURN ESCAPE SPACE
//                       LSHIFT RSHIFT LCTRL RCTRL UP DOWN LEFT RIGHT PGUP PGDN HOME END
//                       BACK TAB DELETE F1..F12, or a single letter or digit
//   type TEXT           text typed into an active text input (UTF-8)
//   menu ID             pick window-menu item ID
//   drop PATH           a file dropped on the window
//   focus 0|1           the window loses or gains the focus
//   scale F             the player sizes the window to F times the game (e.g. 1.5)
//   lag MS              this frame's work takes MS milliseconds of virtual time
//   close               the window is closed
//   padconnect          a gamepad is plugged in (before any other pad verb)
//   paddisconnect       the gamepad is unplugged (everything on it is let go)
//   paddown BUTTON      padup BUTTON       pad BUTTON  (down, and up in the next frame)
//                       BUTTON: a game-controller name: a b x y back guide start leftstick
//                       rightstick leftshoulder rightshoulder dpup dpdown dpleft dpright
//   axis AXIS VALUE     leftx lefty rightx righty (-32768..32767, negative left and up),
//                       triggerleft triggerright (0..32767)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/headless/wav_writer.h"
#include "platform/platform.h"

namespace koru {

struct ScriptedEvent {
  int frame = 0;
  std::string verb;
  std::vector<std::string> args;
  int line = 0;  // line of the input script, for messages
};

struct HeadlessShot {
  int frame = 0;
  std::string path;
};

struct HeadlessOptions {
  std::vector<ScriptedEvent> events;
  std::vector<HeadlessShot> shots;
  int frameMilliseconds = 16;
  int desktopWidth = 1920;
  int desktopHeight = 1080;
  int refreshRate = 60;
  int workAreaHeight = 1040;  // the desktop less its panels
  LocalDateTime fixedTime{2026, 1, 1, 12, 0, 0};
  // Where everything mixed goes as a WAV file (44100 Hz stereo 16-bit); empty: nowhere.
  std::string audioOutPath;
  // Frames without a shot are presented without being drawn (the route explorer): the clock
  // and the sound go on exactly as when they are drawn.
  bool drawOnlyShotFrames = false;
};

// Parses an input script. False with "LINE: reason" in `error` for a malformed line.
bool ParseInputScript(const std::string& text, std::vector<ScriptedEvent>* events,
                      std::string* error);
// A key name or number of the input script as a scan code; -1 when unknown.
int ScanCodeFromName(const std::string& name);

class HeadlessBackend : public Backend {
 public:
  explicit HeadlessBackend(HeadlessOptions options);
  const char* Name() const override { return "headless"; }
  bool Open(int width, int height, const std::string& titleUtf8, bool resizable) override;
  void Close() override { open_ = false; }
  void SetTitle(const std::string& titleUtf8) override { title_ = titleUtf8; }
  void Resize(int /*width*/, int /*height*/) override {}
  bool PumpEvents(InputDevice& input) override;
  void Present(const uint32_t* pixels, int width, int height, const WindowMenu& menu) override;
  bool NextFrameSeen() override;
  uint32_t Milliseconds() override { return now_; }
  void SleepMilliseconds(int ms) override;
  void DesktopSize(int* width, int* height) override;
  int RefreshRate() override { return options_.refreshRate; }
  LocalDateTime Now() override;
  bool MoreInputPending() override;
  // Window modes are accepted and recorded; there is no window to change.
  bool SetFullscreen(bool fullscreen) override;
  void SetFrameStyle(int style) override { frameStyle_ = style; }
  void MoveWindowTo(int x, int y) override;
  double WindowScale() override { return scale_; }
  void SetWindowScale(double scale) override;
  std::vector<DisplayMode> DisplayModes() override;
  int WorkAreaHeight() override { return options_.workAreaHeight; }
  // Nothing is opened: the address is written on stderr as "web: ADDRESS" and kept.
  void OpenAddress(const std::string& address) override;

  bool Fullscreen() const { return fullscreen_; }
  int FrameStyle() const { return frameStyle_; }
  int WindowX() const { return windowX_; }
  int WindowY() const { return windowY_; }
  const std::vector<std::string>& OpenedAddresses() const { return opened_; }

  // The virtual audio device: mixes exactly as many sample frames as the virtual clock has
  // advanced (44.1 per millisecond, the fraction carried), into the WAV file when one was asked.
  bool OpenAudio(AudioSource* source, std::string* why) override;
  void CloseAudio() override;
  // Errors writing the audio file, for the caller to report.
  const std::vector<std::string>& AudioErrors() const { return audioErrors_; }

  int FramesPresented() const { return presented_; }
  const std::string& Title() const { return title_; }
  // Shots written so far, and any that failed to write.
  const std::vector<std::string>& WrittenShots() const { return written_; }
  const std::vector<std::string>& ShotErrors() const { return shotErrors_; }

 private:
  void Apply(const ScriptedEvent& event, InputDevice& input);
  void PumpAudio();

  HeadlessOptions options_;
  std::string title_;
  uint32_t now_ = 0;
  uint32_t lagDue_ = 0;
  int presented_ = 0;
  size_t nextEvent_ = 0;
  bool open_ = false;
  bool pumpedBeforeFirstFrame_ = false;
  std::vector<ScriptedEvent> delayed_;  // releases of "click" and "key", due a frame later
  std::vector<std::string> written_;
  std::vector<std::string> shotErrors_;
  std::vector<std::string> opened_;
  bool fullscreen_ = false;
  int frameStyle_ = 0;
  int windowX_ = 0, windowY_ = 0;
  double scale_ = 1.0;
  AudioSource* audio_ = nullptr;
  uint64_t audioFrames_ = 0;  // sample frames mixed since the clock's start
  std::vector<int16_t> audioBuffer_;
  WavWriter wav_;
  std::vector<std::string> audioErrors_;
};

}  // namespace koru
