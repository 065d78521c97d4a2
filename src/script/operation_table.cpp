// The dispatch table: every operation code with its keyword and handler. A row without a handler
// is an operation that a later part of the engine carries out; until then its records are passed
// over and reported once. Handlers of other subsystems are declared in their own headers and
// entered here.
#include "graphics/picture_commands.h"
#include "present/message_commands.h"
#include "save/save_commands.h"
#include "screens/pick_screen.h"
#include "screens/screen_commands.h"
#include "screens/staff_roll.h"
#include "screens/settings_screen.h"
#include "screens/viewer.h"
#include "script/interpreter.h"
#include "script/opcodes.h"
#include "script/operations.h"
#include "sound/sound_commands.h"

namespace koru {
namespace {

// Built as constexpr so the table is complete before any code runs. The std::array is
// value-initialized, so every code without a row keeps a null name and a null handler, which the
// interpreter treats as no operation at all; codes 11, 15, 62, 63 and 98 to 255 stay that way.
constexpr std::array<Operation, 256> MakeOperationTable() {
  std::array<Operation, 256> t{};
  // The handler defaults to nullptr, so a row with only a keyword would mark a named operation
  // without a handler; every row below passes one. A second row for the same code would overwrite
  // the first.
  auto row = [&t](uint8_t code, const char* name, OperationHandler handler = nullptr) {
    t[code] = Operation{name, handler};
  };
  row(kOpNop, "NOP", OpNothing);
  row(kOpText, "TEXT", OpMessageText);
  row(kOpRemark, "REMARK", OpNothing);
  row(kOpBlank, "BLANK", OpBlankLine);
  row(kOpPageWait, "PAGE_WAIT", OpPageWait);
  row(kOpClickWait, "CLICK_WAIT", OpClickWait);
  row(kOpAssign, "ASSIGN", OpAssign);
  row(kOpLabel, "LABEL", OpNothing);
  row(kOpBlockOpen, "BLOCK_OPEN", OpBlockOpen);
  row(kOpBlockClose, "BLOCK_CLOSE", OpBlockClose);
  row(kOpCase, "CASE", OpCaseEnd);
  row(kOpNamePreset, "NAME_PRESET", OpNamePreset);
  row(kOpNameText, "NAME_TEXT", OpNameText);
  row(kOpBadCommand, "BAD_COMMAND", OpNothing);
  // Each code carries one keyword, and that is what the trace prints: a GRA record shows as BG, a
  // CLRB as CLRS, a CHAIN as JMP and a RETURN as END.
  row(kOpBg, "BG", OpBackground);
  row(kOpBgKeep, "BGKEEP", OpBackgroundKeep);
  row(kOpSpr, "SPR", OpSprites);
  row(kOpClrs, "CLRS", OpRemoveSprites);
  row(kOpCv, "CV", OpVoice);
  row(kOpSe, "SE", OpEffect);
  row(kOpSeLoop, "SELOOP", OpLoopEffect);
  row(kOpSeOff, "SEOFF", OpEffectsOff);
  row(kOpXFade, "XFADE", OpPassOver);  // no effect
  row(kOpMusic, "MUSIC", OpMusic);
  row(kOpJmp, "JMP", OpJmp);
  row(kOpCall, "CALL", OpCall);
  row(kOpGo, "GO", OpGo);
  row(kOpIf, "IF", OpIf);
  row(kOpElse, "ELSE", OpElse);
  row(kOpEnd, "END", OpEnd);
  row(kOpStop, "STOP", OpStop);
  // SELECT, CLICKMAP and SWITCH share one handler, as do IF and LOOP, CASE and BREAK, CLICK_WAIT
  // and CLICK, and the three sprite moves below. The Record passed in carries its opcode, which is
  // what tells these codes apart.
  row(kOpSelect, "SELECT", OpCaseBlock);
  row(kOpClickMap, "CLICKMAP", OpCaseBlock);
  row(kOpShake, "SHAKE", OpShake);
  row(kOpWinOpen, "WIN_OPEN", OpWindowOpen);
  row(kOpWinClose, "WIN_CLOSE", OpWindowClose);
  row(kOpSleep, "SLEEP", OpSleep);
  row(kOpUntil, "UNTIL", OpUntil);
  row(kOpGameInit, "GAMEINIT", OpGameInit);
  row(kOpLoop, "LOOP", OpIf);
  row(kOpSwitch, "SWITCH", OpCaseBlock);
  row(kOpBring, "BRING", OpBring);
  row(kOpTitle, "TITLE", OpTitle);
  row(kOpSaveCtrl, "SAVECTRL", OpSaveControl);
  row(kOpMask, "MASK", OpMask);
  row(kOpMap, "MAP", OpMap);
  row(kOpDbgMode, "DBG_MODE", OpDbgMode);
  row(kOpGameClr, "GAMECLR", OpGameClear);
  row(kOpExitGame, "EXITGAME", OpExitGame);
  row(kOpLoad, "LOAD", OpLoad);
  row(kOpWhipper, "WHIPPER", OpWhipper);
  row(kOpSetName, "SETNAME", OpSetName);
  row(kOpConfig, "CONFIG", OpConfig);
  row(kOpViewer, "VIEWER", OpViewer);
  row(kOpOvr, "OVR", OpOverlay);
  row(kOpWatch, "WATCH", OpWatch);
  // No source form produces OP58 or OP64, so their keywords are made up from the code numbers and
  // serve only the trace and reports.
  row(kOp58, "OP58", OpObjectMode);
  row(kOpObjSet, "OBJ_SET", OpSetObject);
  row(kOpObjDel, "OBJ_DEL", OpClearObject);
  // One code stands for all three object moves, so each of them appears as OBJ_IN in the table and
  // in the trace.
  row(kOpObjMove, "OBJ_IN", OpMoveObject);  // OBJ_IN, OBJ_OUT, OBJ_MOV
  row(kOp64, "OP64", OpObjectRow);
  row(kOpAnim, "ANIM", OpMovie);
  row(kOpMaintenance, "MAINTENANCE", OpMaintenance);
  row(kOpBreak, "BREAK", OpCaseEnd);
  row(kOpMakeMask, "MAKE_MASK", OpMakeMask);
  row(kOpTwSet, "TW_SET", OpWindowShown);
  row(kOpWeb, "WEB", OpWeb);
  row(kOpFace, "FACE", OpFace);
  row(kOpVsync, "VSYNC", OpVsync);
  row(kOpObj, "OBJ", OpObjectVariables);
  row(kOpSpecial, "SPECIAL", OpPassOver);  // the engine has no operation for these three
  row(kOpScroll, "SCROLL", OpScroll);
  row(kOpRollMode, "ROLLMODE", OpRollMode);
  row(kOpGraEntry, "GRA_ENTRY", OpGraEntry);
  row(kOpGame, "GAME", OpGame);
  row(kOpUpdate, "UPDATE", OpUpdate);
  row(kOpInSpr, "IN_SPR", OpMoveSprite);
  row(kOpOutSpr, "OUT_SPR", OpMoveSprite);
  row(kOpMovSpr, "MOV_SPR", OpMoveSprite);
  row(kOpClick, "CLICK", OpClickWait);
  row(kOpCls, "CLS", OpClearPage);
  row(kOpPosSpr, "POS_SPR", OpSpritePosition);
  row(kOpMFade, "MFADE", OpRuleFade);
  row(kOpChar, "CHAR", OpPlaceSprite);
  row(kOpDelChar, "DEL_CHAR", OpClearSprite);
  row(kOpMemClr, "MEMCLR", OpMemClr);
  row(kOpMulti, "MULTI", OpMulti);
  row(kOpChgTw, "CHG_TW", OpCustomFrame);
  row(kOpTwMode, "TW_MODE", OpWindowMode);
  row(kOpTransSpr, "TRANS_SPR", OpSpriteAlpha);
  row(kOpZoomSpr, "ZOOM_SPR", OpSpriteZoom);
  row(kOpKeySet, "KEYSET", OpPassOver);
  row(kOpUnlock, "UNLOCK", OpPassOver);
  row(kOpSeFo, "SEFO", OpEffectFadeOut);
  return t;
}

}  // namespace

// constinit makes the compiler reject any initializer that cannot run at compile time. The table
// is therefore filled before any dynamic initialization, and static constructors in other
// translation units can read it.
constinit const std::array<Operation, 256> kOperationTable = MakeOperationTable();

}  // namespace koru
