// Click maps: the "_MAP" rules (cases consumed by region lines, disabled cases, the rules line,
// overlapping boxes), the missing map, the fading highlight, and the map left as background.
#include <gtest/gtest.h>

#include "choice_fixture.h"
#include "graphics/blend.h"
#include "present/click_map.h"

namespace koru {
namespace {

using choice_test::CaseBlockScript;
using choice_test::ChoiceGame;
using choice_test::DataScript;
using choice_test::False;
using choice_test::Picture;
using choice_test::Solid;
using choice_test::True;
using script_test::Bytes;
using script_test::ScriptBuilder;

constexpr uint32_t kBaseBlue = 0xFF0000FFu, kWhite = 0xFFFFFFFFu, kGreen = 0xFF00FF00u;

// The highlight picture: white, green from x 300 on.
Picture Highlight() {
  Picture p{"MAPHI", 400, 200, {}};
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 400; ++x) p.pixels.push_back(x < 300 ? kWhite : kGreen);
  }
  return p;
}

// Region lines of map PARK, one per case of a four-case block.
const std::vector<std::string> kParkLines = {
    ":PARK",
    "GRA:MAPBASE,MAPHI",
    "*,0,0,100,100",             // case 0
    "*,100,0,200,100",           // case 1
    " \t*,50,50,150,150,300,0",  // case 2: overlaps case 0's box; its own source point
    "X,0,200,100,300",           // case 3: no "*", no region
    ":OTHER",
    "*,0,300,100,400",
};

struct Game {
  explicit Game(const std::vector<Bytes>& conditions, std::vector<std::string> mapLines,
                const std::string& mapName = "park")
      : game({Solid("MAPBASE", 200, 200, kBaseBlue), Highlight()},
             {{"MAIN", CaseBlockScript(kOpClickMap, conditions, mapName)},
              {"_MAP", DataScript(mapLines)}}) {
    game.Start();
    game.Frame();
  }
  ChoiceGame game;
};

std::vector<std::string> WithRules(std::vector<std::string> lines) {
  lines.insert(lines.begin(), "#RULE_MAP_OLD");
  return lines;
}

TEST(ClickMapTest, RegionLinesConsumeTheBlocksCasesInOrder) {
  const struct {
    const char* what;
    std::vector<Bytes> conditions;
    bool rules;
    std::vector<std::array<int, 6>> regions;  // x1, y1, x2, y2, source x, y
  } cases[] = {
      {"all enabled",
       {True(), True(), True(), {}},
       true,
       {{0, 0, 100, 100, 0, 0}, {100, 0, 200, 100, 100, 0}, {50, 50, 150, 150, 300, 0}}},
      {"case 1 disabled",
       {True(), False(), True(), {}},
       true,
       {{0, 0, 100, 100, 0, 0}, {50, 50, 150, 150, 300, 0}}},
      {"all disabled", {False(), False(), False(), False()}, true, {}},
      {"no rules line", {True(), True(), True(), {}}, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Game g(c.conditions, c.rules ? WithRules(kParkLines) : kParkLines);
    const GameState& state = g.game.engine.state;
    ASSERT_EQ(state.modes.gameMode, kModeClickMap);
    EXPECT_EQ(g.game.autoSaves, 1);  // S1 is 1
    ASSERT_EQ(state.choice.regionCount, static_cast<int>(c.regions.size()));
    for (size_t i = 0; i < c.regions.size(); ++i) {
      const MapRegion& r = state.choice.regions[i];
      EXPECT_EQ((std::array<int, 6>{r.x1, r.y1, r.x2, r.y2, r.sourceX, r.sourceY}), c.regions[i])
          << i;
    }
    EXPECT_EQ(g.game.Reported("no clickable region"), c.regions.empty());
  }
}

TEST(ClickMapTest, AClickContinuesAtTheRegionsItemAndTheLowerBoxWins) {
  // Case 1 is disabled: the regions are cases 0 and 2, visible items 1 and 2.
  const struct {
    int x, y, v1;
  } clicks[] = {{75, 75, 1}, {20, 20, 1}, {120, 120, 3}, {150, 50, 0}, {20, 250, 0}};
  for (const auto& c : clicks) {
    Game g({True(), False(), True(), {}}, WithRules(kParkLines));
    ChoiceGame& game = g.game;
    game.Click(c.x, c.y);
    game.Frames(2);
    EXPECT_EQ(game.V(1), c.v1) << c.x << "," << c.y;
    EXPECT_EQ(game.engine.state.modes.gameMode, c.v1 ? kModeScript : kModeClickMap);
  }
}

TEST(ClickMapTest, AMissingMapIsReportedAndPassedOver) {
  for (bool mapScript : {true, false}) {
    ChoiceGame game(
        {},
        mapScript
            ? std::vector<std::pair<std::string, ScriptBuilder>>{{"MAIN", CaseBlockScript(
                                                                              kOpClickMap, {True()},
                                                                              "NOPE")},
                                                                 {"_MAP", DataScript(WithRules(
                                                                              kParkLines))}}
            : std::vector<std::pair<std::string, ScriptBuilder>>{
                  {"MAIN", CaseBlockScript(kOpClickMap, {True()}, "NOPE")}});
    game.Start();
    game.Frames(3);
    // "CMAP NOPEがない", or the missing script's own report.
    EXPECT_TRUE(game.Reported(mapScript ? "CMAP NOPE\x82\xaa\x82\xc8\x82\xa2" : "_MAP"));
    EXPECT_EQ(game.engine.state.modes.gameMode, kModeScript);
    EXPECT_EQ(game.V(1), 0) << "no case runs";
    EXPECT_EQ(game.V(2), 7) << "the script goes on after the block";
    EXPECT_EQ(game.engine.state.script.blockDepth, 0);
  }
}

TEST(ClickMapTest, TheHighlightFadesForSixteenFramesAndTheMapStaysAsBackground) {
  Game g({True(), True(), True(), {}}, WithRules(kParkLines));
  ChoiceGame& game = g.game;
  GameState& state = game.engine.state;
  const MapRegion& first = state.choice.regions[0];
  // The map appears under the resting pointer (0, 0): the first region is hovered without a
  // move, so a click there picks it. Away from it, it fades back to the map.
  EXPECT_EQ(state.choice.hoveredItem, 1);
  game.MoveMouse(600, 400);
  for (int frame = 0; frame <= 16; ++frame) game.Frame();
  EXPECT_EQ(game.Pixel(20, 20), kBaseBlue & 0xFFFFFF);

  game.MoveMouse(20, 20);
  game.Frame();
  EXPECT_EQ(first.level, 16);
  EXPECT_EQ(game.Pixel(20, 20), 0xFFFFFFu);
  EXPECT_EQ(game.Pixel(120, 120), kBaseBlue & 0xFFFFFF) << "only the hovered region lights";

  // The mouse leaves: the region is drawn at 16 x level while its level falls to 0.
  game.MoveMouse(600, 400);
  uint32_t previous = 0xFFFFFF;
  for (int frame = 1; frame <= 16; ++frame) {
    game.Frame();
    EXPECT_EQ(first.level, 16 - frame);
    const uint32_t red = game.Pixel(20, 20) >> 16;
    EXPECT_LE(red, previous) << frame;
    previous = red;
  }
  EXPECT_GT(previous, 0u);  // the sixteenth frame still shows a trace
  game.Frame();
  EXPECT_EQ(game.Pixel(20, 20), kBaseBlue & 0xFFFFFF);

  // Back over it: full at once. The second region reads its own source point (green).
  game.MoveMouse(120, 120);
  game.Frame();
  EXPECT_EQ(state.choice.regions[2].level, 16);
  EXPECT_EQ(game.Pixel(120, 120), kGreen & 0xFFFFFF);
  CaptureScene(game.engine);
  EXPECT_EQ(GetMemoryImagePixel(game.platform, state.graphics.captureImage, 120, 120) & 0xFFFFFF,
            0x0000FEu);

  // The pick ends the map; its base picture is the background from now on.
  game.Click(120, 120);
  game.Frame();
  EXPECT_EQ(game.V(1), 3);
  EXPECT_EQ(state.modes.gameMode, kModeScript);
  EXPECT_EQ(state.choice.hoveredItem, 0);
  EXPECT_EQ(state.choice.regions[2].level, 0);
  EXPECT_EQ(state.choice.mapBaseMemoryImage, -1);
  EXPECT_EQ(state.choice.mapHighlightImage, -1);
  EXPECT_EQ(game.Pixel(120, 120), kBaseBlue & 0xFFFFFF);
}

}  // namespace
}  // namespace koru
