// The gamepad: the headless pad verbs, the mapping kept in the settings file, the pad's buttons
// acting as the mouse and keys (A reads on, B the right click, Y the backlog, RT skipping while
// held, LB / RB the wheel, Start the command bar), hot-plugging, and the hero-name entry's kana
// grid.
#include "core/pad_input.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "../present/choice_fixture.h"
#include "platform/text_encoding.h"
#include "screens/kana_grid.h"
#include "screens/system_menu.h"

namespace koru {
namespace {

using choice_test::ChoiceGame;

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The pad as the backend would deliver it for the next InputStep.
GamepadState& Pad(ChoiceGame& game) { return game.platform.Input().pad; }
void Connect(ChoiceGame& game) {
  Pad(game).connected = true;
  ++Pad(game).connections;
}
void Hold(ChoiceGame& game, PadButton button, bool down) {
  Pad(game).buttons[static_cast<size_t>(button)] = down ? 1 : 0;
}
// One frame of input and drawing (the panel serves the hero-name entry as it is drawn); the
// story itself does not run.
void Step(ChoiceGame& game, int frames = 1) {
  for (int i = 0; i < frames; ++i) {
    InputStep(game.engine);
    ComposeFrame(game.engine);
    game.platform.ProcessWindowMessages();
    game.platform.ShowBackBuffer();
  }
}
// A button pressed in one frame and let go in the next.
void Tap(ChoiceGame& game, PadButton button) {
  Hold(game, button, true);
  Step(game);
  Hold(game, button, false);
  Step(game);
}

TEST(PadInputTest, TheHeadlessPadVerbsAreCheckedLineByLine) {
  const struct {
    const char* script;
    const char* error;  // empty: accepted
  } cases[] = {
      {"0 padconnect\n1 pad a\n2 paddown rightshoulder\n3 padup rightshoulder\n"
       "4 axis leftx -32768\n5 axis righty 32767\n6 axis triggerright 0\n7 paddisconnect\n",
       ""},
      {"0 padconnect\n1 axis lefttrigger 20000\n", ""},  // the mapping strings' spelling too
      {"0 padconnect\n1 pad jump\n", "line 2: unknown pad button 'jump' (one of: a b x y"},
      {"0 padconnect\n1 pad A\n", "unknown pad button 'A'"},
      {"0 padconnect\n1 axis leftz 0\n", "line 2: unknown pad axis 'leftz'"},
      {"0 padconnect\n1 axis leftx 32768\n",
       "line 2: axis value 32768 out of range for leftx (-32768 to 32767)"},
      {"0 padconnect\n1 axis lefty -40000\n", "out of range for lefty"},
      {"0 padconnect\n1 axis triggerleft -1\n",
       "axis value -1 out of range for triggerleft (0 to 32767)"},
      {"0 padconnect\n1 axis leftx half\n", "line 2: bad axis value 'half'"},
      {"0 padconnect\n1 axis leftx\n", "line 2: wrong argument count for axis"},
      {"0 padconnect\n1 pad\n", "wrong argument count for pad"},
      {"3 pad a\n", "line 1: pad: no pad is connected (a padconnect line must come first)"},
      // Lines are taken in frame order: the connection at frame 5 comes after the press at 2.
      {"5 padconnect\n2 pad b\n", "line 2: pad: no pad is connected"},
      {"0 padconnect\n1 paddisconnect\n2 axis rightx 0\n", "line 3: axis: no pad is connected"},
      {"0 padconnect\n1 padconnect\n", "line 2: padconnect: the pad is already connected"},
      {"0 paddisconnect\n", "line 1: paddisconnect: no pad is connected"},
  };
  for (const auto& c : cases) {
    std::vector<ScriptedEvent> events;
    std::string error;
    const bool ok = ParseInputScript(c.script, &events, &error);
    if (c.error[0] == '\0') {
      EXPECT_TRUE(ok) << c.script << error;
    } else {
      EXPECT_FALSE(ok) << c.script;
      EXPECT_NE(error.find(c.error), std::string::npos) << c.script << " -> " << error;
    }
  }
}

TEST(PadInputTest, TheHeadlessPadIsPluggedPressedAndLetGo) {
  std::vector<ScriptedEvent> events;
  std::string error;
  ASSERT_TRUE(
      ParseInputScript("0 padconnect\n1 pad a\n2 paddown y\n2 axis lefty -20000\n"
                       "4 paddisconnect\n6 padconnect\n",
                       &events, &error))
      << error;
  HeadlessOptions options;
  options.events = events;
  Platform platform(std::make_unique<HeadlessBackend>(options));
  ASSERT_EQ(platform.InitLibrary(), 0);
  const GamepadState& pad = platform.Input().pad;
  // Frame 0's events come with the pass before the first frame.
  platform.ProcessWindowMessages();
  EXPECT_TRUE(pad.connected);
  EXPECT_EQ(pad.connections, 1);
  std::vector<std::array<int, 4>> seen;  // a, y, lefty, connected for frames 1..6
  for (int frame = 1; frame <= 6; ++frame) {
    // As the frame loop: the messages at the end of frame N - 1 carry frame N's events.
    platform.ProcessWindowMessages();
    platform.ShowBackBuffer();
    seen.push_back({pad.Held(PadButton::kA), pad.Held(PadButton::kY), pad.Axis(PadAxis::kLeftY),
                    pad.connected});
  }
  const std::vector<std::array<int, 4>> expected = {
      {1, 0, 0, 1}, {0, 1, -20000, 1}, {0, 1, -20000, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1},
  };
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(pad.connections, 2);
}

TEST(PadInputTest, TheMappingIsReadDefaultedAndKeptInTheSettingsFile) {
  char pattern[] = "/tmp/koru-pad-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  {
    std::ofstream out(dir + "/settings.ini");
    out << "[Software\\Kestrelworks\\KORU]\nGAME_SET_DIR=/games/one\n\n"
           "[Software\\Kestrelworks\\KORU\\Gamepad]\n"
           "a = Cancel\n"  // case and blanks do not matter
           "b = select\n"
           "x = jump\n"  // not an action: x keeps hide
           "guide = quicksave\n"
           "triggerright = none\n"
           "triggerleft = skip\n"
           "stick.left = scroll\n"
           "stick.right = sideways\n"
           "deadzone = 99999\n"
           "turbo = on\n";
  }
  Registry registry(dir);
  ASSERT_TRUE(registry.Load());
  std::vector<std::string> reports;
  const PadMapping m = ReadPadMapping(registry, &reports);
  auto action = [&](PadButton b) { return m.buttons[static_cast<size_t>(b)]; };
  EXPECT_EQ(action(PadButton::kA), PadAction::kCancel);
  EXPECT_EQ(action(PadButton::kB), PadAction::kSelect);
  EXPECT_EQ(action(PadButton::kX), PadAction::kHide);
  EXPECT_EQ(action(PadButton::kY), PadAction::kBacklog);  // missing: the default
  EXPECT_EQ(action(PadButton::kGuide), PadAction::kQuickSave);
  EXPECT_EQ(m.triggerRight, PadAction::kNone);
  EXPECT_EQ(m.triggerLeft, PadAction::kSkip);
  EXPECT_EQ(m.leftStick, StickUse::kScroll);
  EXPECT_EQ(m.rightStick, StickUse::kScroll);
  EXPECT_EQ(m.deadZone, 8000);
  ASSERT_EQ(reports.size(), 4u);
  const char* const expected[] = {
      "deadzone = 99999: not a number from 0 to 30000; deadzone keeps 8000",
      "stick.right = sideways: a stick does none, move or scroll; stick.right keeps scroll",
      "turbo: not a pad button, trigger, stick or the dead zone; left unused",
      "x = jump: not an action (none, select, cancel,",
  };
  for (size_t i = 0; i < reports.size(); ++i) {
    EXPECT_EQ(reports[i].rfind("settings.ini [Software\\Kestrelworks\\KORU\\Gamepad]: ", 0), 0u)
        << reports[i];
    EXPECT_NE(reports[i].find(expected[i]), std::string::npos) << reports[i];
  }

  // Only what the file lacks is written; the player's own lines, good or bad, stay.
  ASSERT_TRUE(KeepPadMapping(registry, DefaultPadMapping()));
  Registry again(dir);
  ASSERT_TRUE(again.Load());
  const std::string section = "KORU\\Gamepad";
  auto value = [&](const char* name) {
    return again.ReadString("Software\\Kestrelworks", section, name, "(none)");
  };
  EXPECT_EQ(value("a"), "Cancel");
  EXPECT_EQ(value("x"), "jump");
  EXPECT_EQ(value("y"), "backlog");
  EXPECT_EQ(value("start"), "menu");
  EXPECT_EQ(value("dpleft"), "left");
  EXPECT_EQ(value("rightshoulder"), "pageforward");
  EXPECT_EQ(value("leftstick"), "none");
  EXPECT_EQ(again.ReadString("Software\\Kestrelworks", "KORU", "GAME_SET_DIR", ""), "/games/one");

  // A file without the section reads as the defaults, and the defaults read back as themselves.
  Registry empty(dir + "/none");
  ASSERT_TRUE(empty.Load());
  reports.clear();
  const PadMapping d = ReadPadMapping(empty, &reports);
  EXPECT_TRUE(reports.empty());
  ASSERT_TRUE(KeepPadMapping(empty, d));
  Registry written(dir + "/none");
  ASSERT_TRUE(written.Load());
  const PadMapping back = ReadPadMapping(written, &reports);
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(back.buttons, d.buttons);
  EXPECT_EQ(back.triggerRight, PadAction::kSkip);
  EXPECT_EQ(back.leftStick, StickUse::kMove);
  std::filesystem::remove_all(dir);
}

TEST(PadInputTest, PadButtonsActAsTheMouseAndKeys) {
  // A reads on; B reaches the right-click handling (the popup opens); Y opens the backlog; LB
  // turns the wheel away (the page replay), RB towards (the page ends); Back toggles auto.
  ChoiceGame game({}, {});
  GameState& state = game.engine.state;
  Modes& modes = state.modes;
  modes.gameMode = kModeScript;
  Connect(game);
  Step(game);

  modes.waitState = kWaitPageClick;
  Tap(game, PadButton::kA);
  EXPECT_EQ(modes.waitState, kWaitNone);
  EXPECT_EQ(game.clearPages, 1);

  modes.waitState = kWaitClick;
  Tap(game, PadButton::kB);
  EXPECT_EQ(state.menu.popup.kind, kPopupMenu);
  EXPECT_EQ(modes.waitState, kWaitClick);
  Tap(game, PadButton::kB);  // B again closes it
  EXPECT_EQ(state.menu.popup.kind, kPopupNone);

  modes.waitState = kWaitPageClick;
  Tap(game, PadButton::kRightShoulder);
  EXPECT_EQ(modes.waitState, kWaitNone);
  EXPECT_EQ(game.clearPages, 2);

  Tap(game, PadButton::kBack);
  EXPECT_NE(modes.autoMode, 0);
  Tap(game, PadButton::kBack);
  EXPECT_EQ(modes.autoMode, 0);

  modes.waitState = kWaitClick;
  Tap(game, PadButton::kLeftShoulder);
  EXPECT_EQ(modes.screenOverlay, kOverlayPageReplay);
  ReturnToScript(game.engine);

  Tap(game, PadButton::kY);
  EXPECT_EQ(modes.screenOverlay, kOverlayBacklog);
}

TEST(PadInputTest, TheRightTriggerSkipsWhileHeld) {
  ChoiceGame game({}, {});
  GameState& state = game.engine.state;
  state.modes.gameMode = kModeScript;
  state.vars.s[809] = 1;  // the line has been read
  Connect(game);
  Pad(game).axes[static_cast<size_t>(PadAxis::kTriggerRight)] = 12000;  // not yet half way
  Step(game);
  EXPECT_EQ(state.modes.skipMode, 0);
  Pad(game).axes[static_cast<size_t>(PadAxis::kTriggerRight)] = 30000;
  Step(game);
  EXPECT_EQ(state.modes.skipMode, 1);
  Pad(game).axes[static_cast<size_t>(PadAxis::kTriggerRight)] = 12000;  // still held
  Step(game);
  EXPECT_EQ(state.modes.skipMode, 1);
  Pad(game).axes[static_cast<size_t>(PadAxis::kTriggerRight)] = 0;
  Step(game);
  EXPECT_EQ(state.modes.skipMode, 0);

  // Unplugging the pad while the trigger is held stops skipping as letting go does.
  Pad(game).axes[static_cast<size_t>(PadAxis::kTriggerRight)] = 32767;
  Step(game);
  EXPECT_EQ(state.modes.skipMode, 1);
  Pad(game).ReleaseAll();
  Pad(game).connected = false;
  Step(game);
  EXPECT_EQ(state.modes.skipMode, 0);
  EXPECT_FALSE(state.pad.connected);
}

TEST(PadInputTest, StartOpensAndClosesTheCommandBar) {
  ChoiceGame game({}, {});
  GameState& state = game.engine.state;
  state.modes.gameMode = kModeScript;
  state.modes.waitState = kWaitClick;
  Connect(game);
  Step(game);
  Tap(game, PadButton::kStart);
  EXPECT_EQ(state.menu.popup.kind, kPopupCommandBar);
  Tap(game, PadButton::kStart);
  EXPECT_EQ(state.menu.popup.kind, kPopupNone);
  Tap(game, PadButton::kStart);
  Tap(game, PadButton::kA);  // nothing chosen on the bar: A does not read on under it
  EXPECT_EQ(state.menu.popup.kind, kPopupCommandBar);
  Tap(game, PadButton::kB);  // B closes it as well
  EXPECT_EQ(state.menu.popup.kind, kPopupNone);
  EXPECT_EQ(state.modes.waitState, kWaitClick);

  // Not over an open overlay screen or a question.
  state.modes.screenOverlay = kOverlaySettings;
  Tap(game, PadButton::kStart);
  EXPECT_EQ(state.menu.popup.kind, kPopupNone);
  state.modes.screenOverlay = kOverlayNone;
  AskPanel(game.engine, PanelText(kPanelQuit), kPanelQuit);
  Tap(game, PadButton::kStart);
  EXPECT_EQ(state.menu.popup.kind, kPopupNone);
}

TEST(PadInputTest, TheScrollingStickTurnsTheBacklog) {
  ChoiceGame game({}, {});
  GameState& state = game.engine.state;
  state.modes.gameMode = kModeScript;
  state.modes.waitState = kWaitClick;
  Connect(game);
  int wheel = 0;
  state.routes.overlays[kOverlayBacklog].wheel = [&](Engine&, int delta) { wheel += delta; };
  // Outside the backlog the right stick does nothing: the story does not read on.
  Pad(game).axes[static_cast<size_t>(PadAxis::kRightY)] = 32767;
  Step(game, 10);
  EXPECT_EQ(state.modes.waitState, kWaitClick);
  state.modes.screenOverlay = kOverlayBacklog;
  // Pushed all the way down: a notch at once, then one every 3 frames.
  Step(game, 10);
  EXPECT_EQ(wheel, -4);
  // Up just past the dead zone: slowly the other way.
  Pad(game).axes[static_cast<size_t>(PadAxis::kRightY)] = -9000;
  wheel = 0;
  Step(game, 24);
  EXPECT_EQ(wheel, 2);
  // Within the dead zone: nothing.
  Pad(game).axes[static_cast<size_t>(PadAxis::kRightY)] = -7000;
  wheel = 0;
  Step(game, 24);
  EXPECT_EQ(wheel, 0);
}

TEST(PadInputTest, TheScrollingStickPansAPanningPictureOfTheGallery) {
  ChoiceGame game({}, {});
  GameState& state = game.engine.state;
  state.modes.gameMode = kModeGallery;
  PictureView& view = state.viewer.view;
  view.open = true;
  view.scrolling = true;
  view.mark = 1;  // "↑": the pan shows more of the top as it goes, 4 pixels a step
  view.memoryImage = game.platform.MakeMemoryImage(640, 960);
  view.image = game.platform.ImageFromMemoryImage(view.memoryImage);
  Connect(game);
  auto input = [&](int frames) {
    for (int i = 0; i < frames; ++i) {
      InputStep(game.engine);
      game.platform.ProcessWindowMessages();
    }
  };
  Pad(game).axes[static_cast<size_t>(PadAxis::kRightY)] = -32767;  // up: forward, 4 steps a frame
  input(10);
  EXPECT_EQ(view.scrollFrame, 40);
  EXPECT_TRUE(view.panHeld) << "the pan no longer moves by itself";
  input(30);
  EXPECT_EQ(view.scrollFrame, 120) << "it stops where the picture's top meets the screen's";
  Pad(game).axes[static_cast<size_t>(PadAxis::kRightY)] = 9000;  // down, gently: 1 step back
  input(5);
  EXPECT_EQ(view.scrollFrame, 115);
  Pad(game).axes[static_cast<size_t>(PadAxis::kRightY)] = 0;
  input(5);
  EXPECT_EQ(view.scrollFrame, 115);
}

TEST(PadInputTest, TheFirstPadPluggedInKeepsTheMappingInTheSettingsFile) {
  std::vector<ScriptedEvent> events;
  std::string error;
  ASSERT_TRUE(ParseInputScript("2 padconnect\n4 paddisconnect\n6 padconnect\n", &events, &error))
      << error;
  ChoiceGame game({}, {}, events);
  const std::string path = game.engine.registry.FilePath();
  Step(game, 2);
  EXPECT_EQ(ReadText(path).find("Gamepad"), std::string::npos) << "nothing before a pad";
  Step(game, 2);
  EXPECT_TRUE(game.engine.state.pad.connected);
  const std::string text = ReadText(path);
  EXPECT_NE(text.find("[Software\\Kestrelworks\\KORU\\Gamepad]"), std::string::npos) << text;
  EXPECT_NE(text.find("triggerright=skip"), std::string::npos) << text;
  EXPECT_NE(text.find("stick.right=scroll"), std::string::npos) << text;
  Step(game, 2);
  EXPECT_FALSE(game.engine.state.pad.connected);
  Step(game, 2);
  EXPECT_TRUE(game.engine.state.pad.connected);
  EXPECT_EQ(game.engine.state.pad.connections, 2);
}

TEST(PadInputTest, TheKanaGridTypesDeletesAndAcceptsAName) {
  ChoiceGame game({}, {});
  GameState& state = game.engine.state;
  Engine& engine = game.engine;
  state.config.defaultNames[0] = Cp932Text("ユウ");
  state.machine.names[0] = Cp932Text("ユウ");
  state.modes.gameMode = kModeScript;
  AskPanel(engine, PanelText(kPanelHeroName), kPanelHeroName);
  Step(game);
  EXPECT_FALSE(KanaGridShown(engine)) << "no pad, no grid";
  Connect(game);
  Step(game);
  ASSERT_TRUE(KanaGridShown(engine));
  const int input = state.menu.panel.textInput;
  auto typed = [&] { return game.platform.GetTextInputText(state.menu.panel.textInput); };

  // Right to か, A; down to き... the grid wraps and passes over empty cells.
  Tap(game, PadButton::kDpadRight);
  Tap(game, PadButton::kA);
  EXPECT_EQ(typed(), Cp932Text("か"));
  for (int i = 0; i < 6; ++i) Tap(game, PadButton::kDpadRight);  // や
  Tap(game, PadButton::kDpadDown);                               // past the empty cell to ゆ
  Tap(game, PadButton::kA);
  EXPECT_EQ(typed(), Cp932Text("かゆ"));
  Tap(game, PadButton::kRightShoulder);  // katakana
  Tap(game, PadButton::kA);
  EXPECT_EQ(typed(), Cp932Text("かゆユ"));
  Tap(game, PadButton::kB);  // B deletes
  EXPECT_EQ(typed(), Cp932Text("かゆ"));
  Tap(game, PadButton::kLeftShoulder);  // hiragana again
  Tap(game, PadButton::kDpadUp);        // や
  Tap(game, PadButton::kDpadLeft);      // ま
  Tap(game, PadButton::kA);
  EXPECT_EQ(typed(), Cp932Text("かゆま"));
  // Held, the direction repeats: a full turn of the row comes back to ま.
  Hold(game, PadButton::kDpadLeft, true);
  Step(game, 24 + 6 * 15 + 1);
  Hold(game, PadButton::kDpadLeft, false);
  Step(game);
  EXPECT_EQ(state.kanaGrid.row, 0);
  EXPECT_EQ(state.kanaGrid.column, 6);
  // Six characters fill the name; a seventh is not typed.
  for (int i = 0; i < 4; ++i) Tap(game, PadButton::kA);
  EXPECT_EQ(typed(), Cp932Text("かゆまままま"));
  // The delete command, then Start puts the cursor on OK and A takes the name.
  Tap(game, PadButton::kStart);
  Tap(game, PadButton::kDpadLeft);
  Tap(game, PadButton::kA);
  EXPECT_EQ(typed(), Cp932Text("かゆままま"));
  EXPECT_EQ(state.menu.panel.textInput, input);
  Tap(game, PadButton::kDpadRight);
  Tap(game, PadButton::kA);
  EXPECT_EQ(state.modes.confirmOpen, 0);
  EXPECT_EQ(state.machine.names[0], Cp932Text("かゆままま"));
  EXPECT_EQ(state.vars.s[6], 1);
  EXPECT_EQ(state.kanaGrid.image, -1);

  // OK with nothing typed takes the default name.
  AskPanel(engine, PanelText(kPanelHeroName), kPanelHeroName);
  Step(game);
  EXPECT_EQ(state.kanaGrid.row, 0) << "each entry starts on the first character";
  Tap(game, PadButton::kStart);
  Tap(game, PadButton::kA);
  EXPECT_EQ(state.modes.confirmOpen, 0);
  EXPECT_EQ(state.machine.names[0], Cp932Text("ユウ"));
  EXPECT_EQ(state.vars.s[6], 0);

  // A click (a touch on a handheld) on the grid presses what it falls on. The built-in panel is
  // 400 x 160 in the middle of the 640 x 480 screen; the 398 x 166 grid lies at (121, 310).
  AskPanel(engine, PanelText(kPanelHeroName), kPanelHeroName);
  Step(game);
  auto click = [&](int x, int y) {
    game.MoveMouse(x, y);
    game.Buttons(kMouseLeft);
    Step(game);
    game.Buttons(0);
    Step(game);
  };
  click(121 + 12 + 5, 310 + 12 + 22 + 5);  // い, second row, first column
  EXPECT_EQ(typed(), Cp932Text("い"));
  EXPECT_EQ(state.kanaGrid.row, 1);
  click(121 + 12 + 7 * 22 + 5, 310 + 12 + 22 + 5);  // the empty cell under や: nothing
  EXPECT_EQ(typed(), Cp932Text("い"));
  click(121 + 12 + 3 * 93 + 40, 310 + 12 + 5 * 22 + 8 + 10);  // OK
  EXPECT_EQ(state.modes.confirmOpen, 0);
  EXPECT_EQ(state.machine.names[0], Cp932Text("い"));

  // B with nothing typed leaves the entry and keeps the name, as Escape does.
  state.machine.names[0] = Cp932Text("花子");
  AskPanel(engine, PanelText(kPanelHeroName), kPanelHeroName);
  Step(game);
  Tap(game, PadButton::kB);
  EXPECT_EQ(state.modes.confirmOpen, 0);
  EXPECT_EQ(state.machine.names[0], Cp932Text("花子"));
  EXPECT_EQ(state.vars.s[6], 1);
}

}  // namespace
}  // namespace koru
