// Choices: the bars' geometry, the bar built from the window-parts sheet, hover and pick by
// click and by Enter, drawing and capture of normal and hovered bars, skipping at a choice.
#include <gtest/gtest.h>

#include "choice_fixture.h"
#include "graphics/blend.h"
#include "graphics/movement.h"
#include "present/choices.h"

namespace koru {
namespace {

using choice_test::CaseBlockScript;
using choice_test::ChoiceGame;
using choice_test::False;
using choice_test::Picture;
using choice_test::Solid;
using choice_test::True;

constexpr uint32_t kGrey = 0xFF808080u, kBlue = 0xFF0000FFu;
constexpr uint32_t kTextGrey = 0xC0C0C0u, kTextYellow = 0xFFFF00u;

// Four cases, the second disabled: three bars for the cases 0, 2 and 3.
std::vector<std::pair<std::string, script_test::ScriptBuilder>> ThreeVisible() {
  return {{"MAIN", CaseBlockScript(kOpSelect, {True(), False(), True(), {}})}};
}

TEST(ChoiceTest, ThreeBarsStandTwentyPixelsApartAboveTheWindow) {
  const struct {
    int windowY, index, count, height, top;
  } tops[] = {{440, 0, 3, 40, 130}, {440, 1, 3, 40, 190}, {440, 2, 3, 40, 250},
              {440, 0, 1, 40, 190}, {441, 0, 3, 41, 129}, {0, 0, 2, 40, -60}};
  for (const auto& t : tops) {
    EXPECT_EQ(ChoiceBarTop(t.windowY, t.index, t.count, t.height), t.top) << t.index;
  }

  ChoiceGame game({}, ThreeVisible());
  game.Start();
  game.Frame();
  const GameState& state = game.engine.state;
  ASSERT_EQ(state.modes.gameMode, kModeChoice);
  ASSERT_EQ(state.choice.choiceCount, 3);
  EXPECT_EQ(game.autoSaves, 1);
  EXPECT_EQ(state.modes.busyState, 2);  // the choice fades in
  const int y1[] = {130, 190, 250};
  for (int i = 0; i < 3; ++i) {
    const ChoiceItem& item = state.choice.items[i];
    EXPECT_EQ(item.x1, 70) << i;  // the 500-pixel fallback bar, centred
    EXPECT_EQ(item.x2, 570) << i;
    EXPECT_EQ(item.y1, y1[i]) << i;
    EXPECT_EQ(item.y2, y1[i] + 40) << i;
  }
  // "AX" centred at pitch 8: x = (500 - 8) / 2, at the configured text y 10.
  Platform& platform = game.platform;
  const ChoiceItem& first = state.choice.items[0];
  EXPECT_EQ(GetMemoryImagePixel(platform, first.textMemoryImages[0], 246, 10),
            0xFF000000u | kTextGrey);
  EXPECT_EQ(GetMemoryImagePixel(platform, first.textMemoryImages[1], 253, 13),
            0xFF000000u | kTextYellow);
  EXPECT_EQ(GetMemoryImagePixel(platform, first.textMemoryImages[0], 245, 10), 0u);
  EXPECT_EQ(GetMemoryImagePixel(platform, first.textMemoryImages[0], 254, 10), 0u);
}

TEST(ChoiceTest, FallbackBarIsCutFromTheWindowPartsSheet) {
  // A 10 x 10 sheet whose pixels name their own coordinates: cells are 3 x 3, the third column
  // and row start at 6, and the last column and row of the sheet are never used.
  Picture sheet{"win_parts", 10, 10, {}};
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 10; ++x) sheet.pixels.push_back(0xFF000000u | x << 8 | y);
  }
  ChoiceGame game({sheet}, {});
  InitChoiceBars(game.engine, -1);
  const int bar = game.engine.state.choice.barMemoryImage;
  Platform& platform = game.platform;
  int w = 0, h = 0;
  ASSERT_EQ(platform.GetMemoryImageSize(bar, &w, &h), 0);
  EXPECT_EQ(w, 500);
  EXPECT_EQ(h, 40);
  const struct {
    int x, y, sheetX, sheetY;
  } points[] = {
      {0, 0, 0, 0},   {2, 2, 2, 2},    {499, 0, 8, 0}, {0, 39, 0, 8},   {499, 39, 8, 8},
      {250, 0, 4, 0}, {250, 39, 4, 8}, {0, 20, 0, 5},  {498, 20, 7, 5}, {250, 20, 4, 5},
      {496, 1, 4, 1}, {497, 1, 6, 1},  {1, 36, 1, 3},  {1, 37, 1, 6},
  };
  for (const auto& p : points) {
    EXPECT_EQ(GetMemoryImagePixel(platform, bar, p.x, p.y),
              0xFF000000u | uint32_t(p.sheetX) << 8 | uint32_t(p.sheetY))
        << p.x << "," << p.y;
  }

  // A sheet without whole cells leaves the bar empty (and must not tile forever); without any
  // sheet the grey stand-in is used; "sys_sel" itself wins over both.
  ChoiceGame tiny({Solid("win_parts", 2, 2, kBlue)}, {});
  InitChoiceBars(tiny.engine, -1);
  EXPECT_EQ(GetMemoryImagePixel(tiny.platform, tiny.engine.state.choice.barMemoryImage, 0, 0), 0u);
  ChoiceGame none({}, {});
  InitChoiceBars(none.engine, -1);
  EXPECT_EQ(GetMemoryImagePixel(none.platform, none.engine.state.choice.barMemoryImage, 499, 39),
            0x80404040u);
  EXPECT_EQ(none.engine.state.choice.barHighlightMemoryImage, -1);
  ChoiceGame own({Solid("sys_sel", 300, 30, kGrey), Solid("win_parts", 9, 9, kBlue)}, {});
  InitChoiceBars(own.engine, -1);
  ASSERT_EQ(own.platform.GetMemoryImageSize(own.engine.state.choice.barMemoryImage, &w, &h), 0);
  EXPECT_EQ(w, 300);
  EXPECT_EQ(h, 30);
}

TEST(ChoiceTest, HoverHighlightsAndAClickOrEnterPicks) {
  // Each way of picking the second bar (cases 0, 2, 3 are visible: the second is case 2).
  // kResting: the pointer already rests on the second bar's place when the choice appears.
  enum Way { kClick, kEnter, kMissThenClick, kResting };
  for (Way way : {kClick, kEnter, kMissThenClick, kResting}) {
    SCOPED_TRACE(way);
    ChoiceGame game({Solid("sys_sel", 500, 40, kGrey), Solid("sys_sel2", 500, 40, kBlue)},
                    ThreeVisible());
    if (way == kResting) {
      game.MoveMouse(320, 200);
      game.Frame();
    }
    game.Start();
    game.Frame();
    GameState& state = game.engine.state;
    ASSERT_EQ(state.modes.gameMode, kModeChoice);
    if (way == kResting) {
      EXPECT_EQ(state.choice.hoveredItem, 2) << "hovered without a move";
      game.Click(320, 200);  // cuts the fade-in short; the pointer stays where it was
      game.Click(320, 200);
      game.Frames(2);
      EXPECT_EQ(game.V(1), 3) << "case 2's body runs";
      continue;
    }
    const int images = game.platform.ImageCount();

    // The first click only cuts the fade-in short.
    game.Click(10, 10);
    EXPECT_EQ(state.modes.busyState, 0);
    EXPECT_EQ(state.vars.s[19], 1);
    ASSERT_EQ(state.modes.gameMode, kModeChoice);

    game.MoveMouse(320, 200);
    game.Frame();
    EXPECT_EQ(state.choice.hoveredItem, 2);
    EXPECT_EQ(game.Pixel(71, 191), kBlue & 0xFFFFFF);  // the hovered bar is "sys_sel2"
    EXPECT_EQ(game.Pixel(71, 131), kGrey & 0xFFFFFF);
    EXPECT_EQ(game.Pixel(317, 201), kTextYellow);
    EXPECT_EQ(game.Pixel(317, 141), kTextGrey);
    // After the drawable images were lost they are made again from their pictures.
    RestoreImages(game.engine, 1);
    game.Frame();
    EXPECT_EQ(game.Pixel(71, 191), kBlue & 0xFFFFFF);
    EXPECT_EQ(game.Pixel(317, 141), kTextGrey);
    // The captured scene shows every bar unhovered.
    CaptureScene(game.engine);
    const int capture = state.graphics.captureImage;
    // Grey at full alpha gives 0x7F; the transparent text image over it darkens it once more.
    EXPECT_EQ(GetMemoryImagePixel(game.platform, capture, 71, 191) & 0xFFFFFF, 0x7E7E7Eu);
    EXPECT_EQ(GetMemoryImagePixel(game.platform, capture, 317, 201) & 0xFFFFFF, 0xBFBFBFu);

    if (way == kMissThenClick) {
      game.Click(320, 235);  // between two bars
      EXPECT_EQ(state.modes.gameMode, kModeChoice);
      EXPECT_EQ(state.choice.hoveredItem, 0);
      game.Click(320, 200);
    } else if (way == kEnter) {
      game.Key(key::kReturn, true);
      game.Frame();
      game.Key(key::kReturn, false);
    } else {
      game.Click(320, 200);
    }
    game.Frames(2);
    EXPECT_EQ(game.V(1), 3) << "case 2's body runs";
    EXPECT_EQ(game.V(2), 7);
    EXPECT_EQ(state.modes.gameMode, kModeScript);
    EXPECT_EQ(state.choice.choiceCount, 0);
    EXPECT_EQ(state.choice.hoveredItem, 0);
    EXPECT_EQ(game.clearPages, 1);
    EXPECT_LT(game.platform.ImageCount(), images);  // bars and texts released
    EXPECT_EQ(state.choice.choiceBarImage, -1);
    EXPECT_EQ(state.choice.choiceBarHighlightImage, -1);
    EXPECT_EQ(state.choice.items[0].textMemoryImages[0], -1);
  }
}

TEST(ChoiceTest, PickingStopsSkippingUnlessG55IsSet) {
  for (int g55 : {0, 1}) {
    ChoiceGame game({}, ThreeVisible());
    game.engine.state.vars.g[55] = g55;
    game.engine.state.modes.skipMode = 1;
    game.Start();
    game.Frame();
    ASSERT_EQ(game.engine.state.modes.gameMode, kModeChoice);
    EXPECT_EQ(game.engine.state.modes.busyState, 0);  // no fade-in while skipping
    game.MoveMouse(320, 140);
    game.Buttons(kMouseLeft);
    game.Frame();
    EXPECT_EQ(game.engine.state.modes.skipMode, g55) << g55;
    EXPECT_EQ(game.engine.state.modes.gameMode, kModeScript);
  }
}

}  // namespace
}  // namespace koru
