// The evaluator of compiled expressions: a token stream of variables, constants, operators and
// comparisons ending in 0xFF, evaluated strictly left to right with one pending arithmetic
// operator, no precedence and no short-circuit. Reads and writes the variable banks; reports
// through the ErrorReporter. Pure over its inputs: no engine needed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace koru {

class ErrorReporter;
struct Variables;

// Tokens read before an expression without an end token is given up.
constexpr int kMaxExpressionTokens = 256;

// Evaluates the expression that starts at `*pos` in `code` and leaves `*pos` after its end token.
// No byte at or past `end` is read: an expression cut off there is reported and ends where it
// was cut. Condition mode (IF, LOOP, CASE) returns the truth of the condition; assignment mode
// (ASSIGN) stores the value and returns false.
//
// The engine's deliberate quirks, kept because scripts depend on them:
//  - The pending operator stays in force until another operator replaces it, so "V1-V2V3"
//    subtracts both, and it also applies to the first operand after a comparison ("V1-1=V2"
//    compares V1-1 with -V2). Unary minus works through it: "=-5" is 0 - 5.
//  - "[" and "]" only reset the pending operator to add; they group nothing.
//  - "&" and "|" have no precedence and do not short-circuit: a decided result stands, and a
//    later "|" whose comparison holds turns an earlier false into true.
//  - In assignment mode the target address is itself the left operand, so arithmetic before
//    "=" moves the target.
// Division or remainder by zero yields 0 and is reported (so is a Q0 read).
bool Evaluate(Variables& vars, ErrorReporter& reporter, const uint8_t* code, size_t end,
              size_t* pos, bool conditionMode);

}  // namespace koru
