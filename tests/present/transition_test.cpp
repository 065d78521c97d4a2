/*
 * Drives the transition code through a Scene fixture and checks the engine state and composed
 * pixels it leaves behind. StartTransition captures the old screen and sets busyState.
 * DrawTransition advances the effect frame by frame until transitionType is back at 0, and
 * CutTransition ends it at once. StartRuleTransition and LoadRulePicture cover the rule-picture
 * path. WriteRulePattern is checked directly on a byte buffer for each pattern number.
 */
#include "present/transition.h"

#include <gtest/gtest.h>

#include "../graphics/scene_fixture.h"
#include "graphics/layers.h"
#include "present/compose.h"

namespace koru {
namespace {

using testing::Scene;
using testing::Solid;

// Frames DrawTransition runs until the transition ends, each with `late` late frames.
int FramesToEnd(Engine& engine, int late) {
  // Runs at most 1000 frames and returns the frame on which transitionType fell to 0, or -1 if it
  // never did. lateFrames is set before every draw because the steps a frame covers can depend on
  // it: code 1 ends in 8 frames with no late frames and in 4 with one.
  for (int frame = 1; frame <= 1000; ++frame) {
    engine.state.timing.lateFrames = late;
    DrawTransition(engine);
    if (engine.state.graphics.transition.transitionType == 0) return frame;
  }
  return -1;
}

TEST(TransitionTest, EveryTypeEndsAfterItsSteps) {
  struct Case {
    // Each row gives the transition code, the value put in S11, the late frames per draw and the
    // expected frame count. S11 changes the length for some codes: code 14 takes 32 frames with
    // S11 0 and 16 with S11 1. Code 130 ignores late frames and takes 18 frames with 0 or 3 of
    // them.
    int code, s11, late, frames;
  } cases[] = {
      {1, 0, 0, 8},   {1, 0, 1, 4},    {2, 0, 0, 16},   {2, 0, 1, 8},     {3, 0, 0, 64},
      {3, 0, 1, 32},  {5, 0, 0, 16},   {5, 0, 1, 8},    {6, 0, 0, 32},    {7, 0, 0, 64},
      {8, 0, 0, 16},  {9, 0, 0, 32},   {10, 0, 0, 64},  {10, 0, 1, 22},   {14, 0, 0, 32},
      {14, 0, 1, 16}, {14, 1, 0, 16},  {15, 2, 0, 64},  {16, 3, 0, 128},  {19, 4, 0, 256},
      {20, 0, 0, 32}, {21, 0, 0, 32},  {22, 0, 0, 32},  {23, 0, 0, 32},   {24, 0, 1, 16},
      {24, 9, 0, 32},  // an unknown selector runs at the speed of 0
      {11, 0, 0, 35}, {11, 0, 1, 18},  {11, 1, 0, 12},  {11, 4, 0, 140},  {13, 0, 0, 35},
      {12, 0, 0, 27}, {12, 2, 0, 54},  {17, 4, 0, 13},  {17, 4, 1, 7},    {17, 0, 0, 2},
      {18, 4, 0, 13}, {130, 0, 0, 18}, {130, 0, 3, 18}, {255, 0, 0, 753},
  };
  for (const Case& c : cases) {
    Scene scene(64, 48, {});
    Engine& engine = scene.engine;
    // S11 is set before the start, and every row expects it back at 0 once the transition ends.
    engine.state.vars.s[11] = c.s11;
    StartTransition(engine, c.code);
    // A started transition holds busyState at 2 here and clears S19 at its start.
    EXPECT_EQ(engine.state.modes.busyState, 2);
    EXPECT_EQ(engine.state.vars.s[19], 0);
    EXPECT_EQ(FramesToEnd(engine, c.late), c.frames)
        << "code " << c.code << " S11 " << c.s11 << " late " << c.late;
    EXPECT_EQ(engine.state.modes.busyState, 0);
    EXPECT_EQ(engine.state.vars.s[11], 0);
    // At the end, oldScreenImage at -1 shows that no captured screen is still held.
    EXPECT_EQ(engine.state.graphics.transition.oldScreenImage, -1);
  }
}

// A rule-picture transition is timed in milliseconds: 340 ms at 17 ms a frame is 340 / 17 = 20
// frames. Setting S3 to 1 makes busyState 1 instead of 2.
TEST(TransitionTest, RulePictureTransition) {
  Scene scene(64, 48, {Solid("RULE", 64, 48, 0xFF808080u)});
  Engine& engine = scene.engine;
  const Transition& transition = engine.state.graphics.transition;
  engine.state.vars.s[3] = 1;
  StartTransition(engine, 0);
  StartRuleTransition(engine, 340, "RULE");
  EXPECT_EQ(transition.transitionType, kTransitionRulePicture);
  EXPECT_NE(transition.ruleImage, -1);
  EXPECT_EQ(engine.state.modes.busyState, 1);
  EXPECT_EQ(FramesToEnd(engine, 2), 20);  // 17 ms per frame whatever lateFrames says

  // No duration: over at once, the rule picture kept.
  StartTransition(engine, 0);
  StartRuleTransition(engine, 0, "RULE");
  EXPECT_EQ(transition.transitionType, 0);
  EXPECT_EQ(engine.state.modes.busyState, 0);
  EXPECT_EQ(transition.rulePictureName, "RULE");
  // A name with no picture leaves ruleImage at -1, yet the transition still runs by time: 100 ms
  // at 17 ms a frame is 5.9, which rounds up to 6 frames.
  StartRuleTransition(engine, 100, "NOTHERE");
  EXPECT_EQ(transition.ruleImage, -1);
  EXPECT_EQ(FramesToEnd(engine, 0), 6);
}

// Code 0 captures the red screen and sets rerunInterpreter without starting a transition. The next
// ShowBackground with effect 1 starts from that held capture and clears the flag.
TEST(TransitionTest, CodeZeroHoldsTheCaptureForTheNextStart) {
  Scene scene(16, 16, {Solid("RED", 16, 16, 0xFFFF0000u), Solid("BLUE", 16, 16, 0xFF0000FFu)});
  Engine& engine = scene.engine;
  ShowBackground(engine, "RED", -1);
  ComposeFrame(engine);
  StartTransition(engine, 0);
  EXPECT_EQ(engine.state.modes.rerunInterpreter, 1);
  EXPECT_EQ(engine.state.graphics.transition.transitionType, 0);
  ShowBackground(engine, "BLUE", 1);  // uses the held capture of the red screen
  EXPECT_EQ(engine.state.modes.rerunInterpreter, 0);
  ComposeFrame(engine);  // blue, with the red old screen at alpha 223 over it
  // 223 in the red channel and 32 = 255 - 223 in the blue one: the old screen is weighted 223 and
  // the new one gets the rest.
  EXPECT_EQ(scene.Pixel(4, 4) >> 16, 223u);
  EXPECT_EQ(scene.Pixel(4, 4) & 0xFF, 32u);
}

// Each row gives the code, skipMode, S3, the expected busyState and whether a transition started.
// Among the started rows, busyState is 1 for S3 1 and 0 for S3 2 or 9. In skip mode, a code starts
// only when S3 is 1.
TEST(TransitionTest, WhatDoesNotStart) {
  struct Case {
    int code, skip, s3, busy;
    bool started;
  } cases[] = {
      {-1, 0, 0, 0, false},  {1, 1, 0, 0, false},   // skip mode with S3 0: no capture, no wait
      {1, 1, 1, 1, true},    {1, 0, 2, 0, true},    // the script goes on
      {1, 0, 9, 0, true},                           // any other S3 keeps busyState within 0..2
      {4, 0, 0, 0, false},   {50, 0, 0, 0, false},  // codes naming no effect are taken as 4
      {126, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    Scene scene(16, 16, {});
    Engine& engine = scene.engine;
    engine.state.modes.skipMode = c.skip;
    engine.state.vars.s[3] = c.s3;
    engine.state.vars.s[19] = 5;
    engine.state.modes.rerunInterpreter = 1;
    StartTransition(engine, c.code);
    const Transition& transition = engine.state.graphics.transition;
    EXPECT_EQ(transition.transitionType != 0, c.started) << c.code;
    EXPECT_EQ(engine.state.modes.busyState, c.busy) << c.code;
    // Every start clears rerunInterpreter, and so do codes 4, 50 and 126 even though they start
    // nothing. Code -1 and the skipped start leave it set.
    bool cleared = c.started || c.code == 4 || c.code == 50 || c.code == 126;
    EXPECT_EQ(engine.state.modes.rerunInterpreter, cleared ? 0 : 1) << c.code;
    EXPECT_EQ(engine.state.vars.s[19], c.started ? 0 : 5) << c.code;
  }
}

// CutTransition sets S19 to 1, where a normal start clears it. It also resets S11 and busyState
// and leaves the platform holding no images.
TEST(TransitionTest, CutEndsAtOnce) {
  Scene scene(16, 16, {});
  Engine& engine = scene.engine;
  engine.state.vars.s[11] = 3;
  StartTransition(engine, 2);
  CutTransition(engine);
  EXPECT_EQ(engine.state.graphics.transition.transitionType, 0);
  EXPECT_EQ(engine.state.graphics.transition.oldScreenImage, -1);
  EXPECT_EQ(engine.state.modes.busyState, 0);
  EXPECT_EQ(engine.state.vars.s[19], 1);
  EXPECT_EQ(engine.state.vars.s[11], 0);
  EXPECT_EQ(scene.platform.ImageCount(), 0);
}

TEST(TransitionTest, RuleWipeWithoutRuleFadesAndWithRuleWipes) {
  Scene scene(16, 16, {Solid("RED", 16, 16, 0xFFFF0000u)});
  Engine& engine = scene.engine;
  ShowBackground(engine, "RED", -1);
  ComposeFrame(engine);
  ShowBackground(engine, "", -1);
  engine.state.graphics.background.image = -1;  // the new scene is black
  StartTransition(engine, 5);
  ComposeFrame(engine);
  EXPECT_EQ(scene.Pixel(0, 0) >> 16, 239u);  // faded by the progress, 255 - 16

  // Pattern 9 wipes from the left: half way, the left edge is gone and the right still shown.
  engine.state.graphics.background.memoryImage = -1;
  ShowBackground(engine, "RED", -1);
  // Clearing transitionType lets this ComposeFrame draw the plain red scene, so the old screen
  // that code 8 captures is plain red.
  engine.state.graphics.transition.transitionType = 0;
  ComposeFrame(engine);
  engine.state.graphics.background.image = -1;
  MakeRulePattern(engine, 9);
  StartTransition(engine, 8);
  // Progress is set by hand to 144. On this 16-pixel screen, pattern 9 gives column x the rule
  // value x * 255 / 16: 0 at x 0 and 239 at x 15. So the left edge is already black and the right
  // edge still red.
  engine.state.graphics.transition.transitionProgress = 128 + 16;
  ComposeFrame(engine);
  EXPECT_EQ(scene.Pixel(0, 8), 0u);
  EXPECT_EQ(scene.Pixel(15, 8), 0xFF0000u);
}

TEST(RulePatternTest, Patterns) {
  Variables vars;
  auto make = [&vars](int w, int h, int pattern) {
    std::vector<uint8_t> values(size_t(w) * h, 77);
    WriteRulePattern(values.data(), w, h, pattern, vars);
    return values;
  };
  // 0, 1: interleaved from both edges.
  std::vector<uint8_t> rows = make(3, 10, 0);
  // On 10 rows, pattern 0 steps by 51 = 255 / 5 and alternates between the top and bottom edges: 0
  // at both ends and 102 in the two middle rows. Pattern 1 gives the columns the same sequence.
  int rowValues[10] = {0, 204, 51, 153, 102, 102, 153, 51, 204, 0};
  for (int y = 0; y < 10; ++y) EXPECT_EQ(rows[size_t(y) * 3 + 2], rowValues[y]) << y;
  std::vector<uint8_t> columns = make(10, 2, 1);
  for (int x = 0; x < 10; ++x) EXPECT_EQ(columns[10 + x], rowValues[x]) << x;

  // 3, 4, 5: random blocks of 4, 16 and 64 pixels, clipped at the edges.
  for (auto [pattern, block] : {std::pair{3, 4}, {4, 16}, {5, 64}}) {
    const int w = 130, h = 70;
    std::vector<uint8_t> v = make(w, h, pattern);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        // Every pixel must equal the top-left pixel of its block. At 130 x 70, the last blocks in
        // each direction are cut short by the edge.
        EXPECT_EQ(v[size_t(y) * w + x], v[size_t(y / block * block) * w + x / block * block])
            << pattern << " " << x << "," << y;
      }
    }
  }
  // 6, 7: one value per row.
  for (int pattern : {6, 7}) {
    std::vector<uint8_t> v = make(5, 4, pattern);
    for (int y = 0; y < 4; ++y) {
      for (int x = 1; x < 5; ++x) EXPECT_EQ(v[size_t(y) * 5 + x], v[size_t(y) * 5]);
    }
  }
  // 8: diagonal bands of 40-pixel blocks, n = (120 + 80) / 40 = 5.
  std::vector<uint8_t> bands = make(120, 80, 8);
  auto block = [&](int column, int row) {
    return bands[size_t(row * 40 + 5) * 120 + column * 40 + 5];
  };
  // Samples are taken 5 pixels inside each block. With n = 5, a block's value is (column + row) *
  // 255 / 5, so block (2, 1) is 3 * 51 = 153.
  EXPECT_EQ(block(0, 0), 0);
  EXPECT_EQ(block(1, 0), 51);
  EXPECT_EQ(block(0, 1), 51);
  EXPECT_EQ(block(2, 0), 102);
  EXPECT_EQ(block(2, 1), 153);
  EXPECT_EQ(block(1, 1), 102);
  // 9: strips of width / 255 pixels from the left; 1-pixel strips on a narrow screen.
  std::vector<uint8_t> strips = make(510, 1, 9);
  // 510 / 255 gives 2-pixel strips: pixels 2 and 3 share value 1, and the last pixel, 509, gets
  // 254.
  EXPECT_EQ(strips[1], 0);
  EXPECT_EQ(strips[2], 1);
  EXPECT_EQ(strips[3], 1);
  EXPECT_EQ(strips[509], 254);
  // On a screen narrower than 255 pixels, each pixel is its own strip with value x * 255 / width:
  // 10 * 255 / 64 = 39.
  EXPECT_EQ(make(64, 1, 9)[10], 10 * 255 / 64);
  // Other numbers write nothing.
  std::vector<uint8_t> none = make(8, 8, 10);
  EXPECT_TRUE(std::all_of(none.begin(), none.end(), [](uint8_t v) { return v == 0; }));
}

// An empty name clears rulePictureName and frees the memory image but leaves ruleImage as it was.
TEST(RulePatternTest, RulePictureCommand) {
  Scene scene(16, 16, {Solid("MASK", 16, 16, 0xFF404040u)});
  Engine& engine = scene.engine;
  const Transition& transition = engine.state.graphics.transition;
  LoadRulePicture(engine, "MASK");
  EXPECT_EQ(transition.rulePictureName, "MASK");
  EXPECT_NE(transition.ruleMemoryImage, -1);
  int rule = transition.ruleImage;
  EXPECT_NE(rule, -1);
  LoadRulePicture(engine, "");
  EXPECT_EQ(transition.rulePictureName, "");
  EXPECT_EQ(transition.ruleMemoryImage, -1);
  EXPECT_EQ(transition.ruleImage, rule);
  EXPECT_EQ(scene.platform.MemoryImageCount(), 0);
}

}  // namespace
}  // namespace koru
