#include "script/expression.h"

#include <cstdint>
#include <limits>

#include "debug/error_report.h"
#include "script/expression_eval.h"
#include "script/opcodes.h"
#include "script/variables.h"

namespace koru {
namespace {

// "式がおかしい" in cp932.
const char kBadExpression[] = "\x8e\xae\x82\xaa\x82\xa8\x82\xa9\x82\xb5\x82\xa2";

}  // namespace

namespace expression_detail {

int32_t DivideOrRemainder(bool divide, int32_t a, int32_t b, ErrorReporter& reporter) {
  if (b == 0) {
    reporter.ScriptError(kRunTimeError, divide ? "division by zero (result 0)"
                                                          : "remainder by zero (result 0)");
    return 0;
  }
  if (a == std::numeric_limits<int32_t>::min() && b == -1) {
    return divide ? a : 0;  // the quotient wraps; the remainder is 0
  }
  return divide ? a / b : a % b;
}

void ReportBadExpression(ErrorReporter& reporter) {
  reporter.ScriptError(kRunTimeError, kBadExpression);
}

void ReportCutExpression(ErrorReporter& reporter) {
  reporter.ScriptError(kRunTimeError, "expression runs past the end of its record");
}

}  // namespace expression_detail

namespace {

using namespace expression_detail;

// Any expression, token by token.
bool EvaluateTokens(Variables& vars, ErrorReporter& reporter, const uint8_t* code, size_t end,
                    size_t* pos, bool conditionMode) {
  int32_t left = conditionMode ? 0 : -1;
  int32_t right = 0;
  Arith op = Arith::kAdd;  // the pending operator; none pending is add
  Cmp cmp = Cmp::kNone;
  int result = -1;  // -1 undecided, else the decided truth
  size_t p = *pos;
  bool cut = false;
  const int16_t* v = vars.v.data();

  // The tokens come in ranges: variables, constants, arithmetic operators (in the order of
  // Arith), comparisons (in the order of Cmp), then the logical operators, brackets and the end.
  static_assert(kTokSub - kTokAdd == int(Arith::kSub) && kTokMod - kTokAdd == int(Arith::kMod));
  static_assert(kTokEqual - kTokMod == int(Cmp::kEqual) &&
                kTokLessEqual - kTokMod == int(Cmp::kLessEqual));
  for (int token = 0; token < kMaxExpressionTokens; ++token) {
    if (p >= end) {
      cut = true;
      break;
    }
    const uint8_t b = code[p++];
    int32_t operand;
    if (b <= kTokVariableMax) {
      if (p >= end) {
        cut = true;
        break;
      }
      const int address = (b << 8) | code[p++];
      if (!conditionMode && left == -1) {
        left = address;  // the assignment's target
        continue;
      }
      // The V bank is by far the most used; the other banks take the general reader.
      operand = address < kAddrB ? v[address] : ReadVar(vars, address, reporter);
    } else if (b == kTokConst8) {
      if (end - p < 1) {
        cut = true;
        break;
      }
      operand = code[p++];
    } else if (b == kTokConst16) {
      if (end - p < 2) {
        cut = true;
        break;
      }
      operand = static_cast<int16_t>(code[p] | (code[p + 1] << 8));
      p += 2;
    } else if (b == kTokConst32) {
      if (end - p < 4) {
        cut = true;
        break;
      }
      operand = static_cast<int32_t>(
          static_cast<uint32_t>(code[p]) | static_cast<uint32_t>(code[p + 1]) << 8 |
          static_cast<uint32_t>(code[p + 2]) << 16 | static_cast<uint32_t>(code[p + 3]) << 24);
      p += 4;
    } else if (b <= kTokMod) {
      op = static_cast<Arith>(b - kTokAdd);
      continue;
    } else if (b <= kTokLessEqual) {
      cmp = b == kTokEqual && !conditionMode ? Cmp::kAssign : static_cast<Cmp>(b - kTokMod);
      continue;
    } else if (b == kTokEnd) {
      *pos = p;
      goto finished;
    } else {
      if (b == kTokLogicalAnd || b == kTokLogicalOr) {
        const bool holds = Compare(cmp, left, right, reporter);
        if (b == kTokLogicalAnd && !holds) result = 0;
        if (b == kTokLogicalOr && holds) result = 1;
        left = right = 0;
        cmp = Cmp::kNone;
      }
      op = Arith::kAdd;  // so do the brackets
      continue;
    }
    // Adding is by far the most common; the others take the switch.
    if (cmp == Cmp::kNone) {
      left = op == Arith::kAdd ? Add(left, operand) : Apply(op, left, operand, reporter);
    } else {
      right = op == Arith::kAdd ? Add(right, operand) : Apply(op, right, operand, reporter);
    }
  }
  *pos = p;
  if (cut) ReportCutExpression(reporter);

finished:
  if (!conditionMode && cmp == Cmp::kAssign) {
    Store(vars, left, right, reporter);
    return false;
  }
  if (result >= 0) return result != 0;
  return Compare(cmp, left, right, reporter);
}

}  // namespace

bool Evaluate(Variables& vars, ErrorReporter& reporter, const uint8_t* code, size_t end,
              size_t* pos, bool conditionMode) {
  bool result;
  if (EvaluateShortShape(vars, reporter, code, end, pos, conditionMode, &result)) return result;
  return EvaluateTokens(vars, reporter, code, end, pos, conditionMode);
}

}  // namespace koru
