// The save/load screen: page stepping and the page each mode reopens on, which slots load mode
// lets the pointer hover, saving onto an empty slot and loading it back, a move onto an occupied
// slot, the delete sub-mode (its lit button, an empty slot, a No to its question), and saves the
// disk refuses.
#include "save/save_screen.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "../present/choice_fixture.h"
#include "graphics/movement.h"
#include "graphics/picture_names.h"
#include "platform/files.h"
#include "platform/text_encoding.h"
#include "save/save_data.h"
#include "save/save_files.h"
#include "screens/system_menu.h"

namespace koru {
namespace {

using choice_test::ChoiceGame;
using choice_test::Solid;

// Layout: slots 100 x 40 from (20, 20), columns 200 apart, rows 50 apart; page tabs 20 x 20
// from (20, 300), 30 apart; buttons along y 400..430.
constexpr ConfigRect kPrev{20, 400, 60, 430}, kNext{80, 400, 120, 430}, kDelete{140, 400, 180, 430},
    kCopy{200, 400, 240, 430}, kMove{260, 400, 300, 430}, kClose{500, 400, 560, 430},
    kSaveTab{500, 20, 560, 50}, kLoadTab{500, 60, 560, 90};

class SaveScreenGame : public ChoiceGame {
 public:
  SaveScreenGame()
      : ChoiceGame(
            {Solid("sys_sv1", 640, 480, 0x80102030u), Solid("sys_sv2", 640, 480, 0xFF405060u),
             Solid("sys_sv_on", 640, 480, 0xFF708090u), Solid("sys_ld1", 640, 480, 0x80302010u),
             Solid("sys_ld2", 640, 480, 0xFF605040u), Solid("sys_ld_on", 640, 480, 0xFF907080u),
             Solid("sys_sv3", 100, 40, 0xFF202020u), Solid("sys_sv4", 100, 40, 0xFFC0C0C0u),
             Solid("BG_ROOM", 640, 480, 0xFF336699u), Solid("sys_sel", 500, 40, 0xFF808080u)},
            {{"MAIN", Holding()}}) {
    char pattern[] = "/tmp/koru-savescreen-XXXXXX";
    dir = mkdtemp(pattern);
    GameState& s = engine.state;
    s.paths.saveDirectory = dir;
    const int entries[][2] = {{106, 100}, {107, 40},  {108, 20}, {109, 20}, {110, 200},
                              {111, 50},  {112, 10},  {113, 2},  {114, 20}, {115, 20},
                              {116, 20},  {117, 300}, {118, 30}, {119, 0},  {120, 8},
                              {121, 6},   {122, 80},  {123, 30}, {124, 1},  {166, 200}};
    for (const auto& [n, v] : entries) s.config.entries[size_t(n)] = v;
    const std::pair<int, ConfigRect> rects[] = {{125, kClose},   {129, kDelete}, {133, kCopy},
                                                {137, kMove},    {141, kPrev},   {145, kNext},
                                                {149, kSaveTab}, {153, kLoadTab}};
    for (const auto& [first, r] : rects) {
      s.config.entries[size_t(first)] = r.x1;
      s.config.entries[size_t(first) + 1] = r.y1;
      s.config.entries[size_t(first) + 2] = r.x2;
      s.config.entries[size_t(first) + 3] = r.y2;
    }
    InstallSaveRoutes(engine);
    InstallSaveScreen(engine);
    Start();
    Frame();
  }
  ~SaveScreenGame() { std::filesystem::remove_all(dir); }

  static script_test::ScriptBuilder Holding() {
    script_test::ScriptBuilder b;
    b.Add(kOpWhipper);
    return b;
  }
  // The pointer moves to (x, y), as the hover route sees it.
  void Point(int x, int y) {
    engine.state.input.mouseX = x;
    engine.state.input.mouseY = y;
    UpdateSaveScreenHover(engine);
  }
  void Press(const ConfigRect& r) {
    Point(r.x1 + 1, r.y1 + 1);
    ClickSaveScreen(engine, kMouseLeft);
  }
  // Slot k of the page (1..10).
  void PressSlot(int k) {
    Point(20 + (k - 1) % 2 * 200 + 5, 20 + (k - 1) / 2 * 50 + 5);
    ClickSaveScreen(engine, kMouseLeft);
  }
  void PointAtSlot(int k) { Point(20 + (k - 1) % 2 * 200 + 5, 20 + (k - 1) / 2 * 50 + 5); }
  std::string File(int n) const {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(SaveFilePath(dir, n), &bytes, nullptr)) return "";
    return std::string(bytes.begin(), bytes.end());
  }
  SaveScreenState& screen() { return engine.state.saveScreen; }

  std::string dir;
};

// A game without the screen's pictures says which are missing instead of opening a blank screen
// with no word of why.
TEST(SaveScreen, PicturesNoArchiveHoldsAreReported) {
  ChoiceGame game({Solid("sys_sv1", 640, 480, 0x80102030u)}, {{"MAIN", SaveScreenGame::Holding()}});
  game.engine.state.paths.saveDirectory = "/nonexistent-koru-save";
  InstallSaveRoutes(game.engine);
  InstallSaveScreen(game.engine);
  game.Start();
  game.Frame();
  OpenSaveScreen(game.engine, kSaveScreenSave);
  EXPECT_FALSE(game.Reported("GRA:sys_sv1"));
  for (const char* name : {"sys_sv2", "sys_sv_on", "sys_sv3", "sys_sv4"}) {
    EXPECT_TRUE(game.Reported(std::string("GRA:") + name + kMissingSuffix)) << name;
  }
}

TEST(SaveScreen, PagesWrapAndEachModeReopensOnItsOwnPage) {
  SaveScreenGame game;
  SaveScreenState& screen = game.screen();
  OpenSaveScreen(game.engine, kSaveScreenLoad);
  ASSERT_EQ(game.engine.state.modes.screenOverlay, kOverlaySaveLoad);
  EXPECT_EQ(screen.page, 1);
  // Each row: the button pressed and the page it leads to.
  const struct {
    ConfigRect button;
    int page;
  } steps[] = {{kPrev, 9}, {kNext, 1}, {kNext, 2}, {kPrev, 1}, {kPrev, 9}, {kPrev, 8}, {kNext, 9}};
  for (const auto& step : steps) {
    game.Press(step.button);
    EXPECT_EQ(screen.page, step.page);
  }
  // Tab 10 has no page of its own: it stands for page 9.
  game.Point(20 + 9 * 30 + 1, 301);
  ClickSaveScreen(game.engine, kMouseLeft);
  EXPECT_EQ(screen.page, 9);
  ClickSaveScreen(game.engine, kMouseRight);  // normal sub-mode: closes
  EXPECT_EQ(game.engine.state.modes.screenOverlay, kOverlayNone);

  // The load screen left on page 9 reopens there; the save screen never opens on the
  // automatic ring's page.
  OpenSaveScreen(game.engine, kSaveScreenLoad);
  EXPECT_EQ(screen.page, 9);
  CloseSaveScreen(game.engine);
  OpenSaveScreen(game.engine, kSaveScreenSave);
  EXPECT_EQ(screen.page, 8);  // the last page below 9 shown
  game.Press(kNext);          // 9
  game.Press(kNext);          // 1
  game.Press(kNext);          // 2
  EXPECT_EQ(screen.page, 2);
  game.Press(kClose);
  OpenSaveScreen(game.engine, kSaveScreenLoad);
  EXPECT_EQ(screen.page, 2);
  CloseSaveScreen(game.engine);

  // Saving is refused while S0 forbids it; nothing opens.
  game.engine.state.vars.s[0] = 1;
  OpenSaveScreen(game.engine, kSaveScreenSave);
  EXPECT_EQ(game.engine.state.modes.screenOverlay, kOverlayNone);
  EXPECT_FALSE(screen.open);
}

TEST(SaveScreen, SavesOntoAnEmptySlotAndLoadsItBack) {
  SaveScreenGame game;
  GameState& state = game.engine.state;
  state.vars.v[50] = 321;
  OpenSaveScreen(game.engine, kSaveScreenSave);
  game.PressSlot(3);  // empty: written at once, no question
  EXPECT_EQ(state.modes.confirmOpen, 0);
  ASSERT_FALSE(game.File(3).empty());
  EXPECT_EQ(state.save.slotExists[3], 1);
  game.PressSlot(3);  // now occupied: asks before overwriting
  EXPECT_EQ(state.modes.confirmOpen, kPanelOverwrite);
  ClickPanel(game.engine, kMouseRight);
  game.Press(kClose);

  state.vars.v[50] = 5;
  OpenSaveScreen(game.engine, kSaveScreenLoad);
  game.PressSlot(3);
  EXPECT_EQ(state.modes.confirmOpen, kPanelLoad);
  ClosePanel(game.engine);
  ConfirmSaveScreen(game.engine, kPanelLoad);  // the panel's Yes
  EXPECT_EQ(state.vars.v[50], 321);
  EXPECT_EQ(state.modes.screenOverlay, kOverlayNone);
  EXPECT_FALSE(game.screen().open);

  // The automatic ring's page is not saved on by hand.
  game.screen().rememberedPage[kSaveScreenSave] = 8;
  OpenSaveScreen(game.engine, kSaveScreenSave);
  game.Press(kNext);
  ASSERT_EQ(game.screen().page, 9);
  game.PressSlot(1);
  EXPECT_EQ(state.modes.confirmOpen, kPanelNoSavePage);
  EXPECT_TRUE(game.File(81).empty());
}

// Without thumbnails in the slots, the slot pointed at shows its thumbnail in the preview; and
// a rebuild of every drawable image (RestoreImages, after a window-mode change) leaves the open
// screen with all its pictures and that preview made again.
TEST(SaveScreen, PreviewShowsThePointedSlotAndSurvivesARebuild) {
  SaveScreenGame game;
  GameState& state = game.engine.state;
  Platform& platform = game.engine.platform;
  state.config.entries[124] = 0;  // ThumbInSlot
  ASSERT_TRUE(WriteSaveFile(game.engine, 4));
  OpenSaveScreen(game.engine, kSaveScreenLoad);
  SaveScreenState& screen = game.screen();
  game.PointAtSlot(4);
  EXPECT_EQ(screen.previewSlot, 4);
  int w = 0, h = 0;
  ASSERT_NE(platform.GetImageSize(screen.previewImage, &w, &h), -1);
  EXPECT_EQ(w, state.config.ThumbWidth());
  EXPECT_EQ(h, state.config.ThumbHeight());

  RestoreImages(game.engine, 1);
  for (int image : screen.images) {
    if (image != -1) {
      EXPECT_NE(platform.GetImageSize(image, &w, &h), -1);
    }
  }
  EXPECT_NE(screen.images[kSavePicBase], -1);
  for (int image : screen.slotImages) EXPECT_NE(platform.GetImageSize(image, &w, &h), -1);
  EXPECT_NE(platform.GetImageSize(screen.previewImage, &w, &h), -1);
  game.Frame();  // draws from the remade pictures
  EXPECT_TRUE(screen.open);
}

TEST(SaveScreen, LoadModeHoversOnlySlotsWithFilesUnlessChoosingATarget) {
  SaveScreenGame game;
  ASSERT_TRUE(WriteSaveFile(game.engine, 2));
  SaveScreenState& screen = game.screen();
  OpenSaveScreen(game.engine, kSaveScreenLoad);
  game.PointAtSlot(1);
  EXPECT_EQ(screen.hovered, 0);
  game.PointAtSlot(2);
  EXPECT_EQ(screen.hovered, 2);
  game.Press(kCopy);
  game.PressSlot(2);  // the source
  EXPECT_EQ(screen.subMode, kSaveSubCopyTarget);
  game.PointAtSlot(1);  // a target may be empty
  EXPECT_EQ(screen.hovered, 1);
  ClickSaveScreen(game.engine, kMouseLeft);
  EXPECT_EQ(screen.subMode, kSaveSubNormal);
  EXPECT_EQ(game.File(1), game.File(2));
  // Save mode hovers empty slots.
  game.Press(kSaveTab);
  EXPECT_EQ(screen.mode, kSaveScreenSave);
  game.PointAtSlot(5);
  EXPECT_EQ(screen.hovered, 5);
}

TEST(SaveScreen, MoveOntoAnOccupiedSlotSwapsTheFiles) {
  SaveScreenGame game;
  GameState& state = game.engine.state;
  state.vars.v[50] = 3;
  ASSERT_TRUE(WriteSaveFile(game.engine, 3));
  state.vars.v[50] = 12;
  ASSERT_TRUE(WriteSaveFile(game.engine, 12));
  const std::string three = game.File(3), twelve = game.File(12);
  ASSERT_NE(three, twelve);
  SaveScreenState& screen = game.screen();
  OpenSaveScreen(game.engine, kSaveScreenLoad);
  game.Press(kMove);
  game.PressSlot(3);
  EXPECT_EQ(screen.subMode, kSaveSubMoveTarget);
  game.Press(kNext);
  game.PressSlot(2);  // slot 12
  EXPECT_EQ(screen.subMode, kSaveSubNormal);
  EXPECT_EQ(game.File(3), twelve);
  EXPECT_EQ(game.File(12), three);
  EXPECT_EQ(state.save.slotExists[3], 1);
  EXPECT_EQ(state.save.slotExists[12], 1);
  // Onto an empty slot the file just moves.
  game.Press(kMove);
  game.PressSlot(2);
  game.PressSlot(4);  // slot 14
  EXPECT_TRUE(game.File(12).empty());
  EXPECT_EQ(game.File(14), three);
  // A source without a file goes back to normal.
  game.Press(kMove);
  game.PressSlot(1);  // slot 11, empty: load mode does not hover it, so nothing happens
  EXPECT_EQ(screen.subMode, kSaveSubMoveSource);
  ClickSaveScreen(game.engine, kMouseRight);  // cancel: back to normal, screen stays
  EXPECT_EQ(screen.subMode, kSaveSubNormal);
  EXPECT_TRUE(screen.open);
}

TEST(SaveScreen, NoToDeleteKeepsTheDeleteSubModeAndYesDeletes) {
  SaveScreenGame game;
  GameState& state = game.engine.state;
  ASSERT_TRUE(WriteSaveFile(game.engine, 4));
  SaveScreenState& screen = game.screen();
  OpenSaveScreen(game.engine, kSaveScreenSave);
  for (int i = 0; i < 200 && state.graphics.transition.transitionType != 0; ++i) game.Frame();
  const int x = kDelete.x1 + 2, y = kDelete.y1 + 2;
  game.Point(0, 470);
  game.Frame();
  const uint32_t off = game.Pixel(x, y);
  game.Press(kDelete);
  // An empty slot has nothing to delete: no question, and the sub-mode stays.
  game.PressSlot(5);
  EXPECT_EQ(state.modes.confirmOpen, 0);
  EXPECT_EQ(screen.subMode, kSaveSubDelete);
  game.PressSlot(4);
  ASSERT_EQ(state.modes.confirmOpen, kPanelDelete);
  ClickPanel(game.engine, kMouseRight);  // No
  EXPECT_EQ(state.modes.confirmOpen, 0);
  EXPECT_EQ(screen.subMode, kSaveSubDelete);
  EXPECT_FALSE(game.File(4).empty());
  // The delete button is lit in every frame while the sub-mode lasts, the pointer resting on
  // it (just pressed) or not; off once the sub-mode ends.
  const struct {
    int frameCount;
    bool onButton;
  } frames[] = {{0, true}, {8, true}, {15, true}, {0, false}, {7, false}, {8, false}};
  uint32_t lit = 0;
  for (const auto& f : frames) {
    if (f.onButton) {
      game.Point(x, y);
    } else {
      game.PointAtSlot(6);
    }
    state.timing.frameCount = f.frameCount;
    game.Frame();
    if (lit == 0) lit = game.Pixel(x, y);
    EXPECT_EQ(game.Pixel(x, y), lit) << f.frameCount << " " << f.onButton;
  }
  EXPECT_NE(lit, off);
  ClickSaveScreen(game.engine, kMouseRight);  // back to normal
  game.Frame();
  EXPECT_EQ(game.Pixel(x, y), off);
  game.Press(kDelete);

  game.PressSlot(4);
  ClosePanel(game.engine);
  ConfirmSaveScreen(game.engine, kPanelDelete);  // Yes
  EXPECT_TRUE(game.File(4).empty());
  EXPECT_EQ(state.save.slotExists[4], 0);
  EXPECT_EQ(screen.subMode, kSaveSubNormal);
}

// A save the disk refuses, onto an empty slot or over an occupied one: the player is told why
// and the slot keeps what it had. A copy the disk refuses says so too.
TEST(SaveScreen, ASaveTheDiskRefusesIsToldAndTheSlotKeepsItsSave) {
  SaveScreenGame game;
  GameState& state = game.engine.state;
  ASSERT_TRUE(WriteSaveFile(game.engine, 2));
  const std::string two = game.File(2);
  OpenSaveScreen(game.engine, kSaveScreenSave);
  state.vars.g[58] += 1;  // the global file has something new to keep as well
  SetSaveWriteFaultForTests([](const std::string&) { return ENOSPC; });
  struct Restore {
    ~Restore() { SetSaveWriteFaultForTests(nullptr); }
  } restore;
  game.PressSlot(1);  // empty: written at once
  EXPECT_EQ(state.modes.confirmOpen, kPanelNoSavePage);
  EXPECT_EQ(state.menu.panel.text, Cp932Text("セーブできませんでした\n容量不足"));
  EXPECT_TRUE(game.File(1).empty());
  EXPECT_EQ(state.save.slotExists[1], 0);
  ClickPanel(game.engine, kMouseRight);
  game.PressSlot(2);  // occupied: asks first
  ASSERT_EQ(state.modes.confirmOpen, kPanelOverwrite);
  ClosePanel(game.engine);
  ConfirmSaveScreen(game.engine, kPanelOverwrite);  // the panel's Yes
  EXPECT_EQ(state.modes.confirmOpen, kPanelNoSavePage);
  EXPECT_EQ(game.File(2), two);
  ClickPanel(game.engine, kMouseRight);
  game.Press(kCopy);
  game.PressSlot(2);
  game.PressSlot(3);
  EXPECT_EQ(state.menu.panel.text, Cp932Text("コピーできませんでした\n容量不足"));
  EXPECT_TRUE(game.File(3).empty());
}

}  // namespace
}  // namespace koru
