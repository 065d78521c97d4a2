// The script's save-data commands: the interpreter's handlers for TITLE (the caption text of
// saves), GAMECLR (the game is cleared: E999 and the global file) and LOAD (a slot, or the save
// screen in load mode). Each reads its operands from the record and ends the record as its
// command does; a record shorter than its operands stops the script with a report.
//
// Touches GameState through the save operations (save/save_data.h) and directly: the caption
// text, E999 and slot 0's position.
#pragma once

#include "script/interpreter.h"

namespace koru {

class Engine;

// TITLE: the text becomes the caption text of saves; the picture cache is emptied.
bool OpTitle(Engine& engine, Record& record);
// GAMECLR: E999 set, the global file written, the scene reset, the picture cache emptied and
// the images remade; the frame ends on this same record, which runs again every frame until a
// menu action, a load or the return to the title moves the script.
bool OpGameClear(Engine& engine, Record& record);
// LOAD: slot n (1..90) restored; 0 opens the save screen in load mode. Ends the frame.
bool OpLoad(Engine& engine, Record& record);

}  // namespace koru
