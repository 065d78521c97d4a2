// The pick screens and the status screen: a town map read from a small "mapctrl" whose slots
// light under the pointer and call their targets, how shown locations take their group's slots,
// the heroine select screen's choice of selectable heroines, the automatic save made on
// opening, damaged or missing control data, and the status picture built from flags and
// variables.
#include "screens/pick_screen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "../present/choice_fixture.h"
#include "graphics/blend.h"
#include "platform/files.h"
#include "save/save_files.h"
#include "screens/status_screen.h"

namespace koru {
namespace {

using choice_test::ChoiceGame;
using choice_test::DataScript;
using choice_test::Picture;
using choice_test::Set;
using choice_test::Solid;
using script_test::ScriptBuilder;
using script_test::U16;

constexpr uint32_t kIconColour = 0xFF0000C0u;
constexpr uint32_t kLitIconColour = 0xFFF0F000u;

// A picture of `fill` with rectangles [x1, x2) x [y1, y2) painted in their colours.
struct Box {
  int x1, y1, x2, y2;
  uint32_t colour;
};
Picture Painted(std::string name, int width, int height, uint32_t fill,
                const std::vector<Box>& boxes) {
  Picture p = Solid(std::move(name), width, height, fill);
  for (const Box& b : boxes) {
    for (int y = b.y1; y < b.y2; ++y) {
      for (int x = b.x1; x < b.x2; ++x) p.pixels[size_t(y) * width + x] = b.colour;
    }
  }
  return p;
}

// The town map's colour map: slots 0, 1 and 2 of group 1 (three reds) painted side by side at
// y 200..240, and slot 0 of group 2 (the brightest green) below them.
std::vector<Picture> TownPictures() {
  std::vector<Picture> pictures = {
      Solid("map_base", 640, 480, 0xFF204020u),
      Painted("map_color", 640, 480, 0xFFFFFFFFu,
              {{0, 200, 40, 240, 0xFFFF0000u},
               {40, 200, 80, 240, 0xFFEE0000u},
               {80, 200, 120, 240, 0xFFDD0000u},
               {0, 300, 40, 340, 0xFF00FF00u}}),
  };
  for (int icon = 1; icon <= kPickIcons; ++icon) {
    char normal[8], lit[8];
    std::snprintf(normal, sizeof normal, "mpi%02d1", icon);
    std::snprintf(lit, sizeof lit, "mpi%02d2", icon);
    pictures.push_back(Solid(normal, 20, 20, kIconColour));
    pictures.push_back(Solid(lit, 20, 20, kLitIconColour));
  }
  return pictures;
}

// MAIN opens screen `name`, then sets V2 := 7 and holds.
ScriptBuilder MapScript(const std::string& name) {
  ScriptBuilder b;
  b.Add(kOpMap, U16(b.Text(name)));
  b.Assign(Set(2, 7));
  b.Add(kOpWhipper);
  return b;
}

// A called target: V1 := value, then returns.
ScriptBuilder Target(int value) {
  ScriptBuilder b;
  b.Assign(Set(1, value));
  b.Add(kOpEnd);
  return b;
}

class PickGame : public ChoiceGame {
 public:
  PickGame(const std::vector<std::string>& control, std::vector<Picture> pictures = TownPictures(),
           const std::string& screen = "town")
      : ChoiceGame(pictures, Scripts(control, screen)) {
    char pattern[] = "/tmp/koru-pick-XXXXXX";
    saves = mkdtemp(pattern);
    engine.state.paths.saveDirectory = saves;
  }
  ~PickGame() { std::filesystem::remove_all(saves); }

  static std::vector<std::pair<std::string, ScriptBuilder>> Scripts(
      const std::vector<std::string>& control, const std::string& screen) {
    std::vector<std::pair<std::string, ScriptBuilder>> scripts = {
        {"MAIN", MapScript(screen)}, {"TARGET1", Target(1)}, {"TARGET2", Target(2)}};
    if (!control.empty()) scripts.push_back({"mapctrl", DataScript(control)});
    return scripts;
  }

  // Starts MAIN and runs until the screen's opening transition is over.
  void Open() {
    Start();
    Frames(30);
  }
  // The pointer at (x, y) as the hover route sees it.
  int HoverAt(int x, int y) {
    engine.state.input.mouseX = x;
    engine.state.input.mouseY = y;
    UpdatePickHover(engine);
    return engine.state.pick.hovered;
  }
  void ShowLocations(const std::set<int>& shown) {
    for (int n = 1; n < kPickLocations; ++n) engine.state.vars.v[size_t(800 + n)] = shown.count(n);
  }
  void SetFlag(int n, bool on) {
    uint8_t& byte = engine.state.vars.f[size_t(n / 8)];
    const uint8_t bit = uint8_t(1u << (n % 8));
    byte = on ? uint8_t(byte | bit) : uint8_t(byte & ~bit);
  }

  std::string saves;
};

const std::vector<std::string> kTownControl = {":TOWN",         "MODE:1",       "1,1,1,TARGET1",
                                               "2,2,1,TARGET2", "3,3,2,",       ":OTHER",
                                               "MODE:1",        "4,4,1,TARGET1"};

TEST(PickScreen, MapLightsTheHoveredSlotAndCallsItsTarget) {
  PickGame game(kTownControl);
  game.ShowLocations({1, 2, 3, 4});
  game.Open();
  ASSERT_EQ(game.engine.state.modes.gameMode, kModePick);
  // The automatic save of the opening screen went to slot 81.
  EXPECT_TRUE(std::filesystem::exists(SaveFilePath(game.saves, 81)));
  // Location 4 belongs to another section.
  EXPECT_EQ(game.engine.state.pick.locations[4].icon, 0);

  // Group 1 at (458, 34): slot 0 at (458, 71), slot 1 at (526, 34).
  game.MoveMouse(10, 210);
  game.Frame();
  EXPECT_EQ(game.engine.state.pick.hovered, 1);
  EXPECT_EQ(game.Pixel(460, 73), kLitIconColour & 0xFFFFFFu);
  EXPECT_EQ(game.Pixel(528, 36), kIconColour & 0xFFFFFFu);
  game.MoveMouse(50, 210);
  game.Frame();
  EXPECT_EQ(game.engine.state.pick.hovered, 2);
  EXPECT_EQ(game.Pixel(460, 73), kIconColour & 0xFFFFFFu);
  EXPECT_EQ(game.Pixel(528, 36), kLitIconColour & 0xFFFFFFu);
  // Slot 2's red is painted, but no location took the slot; off every region nothing.
  EXPECT_EQ(game.HoverAt(90, 210), 0);
  EXPECT_EQ(game.HoverAt(300, 100), 0);
  // Autoplay's candidates: one point per slot that holds a location, each hovering its slot.
  std::set<int> offered;
  for (const PickPoint& p : PickScreenPoints(game.engine)) {
    EXPECT_EQ(game.HoverAt(p.x, p.y), p.item);
    offered.insert(p.item);
  }
  EXPECT_EQ(offered, (std::set<int>{1, 2, 11}));
  // Location 3 has no target: picking it does nothing.
  game.Click(10, 310);
  EXPECT_EQ(game.engine.state.modes.gameMode, kModePick);

  // Slot 1 calls TARGET2, which returns to the map's script after its MAP.
  game.Click(50, 210);
  EXPECT_FALSE(game.engine.state.pick.open);
  game.Frames(3);
  EXPECT_EQ(game.V(1), 2);
  EXPECT_EQ(game.V(2), 7);
  EXPECT_EQ(game.engine.state.modes.gameMode, kModeScript);
}

TEST(PickScreen, ShownLocationsTakeTheirGroupsSlots) {
  // Locations 1..3 and 5 in group 1 (1 and 2 share icon 1); location 4 is not listed (group
  // 0); locations 10..20 in group 2 with eleven different icons.
  std::vector<std::string> control = {":TOWN",         "MODE:1",        "1,1,1,TARGET1",
                                      "2,1,1,TARGET1", "3,2,1,TARGET1", "5,3,1,TARGET1"};
  for (int n = 10; n <= 20; ++n)
    control.push_back(std::to_string(n) + "," + std::to_string(n - 9) + ",2,TARGET1");
  PickGame game(control);
  game.ShowLocations({1});
  game.Open();
  ASSERT_TRUE(game.engine.state.pick.open);
  const struct {
    std::set<int> shown;
    std::array<int, 3> group1;  // the first three slots of group 1
  } cases[] = {
      {{1, 3}, {1, 3, 0}},
      {{1, 2, 3}, {1, 3, 0}},  // the same icon twice: only the first gets a slot
      {{2, 3}, {2, 3, 0}},
      {{1, 4, 5}, {1, 0, 0}},  // a shown location of group 0 ends the placement
      {{1, 5}, {1, 5, 0}},
      {{}, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    game.ShowLocations(c.shown);
    game.HoverAt(0, 0);
    const auto& slots = game.engine.state.pick.slotLocations[0];
    EXPECT_EQ((std::array<int, 3>{slots[0], slots[1], slots[2]}), c.group1)
        << "shown: " << c.shown.size();
  }
  std::set<int> all;
  for (int n = 10; n <= 20; ++n) all.insert(n);
  game.ShowLocations(all);
  game.HoverAt(0, 0);
  const auto& group2 = game.engine.state.pick.slotLocations[1];
  EXPECT_EQ(group2[0], 10);
  EXPECT_EQ(group2[9], 19);  // location 20, the eleventh, gets no slot
  // The brightest green is slot 0 of group 2.
  EXPECT_EQ(game.HoverAt(10, 310), 11);
}

TEST(PickScreen, DamagedOrMissingControlDataIsReportedAndChangesNothing) {
  const struct {
    const char* what;
    std::vector<std::string> control;
    bool opens;
  } cases[] = {
      {"no mapctrl", {}, false},
      {"no section", {":ELSEWHERE", "MODE:1"}, false},
      {"no MODE line", {":TOWN", "1,1,1,TARGET1"}, false},
      {"a mode that is no screen", {":TOWN", "MODE:7"}, false},
      {"damaged lines",
       {":TOWN", "MODE:1", "X,1,1,TARGET1", "300,1,1,TARGET1", "0,1,1,TARGET1", "5,99,1,TARGET1",
        "6,1,9,TARGET1", "7,1", "99999999,1,1,A", "8,2,1,TARGET1"},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PickGame game(c.control);
    game.ShowLocations({5, 6, 7, 8});
    game.Open();
    EXPECT_EQ(game.engine.state.pick.open, c.opens);
    if (!c.opens) {
      // The script went on past its MAP.
      EXPECT_EQ(game.engine.state.modes.gameMode, kModeScript);
      EXPECT_EQ(game.V(2), 7);
      EXPECT_FALSE(game.engine.reporter.ErrorLog().empty());
      continue;
    }
    EXPECT_TRUE(game.Reported("\"X,1,1,TARGET1\""));
    EXPECT_TRUE(game.Reported("\"300,1,1,TARGET1\""));
    EXPECT_TRUE(game.Reported("\"7,1\""));
    const auto& locations = game.engine.state.pick.locations;
    for (int n : {5, 6, 7}) EXPECT_EQ(locations[size_t(n)].icon, 0) << n;
    EXPECT_EQ(locations[8].icon, 2);
    EXPECT_EQ(locations[8].target, "TARGET1");
  }
}

// The select screen's colour map: each heroine's colour in a 20-pixel band at y 0..20, in
// order, on white.
std::vector<Picture> SelectPictures() {
  const uint32_t colours[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u,
                              0xFF00FFFFu, 0xFFFF00FFu, 0xFF000000u};
  std::vector<Box> bands;
  for (int k = 0; k < 7; ++k) bands.push_back({20 * k, 0, 20 * k + 20, 20, colours[k]});
  std::vector<Picture> pictures = {Solid("Achara_select1a", 640, 480, 0xFF101010u),
                                   Solid("Achara_select2a", 640, 480, 0xFF202020u),
                                   Solid("Achara_select3a", 640, 480, 0xFF303030u),
                                   Painted("Achara_select_color", 640, 480, 0xFFFFFFFFu, bands)};
  for (int k = 1; k <= 7; ++k) {
    pictures.push_back(Solid("chara" + std::to_string(k), 10, 10, 0xFF00FF00u));
    pictures.push_back(Solid("clear" + std::to_string(k), 10, 10, 0xFFFF0000u));
  }
  return pictures;
}

TEST(PickScreen, SelectScreenOffersTheHeroinesItShouldAndSetsV32) {
  const struct {
    int v31;
    bool f107;
    int cleared;  // F(100 + cleared) set, 0 none
    std::set<int> selectable;
    uint32_t base;  // the select picture shown
  } cases[] = {
      {0, false, 0, {1, 2, 3, 4, 5, 6}, 0x202020u},
      {1, false, 0, {2, 3, 4, 5, 6}, 0x101010u},    // heroine 1 not on the first picture
      {5, true, 2, {1, 3, 4, 5, 6, 7}, 0x303030u},  // heroine 7 on the third only; 2 cleared
      {5, false, 0, {1, 2, 3, 4, 5, 6}, 0x202020u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.v31);
    PickGame game({":CHOOSE", "MODE:0"}, SelectPictures(), "choose");
    game.engine.state.vars.v[31] = static_cast<int16_t>(c.v31);
    game.SetFlag(107, c.f107);
    if (c.cleared) game.SetFlag(100 + c.cleared, true);
    game.Open();
    ASSERT_TRUE(game.engine.state.pick.open);
    EXPECT_EQ(game.Pixel(300, 300), c.base);
    std::set<int> selectable;
    for (int k = 1; k <= 7; ++k) {
      if (game.HoverAt(20 * (k - 1) + 5, 5) == k) selectable.insert(k);
    }
    EXPECT_EQ(selectable, c.selectable);
    // Off the colour map nothing is hovered, although heroine 7's colour is black.
    EXPECT_EQ(game.HoverAt(-5, 700), 0);
    if (c.cleared) {
      // The cleared mark is blended in at the heroine's place, (97, 196) for heroine 2 (an
      // opaque blend keeps 255/256 of the colour).
      EXPECT_EQ(game.Pixel(97, 196), 0xFE0000u);
      EXPECT_EQ(game.Pixel(96, 196), c.base);
    }
  }
  PickGame game({":CHOOSE", "MODE:0"}, SelectPictures(), "choose");
  game.Open();
  game.Click(25, 5);
  EXPECT_EQ(game.V(32), 2);
  EXPECT_FALSE(game.engine.state.pick.open);
  game.Frames(2);
  EXPECT_EQ(game.V(2), 7);  // the script went on after its MAP
}

// Status pictures: the base black, its lit version white, the parts in colours of their own.
std::vector<Picture> StatusPictures() {
  return {Solid("ASTATUS1", 1280, 720, 0xFF000000u), Solid("ASTATUS2", 1280, 720, 0xFFFFFFFFu),
          Solid("ASTATUS3", 1280, 720, 0xFF000080u), Solid("ASTATUS4", 1280, 720, 0xFF8080FFu),
          Solid("stat_mark1", 8, 8, 0xFF000040u),    Solid("stat_mark2", 8, 8, 0xFF000080u),
          Solid("stat_mark3", 8, 8, 0xFF0000C0u),    Solid("stat_mark4", 8, 8, 0xFF0000FFu),
          Solid("stat_comp", 8, 8, 0xFF00C000u),     Solid("stat_kouryaku", 8, 8, 0xFFC00000u)};
}

TEST(StatusScreen, BuildsItsPictureFromFlagsAndVariables) {
  // The parts are blended opaque onto black, which keeps 255/256 of each colour byte: marks 1-4
  // read 0x3F, 0x7F, 0xBF and 0xFE.
  const struct {
    int v33;
    uint32_t mark;
  } ranks[] = {{0, 0x3F}, {2, 0x3F},  {3, 0x7F},  {5, 0x7F},
               {6, 0xBF}, {11, 0xBF}, {12, 0xFE}, {40, 0xFE}};
  PickGame game({}, StatusPictures());
  GameState& state = game.engine.state;
  for (const auto& rank : ranks) {
    state.vars.v[33] = static_cast<int16_t>(rank.v33);
    OpenStatusScreen(game.engine);
    ASSERT_EQ(state.modes.screenOverlay, kOverlayStatus);
    EXPECT_EQ(GetMemoryImagePixel(game.platform, state.status.memoryImage, 971, 54) & 0xFFFFFFu,
              rank.mark)
        << rank.v33;
    CloseStatusScreen(game.engine);
  }

  game.SetFlag(30, true);   // entry 0 at (459, 101), 354 x 54
  game.SetFlag(42, true);   // entry 12 at (459, 294), 354 x 88
  game.SetFlag(101, true);  // heroine 1 cleared: (546, 88)
  state.vars.v[32] = 2;     // heroine 2 chosen: (155, 327)
  OpenStatusScreen(game.engine);
  auto pixel = [&](int x, int y) {
    return GetMemoryImagePixel(game.platform, state.status.memoryImage, x, y) & 0xFFFFFFu;
  };
  EXPECT_EQ(pixel(459, 101), 0xFFFFFFu);
  EXPECT_EQ(pixel(459 + 353, 101 + 53), 0xFFFFFFu);
  EXPECT_EQ(pixel(459 + 354, 101), 0u);
  EXPECT_EQ(pixel(459, 101 + 54), 0u);
  EXPECT_EQ(pixel(459, 294 + 87), 0xFFFFFFu);
  EXPECT_EQ(pixel(459, 163), 0u);  // entry 1 (F31) stays dark
  EXPECT_EQ(pixel(546, 88), 0x00BF00u);
  EXPECT_EQ(pixel(190, 189), 0u);  // heroine 2 not cleared
  EXPECT_EQ(pixel(155, 327), 0xBF0000u);
  // Drawn opaque over the game; a left click does nothing, a right click closes it.
  game.Frame();
  EXPECT_EQ(game.Pixel(460, 102), 0xFFFFFFu);
  ClickStatusScreen(game.engine, kMouseLeft);
  EXPECT_EQ(state.modes.screenOverlay, kOverlayStatus);
  ClickStatusScreen(game.engine, kMouseRight);
  EXPECT_EQ(state.modes.screenOverlay, kOverlayNone);
  EXPECT_EQ(state.status.memoryImage, -1);

  // Heroine 7 chosen: the third and fourth pictures instead.
  state.vars.v[32] = 7;
  OpenStatusScreen(game.engine);
  EXPECT_EQ(pixel(300, 50), 0x000080u);
  EXPECT_EQ(pixel(459, 101), 0x8080FFu);
  CloseStatusScreen(game.engine);
}

TEST(StatusScreen, OpensFromTheMapsStatusButtonOverTheScreen) {
  std::vector<Picture> pictures = TownPictures();
  for (Picture& p : StatusPictures()) pictures.push_back(std::move(p));
  PickGame game(kTownControl, pictures);
  game.SetFlag(26, true);  // the event button and the resort button are gone
  game.Open();
  ASSERT_TRUE(game.engine.state.pick.open);
  EXPECT_EQ(game.HoverAt(700, 650), 0);  // where the event button would be
  EXPECT_EQ(game.HoverAt(1100, 680), 0);
  EXPECT_EQ(game.HoverAt(1100, 620), kPickHitStatusButton);
  ClickPickScreen(game.engine, kMouseLeft);
  EXPECT_EQ(game.engine.state.modes.screenOverlay, kOverlayStatus);
  EXPECT_EQ(game.engine.state.modes.gameMode, kModePick);
  // Only the autoplay's candidates leave the status button out.
  for (const PickPoint& p : PickScreenPoints(game.engine)) EXPECT_NE(p.item, kPickHitStatusButton);
  // Leaving for the title or a load closes both screens.
  ReturnToScript(game.engine);
  EXPECT_EQ(game.engine.state.modes.screenOverlay, kOverlayNone);
  EXPECT_FALSE(game.engine.state.status.open);
  EXPECT_FALSE(game.engine.state.pick.open);
  EXPECT_EQ(game.engine.state.modes.gameMode, kModeScript);
}

}  // namespace
}  // namespace koru
