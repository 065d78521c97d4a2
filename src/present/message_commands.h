// The script commands of the message text and the message window: the text line (names
// substituted before the line is typed), the speaker-name lines, CLS, WIN_OPEN, WIN_CLOSE,
// TW_SET, TW_MODE and CHG_TW. Each handler reads its record's operands (a record shorter than
// its operands stops the script with a report) and calls the message units.
#pragma once

#include "script/interpreter.h"

namespace koru {

class Engine;

// TEXT: the interpreter's text line, then the character names substituted in the pending line;
// a change of the line's read state refreshes the quick buttons.
bool OpMessageText(Engine& engine, Record& record);
// NAME_PRESET n: character name n (0..3) as the speaker; other numbers are reported.
bool OpNamePreset(Engine& engine, Record& record);
// NAME_TEXT: the given name, placeholders substituted, as the speaker.
bool OpNameText(Engine& engine, Record& record);
// CLS: ends the page; ends the frame.
bool OpClearPage(Engine& engine, Record& record);
// WIN_OPEN, WIN_CLOSE: start the window's fade in or out; end the frame.
bool OpWindowOpen(Engine& engine, Record& record);
bool OpWindowClose(Engine& engine, Record& record);
// TW_SET n: S14 := n, the window shown or hidden at once.
bool OpWindowShown(Engine& engine, Record& record);
// TW_MODE n: the window mode.
bool OpWindowMode(Engine& engine, Record& record);
// CHG_TW name, 8 numbers: the custom frame.
bool OpCustomFrame(Engine& engine, Record& record);

}  // namespace koru
