// The demo's conversation played with a gamepad, headless: A reads on, Y opens the backlog and
// the right stick scrolls it, B closes it, LB steps back into the page replay and B leaves it,
// RT held skips, Start opens the command bar and B closes it, and the hero's name is typed on
// the kana grid. The choice and the click map are still taken with the pointer here: the pad
// picks them once their items take the focus. Needs the demo game of the same build.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/engine.h"
#include "platform/files.h"
#include "platform/headless/headless_backend.h"
#include "platform/text_encoding.h"

namespace koru {
namespace {

const std::string kDemo = std::string(KORU_BINARY_DIR) + "/demo-game";

TEST(PadDemoTest, TheConversationIsReadWithAGamepad) {
  if (!FileExists(kDemo + "/_CONFIG.KRU")) GTEST_SKIP() << "this build has no demo game";
  char pattern[] = "/tmp/koru-pad-demo-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  Platform platform(std::make_unique<HeadlessBackend>(HeadlessOptions{}));
  EngineOptions options;
  options.gameDirectory = kDemo;
  options.settingsDirectory = dir;
  options.saveDirectory = dir + "/save";
  options.developer = true;
  options.startTarget = "TALK";
  options.seedGiven = true;

  InputDevice& device = platform.Input();
  std::vector<std::string> seen;
  int frame = 0;
  int releaseAt = -1;
  PadButton held = PadButton::kA;
  auto press = [&](PadButton button) {
    device.pad.buttons[static_cast<size_t>(button)] = 1;
    held = button;
    releaseAt = frame + 1;
  };
  auto axis = [&](PadAxis a, int value) { device.pad.axes[static_cast<size_t>(a)] = value; };
  // Each step waits for its moment, acts, and says when it is done; A reads on meanwhile.
  struct Step {
    std::string what;
    std::function<bool(Engine&)> act;  // true: done
  };
  int phaseFrames = 0;
  bool skipped = false;
  int scrolledBack = 0;
  const std::vector<Step> steps = {
      {"the pad is plugged in",
       [&](Engine&) {
         device.pad.connected = true;
         ++device.pad.connections;
         return true;
       }},
      {"the choice (with the pointer until choices take the focus)",
       [&](Engine& e) {
         // Once the choice has stood a moment.
         if (e.state.modes.gameMode != kModeChoice || ++phaseFrames < 30) return false;
         device.mouseX = 640;
         device.mouseY = 205;
         device.mouseButtons = kMouseLeft;
         return true;
       }},
      {"the click map (with the pointer)",
       [&](Engine& e) {
         device.mouseButtons = 0;
         if (e.state.modes.gameMode != kModeClickMap || ++phaseFrames < 30) return false;
         device.mouseX = 420;
         device.mouseY = 330;
         device.mouseButtons = kMouseLeft;
         return true;
       }},
      {"Y opens the backlog",
       [&](Engine& e) {
         device.mouseButtons = 0;
         if (e.state.modes.waitState != kWaitPageClick) return false;
         press(PadButton::kY);
         return true;
       }},
      {"the right stick scrolls it, B closes it",
       [&](Engine& e) {
         if (e.state.modes.screenOverlay != kOverlayBacklog) return false;
         axis(PadAxis::kRightY, ++phaseFrames < 20 ? -32767 : 0);
         scrolledBack = std::max(scrolledBack, e.state.backlogScreen.backlogPos);
         if (phaseFrames < 24) return false;
         press(PadButton::kB);
         return true;
       }},
      {"LB steps back into the page replay",
       [&](Engine& e) {
         if (e.state.modes.screenOverlay != kOverlayNone) return false;
         press(PadButton::kLeftShoulder);
         return true;
       }},
      {"B leaves it",
       [&](Engine& e) {
         if (e.state.modes.screenOverlay != kOverlayPageReplay) return false;
         press(PadButton::kB);
         return true;
       }},
      {"Start opens the command bar",
       [&](Engine& e) {
         if (e.state.modes.screenOverlay != kOverlayNone) return false;
         press(PadButton::kStart);
         return true;
       }},
      {"B closes it",
       [&](Engine& e) {
         if (e.state.menu.popup.kind != kPopupCommandBar) return false;
         press(PadButton::kB);
         return true;
       }},
      {"the hero-name entry: う on the grid, then OK",
       [&](Engine& e) {
         if (phaseFrames == 0 && e.state.modes.confirmOpen != kPanelHeroName) return false;
         const PadButton keys[] = {PadButton::kDpadDown, PadButton::kDpadDown, PadButton::kA,
                                   PadButton::kStart, PadButton::kA};
         const int i = phaseFrames++ / 3;
         if (phaseFrames % 3 == 1 && i < 5) press(keys[i]);
         return i >= 5;
       }},
      {"RT held skips (everything, by the skip setting)",
       [&](Engine& e) {
         e.state.vars.g[65] = 2;
         axis(PadAxis::kTriggerRight, 32767);
         skipped = skipped || e.state.modes.skipMode != 0;
         return e.state.modes.gameMode == kModePick;
       }},
  };
  size_t step = 0;
  options.frameHook = [&](Engine& engine) {
    ++frame;
    if (frame == releaseAt) device.pad.buttons[static_cast<size_t>(held)] = 0;
    if (step >= steps.size() || frame > 20000) return false;
    if (frame <= releaseAt + 1) return true;
    if (steps[step].act(engine)) {
      seen.push_back(steps[step].what);
      ++step;
      phaseFrames = 0;
      return true;
    }
    // Meanwhile A reads on, outside the screens a step waits in.
    const Modes& modes = engine.state.modes;
    if ((modes.waitState == kWaitPageClick || modes.waitState == kWaitClick) &&
        modes.screenOverlay == kOverlayNone && modes.confirmOpen == 0 &&
        engine.state.menu.popup.kind == kPopupNone && device.mouseButtons == 0 &&
        modes.skipMode == 0 && !(step >= 3 && step <= 8 && modes.waitState == kWaitPageClick)) {
      press(PadButton::kA);
    }
    return true;
  };
  Engine engine(platform, options);
  ASSERT_EQ(engine.RunEngine(), kExitOk) << engine.StartUpError();
  std::vector<std::string> expected;
  for (const Step& s : steps) expected.push_back(s.what);
  EXPECT_EQ(seen, expected) << "stopped at frame " << frame;
  EXPECT_EQ(engine.state.machine.names[0], Cp932Text("う"));
  EXPECT_EQ(engine.state.vars.s[6], 1);
  EXPECT_TRUE(skipped);
  EXPECT_GT(scrolledBack, 1) << "the backlog scrolled back";
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace koru
