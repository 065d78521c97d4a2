// The handlers of the operations the script unit itself carries: text lines and waits
// (interpreter.cpp), jumps, calls, conditions, blocks and case blocks (control_flow.cpp), and the
// variable and developer commands (game_reset.cpp). The dispatch table (operation_table.cpp)
// lists them by operation code; handlers of other subsystems live with their subsystem.
#pragma once

#include "script/interpreter.h"

namespace koru {

class Engine;

// Records that do nothing but end: NOP; REMARK, BAD_COMMAND and LABEL pass over their
// operand. Also the records the engine deliberately has no operation for (XFADE, SPECIAL,
// KEYSET, UNLOCK), passed over whole.
bool OpNothing(Engine& engine, Record& record);

// Text line and waits.
bool OpText(Engine& engine, Record& record);
bool OpPageWait(Engine& engine, Record& record);
bool OpClickWait(Engine& engine, Record& record);  // CLICK_WAIT and CLICK
bool OpUntil(Engine& engine, Record& record);
bool OpSleep(Engine& engine, Record& record);
bool OpStop(Engine& engine, Record& record);
bool OpGame(Engine& engine, Record& record);
bool OpVsync(Engine& engine, Record& record);
bool OpWhipper(Engine& engine, Record& record);

// Control flow.
bool OpAssign(Engine& engine, Record& record);
bool OpIf(Engine& engine, Record& record);  // IF and LOOP
bool OpElse(Engine& engine, Record& record);
bool OpBlockOpen(Engine& engine, Record& record);
bool OpBlockClose(Engine& engine, Record& record);
bool OpCaseEnd(Engine& engine, Record& record);  // CASE reached in the flow, and BREAK
bool OpJmp(Engine& engine, Record& record);
bool OpCall(Engine& engine, Record& record);
bool OpGo(Engine& engine, Record& record);
bool OpEnd(Engine& engine, Record& record);
bool OpCaseBlock(Engine& engine, Record& record);  // SELECT, SWITCH, CLICKMAP

// Variables and developer support.
bool OpGameInit(Engine& engine, Record& record);
bool OpDbgMode(Engine& engine, Record& record);
bool OpWatch(Engine& engine, Record& record);
bool OpMaintenance(Engine& engine, Record& record);  // the author's build entry

// The game reset of GAMEINIT (also run at start-up): clears the per-game banks and sets the
// engine's defaults in S again.
void GameInit(Engine& engine);

}  // namespace koru
