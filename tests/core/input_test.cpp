// Input dispatch: clicks and Enter ending click waits, a click cutting a transition short, Ctrl
// skipping, the hidden window and the panic screen, and a headless input script that reads a
// page, a click wait and a choice.
#include "core/input.h"

#include <gtest/gtest.h>

#include "../present/choice_fixture.h"
#include "present/transition.h"

namespace koru {
namespace {

using choice_test::ChoiceGame;
using choice_test::Set;
using choice_test::True;
using script_test::ScriptBuilder;
using script_test::U16;

// Each row sets a mode and a wait, presses a mouse button or Enter, and checks InputStep's return
// value, the wait left behind, and the fixture's counts of page clears and completed lines.
TEST(InputTest, ALeftClickOrEnterEndsTheClickWaits) {
  const struct {
    int mode, waitState;
    bool enter;
    int button;
    bool consumed;
    int waitAfter, clearPages, completedLines;
  } cases[] = {
      {kModeScript, kWaitPageClick, false, kMouseLeft, true, kWaitNone, 1, 0},
      {kModeScript, kWaitPageClick, true, 0, true, kWaitNone, 1, 0},
      {kModeScript, kWaitClick, false, kMouseLeft, true, kWaitNone, 0, 0},
      {kModeScript, kWaitClick, true, 0, true, kWaitNone, 0, 0},
      {kModeScript, kWaitNone, false, kMouseLeft, true, kWaitNone, 0, 1},
      {kModeScript, kWaitVoice, false, kMouseLeft, false, kWaitVoice, 0, 0},
      // A right click reaches the system menu first: the popup opens, the page still waits.
      {kModeScript, kWaitPageClick, false, kMouseRight, true, kWaitPageClick, 0, 0},
      {kModeIdle, kWaitClick, false, kMouseLeft, true, kWaitNone, 0, 0},
  };
  // Rows to compare: a page-click wait ends with one page clear and a plain click wait without
  // one. With no wait, a click completes one line. A voice wait ignores the click, which is not
  // consumed. In idle mode a click wait still ends.
  for (const auto& c : cases) {
    ChoiceGame game({}, {});
    Modes& modes = game.engine.state.modes;
    modes.gameMode = c.mode;
    modes.waitState = c.waitState;
    // A nonzero timer lets the test see that a press resets it to 0.
    modes.waitTimer = 100;
    game.MoveMouse(10, 10);
    game.Buttons(c.button);
    if (c.enter) game.Key(key::kReturn, true);
    // The row index, taken from the pointer difference, labels each failure.
    const int row = static_cast<int>(&c - cases);
    EXPECT_EQ(InputStep(game.engine), c.consumed) << row;
    EXPECT_EQ(modes.waitState, c.waitAfter) << row;
    EXPECT_EQ(game.clearPages, c.clearPages) << row;
    EXPECT_EQ(game.completedLines, c.completedLines) << row;
    if (c.button != kMouseRight) {
      EXPECT_EQ(modes.waitTimer, 0) << row << ": a press ends a wait";
    }
    // s[5] receives the button of the press, so it stays 0 in the Enter rows.
    EXPECT_EQ(game.engine.state.vars.s[5], c.button) << row;
    // A button held down is no new press.
    EXPECT_FALSE(InputStep(game.engine)) << row;
  }
}

TEST(InputTest, AClickDuringATransitionOnlyCutsItShort) {
  ChoiceGame game({}, {});
  GameState& state = game.engine.state;
  state.modes.gameMode = kModeScript;
  state.modes.waitState = kWaitClick;
  // Transition 2 puts the engine in busy state 2, the kind a click may cut short.
  StartTransition(game.engine, 2);
  ASSERT_EQ(state.modes.busyState, 2);
  game.Buttons(kMouseLeft);
  EXPECT_TRUE(InputStep(game.engine));
  // The click ends the transition, sets s[19] to 1 and leaves the click wait in place, so the same
  // click never also reads on.
  EXPECT_EQ(state.modes.busyState, 0);
  EXPECT_EQ(state.graphics.transition.transitionType, 0);
  EXPECT_EQ(state.vars.s[19], 1);
  EXPECT_EQ(state.modes.waitState, kWaitClick);

  // A movie or a shake (busyState 1) keeps the click from the game.
  state.modes.busyState = 1;
  // Release first: a button still held from the previous press would not count as a new one.
  game.Buttons(0);
  InputStep(game.engine);
  game.Buttons(kMouseLeft);
  EXPECT_FALSE(InputStep(game.engine));
  EXPECT_EQ(state.modes.waitState, kWaitClick);
}

TEST(InputTest, CtrlSkipsTextReadBeforeOrEverythingWithPolicyTwo) {
  const struct {
    int read, policy, skipWhileHeld;
  } cases[] = {{1, 0, 1}, {0, 0, 0}, {0, 1, 0}, {0, 2, 1}, {1, 1, 1}};
  // s[809] marks the current text as read and g[65] is the skip policy. Read text is skipped under
  // any policy, unread text only under policy 2, as the rows {0, 2, 1} and {0, 1, 0} show.
  for (const auto& c : cases) {
    ChoiceGame game({}, {});
    GameState& state = game.engine.state;
    state.modes.gameMode = kModeScript;
    state.vars.s[809] = c.read;
    state.vars.g[65] = c.policy;
    game.Key(key::kRControl, true);
    EXPECT_TRUE(InputStep(game.engine)) << "the key is taken either way";
    EXPECT_EQ(state.modes.skipMode, c.skipWhileHeld) << c.read << " " << c.policy;
    // ctrlHeld follows the key even when the policy refuses to skip.
    EXPECT_EQ(state.input.ctrlHeld, 1);
    EXPECT_FALSE(InputStep(game.engine)) << "held, no new edge";
    game.Key(key::kRControl, false);
    EXPECT_TRUE(InputStep(game.engine));
    // Releasing Ctrl is a new edge that ends skipping.
    EXPECT_EQ(state.modes.skipMode, 0);
  }

  // A click while skipping (or reading automatically) only stops that.
  ChoiceGame game({}, {});
  Modes& modes = game.engine.state.modes;
  modes.gameMode = kModeScript;
  modes.waitState = kWaitClick;
  modes.skipMode = 1;
  modes.autoMode = 3;
  // Two clicks, each released before the next. Afterwards both skip and auto reading are off and
  // the click wait still stands.
  for (int round = 0; round < 2; ++round) {
    game.Buttons(kMouseLeft);
    EXPECT_TRUE(InputStep(game.engine));
    game.Buttons(0);
    InputStep(game.engine);
  }
  EXPECT_EQ(modes.skipMode, 0);
  EXPECT_EQ(modes.autoMode, 0);
  EXPECT_EQ(modes.waitState, kWaitClick);
}

TEST(InputTest, AClickBringsTheHiddenWindowBackAndLeavesThePanicScreen) {
  ChoiceGame game({}, {});
  GameState& state = game.engine.state;
  Modes& modes = state.modes;
  modes.gameMode = kModeScript;
  modes.waitState = kWaitClick;
  modes.screenOverlay = 1;
  modes.windowCloseStep = 3;  // still fading out
  // Presses and releases in two steps, returning only the press's result, so each call is a fresh
  // edge.
  auto click = [&] {
    game.Buttons(kMouseLeft);
    bool consumed = InputStep(game.engine);
    game.Buttons(0);
    InputStep(game.engine);
    return consumed;
  };
  // While windowCloseStep is nonzero the window is still fading out, so the click is not consumed
  // and the window stays hidden.
  EXPECT_FALSE(click());
  EXPECT_EQ(modes.screenOverlay, 1);
  modes.windowCloseStep = 0;
  // Once the close has finished, the click clears the overlay and starts the reopening at
  // windowOpenStep 1, but does not end the wait.
  EXPECT_TRUE(click());
  EXPECT_EQ(modes.screenOverlay, 0);
  EXPECT_EQ(modes.windowOpenStep, 1);
  EXPECT_EQ(modes.waitState, kWaitClick);

  // The panic screen holds a real image, so the test can check that leaving the screen frees it:
  // one image fewer and a handle of -1.
  int memory = game.platform.MakeMemoryImage(4, 4);
  state.graphics.window.panicImage = game.platform.ImageFromMemoryImage(memory);
  const int images = game.platform.ImageCount();
  modes.screenOverlay = 7;
  EXPECT_TRUE(click());
  EXPECT_EQ(modes.screenOverlay, 0);
  EXPECT_EQ(state.graphics.window.panicImage, -1);
  EXPECT_EQ(game.platform.ImageCount(), images - 1);
  EXPECT_EQ(modes.waitState, kWaitClick);
}

TEST(InputTest, NothingIsReadWhileTheWindowIsInactive) {
  ChoiceGame game({}, {});
  Modes& modes = game.engine.state.modes;
  modes.gameMode = kModeScript;
  modes.waitState = kWaitClick;
  // With the window inactive, not even the button state is copied into the engine.
  game.platform.Input().active = false;
  game.Buttons(kMouseLeft);
  EXPECT_FALSE(InputStep(game.engine));
  EXPECT_EQ(modes.waitState, kWaitClick);
  EXPECT_EQ(game.engine.state.input.mouseButtons, 0);
}

TEST(InputTest, AHeadlessInputScriptReadsAPageAClickWaitAndAChoice) {
  // The script shows a page, waits for it, sets v3, waits for a click, sets v4, offers three
  // choices where choice i sets v1 to i+1, waits on a second page and sets v5.
  ScriptBuilder main;
  main.TextLine("hello");
  main.Add(kOpPageWait);
  main.Assign(Set(3, 1));
  main.Add(kOpClickWait);
  main.Assign(Set(4, 1));
  main.CaseBlock(kOpSelect, U16(kRefNone), 3);
  size_t open = main.BlockOpen(kBlockCase);
  for (int i = 0; i < 3; ++i) {
    main.Case(i, "C" + std::to_string(i), True());
    main.Assign(Set(1, i + 1));
  }
  main.EndCases(3);
  main.BlockClose(kBlockCase, open);
  main.Add(kOpPageWait);  // passed by holding Ctrl
  main.Assign(Set(5, 1));
  main.Add(kOpWhipper);
  std::vector<ScriptedEvent> events;
  std::string error;
  // Each event line gives a frame number, an action and its arguments; text after '#' is ignored.
  ASSERT_TRUE(
      ParseInputScript("3 click 10 10      # ends the page\n"
                       "6 key RETURN       # ends the click wait; the choice fades in\n"
                       "9 click 320 200    # cuts the fade-in short\n"
                       "11 click 320 200   # picks the second bar\n"
                       "14 keydown LCTRL   # skips the page wait\n"
                       "17 keyup LCTRL\n",
                       &events, &error))
      << error;
  ChoiceGame game({}, {{"MAIN", main}}, events);
  game.engine.state.vars.g[65] = 2;  // Ctrl skips unread text too
  game.Start();

  // Each row runs its frames, which add up to the timeline in the event script, and then checks
  // v3, v4, v1, v5, the game mode and the busy state.
  const struct {
    int frames, v3, v4, v1, v5, mode, busy;
  } steps[] = {
      {3, 0, 0, 0, 0, kModeScript, 0},  // frames 0-2: the page waits
      {3, 1, 0, 0, 0, kModeScript, 0},  // 3-5: the click wait
      {3, 1, 1, 0, 0, kModeChoice, 2},  // 6-8: the choice fading in
      {2, 1, 1, 0, 0, kModeChoice, 0},  // 9-10
      {3, 1, 1, 2, 0, kModeScript, 0},  // 11-13: picked; the next page waits
      {4, 1, 1, 2, 1, kModeScript, 0},  // 14-17
  };
  // The frame counter labels failures because Frames advances it cumulatively.
  for (const auto& step : steps) {
    game.Frames(step.frames);
    const int frame = game.engine.state.timing.frameCount;
    EXPECT_EQ(game.V(3), step.v3) << frame;
    EXPECT_EQ(game.V(4), step.v4) << frame;
    EXPECT_EQ(game.V(1), step.v1) << frame;
    EXPECT_EQ(game.V(5), step.v5) << frame;
    EXPECT_EQ(game.engine.state.modes.gameMode, step.mode) << frame;
    EXPECT_EQ(game.engine.state.modes.busyState, step.busy) << frame;
  }
  EXPECT_EQ(game.clearPages, 2);  // the page, and the end of the choice
  // The keyup on frame 17 has ended skipping by the time the table runs out.
  EXPECT_EQ(game.engine.state.modes.skipMode, 0);
}

}  // namespace
}  // namespace koru
