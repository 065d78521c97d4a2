// The keyboard focus: the nearest item in a direction, and the demo played with keys alone.

#include "core/focus.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/engine.h"
#include "platform/files.h"
#include "platform/headless/headless_backend.h"
#include "save/save_files.h"

namespace koru {
namespace {

FocusItem Box(int x, int y, int w, int h) { return FocusItem{x, y, x + w, y + h, 0, 0, 0}; }

// A column of three bars, two columns of save slots, a row of small buttons under them.
const std::vector<FocusItem> kLayout = {
    Box(100, 100, 200, 40),  // 0 bar
    Box(100, 160, 200, 40),  // 1 bar
    Box(100, 220, 200, 40),  // 2 bar
    Box(400, 100, 150, 80),  // 3 slot, left column
    Box(560, 100, 150, 80),  // 4 slot, right column
    Box(400, 190, 150, 80),  // 5 slot, left column
    Box(560, 190, 150, 80),  // 6 slot, right column
    Box(620, 300, 40, 20),   // 7 button under the right column
    Box(380, 300, 40, 20),   // 8 button under the left column, a little left of it
};

TEST(FocusTest, NearestItemInEachDirection) {
  struct Case {
    int from;
    NavMove move;
    int expected;
  };
  const Case cases[] = {
      {0, NavMove::kDown, 1},   // the next bar of a column
      {1, NavMove::kUp, 0},     //
      {0, NavMove::kUp, -1},    // nothing above the first bar
      {0, NavMove::kLeft, -1},  // nothing to the left
      {1, NavMove::kRight, 3},  // across to the slots: the nearest ahead and least aside
      {3, NavMove::kRight, 4},  // along a row of slots
      {4, NavMove::kLeft, 3},   //
      {3, NavMove::kDown, 5},   // down a column, not diagonally to 6
      {4, NavMove::kDown, 6},   //
      {6, NavMove::kDown, 7},   // the button under the column beats the one further aside
      {5, NavMove::kDown, 8},   // overlapping the column counts as straight below
      {7, NavMove::kLeft, 8},   // along the row of buttons
      {8, NavMove::kUp, 5},     // back up into the column it overlaps
      {3, NavMove::kLeft, 0},   // back to the bars: the one level with the slot
      {2, NavMove::kNext, -1},  // Tab is not a direction
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NearestInDirection(kLayout, c.from, c.move), c.expected)
        << "from " << c.from << " move " << static_cast<int>(c.move);
  }
  // Only an item far aside: taken when nothing lies within 45 degrees.
  const std::vector<FocusItem> aside = {Box(0, 0, 20, 20), Box(30, 300, 20, 20)};
  EXPECT_EQ(NearestInDirection(aside, 0, NavMove::kRight), 1);
  EXPECT_EQ(NearestInDirection(kLayout, -1, NavMove::kDown), -1);
  EXPECT_EQ(NearestInDirection({}, 0, NavMove::kDown), -1);
}

TEST(FocusTest, ATieGoesToTheEarlierItem) {
  // Two items equally far below, one to each side.
  const std::vector<FocusItem> items = {Box(100, 0, 20, 20), Box(40, 100, 20, 20),
                                        Box(160, 100, 20, 20)};
  EXPECT_EQ(NearestInDirection(items, 0, NavMove::kDown), 1);
}

// ---- The demo with the keyboard alone ----

const std::string kDemo = std::string(KORU_BINARY_DIR) + "/demo-game";

// A headless display whose keys go down and up as the test says, at the point of the frame
// where a real keyboard's do (so a text input sees them too).
class KeyBackend : public HeadlessBackend {
 public:
  KeyBackend() : HeadlessBackend(HeadlessOptions{}) {}
  bool PumpEvents(InputDevice& input) override {
    const bool open = HeadlessBackend::PumpEvents(input);
    for (const auto& [code, down] : pending) input.keys[size_t(code)] = down ? 0x80 : 0;
    pending.clear();
    if (buttons >= 0) input.mouseButtons = buttons;
    buttons = -1;
    if (mouseTo.first >= 0) {
      input.mouseX = mouseTo.first;
      input.mouseY = mouseTo.second;
      mouseTo = {-1, -1};
    }
    return open;
  }
  std::vector<std::pair<int, bool>> pending;
  std::pair<int, int> mouseTo{-1, -1};  // where the mouse moves in the next pass, if anywhere
  int buttons = -1;                     // the mouse buttons held from the next pass, if changed
};

// Plays the demo through its frame step, pressing keys as a player watching the screen would.
// The pointer never moves.
class KeyPlayer {
 public:
  explicit KeyPlayer(const std::string& work) : platform_(MakeBackend()) {
    EngineOptions options;
    options.gameDirectory = kDemo;
    options.settingsDirectory = work + "/config";
    options.saveDirectory = work + "/saves";
    options.seedGiven = true;
    options.seed = 1;
    engine_ = std::make_unique<Engine>(platform_, options);
  }

  bool Start() {
    // RunEngine with no frames: the settings, the window and the start-up, then the loop alone.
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

  // A key pressed for one frame, released in the next, then `settle` more frames.
  void Key(int code, bool shift = false, int settle = 2) {
    if (shift) backend_->pending.emplace_back(key::kLShift, true);
    backend_->pending.emplace_back(code, true);
    Frame();
    backend_->pending.emplace_back(code, false);
    if (shift) backend_->pending.emplace_back(key::kLShift, false);
    Frame();
    Frame();
    for (int i = 0; i < settle; ++i) Frame();
  }

  // The real mouse moves to (x, y) (game pixels, the window at the game's size).
  void MoveMouse(int x, int y) {
    backend_->mouseTo = {x, y};
    Frame();
    Frame();
  }

  // A left click of the real mouse where it rests.
  void ClickMouse() {
    backend_->buttons = kMouseLeft;
    Frame();
    backend_->buttons = 0;
    Frame();
    Frame();
  }

  // Frames until `done`, reading on with Enter whenever the story waits for a click. False when
  // `limit` frames pass first or the game ends.
  bool PlayUntil(const std::function<bool()>& done, int limit = 6000) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      if (state().timing.quitRequested != 0) return false;
      const Modes& modes = state().modes;
      const bool waiting = modes.waitState == kWaitPageClick || modes.waitState == kWaitClick;
      if (waiting && modes.gameMode == kModeScript && modes.screenOverlay == 0 &&
          modes.confirmOpen == 0) {
        Key(key::kReturn, false, 0);
      } else {
        Frame();
      }
    }
    return false;
  }

  // Tab until `done` (at most one round of a screen's items).
  bool TabUntil(const std::function<bool()>& done, int limit = 120) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      Key(key::kTab);
    }
    return done();
  }

 private:
  std::unique_ptr<Backend> MakeBackend() {
    auto backend = std::make_unique<KeyBackend>();
    backend_ = backend.get();
    return backend;
  }

  KeyBackend* backend_ = nullptr;
  Platform platform_;
  std::unique_ptr<Engine> engine_;
  int frames_ = 0;
};

class KeyboardPlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!FileExists(kDemo + "/_CONFIG.KRU")) GTEST_SKIP() << "this build has no demo game";
    char pattern[] = "/tmp/koru-keys-XXXXXX";
    work_ = mkdtemp(pattern);
  }
  void TearDown() override {
    if (!work_.empty()) std::filesystem::remove_all(work_);
  }
  std::string work_;
};

TEST_F(KeyboardPlayTest, TheDemoPlaysToItsEndWithKeysAlone) {
  KeyPlayer player(work_);
  ASSERT_TRUE(player.Start()) << player.engine().StartUpError();
  GameState& state = player.state();
  Modes& modes = state.modes;

  // The first choice: Down focuses the first item, Down again the second, Enter takes it.
  ASSERT_TRUE(player.PlayUntil([&] {
    return modes.gameMode == kModeChoice && state.vars.s[1] == 1 && modes.busyState == 0;
  })) << "no choice after " << player.frames() << " frames";
  player.Key(key::kDown);
  EXPECT_EQ(state.choice.hoveredItem, 1);
  EXPECT_TRUE(state.input.focusDrivesPointer);
  player.Key(key::kDown);
  EXPECT_EQ(state.choice.hoveredItem, 2);
  player.Key(key::kDown);  // the last item keeps the focus
  EXPECT_EQ(state.choice.hoveredItem, 2);
  // The mouse moved off the bars takes the pointer back; the next key starts at the first item.
  player.MoveMouse(5, 5);
  EXPECT_FALSE(state.input.focusDrivesPointer);
  EXPECT_EQ(state.choice.hoveredItem, 0);
  player.Key(key::kTab);
  EXPECT_EQ(state.choice.hoveredItem, 1);
  player.Key(key::kTab, true);  // Shift+Tab wraps to the last item
  EXPECT_EQ(state.choice.hoveredItem, 2);
  // A click of the mouse that did not move clicks where the mouse is, off the bars.
  player.ClickMouse();
  EXPECT_FALSE(state.input.focusDrivesPointer);
  EXPECT_EQ(modes.gameMode, kModeChoice);
  player.Key(key::kDown);
  player.Key(key::kDown);
  EXPECT_EQ(state.choice.hoveredItem, 2);
  player.Key(key::kReturn);
  EXPECT_EQ(modes.gameMode, kModeScript);
  EXPECT_EQ(state.vars.v[20], 2) << "the second choice was taken";

  // The click map: Right focuses a region, Enter picks it.
  ASSERT_TRUE(player.PlayUntil([&] { return modes.gameMode == kModeClickMap; }));
  player.Key(key::kRight);
  ASSERT_NE(state.choice.hoveredItem, 0);
  const int region = state.choice.hoveredItem;
  player.Key(key::kReturn);
  EXPECT_EQ(state.vars.v[21], region);

  // Quick save (S) and quick load (L): a variable changed after the save comes back.
  ASSERT_TRUE(player.PlayUntil([&] {
    return modes.waitState == kWaitPageClick && state.vars.s[0] == 0 && modes.screenOverlay == 0;
  }));
  player.Key(key::kS, false, 4);
  EXPECT_EQ(modes.confirmOpen, kPanelSavedNotice);
  player.PlayUntil([&] { return modes.confirmOpen == 0; }, 60);
  state.vars.v[99] = 4321;
  player.Key(key::kL, false, 4);
  EXPECT_EQ(state.vars.v[99], 0) << "the quick load brought the saved variables back";

  // The covering window (W) brings the command bar within reach: Shift+Tab from the page goes to
  // its last cell, which opens it; Left to "セーブ", Enter opens the save screen, focused on its
  // first slot; Enter writes the empty slot at once.
  player.Key(key::kW);
  ASSERT_NE(state.display.windowMode, 0);
  player.Key(key::kTab, true);
  ASSERT_EQ(state.menu.popup.kind, kPopupCommandBar);
  player.TabUntil([&] { return state.menu.popup.hovered == 3; });
  ASSERT_EQ(state.menu.popup.hovered, 3);
  player.Key(key::kReturn);
  ASSERT_EQ(modes.screenOverlay, kOverlaySaveLoad);
  EXPECT_EQ(state.saveScreen.mode, kSaveScreenSave);
  ASSERT_GE(state.saveScreen.hovered, 1);
  ASSERT_LE(state.saveScreen.hovered, 10);
  const int slot = 10 * (state.saveScreen.page - 1) + state.saveScreen.hovered;
  player.Key(key::kReturn);
  EXPECT_TRUE(FileExists(SaveFilePath(state.paths.saveDirectory, slot)));
  player.Key(key::kEscape);
  EXPECT_EQ(modes.screenOverlay, 0);

  // ... and loaded through the bar's "ロード": the load screen opens on the slot just written,
  // Enter asks, the question opens on Yes, Enter loads.
  state.vars.v[99] = 1234;
  player.Key(key::kTab, true);
  ASSERT_EQ(state.menu.popup.kind, kPopupCommandBar);
  player.TabUntil([&] { return state.menu.popup.hovered == 4; });
  player.Key(key::kReturn);
  ASSERT_EQ(modes.screenOverlay, kOverlaySaveLoad);
  EXPECT_EQ(state.saveScreen.mode, kSaveScreenLoad);
  EXPECT_EQ(10 * (state.saveScreen.page - 1) + state.saveScreen.hovered, slot)
      << "the load screen opens on the slot last used";
  player.Key(key::kReturn);
  ASSERT_EQ(modes.confirmOpen, kPanelLoad);
  EXPECT_EQ(state.menu.panel.hovered, 1) << "the question opens on Yes";
  player.Key(key::kReturn);
  EXPECT_EQ(modes.confirmOpen, 0);
  EXPECT_EQ(modes.screenOverlay, 0);
  EXPECT_EQ(state.vars.v[99], 0) << "the slot was loaded";

  // Escape closes the bar the keys opened (no pointer can leave it).
  player.Key(key::kTab, true);
  ASSERT_EQ(state.menu.popup.kind, kPopupCommandBar);
  player.Key(key::kEscape);
  EXPECT_EQ(state.menu.popup.kind, kPopupNone);

  // The settings through the bar's "設定": Tab to a volume slider, Right moves it by a step,
  // Left back; Escape cancels.
  player.Key(key::kTab, true);
  ASSERT_EQ(state.menu.popup.kind, kPopupCommandBar);
  player.TabUntil([&] { return state.menu.popup.hovered == 5; });
  for (int g = 90; g <= 94; ++g) state.vars.g[size_t(g)] = 100;
  player.Key(key::kReturn);
  ASSERT_EQ(modes.screenOverlay, kOverlaySettings);
  player.TabUntil([&] {
    const int n = state.settingsScreen.hovered;
    return n >= 23 && n <= 27;
  });
  const int slider = state.settingsScreen.hovered;
  ASSERT_TRUE(slider >= 23 && slider <= 27);
  int32_t& volume = state.vars.g[size_t(90 + slider - 23)];
  player.Key(key::kRight);
  EXPECT_EQ(volume, 126);
  EXPECT_EQ(state.settingsScreen.hovered, slider) << "the focus stays on the slider";
  player.Key(key::kReturn);
  EXPECT_EQ(volume, 126) << "Enter on the knob leaves the value";
  player.Key(key::kLeft);
  player.Key(key::kLeft);
  EXPECT_EQ(volume, 74);
  player.Key(key::kLeft, false, 0);
  player.Key(key::kLeft, false, 0);
  player.Key(key::kLeft, false, 0);
  EXPECT_EQ(volume, 0) << "the slider stops at its end";
  player.Key(key::kEscape);  // cancel
  EXPECT_EQ(modes.screenOverlay, 0);
  EXPECT_EQ(volume, 100) << "cancel puts the volume back";
  player.Key(key::kW);
  EXPECT_EQ(state.display.windowMode, 0);

  // The backlog (Backspace), scrolled with Up, closed with Escape.
  player.Key(key::kBack);
  ASSERT_EQ(modes.screenOverlay, kOverlayBacklog);
  const int position = state.backlogScreen.backlogPos;
  player.Key(key::kUp);
  EXPECT_EQ(state.backlogScreen.backlogPos, position + 1);
  player.Key(key::kEscape);
  EXPECT_EQ(modes.screenOverlay, 0);

  // The hero name: Enter takes the default name.
  ASSERT_TRUE(player.PlayUntil([&] { return modes.confirmOpen == kPanelHeroName; }));
  player.Key(key::kReturn);
  EXPECT_EQ(modes.confirmOpen, 0);

  // The pick screens: the heroine select, then the town map, each by arrows and Enter.
  ASSERT_TRUE(
      player.PlayUntil([&] { return modes.gameMode == kModePick && modes.busyState == 0; }));
  player.Key(key::kRight);
  EXPECT_NE(state.pick.hovered, 0);
  player.Key(key::kReturn);
  EXPECT_NE(state.vars.v[32], 0) << "a heroine was picked";
  ASSERT_TRUE(
      player.PlayUntil([&] { return modes.gameMode == kModePick && modes.busyState == 0; }));
  player.Key(key::kRight);
  ASSERT_NE(state.pick.hovered, 0);
  player.Key(key::kReturn);
  EXPECT_NE(modes.gameMode, kModePick);

  // The album: the first item of its choice, a picture viewed, the view and the gallery closed.
  ASSERT_TRUE(player.PlayUntil([&] {
    return modes.gameMode == kModeChoice && modes.busyState == 0;
  }));
  EXPECT_EQ(state.choice.hoveredItem, 1) << "a choice that comes up while keys steer is focused";
  player.Key(key::kReturn);
  ASSERT_TRUE(player.PlayUntil(
      [&] { return modes.gameMode == kModeGallery && modes.busyState == 0; }, 200));
  player.Key(key::kRight);
  ASSERT_GE(state.viewer.hovered, 1);
  ASSERT_LE(state.viewer.hovered, 50) << "the focus starts on an entry";
  player.Key(key::kReturn);
  EXPECT_TRUE(state.viewer.view.open);
  player.Key(key::kEscape);
  EXPECT_FALSE(state.viewer.view.open);
  player.Key(key::kEscape);
  EXPECT_NE(modes.gameMode, kModeGallery);

  // The ending's choice: the second item declines; the game's end asks, Yes quits.
  ASSERT_TRUE(
      player.PlayUntil([&] { return modes.gameMode == kModeChoice && modes.busyState == 0; }));
  EXPECT_EQ(state.choice.hoveredItem, 1);
  player.Key(key::kDown);
  EXPECT_EQ(state.choice.hoveredItem, 2);
  player.Key(key::kReturn);
  EXPECT_EQ(state.vars.v[22], 0) << "the ending declined";
  ASSERT_TRUE(player.PlayUntil([&] { return modes.confirmOpen == kPanelQuit; }));
  EXPECT_EQ(state.menu.panel.hovered, 1) << "the question opens on Yes";
  player.Key(key::kReturn);
  EXPECT_NE(state.timing.quitRequested, 0) << "the demo ended after " << player.frames();
}

}  // namespace
}  // namespace koru
