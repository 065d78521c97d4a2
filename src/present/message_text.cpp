// [SECTION] Characters and names
// [SECTION] Embedded commands and ruby
// [SECTION] Typing a line
// [SECTION] Pages, speaker name, backlog records
// [SECTION] Text speed
#include "present/message_text.h"

#include <algorithm>
#include <limits>

#include "archive/archive_file.h"
#include "graphics/layers.h"
#include "platform/text_encoding.h"
#include "present/font_set.h"
#include "sound/sound.h"

namespace koru {
namespace {

int32_t& S(Engine& engine, int n) { return engine.state.vars.s[static_cast<size_t>(n)]; }

// The length of the character at `i`: two bytes from a lead byte (one when the line ends after
// it), else one.
size_t CharLength(const std::string& s, size_t i) {
  return IsCp932LeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
}

// The code of the character at `i`: lead byte x 256 + trail byte, a lone lead byte at the end as
// lead x 256 (no glyph), or the single byte.
int CodeAt(const std::string& s, size_t i) {
  if (i >= s.size()) return 0;
  const unsigned char c = static_cast<unsigned char>(s[i]);
  if (!IsCp932LeadByte(c)) return c;
  const unsigned char trail = i + 1 < s.size() ? static_cast<unsigned char>(s[i + 1]) : 0;
  return c << 8 | trail;
}

// The first single-byte "]" at or after `from`, stepping over double-byte characters; npos when
// there is none.
size_t FindClosingBracket(const std::string& s, size_t from) {
  for (size_t i = from; i < s.size(); i += CharLength(s, i)) {
    if (s[i] == ']') return i;
  }
  return std::string::npos;
}

// The number parser of command arguments: blanks and tabs, an optional "-", an optional "$",
// then decimal digits up to the first other character (none: 0). Wraps at 32 bits.
int32_t ParseDecimal(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && text[i] == '-') negative = true, ++i;
  if (i < text.size() && text[i] == '$') ++i;
  uint32_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + static_cast<uint32_t>(text[i] - '0');
  }
  return static_cast<int32_t>(negative ? 0u - value : value);
}

// A pixel position from layout arithmetic made in 64 bits (the pitches are script variables);
// false when it lies outside any image.
bool ToPixel(int64_t v, int* out) {
  if (v < -(int64_t{1} << 30) || v > (int64_t{1} << 30)) return false;
  *out = static_cast<int>(v);
  return true;
}

MemoryImage* TextLayer(Engine& engine) {
  return engine.platform.GetMemoryImage(engine.state.graphics.window.textMemoryImage);
}

bool IndentFlag(const Engine& engine) { return engine.state.config.Entry(89) != 0; }

// Whether the voice (or the effect) the "[U]" command waits for plays.
bool VoiceOrEffectPlaying(const Engine& engine, bool voice, bool effect) {
  return (voice && IsVoicePlaying(engine)) || (effect && IsEffectPlaying(engine));
}

}  // namespace

// [SECTION] Characters and names

FontSet& MessageFont(Engine& engine) {
  std::shared_ptr<FontSet>& font = engine.state.message.font;
  if (!font) font = std::make_shared<FontSet>();
  return *font;
}

bool IsNoLineStart(int code) {
  static constexpr int kCodes[] = {
      0x8141, 0x8142, 0x8145, 0x8148, 0x8149, 0x8158, 0x815B, 0x815C, 0x8160,
      0x8163, 0x8176, 0x8178, 0x817A, 0x817C, 0x829F, 0x82A1, 0x82A3, 0x82A5,
      0x82A7, 0x82C1, 0x82E1, 0x82E3, 0x82E5, 0x82EC, 0x8340, 0x8342, 0x8344,
      0x8346, 0x8348, 0x8362, 0x8383, 0x8385, 0x8387, 0x838E, 0x8395, 0x8396,
  };
  return std::find(std::begin(kCodes), std::end(kCodes), code) != std::end(kCodes);
}

bool IsOpeningBracket(int code) {
  return code == 0x8169 || code == 0x8175 || code == 0x8177 || code == 0x8179;
}

std::string SubstituteNames(const std::array<std::string, 4>& names, const std::string& text) {
  std::string result = text;
  for (int n = 0; n < 4; ++n) {
    // "＄" is 0x8190 and the full-width digits start at "０" 0x824F.
    const std::string full = {'\x81', '\x90', '\x82', static_cast<char>(0x4F + n)};
    const std::string half = {'$', static_cast<char>('0' + n)};
    for (const std::string* form : {&full, &half}) {
      std::string out;
      out.reserve(result.size());
      for (size_t i = 0; i < result.size();) {
        if (result.compare(i, form->size(), *form) == 0) {
          out += names[n];
          i += form->size();
        } else {
          const size_t length = CharLength(result, i);
          out.append(result, i, length);
          i += length;
        }
      }
      result = std::move(out);
    }
  }
  return result;
}

std::string SubstituteNames(const Engine& engine, const std::string& text) {
  return SubstituteNames(engine.state.machine.names, text);
}

void SetPendingText(Engine& engine, const std::string& line) {
  engine.state.script.pendingText = line;
}

void AutoAdvanceDelay(Engine& engine, int n) {
  Modes& modes = engine.state.modes;
  if (modes.autoMode == 0) return;
  const int64_t frames = (int64_t{n} / 15 + 5) * (int64_t{modes.autoMode} + 1);
  modes.autoCountdown =
      static_cast<int32_t>(std::clamp<int64_t>(frames, 0, std::numeric_limits<int32_t>::max()));
}

// [SECTION] Embedded commands and ruby

RubyLayout RubyLayoutFor(int cellWidth) {
  constexpr int kClassicEm = 20;
  const int em = std::clamp(cellWidth - 4, 1, 4 * kMaxSmallGlyphHeight);
  RubyLayout ruby;
  if (em <= kClassicEm) return ruby;
  ruby.height = std::clamp((em * 45 + 50) / 100, 9, kMaxSmallGlyphHeight);
  ruby.stepPerByte = (ruby.height + 1) / 2;
  // A glyph's em box starts 2 pixels into its cell, so the ruby's ink ends about height + 2
  // below its cell's top: here at the top of the text's glyph cell, whose kanji begin 2 or 3
  // pixels further down.
  ruby.top = kGlyphTop - ruby.height - 2;
  return ruby;
}

namespace {

// Ruby: drawn at once above the next characters, each character rendered small from the face
// (not taken from the font set) and placed stepPerByte pixels per byte of the ruby text. The
// layer is not marked changed: the ruby shows with the next character typed.
void DrawRuby(Engine& engine, const std::string& ruby) {
  MemoryImage* layer = TextLayer(engine);
  if (layer == nullptr) return;
  const MessageState& message = engine.state.message;
  FontSet& font = MessageFont(engine);
  const RubyLayout layout = RubyLayoutFor(font.width);
  const int64_t column = message.textColumn == 0 ? 2 : message.textColumn;
  int x0 = 0;
  int y = 0;
  if (!ToPixel(column * S(engine, 192) / 2 + engine.state.graphics.face.textShift, &x0) ||
      !ToPixel(int64_t{message.textRow} * S(engine, 193) + layout.top, &y)) {
    return;
  }
  for (size_t i = 0; i < ruby.size(); i += CharLength(ruby, i)) {
    int x = 0;
    if (!ToPixel(x0 + int64_t{layout.stepPerByte} * static_cast<int64_t>(i), &x)) break;
    if (RenderGlyph(font, CodeAt(ruby, i), layout.height)) {
      DrawSmallGlyph(font, kTextColour, x, *layer, y);
    }
  }
}

// Runs the command between "[" and "]". True when typing pauses for the rest of the frame.
bool RunEmbeddedCommand(Engine& engine, const std::string& command) {
  GameState& state = engine.state;
  Modes& modes = state.modes;
  MessageState& message = state.message;
  if (command.empty()) return false;
  if (command[0] == '~') {
    DrawRuby(engine, command.substr(1));
    return false;
  }
  if (command[0] == '=') {
    modes.waitState = kWaitClick;
    AutoAdvanceDelay(engine, 20);
    return true;
  }
  // The whole command is upper-cased before it is split, so names passed on are upper case.
  const std::string upper = UpperCaseCp932(command);
  const size_t blank = upper.find(' ');
  const std::string word = upper.substr(0, blank);
  const std::string argument = blank == std::string::npos ? "" : upper.substr(blank + 1);
  const bool skipping = modes.skipMode != 0;

  if (word == "U") {
    // A wait for a voice, an effect or both; while skipping it only pauses.
    int wait = 0;
    if (argument.empty()) {
      wait = kWaitVoiceAndEffect;
    } else if (argument == "CV") {
      wait = kWaitVoice;
    } else if (argument == "SE") {
      wait = kWaitEffect;
    } else {
      return true;
    }
    if (skipping) return true;
    if (!VoiceOrEffectPlaying(engine, wait != kWaitEffect, wait != kWaitVoice)) return false;
    modes.waitState = wait;
    return true;
  }
  if (word == "SEOFF") {
    StopEffect(engine);  // the loop effect keeps playing
    return false;
  }
  if (word == "CV") {
    if (!skipping) PlayVoice(engine, argument);
    return false;
  }
  if (word == "SE") {
    if (!skipping) PlayEffect(engine, argument);
    return false;
  }
  if (word == "BG") {
    // Transition code 4: the background changes without a transition.
    if (!skipping) ShowBackground(engine, argument, 4);
    return false;
  }
  if (word == "FACE") {
    ShowFace(engine, argument, 4);
    return false;
  }
  if (word == "ATONCE") {
    message.showAtOnce = 1;
    return true;
  }
  if (word == "W") {
    if (skipping) return false;
    modes.waitTimer = ParseDecimal(argument);
    return true;
  }
  if (word == "S") {
    int32_t frames = ParseDecimal(argument);
    if (frames < 0) {
      // A negative delay would never count down to 0 and typing would stop for good.
      engine.reporter.ScriptError(kRunTimeError,
                                  "[" + command + "]: a negative typing delay counts as 0");
      frames = 0;
    }
    message.tagDelay = frames;
    message.tagDelayCount = frames;
    return true;
  }
  // "SPR", "FONT" and words the engine does not know do nothing.
  return false;
}

// [SECTION] Typing a line

// The end of a line: the auto delay (not while redrawing), the next row, typing done.
void FinishLine(Engine& engine, bool redraw) {
  MessageState& message = engine.state.message;
  if (!redraw) AutoAdvanceDelay(engine, message.typingPos);
  message.textColumn = IndentFlag(engine) ? 2 : 0;
  ++message.textRow;
  message.lineDrewGlyph = false;
  engine.state.modes.typingState = 0;
}

// After a single-byte character or a command has used the line up. The line moves on to a new
// row like one that ends on a character, so that the next line never continues the row of
// this one; a line that drew nothing takes no row.
void EndLineAfterSingleByte(Engine& engine, bool redraw) {
  if (engine.state.message.lineDrewGlyph) {
    FinishLine(engine, redraw);
  } else {
    engine.state.modes.typingState = 0;
  }
}

// Types `line` from typingPos. Typing pauses after the frame's share of characters; `redraw`
// draws to the end of the line in `redrawColour` and never pauses.
void TypeLine(Engine& engine, const std::string& line, bool redraw, uint32_t redrawColour) {
  GameState& state = engine.state;
  MessageState& message = state.message;
  Modes& modes = state.modes;
  const Variables& vars = state.vars;
  const int64_t length = static_cast<int64_t>(line.size());
  const bool indent = IndentFlag(engine);
  MemoryImage* layer = TextLayer(engine);
  const FontSet& font = MessageFont(engine);
  int k = 0;  // half-width columns typed in this call

  while (message.typingPos >= 1 && message.typingPos <= length) {
    const size_t i = static_cast<size_t>(message.typingPos - 1);
    const unsigned char c = static_cast<unsigned char>(line[i]);

    if (!IsCp932LeadByte(c)) {
      ++message.typingPos;
      if (c == '[') {
        // The character after "[" is never the closing bracket: the scan starts behind it.
        const size_t next = i + 1;
        const size_t from = next < line.size() ? next + CharLength(line, next) : next;
        const size_t close = FindClosingBracket(line, from);
        if (close == std::string::npos) {
          // A "[" without "]" is passed over with the character after it.
          if (next < line.size()) message.typingPos += static_cast<int32_t>(CharLength(line, next));
        } else {
          message.typingPos = static_cast<int32_t>(close) + 2;
          const bool pause = RunEmbeddedCommand(engine, line.substr(next, close - next));
          if (pause && !redraw) {
            if (message.typingPos > length) EndLineAfterSingleByte(engine, redraw);
            return;
          }
        }
      }
      if (message.typingPos > length) EndLineAfterSingleByte(engine, redraw);
      continue;
    }

    const int ch = CodeAt(line, i);
    message.typingPos += 2;
    const int64_t bytesAfter = length - (message.typingPos - 1);
    const int64_t lineEnd = 2 * int64_t{vars.s[190]};
    // Punctuation that ends the line may hang one cell past the line's end.
    const int hang = bytesAfter <= 0 && IsNoLineStart(ch) ? 2 : 0;
    // Look-ahead: a character that would fill the last cell moves to the next row with the
    // no-line-start character behind it (unless that one ends the line and may hang).
    if (bytesAfter >= 3 && message.textColumn == lineEnd - 2 && !IsNoLineStart(ch) &&
        IsNoLineStart(CodeAt(line, static_cast<size_t>(message.typingPos - 1)))) {
      message.textColumn = 0;
      ++message.textRow;
    }
    if (message.textColumn >= lineEnd + hang) {
      message.textColumn = indent ? 2 : 0;
      ++message.textRow;
    }
    // Only a row that starts at column 0 is indented here; wrapped rows already start at 2.
    if (indent && message.textColumn == 0) message.textColumn = IsOpeningBracket(ch) ? 0 : 2;

    uint32_t colour = kTextColour;
    if (redraw) {
      colour = redrawColour;
    } else if (vars.s[809] != 0 && vars.g[54] != 0) {
      colour = kReadTextColour;
    }
    int x = 0;
    int y = 0;
    if (layer != nullptr &&
        ToPixel(int64_t{message.textColumn} * vars.s[192] / 2 + state.graphics.face.textShift,
                &x) &&
        ToPixel(int64_t{message.textRow} * vars.s[193] + kGlyphTop, &y)) {
      DrawGlyph(font, ch, colour, x, *layer, y);
    }
    const int width = ch >= 0x8140 ? 2 : 1;
    message.textColumn += width;
    k += width;
    state.graphics.window.textDirty = 1;
    message.lineDrewGlyph = true;

    if (message.typingPos > length) {
      FinishLine(engine, redraw);
      return;
    }
    if (redraw) continue;
    // Auto mode types one character per step (whole lines when G69 is 255); otherwise a step
    // types textSpeed columns, and skipping, completing the line or the at-once command type
    // the line to its end.
    if (modes.autoMode != 0 && message.showAtOnce == 0) {
      if (vars.g[69] != 255) return;
    } else if (modes.skipMode == 0 && modes.typingState == 1 && k >= message.textSpeed &&
               message.showAtOnce == 0) {
      return;
    }
  }
  if (message.typingPos > length) modes.typingState = 0;
}

}  // namespace

void TypeStep(Engine& engine) {
  GameState& state = engine.state;
  Modes& modes = state.modes;
  MessageState& message = state.message;
  Variables& vars = state.vars;
  if (modes.screenOverlay != 0) return;
  if (vars.s[20] != 0 && modes.autoMode == 0) {
    modes.autoMode = vars.s[20];
    modes.autoCountdown = vars.s[20];
  }

  std::string& pending = state.script.pendingText;
  if (!pending.empty()) {
    size_t pageBytes = pending.size();
    for (const std::string& line : message.pageLines) pageBytes += line.size();
    if (pageBytes > kMaxPageBytes && !message.pageLines.empty()) {
      engine.reporter.ScriptError(kRunTimeError,
                                  "the page holds more than " + std::to_string(kMaxPageBytes) +
                                      " bytes of text; its first lines are dropped from the "
                                      "page record");
      while (pageBytes > kMaxPageBytes && !message.pageLines.empty()) {
        pageBytes -= message.pageLines.front().size();
        message.pageLines.erase(message.pageLines.begin());
      }
    }
    const bool pageStarts = message.pageLines.empty();
    message.pageLines.push_back(std::move(pending));
    pending.clear();
    message.typingPos = 1;
    message.lineDrewGlyph = false;
    modes.typingState = 1;
    WindowImages& window = state.graphics.window;
    if (window.nameState == 2) {
      window.nameState = 0;
      message.nameString.clear();
    }
    if (message.textSpeed == 0) {
      modes.typingState = 2;
      vars.s[14] = 1;  // whole lines: the window shows at once, without fading in
    }
    if (vars.s[14] == 0) {
      modes.windowOpenStep = 1;
      window.windowFadeSpeed = 0;
    }
    // A new page: the game as it stands now is what a return to this page brings back.
    if (pageStarts) Call(state.routes.pageStarted, engine);
  }

  if (modes.typingState == 0) return;
  // A wait the line itself asked for ("[=]" for a click, "[U]" for a sound) holds the rest of
  // the line until it ends: the click, the sound's end, skipping or auto mode release it.
  if (modes.waitState != kWaitNone) return;
  if (modes.autoMode != 0) {
    if (modes.autoCountdown != 0) {
      --modes.autoCountdown;
      return;
    }
    modes.autoCountdown = modes.autoMode / 4;
  }
  if (message.tagDelay != 0) {
    if (message.tagDelayCount != 0) {
      --message.tagDelayCount;
      return;
    }
    message.tagDelayCount = message.tagDelay;
  }
  if (message.pageLines.empty()) {
    modes.typingState = 0;
    return;
  }
  // TypeLine may run commands that change the page (none do today), so it types a copy.
  const std::string line = message.pageLines.back();
  TypeLine(engine, line, false, kTextColour);
}

void CompleteLine(Engine& engine) {
  if (engine.state.modes.typingState != 1) return;
  engine.state.modes.typingState = 2;
  TypeStep(engine);
}

// [SECTION] Pages, speaker name, backlog records

namespace {

void ClearTextLayer(Engine& engine) {
  WindowImages& window = engine.state.graphics.window;
  if (window.textMemoryImage != -1)
    engine.platform.FillMemoryImage(window.textMemoryImage, 0, 0, 0, 0);
  window.textDirty = 1;
}

// The scene of a recorded page: the background name, then "," and the staged name of each
// sprite of the arranged layout.
std::string PageScene(const GameState& state) {
  const GraphicsState& graphics = state.graphics;
  std::string scene = graphics.background.name;
  const int count = std::min(graphics.spriteLayoutCount, kSpriteSlots);
  for (int slot = 0; slot < count; ++slot) {
    scene += ',';
    scene += graphics.sprites[static_cast<size_t>(slot)].stagedName;
  }
  return scene;
}

}  // namespace

std::string BacklogText(const std::vector<std::string>& lines, std::string* voices) {
  std::string joined;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i == 0) {
      joined = lines[0];
    } else if (!lines[i].empty()) {
      joined += '\n';
      joined += lines[i];
    }
  }

  // Voices: only the lower-case form "[cv " is recognised here, and its name is kept as written.
  static const std::string kVoiceOpen = "[cv ";
  std::string withoutVoices;
  for (size_t i = 0; i < joined.size();) {
    if (joined.compare(i, kVoiceOpen.size(), kVoiceOpen) == 0) {
      const size_t close = FindClosingBracket(joined, i + kVoiceOpen.size());
      if (close != std::string::npos) {
        const std::string name =
            joined.substr(i + kVoiceOpen.size(), close - i - kVoiceOpen.size());
        if (voices) {
          if (!voices->empty()) *voices += ',';
          *voices += name;
        }
        i = close + 1;
        continue;
      }
    }
    const size_t length = CharLength(joined, i);
    withoutVoices.append(joined, i, length);
    i += length;
  }

  // Lines that held only a voice leave empty lines behind; runs of them become one break.
  std::string collapsed;
  for (char c : withoutVoices) {
    if (c == '\n' && !collapsed.empty() && collapsed.back() == '\n') continue;
    collapsed += c;
  }

  std::string text;
  for (size_t i = 0; i < collapsed.size();) {
    if (collapsed[i] == '[') {
      const size_t close = FindClosingBracket(collapsed, i + 1);
      if (close != std::string::npos) {
        i = close + 1;
        continue;
      }
    }
    const size_t length = CharLength(collapsed, i);
    text.append(collapsed, i, length);
    i += length;
  }
  return text;
}

void RecordPage(Engine& engine, const std::string& text, const std::string& scene,
                const std::string& voiceLine) {
  BacklogLists& lists = engine.state.message.backlog;
  lists.texts.push_back(text);
  lists.scenes.push_back(scene);
  lists.voices.push_back(voiceLine);
  if (lists.texts.size() > kBacklogLimit) {
    for (std::vector<std::string>* list : {&lists.texts, &lists.scenes, &lists.voices}) {
      list->erase(list->begin(), list->begin() + static_cast<std::ptrdiff_t>(
                                                     std::min(kBacklogDrop, list->size())));
    }
    lists.dropped += static_cast<int64_t>(kBacklogDrop);
  }
}

void ClearBacklog(Engine& engine) {
  MessageState& message = engine.state.message;
  message.pageLines.clear();
  message.backlog = BacklogLists{};
  engine.state.pageHistory = PageHistory{};  // a new game or a recollection: nothing to go back to
}

void ClearPage(Engine& engine) {
  GameState& state = engine.state;
  MessageState& message = state.message;
  ClearTextLayer(engine);
  message.textRow = 0;
  message.textColumn = 0;
  message.tagDelay = 0;
  message.tagDelayCount = 0;
  message.showAtOnce = 0;

  if (state.vars.s[1] != 0) {
    const std::string text = BacklogText(message.pageLines, &message.pageVoices);
    if (!text.empty()) {
      RecordPage(engine, text, PageScene(state), message.speakerName + "," + message.pageVoices);
    }
  }
  message.pageLines.clear();
  message.speakerName.clear();
  message.pageVoices.clear();

  // A shown name stays on screen, stale, until the next line starts; with the plain-name flag
  // it goes with the page.
  WindowImages& window = state.graphics.window;
  if (window.nameState == 1) window.nameState = state.config.Entry(41) != 0 ? 0 : 2;
}

void RedrawPage(Engine& engine, uint32_t colour, const std::vector<std::string>& lines) {
  GameState& state = engine.state;
  MessageState& message = state.message;
  ClearTextLayer(engine);
  message.textRow = 0;
  message.textColumn = 0;
  for (const std::string& line : lines) {
    message.typingPos = 1;
    message.lineDrewGlyph = false;
    state.modes.typingState = 2;
    TypeLine(engine, line, true, colour);
  }
  state.modes.typingState = 0;
}

void SetSpeakerName(Engine& engine, const std::string& name, uint32_t colour) {
  GameState& state = engine.state;
  WindowImages& window = state.graphics.window;
  Platform& platform = engine.platform;
  MessageState& message = state.message;
  if (window.nameTextMemoryImage != -1)
    platform.FillMemoryImage(window.nameTextMemoryImage, 0, 0, 0, 0);
  message.nameString = name;
  if (name.empty()) {
    window.nameState = 0;
    return;
  }
  const GameConfig& config = state.config;
  // The name is lettered at the framed window's character pitch.
  const int64_t pitch = config.Entry(17);
  int64_t x = 0;
  if (config.Entry(42) != 0) {
    x = int64_t{config.Entry(47)} / 2 - static_cast<int64_t>(name.size()) * pitch / 4 - pitch / 2;
  }
  MemoryImage* image = platform.GetMemoryImage(window.nameTextMemoryImage);
  int left = 0;
  if (image != nullptr && ToPixel(x, &left)) {
    DrawStringColoured(MessageFont(engine), name, left, 0, colour, *image, static_cast<int>(pitch));
  }
  window.nameState = 1;
  if (window.nameTextImage != -1) platform.DeleteImage(window.nameTextImage);
  window.nameTextImage = window.nameTextMemoryImage == -1
                             ? -1
                             : platform.ImageFromMemoryImage(window.nameTextMemoryImage);
}

// [SECTION] Text speed

int TextSpeedFromSettings(const GameState& state) {
  if (state.config.SettingsRectPresent(81)) {
    const int speed = std::clamp(state.vars.g[58], 0, 255);
    return speed < 208 ? speed / 52 + 1 : 0;
  }
  return state.vars.g[61] == 0 ? 2 : 0;
}

void ResetMessageText(Engine& engine) {
  engine.state.message.textSpeed = TextSpeedFromSettings(engine.state);
  ClearBacklog(engine);
}

}  // namespace koru
