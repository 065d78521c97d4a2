// The pieces of the expression evaluator shared by Evaluate (expression.cpp) and the
// interpreter's own stepping of assignments and conditions, which tries the short shapes inline
// before it calls Evaluate. Internal to the script unit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "script/expression.h"
#include "script/opcodes.h"
#include "script/variables.h"

namespace koru {

class ErrorReporter;

namespace expression_detail {

// No pending operator acts as add, so the evaluator keeps add where none is pending.
enum class Arith : uint8_t { kAdd, kSub, kMul, kDiv, kAnd, kOr, kMod };
enum class Cmp : uint8_t {
  kNone,
  kEqual,
  kNotEqual,
  kGreater,
  kGreaterEqual,
  kLess,
  kLessEqual,
  kAssign
};

// The rare paths, out of line in expression.cpp: division and remainder (by zero is reported),
// and the report of a comparison that has no comparison operator.
int32_t DivideOrRemainder(bool divide, int32_t a, int32_t b, ErrorReporter& reporter);
void ReportBadExpression(ErrorReporter& reporter);
void ReportCutExpression(ErrorReporter& reporter);

[[gnu::always_inline]] inline int32_t Add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// 32-bit arithmetic that wraps like the machine the scripts were written for, without the
// undefined behaviour of signed overflow in C++.
inline int32_t Apply(Arith op, int32_t a, int32_t b, ErrorReporter& reporter) {
  const uint32_t ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
  switch (op) {
    case Arith::kAdd:
      return Add(a, b);
    case Arith::kSub:
      return static_cast<int32_t>(ua - ub);
    case Arith::kMul:
      return static_cast<int32_t>(ua * ub);
    case Arith::kAnd:
      return a & b;
    case Arith::kOr:
      return a | b;
    case Arith::kDiv:
    case Arith::kMod:
      return DivideOrRemainder(op == Arith::kDiv, a, b, reporter);
  }
  return 0;
}

[[gnu::always_inline]] inline bool Compare(Cmp cmp, int32_t left, int32_t right, ErrorReporter& reporter) {
  switch (cmp) {
    case Cmp::kEqual:
    case Cmp::kAssign:
      return left == right;
    case Cmp::kNotEqual:
      return left != right;
    case Cmp::kGreater:
      return left > right;
    case Cmp::kGreaterEqual:
      return left >= right;
    case Cmp::kLess:
      return left < right;
    case Cmp::kLessEqual:
      return left <= right;
    case Cmp::kNone:
      break;
  }
  ReportBadExpression(reporter);
  return false;
}

// An operand token: a variable (its address) or a constant (its value).
struct Operand {
  bool variable = false;
  int32_t value = 0;
};

// Reads the operand token at `*p`, without reading any variable. False when the token there is
// no operand or is cut off by `end`.
[[gnu::always_inline]] inline bool ParseOperand(const uint8_t* code, size_t end, size_t* p, Operand* out) {
  const size_t q = *p;
  if (q >= end) return false;
  const uint8_t b = code[q];
  const size_t left = end - q;
  if (b <= kTokVariableMax) {
    if (left < 3) return false;  // the address, and a token after it
    *out = Operand{true, (b << 8) | code[q + 1]};
    *p = q + 2;
  } else if (b == kTokConst8) {
    if (left < 3) return false;
    *out = Operand{false, code[q + 1]};
    *p = q + 2;
  } else if (b == kTokConst16) {
    if (left < 4) return false;
    *out = Operand{false, static_cast<int16_t>(code[q + 1] | (code[q + 2] << 8))};
    *p = q + 3;
  } else {
    return false;  // 32-bit constants, operators: the general way
  }
  return true;
}

[[gnu::always_inline]] inline int32_t OperandValue(const Operand& o, Variables& vars, ErrorReporter& reporter) {
  if (!o.variable) return o.value;
  return o.value < kAddrB ? vars.v[o.value] : ReadVar(vars, o.value, reporter);
}

[[gnu::always_inline]] inline void Store(Variables& vars, int32_t address, int32_t value, ErrorReporter& reporter) {
  if (address >= kAddrV && address < kAddrB) {
    vars.v[address] = static_cast<int16_t>(value);  // what WriteVar stores in the V bank
  } else {
    WriteVar(vars, address, value, reporter);
  }
}

// The two shapes most expressions have, evaluated without the general loop: in condition mode
// "A cmp B" ("V1>V2", "F3=1"), in assignment mode "T = A" or "T = A op B" ("V1=V1+1", "B5=0"),
// where A and B are variables or 8- or 16-bit constants and T is a variable. Evaluated exactly as
// the general loop evaluates them (operands read in the same order). False, with nothing read
// and nothing changed, for any other expression.
[[gnu::always_inline]] inline bool EvaluateShortShape(Variables& vars, ErrorReporter& reporter, const uint8_t* code,
                               size_t end, size_t* pos, bool conditionMode, bool* result) {
  size_t q = *pos;
  Operand a, b;
  if (conditionMode) {
    if (!ParseOperand(code, end, &q, &a)) return false;
    const uint8_t c = code[q];
    if (c < kTokEqual || c > kTokLessEqual) return false;
    ++q;
    if (!ParseOperand(code, end, &q, &b) || code[q] != kTokEnd) return false;
    *pos = q + 1;
    const int32_t left = OperandValue(a, vars, reporter);
    const int32_t right = OperandValue(b, vars, reporter);
    *result = Compare(static_cast<Cmp>(c - kTokMod), left, right, reporter);
    return true;
  }
  if (end - q < 4 || code[q] > kTokVariableMax || code[q + 2] != kTokEqual) return false;
  const int32_t target = (code[q] << 8) | code[q + 1];
  q += 3;
  if (!ParseOperand(code, end, &q, &a)) return false;
  if (code[q] == kTokEnd) {
    *pos = q + 1;
    Store(vars, target, OperandValue(a, vars, reporter), reporter);
    *result = false;
    return true;
  }
  const uint8_t o = code[q];
  if (o < kTokAdd || o > kTokMod) return false;
  ++q;
  if (!ParseOperand(code, end, &q, &b) || code[q] != kTokEnd) return false;
  *pos = q + 1;
  const int32_t first = OperandValue(a, vars, reporter);
  const int32_t second = OperandValue(b, vars, reporter);
  const Arith op = static_cast<Arith>(o - kTokAdd);
  Store(vars, target, op == Arith::kAdd ? Add(first, second) : Apply(op, first, second, reporter),
        reporter);
  *result = false;
  return true;
}

}  // namespace expression_detail

}  // namespace koru
