// The command table: one row per command keyword, in the order in which keywords are matched
// against a command line, each with the operation code it compiles to and the rule that turns
// each of its argument fields into an operand. The compiler matches and compiles commands with
// it; the operand signature of every operation code (what a record holds, operand by operand) is
// derived from the same rows, so the disassembler decodes records with it and the interpreter's
// dispatch can be keyed by the same operation codes. Constant tables only; no state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "script/opcodes.h"

namespace koru {

// What a record stores, operand by operand.
enum class OperandKind : uint8_t {
  kU8,
  kI16,
  kText,         // i16 text index, -1 for none
  kTransition,   // u8 transition code
  kRef,          // u16 value reference
  kExpression,   // tokens up to and including the end token
  kAddress,      // u16 code offset
  kTextList,     // u8 count k, then k texts
  kU8List,       // u8 count k, then k bytes
  kRefList,      // u8 count k, then k value references
  kAddressList,  // u8 count n, then n + 1 addresses
  kWatch,        // u8: 255 on, 254 off, otherwise an index followed by a value reference
};

// How the compiler fills an operand from the argument text. Fields are numbered from 0; an
// empty field (or one that does not exist) takes the rule's fallback where the rule has one.
enum class ArgumentRule : uint8_t {
  kU8,                 // decimal field, low 8 bits
  kU8NegativeAll,      // decimal field; a negative number is 255 ("all")
  kI16,                // decimal field, low 16 bits
  kConstant,           // the fallback value as a u8, no field read
  kTransition,         // decimal field as a transition code
  kTextNew,            // the field as a new text entry
  kTextReuse,          // the field, reusing an equal text entry
  kTextReuseOrNone,    // as kTextReuse; empty is -1
  kTextRequired,       // a new text entry; empty is a compile error and the line becomes NOP
  kTextOffOrNone,      // reusing; empty or "OFF" is -1
  kWholeTextNew,       // the whole argument text (":" and "," kept) as a new entry
  kWholeTextKeepCase,  // the whole argument as written (not upper-cased), reusing; empty is -1
  kSprites,            // SPR: transition code and up to five sprite names
  kBring,              // BRING: speed and up to four zoom numbers
  kWatch,              // WATCH: ON, OFF, or index and value reference
  kRefList,            // OBJ: three to six value references
  kCondition,          // IF: an expression, then an optional one-line statement
  kLoopCondition,      // LOOP: an expression, the always-true one when empty
  kUntil,              // UNTIL: 1 "CV", 2 "SE", 0 otherwise
};

struct OperandRule {
  ArgumentRule rule;
  int8_t field = 0;
  int16_t fallback = 0;
};

constexpr int kMaxCommandOperands = 9;

struct CommandDef {
  std::string_view keyword;  // trailing blank included where the keyword needs one
  Opcode opcode;
  uint8_t operandCount;
  OperandRule operands[kMaxCommandOperands];
};

// The 81 command keywords in matching order (the terminating "EOC" is not a row).
extern const CommandDef kCommandTable[];
extern const size_t kCommandCount;

// The first row whose keyword `upperLine` begins with, or null (a syntax error).
const CommandDef* MatchCommand(std::string_view upperLine);

constexpr int kMaxSignatureOperands = 10;

// What the records of one operation code hold.
struct OpcodeInfo {
  std::string_view name;  // empty: the code has no operation
  uint8_t operandCount = 0;
  OperandKind operands[kMaxSignatureOperands] = {};
};

// The signature of `opcode`, or null for a code that no operation has.
const OpcodeInfo* FindOpcodeInfo(uint8_t opcode);

}  // namespace koru
