// The demo in a real window (under Xvfb) played with a gamepad: SDL's virtual pad stands in for
// one, plugged in before the start, so its buttons travel SDL's whole game-controller path (the
// device announced, opened, its events read by the backend) into the engine. The pad reads the
// conversation on, opens and closes the backlog and the command bar, and reads on to the choice.
// Needs the demo game of the same build; skipped without it or without a display.

#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/engine.h"
#include "platform/files.h"
#include "platform/sdl/sdl_backend.h"

namespace koru {
namespace {

const std::string kDemo = std::string(KORU_BINARY_DIR) + "/demo-game";

TEST(SdlPadDemoTest, TheDemoTakesAGamepadInItsWindow) {
  if (!FileExists(kDemo + "/_CONFIG.KRU")) GTEST_SKIP() << "this build has no demo game";
  std::string error;
  std::unique_ptr<Backend> backend = MakeSdlBackend(&error);
  if (backend == nullptr) GTEST_SKIP() << "no display: " << error;
  // Xvfb has no window manager to give the window the focus, and SDL holds back a pad's events
  // from a window without it.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  const int index = SDL_JoystickAttachVirtual(
      SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
  if (index < 0) GTEST_SKIP() << "no virtual pad: " << SDL_GetError();
  SDL_Joystick* stick = SDL_JoystickOpen(index);
  ASSERT_NE(stick, nullptr) << SDL_GetError();

  char pattern[] = "/tmp/koru-pad-demo-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  Platform platform(std::move(backend));
  EngineOptions options;
  options.gameDirectory = kDemo;
  options.settingsDirectory = dir;
  options.saveDirectory = dir + "/save";
  options.developer = true;
  options.startTarget = "TALK";
  options.seedGiven = true;

  // What the pad did, in order; each step waits for the engine to be ready for it.
  std::vector<std::string> seen;
  int frame = 0;
  int phase = 0;
  int releaseAt = -1;
  SDL_GameControllerButton held = SDL_CONTROLLER_BUTTON_A;
  auto press = [&](SDL_GameControllerButton button) {
    SDL_JoystickSetVirtualButton(stick, button, 1);
    held = button;
    releaseAt = frame + 2;
  };
  options.frameHook = [&](Engine& engine) {
    ++frame;
    if (frame == releaseAt) SDL_JoystickSetVirtualButton(stick, held, 0);
    if (frame <= releaseAt + 1) return true;  // the release is read before the next press
    const GameState& state = engine.state;
    const Modes& modes = state.modes;
    switch (phase) {
      case 0:
        if (state.pad.connected && modes.waitState == kWaitPageClick) {
          press(SDL_CONTROLLER_BUTTON_A);
          phase = 1;
        }
        break;
      case 1:
        if (modes.waitState != kWaitPageClick) {
          seen.push_back("A read on");
          phase = 2;
        }
        break;
      case 2:
        if (modes.waitState == kWaitClick) press(SDL_CONTROLLER_BUTTON_A);  // within a page
        if (modes.waitState == kWaitPageClick) {
          press(SDL_CONTROLLER_BUTTON_Y);
          phase = 3;
        }
        break;
      case 3:
        if (modes.screenOverlay == kOverlayBacklog) {
          seen.push_back("Y opened the backlog");
          press(SDL_CONTROLLER_BUTTON_B);
          phase = 4;
        }
        break;
      case 4:
        if (modes.screenOverlay == kOverlayNone) {
          seen.push_back("B closed it");
          press(SDL_CONTROLLER_BUTTON_START);
          phase = 5;
        }
        break;
      case 5:
        if (state.menu.popup.kind == kPopupCommandBar) {
          seen.push_back("Start opened the command bar");
          press(SDL_CONTROLLER_BUTTON_B);
          phase = 6;
        }
        break;
      case 6:
        if (state.menu.popup.kind == kPopupNone) {
          seen.push_back("B closed it");
          phase = 7;
        }
        break;
      default:
        if (modes.gameMode == kModeChoice) {
          seen.push_back("the choice");
          return false;
        }
        if (modes.waitState == kWaitPageClick || modes.waitState == kWaitClick) {
          press(SDL_CONTROLLER_BUTTON_A);
        }
        break;
    }
    return frame < 3000;
  };
  Engine engine(platform, options);
  ASSERT_EQ(engine.RunEngine(), kExitOk) << engine.StartUpError();
  const std::vector<std::string> expected = {"A read on",   "Y opened the backlog",
                                             "B closed it", "Start opened the command bar",
                                             "B closed it", "the choice"};
  EXPECT_EQ(seen, expected) << "after " << frame << " frames";
  EXPECT_EQ(engine.registry.ReadString("Software\\Kestrelworks", "KORU\\Gamepad", "a", ""),
            "select")
      << "the mapping is kept in the settings file once a pad is plugged in";
  SDL_JoystickClose(stick);
  SDL_JoystickDetachVirtual(index);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace koru
