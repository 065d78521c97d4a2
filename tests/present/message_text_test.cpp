#include "present/message_text.h"

#include <gtest/gtest.h>

#include "message_fixture.h"
#include "present/compose.h"
#include "script/interpreter.h"
#include "script/opcodes.h"

namespace koru {
namespace {

using testing::At;
using testing::Code;
using testing::Has;
using testing::Mark;
using testing::MessageScene;
using testing::Sjis;

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(SubstituteNamesTest, FullWidthFirstThenHalfWidthForEachNumberInTurn) {
  const std::array<std::string, 4> names = {"$1", "Ken", "Mio", Sjis("＄３")};
  const struct {
    std::string text, expected;
  } cases[] = {
      {Sjis("＄１と") + "$1", "Ken" + Sjis("と") + "Ken"},
      // Name 0 holds a placeholder of name 1, replaced in the pass for 1; name 3's own
      // placeholder is not replaced again.
      {Sjis("＄０") + "/$0/$2", "Ken/Ken/Mio"},
      {"$3", Sjis("＄３")},
      // The bytes of "＄０" across a character boundary (after the lead byte of "Ё") are not a
      // placeholder.
      {"\x84\x81\x90\x82\x4F", "\x84\x81\x90\x82\x4F"},
      {"$4 $", "$4 $"},
  };
  for (const auto& c : cases) EXPECT_EQ(SubstituteNames(names, c.text), c.expected) << c.text;
}

// Line breaking with 20 characters per line: where the last characters of a line land.
TEST(TypeStepTest, LineBreakingHangingAndLookAhead) {
  const int a = Code("あ"), maru = Code("。"), ten = Code("、"), i = Code("い");
  const int none = 0;  // no character in that cell
  const struct {
    std::string line;
    std::vector<std::pair<std::pair<int, int>, int>> cells;  // (column, row) -> character
  } cases[] = {
      // The 21st character goes to the next row.
      {Repeat("あ", 21), {{{38, 0}, a}, {{40, 0}, none}, {{0, 1}, a}}},
      // A closing 。 as the 21st character hangs in the 21st cell.
      {Repeat("あ", 20) + "。", {{{38, 0}, a}, {{40, 0}, maru}, {{0, 1}, none}}},
      // The 20th あ would leave 、 to start a row: both move on.
      {Repeat("あ", 20) + "、い",
       {{{36, 0}, a}, {{38, 0}, none}, {{0, 1}, a}, {{2, 1}, ten}, {{4, 1}, i}}},
      // 、 ending the line hangs instead.
      {Repeat("あ", 20) + "、", {{{38, 0}, a}, {{40, 0}, ten}, {{0, 1}, none}}},
  };
  for (const auto& c : cases) {
    MessageScene scene;
    scene.state().message.textSpeed = 0;
    scene.Type(c.line);
    auto cells = scene.Cells();
    for (const auto& [place, code] : c.cells) {
      const int expected = code == none ? 0 : Mark(code);
      EXPECT_EQ(cells[place], expected)
          << c.line.size() << " bytes, cell " << place.first << "," << place.second;
    }
  }
}

TEST(TypeStepTest, IndentKeepsOpeningBracketsAtColumnZeroOnlyOnARowStartingThere) {
  MessageScene scene({}, {{89, 1}});
  scene.state().message.textSpeed = 0;
  scene.Type("「あ」");
  scene.Type("「い");            // later lines of a page start at column 2
  scene.Type(Repeat("う", 21));  // the wrapped row starts at column 2
  auto cells = scene.Cells();
  EXPECT_EQ(At(cells, 0, 0), Mark(Code("「")));
  EXPECT_EQ(At(cells, 2, 1), Mark(Code("「")));
  EXPECT_EQ(At(cells, 2, 2), Mark(Code("う")));
  EXPECT_EQ(At(cells, 2, 3), Mark(Code("う")));
  EXPECT_FALSE(Has(cells, 0, 3));

  ClearPage(scene.engine);
  scene.Type("あ");  // a first line not starting with a bracket is indented
  cells = scene.Cells();
  EXPECT_EQ(cells.size(), 1u);
  EXPECT_EQ(At(cells, 2, 0), Mark(Code("あ")));
}

// Glyphs on the layer after each typing step.
std::vector<int> CountsPerStep(MessageScene& scene, const std::string& line, int steps) {
  SetPendingText(scene.engine, Sjis(line));
  std::vector<int> counts;
  for (int i = 0; i < steps; ++i) {
    TypeStep(scene.engine);
    counts.push_back(scene.GlyphCount());
  }
  return counts;
}

TEST(TypeStepTest, SpeedCommandAndAtOnce) {
  {
    // One full-width character per step; "[S 3]" then types one step in every four.
    MessageScene scene;
    EXPECT_EQ(CountsPerStep(scene, "あ[S 3]いうえ", 11),
              (std::vector<int>{1, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3}));
    // The delay lasts until the page ends.
    EXPECT_EQ(scene.state().message.tagDelay, 3);
    ClearPage(scene.engine);
    EXPECT_EQ(scene.state().message.tagDelay, 0);
  }
  {
    MessageScene scene;
    EXPECT_EQ(CountsPerStep(scene, "あ[ATONCE]いうえおかきく", 3), (std::vector<int>{1, 1, 8}));
    EXPECT_EQ(scene.state().modes.typingState, 0);
    // The next line of the page comes out whole as well.
    EXPECT_EQ(CountsPerStep(scene, "けこさ", 1), (std::vector<int>{11}));
  }
}

TEST(TypeStepTest, AutoModePacingAndLineEndDelay) {
  MessageScene scene;
  Modes& modes = scene.state().modes;
  modes.autoMode = 16;
  scene.state().vars.g[69] = 127;
  // One character every fifth step (autoMode / 4 steps of countdown between them).
  EXPECT_EQ(CountsPerStep(scene, "あいう", 11),
            (std::vector<int>{1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3}));
  // The line's end sets the page's countdown: (7 / 15 + 5) x (16 + 1).
  EXPECT_EQ(modes.typingState, 0);
  EXPECT_EQ(modes.autoCountdown, 85);

  // G69 255 types whole lines in auto mode.
  MessageScene whole;
  whole.state().modes.autoMode = 16;
  whole.state().vars.g[69] = 255;
  EXPECT_EQ(CountsPerStep(whole, "あいう", 1), (std::vector<int>{3}));
}

TEST(TypeStepTest, ForcedAutoModeFromS20) {
  MessageScene scene;
  scene.state().vars.s[20] = 8;
  TypeStep(scene.engine);
  EXPECT_EQ(scene.state().modes.autoMode, 8);
  EXPECT_EQ(scene.state().modes.autoCountdown, 8);
}

TEST(TypeStepTest, NewLineOpensTheWindowOrShowsItAtOnceWithoutSpeed) {
  MessageScene fading;
  Modes& modes = fading.state().modes;
  fading.state().graphics.window.windowFadeSpeed = 2;
  EXPECT_EQ(CountsPerStep(fading, "あいう", 1), (std::vector<int>{1}));
  EXPECT_EQ(modes.windowOpenStep, 1);
  EXPECT_EQ(fading.state().graphics.window.windowFadeSpeed, 0);

  MessageScene whole;
  whole.state().message.textSpeed = 0;
  EXPECT_EQ(CountsPerStep(whole, "あいう", 1), (std::vector<int>{3}));
  EXPECT_EQ(whole.state().vars.s[14], 1);
  EXPECT_EQ(whole.state().modes.windowOpenStep, 0);
}

TEST(TypeStepTest, SingleByteTextBracketsAndLineEnds) {
  MessageScene scene;
  scene.state().message.textSpeed = 0;
  // Half-width letters type nothing and take no row.
  EXPECT_EQ(scene.Type("abc"), 1);
  EXPECT_EQ(scene.state().modes.typingState, 0);
  EXPECT_TRUE(scene.Cells().empty());
  // A line ending in a command still ends its row; a "[" without "]" is passed over with the
  // character after it; an unknown command and the empty one do nothing.
  scene.Type("あ[W 10]");
  scene.Type("い[XYZ 1]う[か");
  // The character after "[" never closes it: "[]" waits for a later "]", or is passed over.
  scene.Type("[]え");
  auto cells = scene.Cells();
  EXPECT_EQ(At(cells, 0, 0), Mark(Code("あ")));
  EXPECT_EQ(At(cells, 0, 1), Mark(Code("い")));
  EXPECT_EQ(At(cells, 2, 1), Mark(Code("う")));
  EXPECT_EQ(At(cells, 0, 2), Mark(Code("え")));
  EXPECT_EQ(cells.size(), 4u);
  EXPECT_EQ(scene.state().modes.waitTimer, 10);
}

TEST(TypeStepTest, WaitCommandsAndReadColour) {
  MessageScene scene;
  GameState& state = scene.state();
  state.message.textSpeed = 0;
  state.modes.autoMode = 1;
  state.vars.g[69] = 255;
  state.modes.autoCountdown = 0;
  // "[=]" waits for a click mid-line and starts the auto countdown of 20.
  SetPendingText(scene.engine, Sjis("あ[=]い"));
  TypeStep(scene.engine);
  EXPECT_EQ(state.modes.waitState, kWaitClick);
  EXPECT_EQ(state.modes.autoCountdown, (20 / 15 + 5) * 2);
  EXPECT_EQ(scene.GlyphCount(), 1);

  // Text read before, with G54 set, is drawn in the read colour.
  MessageScene read;
  read.state().message.textSpeed = 0;
  read.state().vars.s[809] = 1;
  read.state().vars.g[54] = 1;
  read.Type("あ");
  const uint32_t pixel = read.Layer().pixels[size_t(12) * read.Layer().width + 2 * 0];
  EXPECT_EQ(pixel & 0xFFFFFF, (0xC0FFFFu & uint32_t(Mark(Code("あ"))) * 0x010101u));
}

TEST(TypeStepTest, LowerCaseVoiceCommandPlaysUpperCaseAndIsRecordedAsWritten) {
  MessageScene scene;
  GameState& state = scene.state();
  state.message.textSpeed = 0;
  state.vars.s[1] = 1;
  state.graphics.background.name = "BG01";
  state.message.speakerName = "Aoi";
  scene.Type("[cv a01]「あ」");
  ASSERT_FALSE(scene.Reports().empty());
  EXPECT_NE(scene.Reports().back().find("A01"), std::string::npos) << scene.Reports().back();
  ClearPage(scene.engine);
  const BacklogLists& backlog = state.message.backlog;
  ASSERT_EQ(backlog.texts.size(), 1u);
  EXPECT_EQ(backlog.texts[0], Sjis("「あ」"));
  EXPECT_EQ(backlog.scenes[0], "BG01");
  EXPECT_EQ(backlog.voices[0], "Aoi,a01");
  EXPECT_TRUE(state.message.speakerName.empty());
  EXPECT_TRUE(state.message.pageLines.empty());

  // Nothing is recorded while S1 is 0, nor a page whose text comes out empty.
  state.vars.s[1] = 0;
  scene.Type("い");
  ClearPage(scene.engine);
  state.vars.s[1] = 1;
  scene.Type("[W 5]");
  ClearPage(scene.engine);
  EXPECT_EQ(backlog.texts.size(), 1u);
}

TEST(BacklogTextTest, CommandsVoicesAndEmptyLines) {
  const std::string bar = Sjis("ー");  // its trail byte is "["
  const struct {
    std::vector<std::string> lines;
    std::string text, voices;
  } cases[] = {
      {{"a", "", "b"}, "a\nb", ""},
      {{"", "b"}, "\nb", ""},
      {{"[cv v1]", "[cv v2]x", "y"}, "\nx\ny", "v1,v2"},
      {{"[CV V1]x[W 5][S 2]y[z"}, "xy[z", ""},
      {{bar + "[cv v]" + bar + "]"}, bar + bar + "]", "v"},
  };
  for (const auto& c : cases) {
    std::string voices;
    EXPECT_EQ(BacklogText(c.lines, &voices), c.text) << c.lines[0];
    EXPECT_EQ(voices, c.voices) << c.lines[0];
  }
}

TEST(BacklogTextTest, RecordPageKeepsAtMost300Pages) {
  MessageScene scene;
  for (int i = 0; i < 301; ++i) RecordPage(scene.engine, std::to_string(i), "s", "v");
  const BacklogLists& backlog = scene.state().message.backlog;
  EXPECT_EQ(backlog.texts.size(), 251u);
  EXPECT_EQ(backlog.scenes.size(), 251u);
  EXPECT_EQ(backlog.texts.front(), "50");
  ClearBacklog(scene.engine);
  EXPECT_TRUE(backlog.voices.empty());
}

TEST(SpeakerNameTest, PlainAndCentredPlacesAndStates) {
  // Name image 64 wide, pitch 2: centred x = 64 / 2 - 4 x 2 / 4 - 2 / 2 = 29.
  const struct { int centred, x; } cases[] = {{0, 0}, {1, 29}};
  for (const auto& c : cases) {
    MessageScene scene({}, {{42, c.centred}});
    GameState& state = scene.state();
    SetSpeakerName(scene.engine, Sjis("あい"), 0xFFFFFF);
    const MemoryImage& name =
        *scene.platform.GetMemoryImage(state.graphics.window.nameTextMemoryImage);
    std::vector<int> xs;
    for (int x = 0; x < name.width; ++x) {
      if (name.pixels[x] != 0) xs.push_back(x);
    }
    EXPECT_EQ(xs, (std::vector<int>{c.x, c.x + 2})) << "centred " << c.centred;
    EXPECT_EQ(state.graphics.window.nameState, 1);
    EXPECT_NE(state.graphics.window.nameTextImage, -1);
  }

  // The name goes stale at the page end and away with the next line; with the plain-name flag
  // it goes with the page.
  MessageScene scene;
  WindowImages& window = scene.state().graphics.window;
  SetSpeakerName(scene.engine, "A", 0xFFFFFF);
  ClearPage(scene.engine);
  EXPECT_EQ(window.nameState, 2);
  scene.Type("あ");
  EXPECT_EQ(window.nameState, 0);
  EXPECT_TRUE(scene.state().message.nameString.empty());
  MessageScene plain({}, {{41, 1}});
  SetSpeakerName(plain.engine, "A", 0xFFFFFF);
  ClearPage(plain.engine);
  EXPECT_EQ(plain.state().graphics.window.nameState, 0);
  SetSpeakerName(plain.engine, "", 0xFFFFFF);
  EXPECT_EQ(plain.state().graphics.window.nameState, 0);
}

// The ruby a text line draws, against the classic small ruby drawn by hand (em 9, 18 x 18
// cells, 5 pixels per byte, 4 below the row's top) and, for large glyph cells, against the
// kanji of its own row and of the row above.
TEST(RubyTest, ClassicBelowAnEmOf20PixelsScaledInTheLeadingAbove) {
  const struct {
    int cellWidth, pitch, rowHeight;
    bool classic;
  } cases[] = {
      {2, 24, 40, true},    // the marker font
      {24, 26, 36, true},   // an em of 20, the largest classic size
      {30, 27, 42, false},  // the demo's text
      {44, 44, 64, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cellWidth);
    MessageScene scene({}, {{25, 800}, {26, 200}});
    FontSet& font = MessageFont(scene.engine);
    ConfigureFontSet(font, kMinchoFaceName, c.cellWidth - 12, 0, false);
    font.width = c.cellWidth;
    font.height = c.cellWidth + 8;
    font.glyphs.assign(font.RecordSize() * kGlyphCount, 0);
    if (!RenderGlyph(font, Code("か"), 9)) GTEST_SKIP() << "no Japanese face installed";
    GameState& state = scene.state();
    state.vars.s[192] = c.pitch;
    state.vars.s[193] = c.rowHeight;
    state.message.textSpeed = 0;
    state.message.textRow = 1;
    state.graphics.window.textDirty = 0;
    const std::string ruby = Sjis("かんじ");
    SetPendingText(scene.engine, "[~" + ruby + "]");
    TypeStep(scene.engine);
    EXPECT_EQ(state.graphics.window.textDirty, 0);
    const MemoryImage& layer = scene.Layer();
    // At column 0 the ruby starts over column 2.
    const int x0 = c.pitch, rowTop = c.rowHeight;
    const RubyLayout layout = RubyLayoutFor(c.cellWidth);
    if (c.classic) {
      EXPECT_EQ(layout.height, 9);
      MemoryImage expected;
      expected.width = layer.width;
      expected.height = layer.height;
      expected.pixels.assign(layer.pixels.size(), 0);
      for (size_t i = 0; i < ruby.size(); i += 2) {
        const int code = static_cast<unsigned char>(ruby[i]) << 8 |
                         static_cast<unsigned char>(ruby[i + 1]);
        ASSERT_TRUE(RenderGlyph(font, code, 9));
        ASSERT_EQ(font.smallCell, 18);
        DrawSmallGlyph(font, kTextColour, x0 + 5 * static_cast<int>(i), expected, rowTop + 4);
      }
      EXPECT_EQ(layer.pixels, expected.pixels);
      continue;
    }
    EXPECT_GT(layout.height, 9);
    EXPECT_EQ(font.smallCell, 2 * layout.height);
    // The ruby's ink: its rows and columns.
    int top = layer.height, bottom = -1, left = layer.width, right = -1;
    for (int y = 0; y < layer.height; ++y) {
      for (int x = 0; x < layer.width; ++x) {
        if ((layer.pixels[size_t(y) * layer.width + x] & 0xFFFFFF) == 0) continue;
        top = std::min(top, y), bottom = std::max(bottom, y);
        left = std::min(left, x), right = std::max(right, x);
      }
    }
    ASSERT_GE(bottom, 0);
    EXPECT_GT(bottom - top + 1, 9);  // taller than the classic ruby's ink can be
    EXPECT_GE(left, x0);
    EXPECT_LT(right, x0 + 3 * layout.height + layout.height / 2);
    // A kanji's ink in its glyph cell, for this row and the row above.
    ASSERT_TRUE(RenderGlyph(font, Code("漢"), 0));
    const uint8_t* plane = font.glyphs.data() + GlyphIndex(Code("漢")) * font.RecordSize();
    int inkTop = font.height, inkBottom = -1;
    for (int y = 0; y < font.height; ++y) {
      for (int x = 0; x < font.width; ++x) {
        if (plane[y * font.width + x] == 0) continue;
        inkTop = std::min(inkTop, y), inkBottom = std::max(inkBottom, y);
      }
    }
    ASSERT_GE(inkBottom, 0);
    EXPECT_LT(bottom, rowTop + kGlyphTop + inkTop - 1);
    EXPECT_GT(top, kGlyphTop + inkBottom + 1);
  }
}

TEST(RedrawPageTest, WholeLinesInOneColourWithoutPausing) {
  MessageScene scene;
  GameState& state = scene.state();
  state.modes.typingState = 1;
  RedrawPage(scene.engine, 0xFFFF00, {Sjis("あ[S 5]い"), Sjis("う[=]え")});
  auto cells = scene.Cells();
  EXPECT_EQ(cells.size(), 4u);
  EXPECT_EQ(At(cells, 0, 0), 0);  // the mark's blue is masked out in yellow...
  EXPECT_EQ(scene.Layer().pixels[size_t(12) * scene.Layer().width] & 0xFFFF00,
            (uint32_t(Mark(Code("あ"))) * 0x010100u));  // ...its red and green stay
  EXPECT_TRUE(Has(cells, 2, 1));
  EXPECT_EQ(state.modes.typingState, 0);
  EXPECT_EQ(state.message.tagDelay, 5);  // commands run as they do while typing
  EXPECT_EQ(state.graphics.window.textDirty, 1);
}

TEST(CompleteLineTest, TypesTheRestOfTheLineNow) {
  MessageScene scene;
  EXPECT_EQ(CountsPerStep(scene, "あいうえお", 1), (std::vector<int>{1}));
  CompleteLine(scene.engine);
  EXPECT_EQ(scene.GlyphCount(), 5);
  EXPECT_EQ(scene.state().modes.typingState, 0);
}

TEST(TextSpeedTest, FromSliderOrAtOnceSetting) {
  MessageScene scene;
  GameState& state = scene.state();
  const struct {
    bool slider;
    int g58, g61, speed;
  } cases[] = {{true, 0, 1, 1},   {true, 51, 0, 1},  {true, 52, 0, 2}, {true, 207, 0, 4},
               {true, 208, 0, 0}, {true, 255, 0, 0}, {false, 0, 0, 2}, {false, 0, 1, 0}};
  for (const auto& c : cases) {
    state.config.settingsRects[81] = c.slider ? ConfigRect{1, 1, 9, 9} : ConfigRect{};
    state.vars.g[58] = c.g58;
    state.vars.g[61] = c.g61;
    ResetMessageText(scene.engine);
    EXPECT_EQ(state.message.textSpeed, c.speed) << c.slider << " " << c.g58 << " " << c.g61;
  }
}

// The script's text lines through the frame's order of work: the interpreter, the typing step,
// the composition (which runs the window's fade), and a click at the page end.
TEST(MessageFrameTest, TextLinesAreTypedWaitedForAndClearedPageByPage) {
  MessageScene scene;
  GameState& state = scene.state();
  state.machine.names = {"Aoi", "", "", ""};
  ScriptSlot& slot = state.slots[0];
  slot.name = "MAIN";
  slot.texts = {Sjis("＄０あいう"), Sjis("えお")};
  slot.code = {0, 0, 3, kOpText, 0, 0, 1, 0, 1, kOpPageWait,  //
               1, 0, 3, kOpText, 1, 0, 2, 0, 1, kOpPageWait,  //
               2, 0, 1, kOpStop, 0};
  state.script.readFlagBase = -1;
  auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) {
      RunScriptFrame(scene.engine);
      TypeStep(scene.engine);
      ComposeFrame(scene.engine);
    }
  };
  frames(12);
  EXPECT_EQ(state.vars.s[14], 1);  // faded in
  EXPECT_EQ(state.modes.waitState, kWaitPageClick);
  EXPECT_EQ(scene.GlyphCount(), 3);  // "Aoi" is single-byte and types nothing
  EXPECT_EQ(state.message.pageLines, (std::vector<std::string>{"Aoi" + Sjis("あいう")}));

  state.choice.links.clearPage(scene.engine);  // the click at the page end
  state.modes.waitState = kWaitNone;
  frames(4);
  EXPECT_EQ(state.modes.waitState, kWaitPageClick);
  auto cells = scene.Cells();
  EXPECT_EQ(cells.size(), 2u);
  EXPECT_EQ(At(cells, 0, 0), Mark(Code("え")));
}

// A click wait inside a line ("[=]") holds the typing at the tag through the engine's frames:
// the cursor waits there, one click lets the line go on, and a click while the line types
// completes it only up to the tag.
TEST(MessageFrameTest, AClickWaitInsideTheLineHoldsTheRestUntilOneClick) {
  const struct {
    const char* line;
    bool clickWhileTyping;  // a click in the first frames completes the line up to the tag
    int beforeTag, whole;
  } cases[] = {{"あ[=]いう", false, 1, 3}, {"あい[=]うえ", true, 2, 4}};
  for (const auto& c : cases) {
    MessageScene scene;
    GameState& state = scene.state();
    state.vars.s[14] = 1;  // the window is already shown
    ScriptSlot& slot = state.slots[0];
    slot.name = "MAIN";
    slot.texts = {Sjis(c.line), Sjis("え")};
    slot.code = {0, 0, 3, kOpText, 0, 0, 1, 0, 1, kOpPageWait,  //
                 1, 0, 3, kOpText, 1, 0, 2, 0, 1, kOpPageWait,  //
                 2, 0, 1, kOpStop, 0};
    state.script.readFlagBase = -1;
    InputDevice& input = scene.platform.Input();
    input.mouseX = 5;
    input.mouseY = 5;
    auto frames = [&](int n) {
      for (int i = 0; i < n; ++i) scene.engine.FrameStep();
    };
    auto click = [&] {
      input.mouseButtons = kMouseLeft;
      frames(1);
      input.mouseButtons = 0;
      frames(1);
    };
    frames(1);
    if (c.clickWhileTyping) click();
    frames(10);
    EXPECT_EQ(scene.GlyphCount(), c.beforeTag) << c.line;
    EXPECT_EQ(state.modes.waitState, kWaitClick) << c.line;
    EXPECT_NE(state.modes.typingState, 0) << c.line;

    click();  // one click: the line goes on and ends on the page wait
    frames(10);
    EXPECT_EQ(scene.GlyphCount(), c.whole) << c.line;
    EXPECT_EQ(state.modes.waitState, kWaitPageClick) << c.line;
    EXPECT_EQ(state.message.pageLines.size(), 1u) << c.line;

    click();  // the next click ends the page, and the next line is typed
    frames(4);
    EXPECT_EQ(state.message.pageLines, (std::vector<std::string>{Sjis("え")})) << c.line;
  }
}

}  // namespace
}  // namespace koru
