// Message text: the story text typed character by character into the message window's text
// layer. The unit substitutes the characters' names, types the line the text command handed
// over at the configured speed with Japanese line breaking (look-ahead break, hanging
// punctuation, indent), runs the commands embedded in the text ("[CV name]", "[W ms]",
// "[S frames]", ruby "[~text]", ...), renders the speaker's name, and records every finished
// page for the backlog.
//
// Owns MessageState's text, speaker-name and backlog members and the message font. Reads and
// writes ScriptState::pendingText, Modes (typingState, waitState, waitTimer, autoMode,
// autoCountdown, windowOpenStep), GraphicsState::window (text layer, name images, nameState,
// windowFadeSpeed) and the variables S1, S14, S20, S188..S193, S809, G54, G58, G61, G69.
// Reads the configuration's indent flag (entry 89), plain-name flag (41), centred-name flag
// (42), name image size (47, 48) and character pitch (17), and the face's text shift.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/engine.h"
#include "present/message_state.h"

namespace koru {

struct FontSet;

// Colours of typed text (0xRRGGBB): plain, and text read before while G54 asks to mark it.
constexpr uint32_t kTextColour = 0xFFFFFF;
constexpr uint32_t kReadTextColour = 0xC0FFFF;
// A page holds at most this many bytes of lines; older lines of a longer page are dropped from
// the page record (they stay on screen) and reported.
constexpr size_t kMaxPageBytes = 65536;

// Ruby above a text row: the em of its glyphs, their advance per byte of the ruby text, and the
// top of their small cell below the row's top (text glyph cells start kGlyphTop below it).
constexpr int kGlyphTop = 12;
struct RubyLayout {
  int height = 9;
  int stepPerByte = 5;
  int top = 4;
};
// The ruby for glyph cells `cellWidth` wide (the message font's em is the width less 4). Up to
// an em of 20 pixels it is the classic small ruby: em 9, 5 pixels per byte, 4 below the row's
// top. Larger text gets ruby of 45% of its em, as wide per full-width character as its em, with
// its cell ending two pixels above the text's glyph cell: the ink of the ruby's kana then
// stands clear of the kanji under it, in the leading between two rows.
RubyLayout RubyLayoutFor(int cellWidth);

// The message font (made empty on first use; BuildFontList or ConfigureFontSet fill it).
FontSet& MessageFont(Engine& engine);

// The no-line-start characters (、 。 ー 」 small kana, ...) and the four opening brackets that
// a line may start with unindented (（ 「 『 【), by cp932 code.
bool IsNoLineStart(int code);
bool IsOpeningBracket(int code);

// Replaces the name placeholders by character names 0..3: for n = 0..3 in turn, every "＄n"
// (full-width, matched on character boundaries), then every "$n".
std::string SubstituteNames(const std::array<std::string, 4>& names, const std::string& text);
// The same with the engine's character names (machine.names).
std::string SubstituteNames(const Engine& engine, const std::string& text);

// The text line of the script: `line` (names already substituted) waits in pendingText for the
// next typing step.
void SetPendingText(Engine& engine, const std::string& line);

// Once per frame in script mode, after the interpreter: takes a pending line onto the page
// (opening the window when it is hidden) and types on at the pace of textSpeed, the auto mode
// and the speed command. Does nothing while an overlay screen is open, and types nothing while
// the story waits (a "[=]" or "[U]" in the line holds the rest of it until the wait ends).
void TypeStep(Engine& engine);

// While a line is being typed (typingState 1): types the rest of it at once, this frame, up to
// a wait the line asks for; the rest then comes out at once when the wait ends.
void CompleteLine(Engine& engine);

// Ends the page: clears the text layer and the page's pacing, records the page for the backlog
// while S1 is not 0, empties the page, and lets the speaker name go stale (or clears it with
// the plain-name flag).
void ClearPage(Engine& engine);

// Clears the text layer and draws `lines` from the top, each whole and in `colour`, with the
// layout of the typing step; commands in them run, but nothing pauses. typingState ends 0.
void RedrawPage(Engine& engine, uint32_t colour, const std::vector<std::string>& lines);

// In auto mode, the frames until the page goes on: (n / 15 + 5) x (autoMode + 1).
void AutoAdvanceDelay(Engine& engine, int n);

// Renders the speaker name into the name image (at x 0, or centred with the centred-name
// flag) and shows it; the empty name hides the name.
void SetSpeakerName(Engine& engine, const std::string& name, uint32_t colour);

// The backlog's record of a finished page from its lines: joined by "\n" (empty lines after the
// first left out); each "[cv name]" taken out with its name appended to `voices`
// (comma-separated); runs of "\n" reduced to one; every other "[...]" command removed. Brackets
// count only as single-byte characters.
std::string BacklogText(const std::vector<std::string>& lines, std::string* voices);

// Appends a page to the backlog lists (the oldest kBacklogDrop go when kBacklogLimit is passed).
void RecordPage(Engine& engine, const std::string& text, const std::string& scene,
                const std::string& voiceLine);
// Empties the page's lines and the backlog lists (a new game, a recollection).
void ClearBacklog(Engine& engine);

// The text speed the settings give: with the settings screen's text-speed slider (control 81)
// G58 / 52 + 1 below 208 and 0 from 208; without it 2, or 0 when G61 asks for whole lines.
int TextSpeedFromSettings(const GameState& state);
// A new game's message text: textSpeed from the settings, the backlog emptied.
void ResetMessageText(Engine& engine);

}  // namespace koru
