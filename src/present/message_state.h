// MessageState: the message presentation's group of GameState. The message text unit
// (message_text.h) types the story into the text layer and keeps the page, the speaker name and
// the recorded pages; the message window unit (message_window.h) keeps the quick buttons' hit
// boxes, the hovered button, the custom frame and the window's further pictures.
//
// Other members of the same story live where their readers already find them: the line the
// text command handed over in ScriptState::pendingText, typingState and the window fades in
// Modes, and the drawable and memory images the frame composition draws (text layer, frame,
// name plate, name text, quick buttons, click-wait cursor, panic picture, nameState,
// windowFadeSpeed) in GraphicsState::window. The text's x offset beside a face is
// GraphicsState::face.textShift.
//
// This header holds plain data only, so that GameState can include it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace koru {

struct FontSet;

// A page is recorded for the backlog as three strings; the lists keep at most kBacklogLimit
// pages and drop the kBacklogDrop oldest when one more arrives.
constexpr size_t kBacklogLimit = 300;
constexpr size_t kBacklogDrop = 50;

struct BacklogLists {
  std::vector<std::string> texts;   // page text, lines joined by "\n", commands removed
  std::vector<std::string> scenes;  // background name, then "," + each arranged sprite name
  std::vector<std::string> voices;  // speaker name, ",", the page's voice names
  int64_t dropped = 0;  // pages dropped from the front since the lists were emptied
};

// The pictures of the window that other screens draw (the backlog's parts, the cell sheet
// missing choice bars are built from), loaded once at start-up as memory images; -1 when absent.
struct WindowParts {
  int winParts = -1;  // "win_parts", or the grey 48 x 48 sheet
  // "sys_bl_bar", "sys_bl_cur", "sys_bl_up1", "sys_bl_up2", "sys_bl_down1", "sys_bl_down2",
  // "sys_bl_vr1", "sys_bl_vr2", in this order.
  std::array<int, 8> backlog{-1, -1, -1, -1, -1, -1, -1, -1};
};

constexpr int kMessageQuickButtons = 16;

struct MessageState {
  // ---- Text ----
  std::vector<std::string> pageLines;  // the page's lines in arrival order; the last is typed
  int32_t typingPos = 1;               // 1-based byte position of the next character
  int32_t textColumn = 0;              // half-width columns
  int32_t textRow = 0;
  int32_t textSpeed = 2;  // half-width columns per frame; 0: whole lines at once
  int32_t tagDelay = 0;   // frames between typing steps, from the speed command in the text
  int32_t tagDelayCount = 0;
  int32_t showAtOnce = 0;
  // Set once a character of the line being typed has been drawn on its row.
  bool lineDrewGlyph = false;

  // ---- Speaker name ----
  std::string nameString;   // as rendered
  std::string speakerName;  // as the script gave it, for the backlog
  std::string pageVoices;   // voice names of the page, comma-separated

  // ---- Backlog records ----
  BacklogLists backlog;

  // ---- Window ----
  // Hit box of each quick button: the size of its normal picture.
  std::array<int, kMessageQuickButtons> buttonWidth{};
  std::array<int, kMessageQuickButtons> buttonHeight{};
  int hoveredButton = 0;        // 1..16, 0 none
  std::string customFrameName;  // the custom frame's picture (window mode 2)
  WindowParts parts;

  // The message font. Made on first use (MessageFont); held by pointer so that this header
  // needs no font code.
  std::shared_ptr<FontSet> font;
};

}  // namespace koru
