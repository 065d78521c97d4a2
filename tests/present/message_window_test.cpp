/*
 * Tests for the message window: quick buttons and window parts set up at start, the three text
 * window modes and custom frames, which button the mouse lights, what each button does, when a
 * click is taken, and the window's script commands. WindowScene builds a MessageScene over solid
 * test pictures and the entries below, marks the window as shown through S14 and sets G65 to 2.
 * The tests then call the window functions or run one script record through Run, and read the
 * results back from the game state.
 */
#include "present/message_window.h"

#include <gtest/gtest.h>

#include "message_fixture.h"
#include "platform/files.h"
#include "script/interpreter.h"
#include "script/opcodes.h"

namespace koru {
namespace {

using testing::MessageScene;
using testing::Sjis;
using testing::Solid;

// Buttons 1 and 2 overlap (1 at 100..120 x 0..10, 2 at 110..130 x 5..15, inside the window at
// 10, 300); button 4 has no hovered or pressed look; button 3 does not exist.
const std::vector<testing::TestPicture> kPictures = {
    Solid("SYS_QB01A", 20, 10, 0xFF0000FF),  Solid("SYS_QB01B", 20, 10, 0xFF00FF00),
    Solid("SYS_QB01C", 20, 10, 0xFFFF0000),  Solid("SYS_QB02A", 20, 10, 0xFF0000FF),
    Solid("SYS_QB04A", 24, 12, 0xFF0000FF),  Solid("SYS_TW", 30, 20, 0xFF101010),
    Solid("SYS_CLICKW", 40, 10, 0xFFFFFFFF), Solid("FRAME2", 50, 44, 0xFF202020),
    Solid("FRAME3", 52, 46, 0xFF202020)};
// Merged over the fixture's defaults, so these win on a shared number. The expected geometry below
// traces back to them: with entry 90 set, mode 1 gets 90 / 3 - 1 = 29 characters per row and (60 -
// 10) / 5 = 10 rows.
const std::map<int, int> kEntries = {{84, 4},   {52, 100}, {68, 0},  {53, 110}, {69, 5},
                                     {55, 200}, {71, 0},   {29, 3},  {30, 5},   {31, 30},
                                     {32, 6},   {37, 90},  {38, 60}, {39, 4},   {40, 2}};

// With G65 at 2, hovering the skip button lights it even while S809 is 0, unlike with G65 0 in the
// hover test.
struct WindowScene : MessageScene {
  WindowScene() : MessageScene(kPictures, kEntries) {
    state().vars.s[14] = 1;
    state().vars.g[65] = 2;
  }
  // Button numbers are one-based, as the picture names are; a button with no picture reads -1.
  int State(int n) { return state().graphics.window.quickButtons[size_t(n - 1)].state; }
  // Writes the game state's own mouse position, not the platform's input device, so no frame has
  // to run before UpdateButtonHover reads it.
  void Hover(int x, int y) {
    state().input.mouseX = x;
    state().input.mouseY = y;
    UpdateButtonHover(engine);
  }
  // Runs one record of operation `op` through the interpreter's dispatch table.
  bool Run(uint8_t op, std::vector<uint8_t> operands, std::vector<std::string> texts = {}) {
    // The record is two zero bytes, a length byte counting the opcode and its operands, the
    // opcode, the operands, then a closing 0. Run(kOpTwMode, {1}) writes {0, 0, 2, op, 1, 0}.
    ScriptSlot& slot = state().slots[0];
    slot.texts = std::move(texts);
    slot.code = {0, 0, static_cast<uint8_t>(1 + operands.size()), op};
    slot.code.insert(slot.code.end(), operands.begin(), operands.end());
    slot.code.push_back(0);
    // Restarting at 0 lets one scene run many records in turn, each from the start of slot 0.
    state().script.position[0] = 0;
    return RunInterpreter(engine, 0);
  }
};

TEST(InitWindowPartsTest, ButtonsFrameCursorAndFallbackSheet) {
  WindowScene scene;
  GameState& state = scene.state();
  // Only buttons 1, 2 and 4 have an "A" picture in kPictures, so 3, 5 and 6 stay at -1.
  const std::vector<int> states = {0, 0, -1, 0, -1, -1};
  for (int n = 1; n <= 6; ++n) EXPECT_EQ(scene.State(n), states[size_t(n - 1)]) << n;
  EXPECT_EQ(state.message.buttonWidth[3], 24);
  EXPECT_EQ(state.message.buttonHeight[3], 12);
  const QuickButton& fourth = state.graphics.window.quickButtons[3];
  // Button 4 has only SYS_QB04A: its first image loads and the hovered one stays -1.
  EXPECT_NE(fourth.images[0], -1);
  EXPECT_EQ(fourth.images[1], -1);
  EXPECT_EQ(QuickButtonPictureName(1, 'A'), "SYS_QB01A");
  EXPECT_EQ(QuickButtonPictureName(16, 'C'), "SYS_QB16C");

  // The frame's size replaces the configured one; the cursor has 4 cells of 10 x 10.
  EXPECT_EQ(state.config.Entry(21), 30);
  // SYS_TW is 30 x 20, so entries 21 and 22 become its size.
  EXPECT_EQ(state.config.Entry(22), 20);
  // SYS_CLICKW is 40 x 10, split into 4 cells: 40 / 4 = 10 wide.
  EXPECT_EQ(state.graphics.window.cursorCellWidth, 10);
  EXPECT_EQ(state.graphics.window.cursorCellHeight, 10);
  EXPECT_EQ(state.graphics.window.namePlateMemoryImage, -1);
  // No "win_parts": a grey 48 x 48 sheet at alpha 128.
  const MemoryImage* sheet = scene.platform.GetMemoryImage(state.message.parts.winParts);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->width, 48);
  // Alpha 0x80 (128) over grey 0x40 in each colour channel.
  EXPECT_EQ(sheet->pixels[0], 0x80404040u);
  EXPECT_EQ(state.vars.s[803], 0);
  // The text layer is as wide as mode 0's text area, S188 = 60.
  EXPECT_EQ(scene.Layer().width, 60);
  EXPECT_TRUE(state.choice.links.clickButton);
}

TEST(SetTextWindowModeTest, GeometryOfTheThreeModes) {
  WindowScene scene;
  GameState& state = scene.state();
  auto& s = state.vars.s;
  // Mode 0 from the framed set.
  EXPECT_EQ(s[184], 10);
  EXPECT_EQ(s[185], 300);
  EXPECT_EQ(s[188], 60);
  EXPECT_EQ(s[190], 20);
  EXPECT_EQ(s[192], 2);

  const int frame = state.graphics.window.windowMemoryImage;
  SetTextWindowMode(scene.engine, 1);
  EXPECT_EQ(s[184], 0);
  EXPECT_EQ(s[186], 4);
  EXPECT_EQ(s[188], 90);
  EXPECT_EQ(s[190], 30);
  EXPECT_EQ(s[192], 3);
  EXPECT_EQ(s[193], 5);
  // The same frame image handle remains after the mode change.
  EXPECT_EQ(state.graphics.window.windowMemoryImage, frame);  // the frame stays
  EXPECT_EQ(scene.Layer().width, 90);

  // The eight values land in S184, S189, S194 and S195 as the checks show, and entry 22 takes
  // FRAME2's height of 44.
  SetCustomFrame(scene.engine, "FRAME2", {5, 6, 7, 8, 40, 30, 9, 10});
  EXPECT_EQ(s[803], 2);
  EXPECT_EQ(s[184], 5);
  EXPECT_EQ(s[189], 30);
  EXPECT_EQ(s[194], 9);
  EXPECT_EQ(s[195], 10);
  EXPECT_EQ(s[190], 30);  // counts unchanged
  EXPECT_EQ(s[192], 2);   // pitches of the framed set
  EXPECT_EQ(state.config.Entry(22), 44);
  // A second custom frame takes effect in mode 2 as well.
  SetCustomFrame(scene.engine, "FRAME3", {5, 6, 7, 8, 40, 30, 9, 10});
  EXPECT_EQ(state.config.Entry(22), 46);

  // The same mode again keeps the text layer and its page.
  SetTextWindowMode(scene.engine, 0);
  scene.Layer().pixels[0] = 0xFFFFFFFF;
  const int layer = state.graphics.window.textMemoryImage;
  SetTextWindowMode(scene.engine, 0);
  EXPECT_EQ(state.graphics.window.textMemoryImage, layer);
  EXPECT_EQ(scene.Layer().pixels[0], 0xFFFFFFFFu);

  // Mode 3 is outside 0 to 2: S803 falls back to 0 and a report is made.
  SetTextWindowMode(scene.engine, 3);
  EXPECT_EQ(s[803], 0);
  EXPECT_FALSE(scene.Reports().empty());
}

TEST(SetTextWindowModeTest, DeriveFlagComputesCountsFromSizes) {
  std::map<int, int> entries = kEntries;
  entries[90] = 1;
  MessageScene scene(kPictures, entries);
  auto& s = scene.state().vars.s;
  // Mode 0 from the fixture's defaults: 60 / 2 - 1 = 29 per row and (40 - 10) / 1 = 30 rows.
  EXPECT_EQ(s[190], 60 / 2 - 1);
  EXPECT_EQ(s[191], (40 - 10) / 1);
  SetTextWindowMode(scene.engine, 1);
  EXPECT_EQ(s[190], 90 / 3 - 1);
  EXPECT_EQ(s[191], (60 - 10) / 5);
}

TEST(UpdateButtonHoverTest, BoxesRulesAndActiveStates) {
  WindowScene scene;
  GameState& state = scene.state();
  // Both boxes hold (115, 7): the lower number wins.
  scene.Hover(10 + 115, 300 + 7);
  EXPECT_EQ(state.message.hoveredButton, 1);
  EXPECT_EQ(scene.State(1), 1);
  EXPECT_EQ(scene.State(2), 0);
  scene.Hover(10 + 125, 300 + 7);
  EXPECT_EQ(state.message.hoveredButton, 2);
  EXPECT_EQ(scene.State(1), 0);

  // Skipping unread text is not allowed with G65 0: the skip button does not light.
  state.vars.g[65] = 0;
  scene.Hover(10 + 105, 300 + 2);
  EXPECT_EQ(state.message.hoveredButton, 0);
  // S809 marks the current text as read, which lets skip light again under G65 0.
  state.vars.s[809] = 1;
  scene.Hover(10 + 105, 300 + 2);
  EXPECT_EQ(state.message.hoveredButton, 1);
  // Forced auto mode: nothing lights.
  state.vars.s[20] = 1;
  scene.Hover(10 + 105, 300 + 2);
  EXPECT_EQ(state.message.hoveredButton, 0);
  state.vars.s[20] = 0;

  // Active skip and auto show as pressed; absolute positions ignore the window.
  state.modes.skipMode = 1;
  state.modes.autoMode = 3;
  // Entry 51 set: Hover(105, 2) hits button 1's box with no window offset added.
  state.config.entries[51] = 1;
  scene.Hover(105, 2);
  // A hovered button shows 1 even while its mode is on; only an active button off the mouse shows
  // 2.
  EXPECT_EQ(scene.State(1), 1);
  EXPECT_EQ(scene.State(4), 2);
  scene.Hover(0, 0);
  EXPECT_EQ(scene.State(1), 2);
  EXPECT_EQ(scene.State(3), -1);
}

TEST(ButtonActionTest, AutoButton) {
  // The auto setting comes from G69: 0 gives 16, 127 gives 9, 255 gives 1.
  const struct { int g69, autoMode; } cases[] = {{0, 16}, {127, 9}, {255, 1}};
  for (const auto& c : cases) {
    WindowScene scene;
    Modes& modes = scene.state().modes;
    scene.state().vars.g[69] = c.g69;
    modes.skipMode = 1;
    modes.waitState = kWaitClick;
    ButtonAction(scene.engine, 4);
    EXPECT_EQ(modes.autoMode, c.autoMode) << c.g69;
    EXPECT_EQ(modes.skipMode, 0);
    // Integer division makes 10 / 15 zero, so G69 0 expects 5 x (16 + 1) = 85.
    EXPECT_EQ(modes.autoCountdown, (10 / 15 + 5) * (c.autoMode + 1));
    // Off again: a line being typed comes out whole.
    modes.typingState = 1;
    ButtonAction(scene.engine, 4);
    EXPECT_EQ(modes.autoMode, 0);
    EXPECT_EQ(modes.autoCountdown, 0);
    // Turning auto off moves a typing line to state 2 instead of leaving it at 1.
    EXPECT_EQ(modes.typingState, 2);
  }
}

TEST(ButtonActionTest, SkipButtonBySkipStyle) {
  const struct {
    int g65, read, skip, resume, skipAfter, resumeAfter;
  } cases[] = {
      {0, 1, 0, 0, 1, 0}, {0, 0, 1, 1, 0, 0}, {1, 1, 0, 0, 1, 1},
      {1, 0, 0, 0, 0, 1}, {1, 0, 0, 1, 0, 0}, {2, 0, 1, 1, 0, 0},
  };
  for (const auto& c : cases) {
    WindowScene scene;
    Modes& modes = scene.state().modes;
    scene.state().vars.g[65] = c.g65;
    scene.state().vars.s[809] = c.read;
    modes.skipMode = c.skip;
    modes.skipResume = c.resume;
    modes.autoMode = 5;
    ButtonAction(scene.engine, 1);
    EXPECT_EQ(modes.skipMode, c.skipAfter) << c.g65 << c.read << c.skip << c.resume;
    EXPECT_EQ(modes.skipResume, c.resumeAfter) << c.g65 << c.read << c.skip << c.resume;
    // Each press of the skip button turns auto mode off, whatever happens to skip.
    EXPECT_EQ(modes.autoMode, 0);
  }
}

TEST(ButtonActionTest, HideWindowOnlyWhileWaitingAndNotFading) {
  WindowScene scene;
  Modes& modes = scene.state().modes;
  ButtonAction(scene.engine, 2);  // no wait in progress
  EXPECT_EQ(modes.screenOverlay, 0);
  modes.waitState = kWaitPageClick;
  modes.windowOpenStep = 3;
  ButtonAction(scene.engine, 2);  // fading in
  EXPECT_EQ(modes.screenOverlay, 0);
  modes.windowOpenStep = 0;
  ButtonAction(scene.engine, 2);
  EXPECT_EQ(modes.screenOverlay, 1);
  // Hiding starts the window's close at step 1 with the fade speed 2.
  EXPECT_EQ(modes.windowCloseStep, 1);
  EXPECT_EQ(scene.state().graphics.window.windowFadeSpeed, 2);
  // Nothing acts while an overlay is open.
  ButtonAction(scene.engine, 4);
  EXPECT_EQ(modes.autoMode, 0);
}

TEST(ButtonActionTest, PanicScreenFromTheGameDirectoryAndScreensNotBuilt) {
  WindowScene scene;
  GameState& state = scene.state();
  // The panic picture is looked up in the state's game directory, so it must name the directory
  // where the test writes panic.bmp.
  state.paths.gameDirectory = scene.engine.options.gameDirectory;
  ButtonAction(scene.engine, 16);  // no picture: cancelled
  EXPECT_EQ(state.modes.screenOverlay, 0);

  MemoryImage picture;
  picture.width = 4;
  picture.height = 2;
  picture.pixels.assign(8, 0xFF336699);
  ASSERT_TRUE(SavePictureAsBitmap(JoinPath(state.paths.gameDirectory, "panic.bmp"), picture));
  ButtonAction(scene.engine, 16);
  // Overlay 7 opens only once panic.bmp exists and loads into panicImage.
  EXPECT_EQ(state.modes.screenOverlay, 7);
  EXPECT_NE(state.graphics.window.panicImage, -1);

  // Quick button 3 opens the backlog screen.
  WindowScene other;
  ButtonAction(other.engine, 3);
  EXPECT_EQ(other.state().modes.screenOverlay, kOverlayBacklog);
}

TEST(ClickButtonTest, TakesTheClickOnlyOnAShownWindow) {
  WindowScene scene;
  GameState& state = scene.state();
  // (210, 301) lies over button 4, as the assertion confirms.
  scene.Hover(10 + 200, 300 + 1);
  ASSERT_EQ(state.message.hoveredButton, 4);
  state.vars.s[14] = 0;
  EXPECT_FALSE(ClickButton(scene.engine));
  state.vars.s[14] = 1;
  state.modes.busyState = 1;
  // A busy state refuses the click even on a shown window.
  EXPECT_FALSE(ClickButton(scene.engine));
  state.modes.busyState = 0;
  EXPECT_TRUE(ClickButton(scene.engine));
  EXPECT_NE(state.modes.autoMode, 0);
  // A taken click clears the hover, yet the button is lit again by the recomputed state.
  EXPECT_EQ(state.message.hoveredButton, 0);
  EXPECT_EQ(scene.State(4), 1);  // auto mode on, and lit under the mouse
}

TEST(MessageCommandsTest, RecordsThroughTheDispatchTable) {
  WindowScene scene;
  GameState& state = scene.state();
  state.machine.names = {"Aoi", "Ken", "", ""};

  // Name 1 is substituted for the full-width placeholder before the text is queued.
  EXPECT_TRUE(scene.Run(kOpText, {0, 0}, {Sjis("＄１だ")}));
  EXPECT_EQ(state.script.pendingText, "Ken" + Sjis("だ"));

  scene.Run(kOpNamePreset, {1});
  EXPECT_EQ(state.message.nameString, "Ken");
  EXPECT_EQ(state.message.speakerName, "Ken");
  EXPECT_EQ(state.graphics.window.nameState, 1);
  scene.Run(kOpNameText, {0, 0}, {Sjis("$0さん")});
  EXPECT_EQ(state.message.nameString, "Aoi" + Sjis("さん"));
  // The speaker name keeps the text as written; only the shown name string gets "$0" replaced.
  EXPECT_EQ(state.message.speakerName, Sjis("$0さん"));
  const size_t reports = scene.Reports().size();
  // Only four names exist, so preset 7 adds exactly one report.
  scene.Run(kOpNamePreset, {7});
  EXPECT_EQ(scene.Reports().size(), reports + 1);

  state.vars.s[14] = 0;
  EXPECT_TRUE(scene.Run(kOpWinOpen, {}));
  EXPECT_EQ(state.modes.windowOpenStep, 1);
  // An opcode with no operands makes the record {0, 0, 1, op, 0}, so the read position ends at 4.
  EXPECT_EQ(state.script.position[0], 4);
  state.modes.windowOpenStep = 0;
  EXPECT_TRUE(scene.Run(kOpWinClose, {}));  // hidden already: nothing to close
  EXPECT_EQ(state.modes.windowCloseStep, 0);
  scene.Run(kOpTwSet, {1});
  EXPECT_EQ(state.vars.s[14], 1);
  EXPECT_TRUE(scene.Run(kOpWinClose, {}));
  EXPECT_EQ(state.modes.windowCloseStep, 1);
  state.modes.windowCloseStep = 0;

  state.message.pageLines = {"x"};
  EXPECT_TRUE(scene.Run(kOpCls, {}));
  EXPECT_TRUE(state.message.pageLines.empty());

  scene.Run(kOpTwMode, {1});
  EXPECT_EQ(state.vars.s[803], 1);
  // Each value is two bytes with the low byte first: the first 0, 0 picks text 0, FRAME2, then 5,
  // 6, 7, 8, 40, 30, 9 and 10 follow as in the SetCustomFrame call above.
  scene.Run(kOpChgTw, {0, 0, 5, 0, 6, 0, 7, 0, 8, 0, 40, 0, 30, 0, 9, 0, 10, 0}, {"FRAME2"});
  EXPECT_EQ(state.vars.s[803], 2);
  EXPECT_EQ(state.vars.s[188], 40);
  EXPECT_EQ(state.config.Entry(22), 44);

  // A record too short for its operands stops the script with a report.
  scene.Run(kOpChgTw, {0, 0, 5, 0});
  // The game leaves play for kModeIdle, rather than reading past the record.
  EXPECT_EQ(state.modes.gameMode, kModeIdle);
}

}  // namespace
}  // namespace koru
