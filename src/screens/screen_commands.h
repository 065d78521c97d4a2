// The script's system-screen commands: SAVECTRL (which of save, load, settings and exit the
// player may reach), SETNAME (the hero-name entry), EXITGAME (the question that ends the game)
// and WEB (a web or mail address opened by the desktop). Each handler reads its operands, acts
// through the system menu and the window modes, and ends its record as its command does.
#pragma once

#include "script/interpreter.h"

namespace koru {

class Engine;

bool OpSaveControl(Engine& engine, Record& record);
bool OpSetName(Engine& engine, Record& record);
bool OpExitGame(Engine& engine, Record& record);
bool OpWeb(Engine& engine, Record& record);

}  // namespace koru
