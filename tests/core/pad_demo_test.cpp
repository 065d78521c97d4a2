// The demo played with a gamepad alone, headless. The conversation: A reads on, Y opens the
// backlog and the right stick scrolls it, B closes it, LB steps back into the page replay and B
// leaves it, RT held skips, Start opens the command bar and B closes it, the choice and the
// click map are taken by the D-pad and A, and the hero's name is typed on the kana grid. The
// whole demo from its first line to its end: a choice by D-pad + A, a quick save and load
// through B's menu, a slot saved and loaded through the command bar and the save screen, a
// volume slider moved and kept, the backlog opened and scrolled, the pick screens, a gallery
// picture viewed, the ending's question. The pointer never moves and no mouse button is
// pressed. Needs the demo game of the same build.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/engine.h"
#include "platform/files.h"
#include "platform/headless/headless_backend.h"
#include "platform/text_encoding.h"
#include "save/save_files.h"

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
  // Presses `buttons` three phase frames apart from phase frame `from`.
  auto Sequence = [&](const std::vector<PadButton>& buttons, int from) {
    const int i = (phaseFrames - from) / 3;
    if ((phaseFrames - from) % 3 == 0 && i < static_cast<int>(buttons.size())) {
      press(buttons[size_t(i)]);
    }
  };
  int region = 0;
  bool skipped = false;
  int scrolledBack = 0;
  const std::vector<Step> steps = {
      {"the pad is plugged in",
       [&](Engine&) {
         device.pad.connected = true;
         ++device.pad.connections;
         return true;
       }},
      {"the choice: Down focuses the first item, Down the second, A takes it",
       [&](Engine& e) {
         // Once the choice has stood a moment; done when A has taken it.
         if (e.state.modes.gameMode != kModeChoice) return phaseFrames >= 30;
         if (++phaseFrames >= 30) {
           Sequence({PadButton::kDpadDown, PadButton::kDpadDown, PadButton::kA}, 30);
         }
         return false;
       }},
      {"the click map: Right focuses a region, A picks it",
       [&](Engine& e) {
         if (e.state.modes.gameMode != kModeClickMap) return phaseFrames >= 30;
         if (++phaseFrames == 33) region = e.state.choice.hoveredItem;
         if (phaseFrames >= 30) Sequence({PadButton::kDpadRight, PadButton::kA}, 30);
         return false;
       }},
      {"Y opens the backlog",
       [&](Engine& e) {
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
        engine.state.menu.popup.kind == kPopupNone && modes.skipMode == 0 &&
        !(step >= 3 && step <= 8 && modes.waitState == kWaitPageClick)) {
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
  EXPECT_EQ(engine.state.vars.v[20], 2) << "the second choice was taken";
  EXPECT_NE(region, 0);
  EXPECT_EQ(engine.state.vars.v[21], region) << "the focused region was picked";
  EXPECT_TRUE(skipped);
  EXPECT_GT(scrolledBack, 1) << "the backlog scrolled back";
  std::filesystem::remove_all(dir);
}

// ---- The whole demo with a gamepad alone ----

// A headless display whose pad changes as the test says, at the point of the frame where a real
// pad's events are read.
class PadBackend : public HeadlessBackend {
 public:
  PadBackend() : HeadlessBackend(HeadlessOptions{}) {}
  bool PumpEvents(InputDevice& input) override {
    const bool open = HeadlessBackend::PumpEvents(input);
    for (const auto& change : pending) change(input.pad);
    pending.clear();
    return open;
  }
  std::vector<std::function<void(GamepadState&)>> pending;
};

// Plays the demo through its frame step, with a pad plugged in before the first line, pressing
// its buttons as a player watching the screen would.
class PadPlayer {
 public:
  explicit PadPlayer(const std::string& work) : platform_(MakeBackend()) {
    EngineOptions options;
    options.gameDirectory = kDemo;
    options.settingsDirectory = work + "/config";
    options.saveDirectory = work + "/saves";
    options.seedGiven = true;
    options.seed = 1;
    engine_ = std::make_unique<Engine>(platform_, options);
    backend_->pending.push_back([](GamepadState& pad) {
      pad.connected = true;
      ++pad.connections;
    });
  }

  bool Start() {
    engine_->options.maxFrames = 0;
    if (engine_->RunEngine() != kExitOk) return false;
    return engine_->StartUp();
  }

  Engine& engine() { return *engine_; }
  GameState& state() { return engine_->state; }
  int frames() const { return frames_; }

  void Frame() {
    engine_->state.timing.frameStart = static_cast<int32_t>(platform_.CurrentMilliseconds());
    engine_->FrameStep();
    platform_.ProcessWindowMessages();
    platform_.ShowBackBuffer();
    ++frames_;
  }

  // A button pressed for one frame, released in the next, then `settle` more frames.
  void Press(PadButton button, int settle = 2) {
    const size_t b = static_cast<size_t>(button);
    backend_->pending.push_back([b](GamepadState& pad) { pad.buttons[b] = 1; });
    Frame();
    backend_->pending.push_back([b](GamepadState& pad) { pad.buttons[b] = 0; });
    Frame();
    Frame();
    for (int i = 0; i < settle; ++i) Frame();
  }

  // A stick or trigger held at `value` for `frames` frames, then let go.
  void Hold(PadAxis axis, int value, int frames) {
    const size_t a = static_cast<size_t>(axis);
    backend_->pending.push_back(
        [a, value](GamepadState& pad) { pad.axes[a] = static_cast<int16_t>(value); });
    for (int i = 0; i < frames; ++i) Frame();
    backend_->pending.push_back([a](GamepadState& pad) { pad.axes[a] = 0; });
    Frame();
    Frame();
  }

  // Frames until `done`, reading on with A whenever the story waits for a click. False when
  // `limit` frames pass first or the game ends.
  bool PlayUntil(const std::function<bool()>& done, int limit = 6000) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      if (state().timing.quitRequested != 0) return false;
      const Modes& modes = state().modes;
      const bool waiting = modes.waitState == kWaitPageClick || modes.waitState == kWaitClick;
      if (waiting && modes.gameMode == kModeScript && modes.screenOverlay == 0 &&
          modes.confirmOpen == 0 && state().menu.popup.kind == kPopupNone) {
        Press(PadButton::kA, 0);
      } else {
        Frame();
      }
    }
    return false;
  }

  // `button` until `done`, at most `limit` presses; whether `done` came.
  bool PressUntil(PadButton button, const std::function<bool()>& done, int limit = 40) {
    for (int i = 0; i < limit && !done(); ++i) Press(button);
    return done();
  }

 private:
  std::unique_ptr<Backend> MakeBackend() {
    auto backend = std::make_unique<PadBackend>();
    backend_ = backend.get();
    return backend;
  }

  PadBackend* backend_ = nullptr;
  Platform platform_;
  std::unique_ptr<Engine> engine_;
  int frames_ = 0;
};

class PadPlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!FileExists(kDemo + "/_CONFIG.KRU")) GTEST_SKIP() << "this build has no demo game";
    char pattern[] = "/tmp/koru-pad-play-XXXXXX";
    work_ = mkdtemp(pattern);
  }
  void TearDown() override {
    if (!work_.empty()) std::filesystem::remove_all(work_);
  }
  std::string work_;
};

TEST_F(PadPlayTest, TheDemoPlaysToItsEndWithAGamepadAlone) {
  PadPlayer player(work_);
  ASSERT_TRUE(player.Start()) << player.engine().StartUpError();
  GameState& state = player.state();
  Modes& modes = state.modes;
  const InputState& input = state.input;

  // The first choice: Down focuses the first item, Down again the second, A takes it; the
  // pad's presses leave the focus steering the pointer.
  ASSERT_TRUE(player.PlayUntil([&] {
    return modes.gameMode == kModeChoice && state.vars.s[1] == 1 && modes.busyState == 0;
  })) << "no choice after "
      << player.frames() << " frames";
  EXPECT_TRUE(state.pad.connected);
  player.Press(PadButton::kDpadDown);
  EXPECT_EQ(state.choice.hoveredItem, 1);
  EXPECT_TRUE(input.focusDrivesPointer);
  player.Press(PadButton::kDpadDown);
  EXPECT_EQ(state.choice.hoveredItem, 2);
  player.Press(PadButton::kDpadUp);
  player.Press(PadButton::kDpadDown);
  EXPECT_EQ(state.choice.hoveredItem, 2);
  player.Press(PadButton::kA);
  EXPECT_EQ(modes.gameMode, kModeScript);
  EXPECT_EQ(state.vars.v[20], 2) << "the second choice was taken";
  EXPECT_TRUE(input.focusDrivesPointer) << "A is no mouse of the player's";

  // The click map: the left stick pushed right focuses a region, A picks it.
  ASSERT_TRUE(player.PlayUntil([&] { return modes.gameMode == kModeClickMap; }));
  player.Hold(PadAxis::kLeftX, 30000, 3);
  ASSERT_NE(state.choice.hoveredItem, 0);
  const int region = state.choice.hoveredItem;
  player.Press(PadButton::kA);
  EXPECT_EQ(state.vars.v[21], region);

  // Quick save and quick load through the menu B opens: a variable changed after the save
  // comes back.
  ASSERT_TRUE(player.PlayUntil([&] {
    return modes.waitState == kWaitPageClick && state.vars.s[0] == 0 && modes.screenOverlay == 0;
  }));
  player.Press(PadButton::kB);
  ASSERT_EQ(state.menu.popup.kind, kPopupMenu);
  ASSERT_TRUE(
      player.PressUntil(PadButton::kDpadDown, [&] { return state.menu.popup.hovered == 5; }));
  player.Press(PadButton::kA, 4);
  EXPECT_EQ(modes.confirmOpen, kPanelSavedNotice);
  player.PlayUntil([&] { return modes.confirmOpen == 0; }, 60);
  state.vars.v[99] = 4321;
  player.Press(PadButton::kB);
  ASSERT_EQ(state.menu.popup.kind, kPopupMenu);
  ASSERT_TRUE(
      player.PressUntil(PadButton::kDpadDown, [&] { return state.menu.popup.hovered == 6; }));
  player.Press(PadButton::kA, 4);
  EXPECT_EQ(state.vars.v[99], 0) << "the quick load brought the saved variables back";

  // Start opens the command bar; Right to "セーブ", A opens the save screen focused on a slot,
  // A writes it, B closes the screen.
  ASSERT_TRUE(player.PlayUntil([&] {
    return modes.waitState == kWaitPageClick && modes.screenOverlay == 0 && modes.confirmOpen == 0;
  }));
  player.Press(PadButton::kStart);
  ASSERT_EQ(state.menu.popup.kind, kPopupCommandBar);
  ASSERT_TRUE(
      player.PressUntil(PadButton::kDpadRight, [&] { return state.menu.popup.hovered == 3; }));
  player.Press(PadButton::kA);
  ASSERT_EQ(modes.screenOverlay, kOverlaySaveLoad);
  EXPECT_EQ(state.saveScreen.mode, kSaveScreenSave);
  ASSERT_GE(state.saveScreen.hovered, 1);
  ASSERT_LE(state.saveScreen.hovered, 10);
  player.Press(PadButton::kDpadDown);
  ASSERT_GE(state.saveScreen.hovered, 1);
  ASSERT_LE(state.saveScreen.hovered, 10);
  const int slot = 10 * (state.saveScreen.page - 1) + state.saveScreen.hovered;
  player.Press(PadButton::kA);
  EXPECT_TRUE(FileExists(SaveFilePath(state.paths.saveDirectory, slot)));
  player.Press(PadButton::kB);
  EXPECT_EQ(modes.screenOverlay, 0);

  // ... and loaded through the bar's "ロード": the load screen opens on the slot just written,
  // A asks, the question opens on Yes, A loads.
  state.vars.v[99] = 1234;
  player.Press(PadButton::kStart);
  ASSERT_EQ(state.menu.popup.kind, kPopupCommandBar);
  ASSERT_TRUE(
      player.PressUntil(PadButton::kDpadRight, [&] { return state.menu.popup.hovered == 4; }));
  player.Press(PadButton::kA);
  ASSERT_EQ(modes.screenOverlay, kOverlaySaveLoad);
  EXPECT_EQ(state.saveScreen.mode, kSaveScreenLoad);
  EXPECT_EQ(10 * (state.saveScreen.page - 1) + state.saveScreen.hovered, slot)
      << "the load screen opens on the slot last used";
  player.Press(PadButton::kA);
  ASSERT_EQ(modes.confirmOpen, kPanelLoad);
  EXPECT_EQ(state.menu.panel.hovered, 1) << "the question opens on Yes";
  player.Press(PadButton::kA);
  EXPECT_EQ(modes.confirmOpen, 0);
  EXPECT_EQ(modes.screenOverlay, 0);
  EXPECT_EQ(state.vars.v[99], 0) << "the slot was loaded";

  // The settings through the bar's "設定": down the screen to its bottom row of buttons, right
  // along it to the button that closes the screen keeping the changes, up to a volume slider;
  // Right moves the slider a step, Down back to the button and A keep it.
  constexpr int kKeepButton = 64;
  player.Press(PadButton::kStart);
  ASSERT_EQ(state.menu.popup.kind, kPopupCommandBar);
  ASSERT_TRUE(
      player.PressUntil(PadButton::kDpadRight, [&] { return state.menu.popup.hovered == 5; }));
  for (int g = 90; g <= 94; ++g) state.vars.g[size_t(g)] = 100;
  player.Press(PadButton::kA);
  ASSERT_EQ(modes.screenOverlay, kOverlaySettings);
  int& hovered = state.settingsScreen.hovered;
  EXPECT_EQ(hovered, 0) << "the screen opens on its first control";
  int last = -2;
  player.PressUntil(PadButton::kDpadDown, [&] { return std::exchange(last, hovered) == hovered; });
  ASSERT_TRUE(player.PressUntil(PadButton::kDpadRight, [&] { return hovered == kKeepButton; }));
  ASSERT_TRUE(
      player.PressUntil(PadButton::kDpadUp, [&] { return hovered >= 23 && hovered <= 27; }));
  const int slider = hovered;
  int32_t& volume = state.vars.g[size_t(90 + slider - 23)];
  player.Press(PadButton::kDpadRight);
  EXPECT_EQ(volume, 126);
  EXPECT_EQ(hovered, slider) << "the focus stays on the slider";
  ASSERT_TRUE(player.PressUntil(PadButton::kDpadDown, [&] { return hovered == kKeepButton; }));
  player.Press(PadButton::kA);
  EXPECT_EQ(modes.screenOverlay, 0);
  EXPECT_EQ(volume, 126) << "the screen closed keeping the volume";

  // The backlog: Y opens it, the right stick pushed up scrolls back, B closes it.
  player.Press(PadButton::kY);
  ASSERT_EQ(modes.screenOverlay, kOverlayBacklog);
  const int position = state.backlogScreen.backlogPos;
  player.Hold(PadAxis::kRightY, -32767, 30);
  EXPECT_GT(state.backlogScreen.backlogPos, position + 1);
  player.Press(PadButton::kB);
  EXPECT_EQ(modes.screenOverlay, 0);

  // The hero name: Start puts the kana grid's cursor on OK, A there takes the default name.
  const std::string name = state.machine.names[0];
  ASSERT_TRUE(player.PlayUntil([&] { return modes.confirmOpen == kPanelHeroName; }));
  player.Press(PadButton::kStart);
  player.Press(PadButton::kA);
  EXPECT_EQ(modes.confirmOpen, 0);
  EXPECT_EQ(state.machine.names[0], name);

  // The pick screens: the heroine select, then the town map, each by the D-pad and A.
  ASSERT_TRUE(
      player.PlayUntil([&] { return modes.gameMode == kModePick && modes.busyState == 0; }));
  player.Press(PadButton::kDpadRight);
  EXPECT_NE(state.pick.hovered, 0);
  player.Press(PadButton::kA);
  EXPECT_NE(state.vars.v[32], 0) << "a heroine was picked";
  ASSERT_TRUE(
      player.PlayUntil([&] { return modes.gameMode == kModePick && modes.busyState == 0; }));
  player.Press(PadButton::kDpadRight);
  ASSERT_NE(state.pick.hovered, 0);
  player.Press(PadButton::kA);
  EXPECT_NE(modes.gameMode, kModePick);

  // The album: its choice comes up focused on the first item, A takes it; in the gallery Right
  // focuses an entry, A views its picture, B closes the view and the gallery.
  ASSERT_TRUE(
      player.PlayUntil([&] { return modes.gameMode == kModeChoice && modes.busyState == 0; }));
  EXPECT_EQ(state.choice.hoveredItem, 1)
      << "a choice that comes up while the pad steers is focused";
  player.Press(PadButton::kA);
  ASSERT_TRUE(player.PlayUntil(
      [&] { return modes.gameMode == kModeGallery && modes.busyState == 0; }, 200));
  player.Press(PadButton::kDpadRight);
  ASSERT_GE(state.viewer.hovered, 1);
  ASSERT_LE(state.viewer.hovered, 50) << "the focus starts on an entry";
  player.Press(PadButton::kA);
  EXPECT_TRUE(state.viewer.view.open);
  player.Press(PadButton::kB);
  EXPECT_FALSE(state.viewer.view.open);
  player.Press(PadButton::kB);
  EXPECT_NE(modes.gameMode, kModeGallery);

  // The ending's choice: Down to the second item, which declines; the game's end asks, A on
  // Yes quits.
  ASSERT_TRUE(
      player.PlayUntil([&] { return modes.gameMode == kModeChoice && modes.busyState == 0; }));
  EXPECT_EQ(state.choice.hoveredItem, 1);
  player.Press(PadButton::kDpadDown);
  EXPECT_EQ(state.choice.hoveredItem, 2);
  player.Press(PadButton::kA);
  EXPECT_EQ(state.vars.v[22], 0) << "the ending declined";
  ASSERT_TRUE(player.PlayUntil([&] { return modes.confirmOpen == kPanelQuit; }));
  EXPECT_EQ(state.menu.panel.hovered, 1) << "the question opens on Yes";
  player.Press(PadButton::kA);
  EXPECT_NE(state.timing.quitRequested, 0) << "the demo ended after " << player.frames();
  EXPECT_TRUE(input.focusDrivesPointer) << "no press of the pad took the pointer back";
}

}  // namespace
}  // namespace koru
