// The staff roll: lines rise a pixel a step and fade in and out, the script is paced by the
// roll and an empty line leaves a gap, a click speeds the roll up only once the game has been
// cleared, background commands cross-fade the roll's two backgrounds, and ROLLMODE 0 fades
// everything out and hands the screen back to the script (as does a return to the script); the
// window menu's questions show over the roll.
#include "screens/staff_roll.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "../present/choice_fixture.h"
#include "graphics/movement.h"
#include "screens/system_menu.h"
#include "script/variables.h"

namespace koru {
namespace {

using choice_test::ChoiceGame;
using choice_test::Solid;
using script_test::Bytes;
using script_test::Cat;
using script_test::ScriptBuilder;
using script_test::U16;

constexpr int kCentreX = 320;
constexpr int kPitch = 8;  // configuration entry 17: "AB" is 2 x 8 / 2 + 20 = 28 pixels wide

// ROLLMODE on, centre x, interval (ms), line height, then `body`, then a record that holds.
ScriptBuilder RollScript(int intervalMs, int lineHeight,
                         const std::function<void(ScriptBuilder&)>& body) {
  ScriptBuilder b;
  b.Add(kOpRollMode, Cat(uint8_t{1}, U16(kCentreX), U16(intervalMs), uint8_t(lineHeight)));
  body(b);
  b.Add(kOpWhipper);
  return b;
}

void Background(ScriptBuilder& b, const std::string& name) {
  b.Add(kOpBg, Cat(uint8_t{1}, U16(b.Text(name))));
}
Bytes SetV1(int value) { return choice_test::Set(1, value); }

// A 640 x 480 game with a red and a blue background, every glyph a solid white cell, and a
// frame that is the engine's own frame step.
class RollGame : public ChoiceGame {
 public:
  explicit RollGame(const ScriptBuilder& script)
      : ChoiceGame({Solid("BGA", 640, 480, 0xFFFF0000u), Solid("BGB", 640, 480, 0xFF0000FFu)},
                   {{"MAIN", script}}) {
    engine.state.message.font = std::make_shared<FontSet>(font);
    engine.state.config.entries[17] = kPitch;
    engine.state.vars.s[16] = 60;
    Start();
    RollFrame();  // ROLLMODE runs in script mode and enters the roll
  }
  void RollFrame() {
    engine.state.timing.frameStart = static_cast<int32_t>(platform.CurrentMilliseconds());
    engine.FrameStep();
    platform.ShowBackBuffer();
    ++engine.state.timing.frameCount;
  }
  void RollFrames(int n) {
    for (int i = 0; i < n; ++i) RollFrame();
  }
  StaffRollState& roll() { return engine.state.roll; }
  const RollLine& Newest() { return roll().lines[size_t(roll().ringPosition)]; }
  int Mode() const { return engine.state.modes.gameMode; }
};

TEST(StaffRoll, ALineRisesAPixelAStepFadingInThenOutNearTheTop) {
  RollGame game(RollScript(20000, 0, [](ScriptBuilder& b) { b.TextLine("AB"); }));
  ASSERT_EQ(game.Mode(), kModeStaffRoll);
  EXPECT_EQ(game.engine.state.vars.s[17], 1);
  EXPECT_EQ(game.roll().lines.size(), 480u / 40 + 10);  // a line height of 0 counts as 40

  game.RollFrame();  // the line is added at y 600 and takes its first step
  const RollLine& line = game.Newest();
  ASSERT_NE(line.image, -1);
  EXPECT_EQ(line.x, kCentreX - 28 / 2);
  EXPECT_EQ(line.y, 599);
  EXPECT_EQ(line.opacity, 3);

  // Each row: steps taken so far, then y and opacity.
  const struct {
    int steps, y, opacity;
  } rows[] = {{127, 473, 255}, {200, 400, 255}, {473, 127, 254}, {560, 40, 80}, {599, 1, 2}};
  int steps = 1;
  for (const auto& row : rows) {
    game.RollFrames(row.steps - steps);
    steps = row.steps;
    EXPECT_EQ(line.y, row.y) << "after " << row.steps << " steps";
    EXPECT_EQ(line.opacity, row.opacity) << "after " << row.steps << " steps";
    if (row.opacity == 255) {
      EXPECT_EQ(game.Pixel(line.x + 1, line.y + 1), 0xFFFFFFu);  // the lettering, opaque
    }
  }
  game.RollFrame();  // y reaches 0: the line is released
  EXPECT_EQ(line.image, -1);
  EXPECT_EQ(line.memoryImage, -1);

  // After a slow frame the roll catches up: 1 + lateFrames steps.
  game.RollFrames(30);  // nothing left to see; the next line is far off
  EXPECT_FALSE(game.roll().rollReady);
  const int gathered = game.roll().gathered;
  game.engine.state.timing.lateFrames = 2;
  game.RollFrame();
  EXPECT_EQ(game.roll().gathered, gathered + 3 * (10000 / 60));
}

TEST(StaffRoll, TheScriptWaitsForTheRollAndAnEmptyLineLeavesAGap) {
  // An interval of 100 ms: 7 steps of 166 tenths of a millisecond at 60 Hz pass it.
  RollGame game(RollScript(100, 40, [](ScriptBuilder& b) {
    b.TextLine("AB");
    b.Assign(SetV1(1));
    b.Add(kOpPageWait);  // as the compiler writes it after a text line
    b.Add(kOpBlank);
    b.TextLine("CD");
    b.Assign(SetV1(2));
  }));
  game.RollFrame();  // AB
  const int first = game.roll().ringPosition;
  const RollLine& ab = game.Newest();
  game.RollFrames(6);
  EXPECT_EQ(game.V(1), 0) << "the next record waits for the roll";
  game.RollFrame();  // the request: V1 := 1
  EXPECT_EQ(game.V(1), 1);
  game.RollFrames(2);  // the page wait, then the empty line
  EXPECT_EQ(game.roll().ringPosition, first + 1);
  EXPECT_EQ(game.Newest().image, -1) << "the empty line's slot stays empty";
  // The next request comes an interval after the last one (three records ago).
  game.RollFrames(4);
  EXPECT_EQ(game.roll().ringPosition, first + 1);
  game.RollFrame();  // CD
  EXPECT_EQ(game.roll().ringPosition, first + 2);
  EXPECT_NE(game.Newest().image, -1);
  EXPECT_EQ(game.Newest().y, 599);
  EXPECT_EQ(ab.y, 600 - 15);
  game.RollFrames(6);
  EXPECT_EQ(game.V(1), 1);
  game.RollFrame();
  EXPECT_EQ(game.V(1), 2);
}

TEST(StaffRoll, AClickSpeedsTheRollUpOnlyOnceTheGameHasBeenCleared) {
  for (const bool cleared : {false, true}) {
    RollGame game(RollScript(20000, 40, [](ScriptBuilder& b) { b.TextLine("AB"); }));
    if (cleared) SetFlagE(game.engine.state.vars, 999);
    game.RollFrame();
    const RollLine& line = game.Newest();
    const int y = line.y;
    game.MoveMouse(100, 100);
    game.Buttons(kMouseLeft);
    game.RollFrame();  // the press takes its frame; the release frame moves the roll
    game.Buttons(0);
    game.RollFrame();
    const int steps = cleared ? kRollFastSteps : 1;
    EXPECT_EQ(line.y, y - steps) << (cleared ? "cleared" : "not cleared");
    game.engine.state.timing.lateFrames = 3;  // a sped-up roll takes no catch-up steps
    game.RollFrame();
    EXPECT_EQ(line.y, y - steps - (cleared ? kRollFastSteps : 4));
  }
}

TEST(StaffRoll, BackgroundCommandsCrossFadeTheRollsTwoBackgrounds) {
  RollGame game(RollScript(100, 40, [](ScriptBuilder& b) {
    Background(b, "BGA");
    b.Add(kOpBlank);
    Background(b, "BGB");
  }));
  game.RollFrame();  // BGA into the other slot, fading in
  StaffRollState& roll = game.roll();
  EXPECT_EQ(roll.currentBackground, 1);
  EXPECT_EQ(roll.backgrounds[1].name, "BGA");
  EXPECT_EQ(roll.backgrounds[1].opacity, 1);
  EXPECT_TRUE(game.engine.state.graphics.background.name.empty()) << "the scene's stays";
  game.RollFrame();  // the command left the request open: the empty line runs at once
  EXPECT_EQ(roll.ringPosition, 1);
  game.RollFrames(6);  // the next request: BGB goes into the slot BGA did not take
  EXPECT_EQ(roll.currentBackground, 0);
  EXPECT_EQ(roll.backgrounds[0].name, "BGB");
  EXPECT_EQ(roll.backgrounds[0].opacity, 1);
  EXPECT_EQ(roll.backgrounds[1].opacity, 6);
  game.RollFrames(5);
  EXPECT_EQ(roll.backgrounds[0].opacity, 6);
  EXPECT_EQ(roll.backgrounds[1].opacity, 1);
  game.RollFrames(250);
  EXPECT_EQ(roll.backgrounds[1].opacity, 0);
  EXPECT_EQ(roll.backgrounds[0].opacity, 255);
  EXPECT_EQ(game.Pixel(10, 10), 0x0000FFu);

  // A rebuild of every drawable image (a new screen mode) keeps the roll on the screen.
  RestoreImages(game.engine, 1);
  game.RollFrame();
  EXPECT_EQ(game.Pixel(10, 10), 0x0000FFu);
}

TEST(StaffRoll, RollModeOffFadesEverythingOutAndReturnsToTheScript) {
  // An interval of 5 s: 302 steps, by which time the background is fully in.
  RollGame game(RollScript(5000, 40, [](ScriptBuilder& b) {
    Background(b, "BGA");
    b.TextLine("AB");
    b.Add(kOpPageWait);
    b.Add(kOpRollMode, Cat(uint8_t{0}, U16(0), U16(0), uint8_t{0}));
    b.Assign(SetV1(5));
  }));
  game.RollFrames(2);  // BGA, then AB
  const RollLine& line = game.Newest();
  ASSERT_NE(line.image, -1);
  game.RollFrames(302);  // the page wait and ROLLMODE 0 on the next request
  StaffRollState& roll = game.roll();
  ASSERT_EQ(roll.fadeStep, 2);  // one frame of the fade drawn
  EXPECT_EQ(line.memoryImage, -1) << "the lines keep only what the fade draws";
  const int y = line.y;
  const int red = int(game.Pixel(10, 10) >> 16);
  EXPECT_EQ(red, 254);
  game.RollFrames(127);
  EXPECT_EQ(line.y, y) << "the lines stop";
  EXPECT_NEAR(int(game.Pixel(10, 10) >> 16), red / 2, 2);
  EXPECT_EQ(game.Mode(), kModeStaffRoll);
  EXPECT_EQ(game.V(1), 0) << "the script waits for the fade";
  game.RollFrames(127);
  EXPECT_EQ(game.Mode(), kModeStaffRoll);
  game.RollFrame();  // the 256th frame of the fade ends the roll
  EXPECT_EQ(game.Mode(), kModeScript);
  EXPECT_EQ(roll.fadeStep, 0);
  EXPECT_EQ(game.engine.state.vars.s[17], 0);
  EXPECT_EQ(line.image, -1);
  EXPECT_EQ(roll.backgrounds[1].image, -1);
  EXPECT_EQ(game.engine.state.modes.waitState, kWaitNone) << "the roll's page wait is dropped";
  game.RollFrame();
  EXPECT_EQ(game.V(1), 5);
  EXPECT_EQ(game.Pixel(10, 10), 0u);
}

TEST(StaffRoll, AWindowMenuQuestionShowsOverTheRollAndItsReturnToTheScriptLeavesIt) {
  RollGame game(RollScript(100, 40, [](ScriptBuilder& b) {
    Background(b, "BGA");
    b.TextLine("AB");
  }));
  game.RollFrames(300);
  const uint32_t roll = game.Pixel(320, 240);
  AskPanel(game.engine, PanelText(kPanelTitle), kPanelTitle);
  game.RollFrame();
  EXPECT_NE(game.Pixel(320, 240), roll) << "the question is drawn over the roll";
  ReturnToScript(game.engine);  // as its Yes does
  EXPECT_EQ(game.Mode(), kModeScript);
  EXPECT_EQ(game.engine.state.vars.s[17], 0);
  for (const RollLine& line : game.roll().lines) EXPECT_EQ(line.image, -1);
  EXPECT_EQ(game.roll().backgrounds[1].image, -1);
}

}  // namespace
}  // namespace koru
