/*
 * Holds the keyword rows that the compiler matches command lines against, plus a short list of
 * statement rows, and derives from both a 256-entry signature table keyed by operation code.
 * MatchCommand scans the keyword rows in table order. FindOpcodeInfo builds the signature table
 * once, on its first call: statement rows go in first, then keyword rows, with each argument rule
 * expanded into the operand kinds it stores. Both tables stay constant after they are built and
 * share no other state.
 */
#include "script/command_table.h"

#include <array>

namespace koru {
namespace {

using R = ArgumentRule;

// Builds a decimal-field rule. `field` picks the argument field, and `fallback` is stored when
// that field is empty or missing; both are narrowed to the struct's int8_t and int16_t members.
constexpr OperandRule U8(int field, int fallback = 0) {
  return {R::kU8, static_cast<int8_t>(field), static_cast<int16_t>(fallback)};
}
// The fallback is always 0, so an empty field stores 0 as a 16-bit value.
constexpr OperandRule I16(int field) { return {R::kI16, static_cast<int8_t>(field), 0}; }
// A transition rule with a fallback: Tc(1, 1) reads field 1 and uses 1 when it is empty, and the
// compiler then maps the value through its transition-code conversion.
constexpr OperandRule Tc(int field, int fallback) {
  return {R::kTransition, static_cast<int8_t>(field), static_cast<int16_t>(fallback)};
}
// For rules that read their own fields or none at all; the field defaults to 0 and no fallback is
// set.
constexpr OperandRule Rule(R rule, int field = 0) { return {rule, static_cast<int8_t>(field), 0}; }
// The value is carried in the fallback slot and no field is read. OBJ_IN, OBJ_OUT and OBJ_MOV
// share kOpObjMove and differ only in this leading 0, 1 or 2.
constexpr OperandRule Constant(int value) { return {R::kConstant, 0, static_cast<int16_t>(value)}; }

}  // namespace

// Keyword order decides matching: the first keyword that a command line begins with wins, so
// "SE " must have its blank (or "SELOOP" would match it) and "GAMEINIT" and "GAMECLR" come
// before "GAME", "OBJ_SET " before "OBJ ".
const CommandDef kCommandTable[] = {
    {"BG ", kOpBg, 2, {Tc(1, 1), Rule(R::kTextRequired, 0)}},
    {"GRA ", kOpBg, 2, {Tc(1, 1), Rule(R::kTextRequired, 0)}},
    {"BGKEEP ", kOpBgKeep, 2, {Tc(1, 1), Rule(R::kTextRequired, 0)}},
    {"SPR", kOpSpr, 1, {Rule(R::kSprites)}},
    {"CLRS", kOpClrs, 1, {Tc(0, 1)}},
    {"CLRB", kOpClrs, 1, {Tc(0, 1)}},
    {"CV ", kOpCv, 1, {Rule(R::kTextNew, 0)}},
    {"SE ", kOpSe, 1, {Rule(R::kTextNew, 0)}},
    {"SELOOP ", kOpSeLoop, 1, {Rule(R::kTextNew, 0)}},
    {"SEOFF", kOpSeOff, 0, {}},
    {"XFADE ", kOpXFade, 1, {Rule(R::kTextNew, 0)}},
    {"MUSIC ", kOpMusic, 1, {I16(0)}},
    {"JMP ", kOpJmp, 1, {Rule(R::kWholeTextNew)}},
    {"CHAIN ", kOpJmp, 1, {Rule(R::kWholeTextNew)}},
    {"CALL ", kOpCall, 1, {Rule(R::kWholeTextNew)}},
    {"GO ", kOpGo, 1, {Rule(R::kWholeTextNew)}},
    {"IF ", kOpIf, 1, {Rule(R::kCondition)}},
    {"ELSE", kOpElse, 0, {}},
    {"END", kOpEnd, 0, {}},
    {"RETURN", kOpEnd, 0, {}},
    {"STOP", kOpStop, 0, {}},
    {"SHAKE ", kOpShake, 3, {U8(0), I16(1), I16(2)}},
    {"WIN_OPEN", kOpWinOpen, 0, {}},
    {"WIN_CLOSE", kOpWinClose, 0, {}},
    {"SLEEP ", kOpSleep, 1, {I16(0)}},
    {"UNTIL", kOpUntil, 1, {Rule(R::kUntil)}},
    {"GAMEINIT", kOpGameInit, 0, {}},
    {"LOOP", kOpLoop, 1, {Rule(R::kLoopCondition)}},
    {"BRING ", kOpBring, 1, {Rule(R::kBring)}},
    {"TITLE ", kOpTitle, 1, {Rule(R::kWholeTextNew)}},
    {"SAVECTRL ", kOpSaveCtrl, 1, {U8(0)}},
    {"MASK", kOpMask, 1, {Rule(R::kTextReuseOrNone, 0)}},
    {"MAP", kOpMap, 1, {Rule(R::kTextReuseOrNone, 0)}},
    {"DBG_MODE", kOpDbgMode, 1, {U8(0)}},
    {"GAMECLR", kOpGameClr, 0, {}},
    {"EXITGAME", kOpExitGame, 0, {}},
    {"LOAD", kOpLoad, 1, {U8(0)}},
    {"WHIPPER ", kOpWhipper, 1, {U8(0)}},
    {"SETNAME", kOpSetName, 0, {}},
    {"CONFIG", kOpConfig, 0, {}},
    {"VIEWER ", kOpViewer, 1, {U8(0)}},
    {"OVR ", kOpOvr, 2, {Tc(1, 1), Rule(R::kTextOffOrNone, 0)}},
    {"WATCH ", kOpWatch, 1, {Rule(R::kWatch)}},
    {"OBJ_SET ", kOpObjSet, 5, {U8(0), Rule(R::kTextReuse, 1), I16(2), I16(3), U8(4)}},
    {"OBJ_DEL ", kOpObjDel, 1, {Rule(R::kU8NegativeAll, 0)}},
    {"OBJ_IN ", kOpObjMove, 6, {Constant(0), U8(0), I16(1), I16(2), I16(3), I16(4)}},
    {"OBJ_OUT ", kOpObjMove, 6, {Constant(1), U8(0), I16(1), I16(2), I16(3), I16(4)}},
    {"OBJ_MOV ", kOpObjMove, 6, {Constant(2), U8(0), I16(1), I16(2), I16(3), I16(4)}},
    {"ANIM ", kOpAnim, 1, {Rule(R::kTextReuseOrNone, 0)}},
    {"MAINTENANCE", kOpMaintenance, 1, {U8(0)}},
    {"BREAK", kOpBreak, 0, {}},
    {"MAKE_MASK ", kOpMakeMask, 1, {U8(0)}},
    {"TW_SET", kOpTwSet, 1, {U8(0)}},
    {"WEB ", kOpWeb, 1, {Rule(R::kWholeTextKeepCase)}},
    {"FACE", kOpFace, 2, {U8(1, 1), Rule(R::kTextReuseOrNone, 0)}},
    {"VSYNC", kOpVsync, 0, {}},
    {"OBJ ", kOpObj, 1, {Rule(R::kRefList)}},
    {"SPECIAL", kOpSpecial, 1, {U8(0)}},
    {"SCROLL ", kOpScroll, 3, {Rule(R::kTextReuse, 0), U8(1), U8(2, 1)}},
    {"ROLLMODE ", kOpRollMode, 4, {U8(0), I16(1), I16(2), U8(3)}},
    {"GRA_ENTRY ", kOpGraEntry, 1, {Rule(R::kTextReuse, 0)}},
    {"GAME", kOpGame, 0, {}},
    {"UPDATE", kOpUpdate, 1, {Tc(0, 0)}},
    {"IN_SPR ", kOpInSpr, 4, {U8(0), I16(1), I16(2), I16(3)}},
    {"OUT_SPR ", kOpOutSpr, 4, {U8(0), I16(1), I16(2), I16(3)}},
    {"MOV_SPR", kOpMovSpr, 4, {U8(0), I16(1), I16(2), I16(3)}},
    {"CLICK", kOpClick, 0, {}},
    {"CLS", kOpCls, 0, {}},
    {"POS_SPR ", kOpPosSpr, 4, {U8(0), I16(1), I16(2), I16(3)}},
    {"MFADE", kOpMFade, 2, {I16(0), Rule(R::kTextReuse, 1)}},
    {"CHAR", kOpChar, 4, {U8(0), Rule(R::kTextReuse, 1), I16(2), I16(3)}},
    {"DEL_CHAR", kOpDelChar, 1, {Rule(R::kU8NegativeAll, 0)}},
    {"MEMCLR", kOpMemClr, 0, {}},
    {"MULTI ", kOpMulti, 1, {Rule(R::kTextReuse, 0)}},
    {"CHG_TW ",
     kOpChgTw,
     9,
     {Rule(R::kTextReuse, 0), I16(1), I16(2), I16(3), I16(4), I16(5), I16(6), I16(7), I16(8)}},
    {"TW_MODE", kOpTwMode, 1, {U8(0)}},
    {"TRANS_SPR", kOpTransSpr, 2, {U8(0), U8(1)}},
    {"ZOOM_SPR", kOpZoomSpr, 3, {U8(0), I16(1), I16(2)}},
    {"KEYSET", kOpKeySet, 2, {Rule(R::kTextNew, 0), Rule(R::kTextNew, 1)}},
    {"UNLOCK", kOpUnlock, 1, {Rule(R::kTextNew, 0)}},
    {"SEFO", kOpSeFo, 0, {}},
};
// Derived from the array itself, so it follows the table's length; the static_assert below must
// change whenever a row is added or removed.
const size_t kCommandCount = sizeof kCommandTable / sizeof kCommandTable[0];
// Keeps the table's length equal to the 81 rows the header promises; adding or removing a row
// stops the build here.
static_assert(sizeof kCommandTable / sizeof kCommandTable[0] == 81);

// Expects the line already upper-cased and without its leading "@" or "*", as the compiler passes
// it. The scan is linear in table order, so a keyword without a trailing blank also matches longer
// words. For example, "SELOOP 3" fails "SE " at the L and matches "SELOOP ", while "SEOFF" passes
// both and reaches its own row.
const CommandDef* MatchCommand(std::string_view upperLine) {
  for (size_t i = 0; i < kCommandCount; ++i) {
    if (upperLine.starts_with(kCommandTable[i].keyword)) return &kCommandTable[i];
  }
  return nullptr;
}

namespace {

using K = OperandKind;

// Records that no command keyword produces: statement lines, case blocks, and the two codes
// that only the interpreter knows.
struct StatementRow {
  uint8_t opcode;
  const char* name;
  uint8_t count;
  // Only the first `count` entries are meaningful; three is the most any statement row needs.
  OperandKind operands[3];
};
// These rows go into the signature table before any keyword row, so a code named here is never
// renamed by a command row.
constexpr StatementRow kStatementRows[] = {
    {kOpNop, "NOP", 0, {}},
    {kOpText, "TEXT", 1, {K::kText}},
    {kOpRemark, "REMARK", 1, {K::kText}},
    {kOpBlank, "BLANK", 0, {}},
    {kOpPageWait, "PAGE_WAIT", 0, {}},
    {kOpClickWait, "CLICK_WAIT", 0, {}},
    {kOpAssign, "ASSIGN", 1, {K::kExpression}},
    {kOpLabel, "LABEL", 1, {K::kU8}},
    {kOpBlockOpen, "BLOCK_OPEN", 2, {K::kU8, K::kAddress}},
    {kOpBlockClose, "BLOCK_CLOSE", 2, {K::kU8, K::kAddress}},
    {kOpCase, "CASE", 2, {K::kText, K::kExpression}},
    {kOpNamePreset, "NAME_PRESET", 1, {K::kU8}},
    {kOpNameText, "NAME_TEXT", 1, {K::kText}},
    {kOpBadCommand, "BAD_COMMAND", 1, {K::kText}},
    {kOpSelect, "SELECT", 2, {K::kRef, K::kAddressList}},
    {kOpClickMap, "CLICKMAP", 2, {K::kText, K::kAddressList}},
    {kOpSwitch, "SWITCH", 1, {K::kAddressList}},
    {kOp58, "OP58", 1, {K::kU8}},
    {kOp64, "OP64", 3, {K::kU8, K::kRef, K::kRef}},
};

// The stored kinds an argument rule writes (one or two operands).
int StoredKinds(ArgumentRule rule, OperandKind out[2]) {
  // Fills `out`, which has room for two, with the kinds the compiler writes for a rule and returns
  // how many. The two-kind rules mirror CompileSprites (a transition, then a name list) and
  // CompileBring (a speed, then zoom bytes).
  switch (rule) {
    case R::kU8:
    case R::kU8NegativeAll:
    // kConstant and kUntil each store a single byte, the same as a plain decimal field.
    case R::kConstant:
    case R::kUntil:
      out[0] = K::kU8;
      return 1;
    case R::kI16:
      out[0] = K::kI16;
      return 1;
    case R::kTransition:
      out[0] = K::kTransition;
      return 1;
    case R::kTextNew:
    case R::kTextReuse:
    case R::kTextReuseOrNone:
    case R::kTextRequired:
    case R::kTextOffOrNone:
    case R::kWholeTextNew:
    case R::kWholeTextKeepCase:
      out[0] = K::kText;
      return 1;
    case R::kSprites:
      out[0] = K::kTransition;
      out[1] = K::kTextList;
      return 2;
    case R::kBring:
      out[0] = K::kU8;
      out[1] = K::kU8List;
      return 2;
    case R::kWatch:
      out[0] = K::kWatch;
      return 1;
    case R::kRefList:
      out[0] = K::kRefList;
      return 1;
    case R::kCondition:
    case R::kLoopCondition:
      out[0] = K::kExpression;
      return 1;
  }
  // Reached only for a value outside the enumerators; such a rule adds no operand kind.
  return 0;
}

std::array<OpcodeInfo, 256> BuildOpcodeTable() {
  // Value-initialised, so every code starts with an empty name, which FindOpcodeInfo reads as
  // having no operation.
  std::array<OpcodeInfo, 256> table{};
  for (const StatementRow& row : kStatementRows) {
    OpcodeInfo& info = table[row.opcode];
    info.name = row.name;
    info.operandCount = row.count;
    for (int i = 0; i < row.count; ++i) info.operands[i] = row.operands[i];
  }
  // A code shared by several keywords (BG and GRA, OBJ_IN/OUT/MOV) takes the first one's name;
  // their records are identical.
  for (size_t i = 0; i < kCommandCount; ++i) {
    const CommandDef& command = kCommandTable[i];
    OpcodeInfo& info = table[command.opcode];
    if (!info.name.empty()) continue;
    // Keywords are stored with their trailing blank; the operation's name drops it.
    info.name = command.keyword.substr(0, command.keyword.find(' '));
    for (int k = 0; k < command.operandCount; ++k) {
      OperandKind kinds[2];
      int n = StoredKinds(command.operands[k].rule, kinds);
      // One rule may add two kinds, so operandCount can exceed the row's rule count. SPR's single
      // rule yields a transition and a text list, a count of 2; OBJ_IN yields a u8, a u8 and four
      // i16s, six kinds in all.
      for (int j = 0; j < n; ++j) info.operands[info.operandCount++] = kinds[j];
    }
  }
  return table;
}

}  // namespace

const OpcodeInfo* FindOpcodeInfo(uint8_t opcode) {
  // Built on the first call only; the language guarantees this initialisation runs once, even with
  // concurrent callers.
  static const std::array<OpcodeInfo, 256> table = BuildOpcodeTable();
  const OpcodeInfo& info = table[opcode];
  // A code that no statement or keyword row names gives null rather than an empty signature.
  return info.name.empty() ? nullptr : &info;
}

}  // namespace koru
