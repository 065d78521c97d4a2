#include "script/expression.h"

#include <cstdint>
#include <limits>

#include "debug/error_report.h"
#include "script/opcodes.h"
#include "script/variables.h"

namespace koru {
namespace {

enum class Arith : uint8_t { kNone, kAdd, kSub, kMul, kDiv, kAnd, kOr, kMod };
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

// "式がおかしい" in cp932.
const char kBadExpression[] = "\x8e\xae\x82\xaa\x82\xa8\x82\xa9\x82\xb5\x82\xa2";

int32_t Divide(Arith op, int32_t a, int32_t b, ErrorReporter& reporter) {
  if (b == 0) {
    reporter.ScriptError(kRunTimeError, op == Arith::kDiv ? "division by zero (result 0)"
                                                          : "remainder by zero (result 0)");
    return 0;
  }
  if (a == std::numeric_limits<int32_t>::min() && b == -1) {
    return op == Arith::kDiv ? a : 0;  // the quotient wraps; the remainder is 0
  }
  return op == Arith::kDiv ? a / b : a % b;
}

// 32-bit arithmetic that wraps like the machine the scripts were written for, without the
// undefined behaviour of signed overflow in C++.
inline int32_t Apply(Arith op, int32_t a, int32_t b, ErrorReporter& reporter) {
  const uint32_t ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
  switch (op) {
    case Arith::kNone:
    case Arith::kAdd:
      return static_cast<int32_t>(ua + ub);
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
      return Divide(op, a, b, reporter);
  }
  return 0;
}

bool Compare(Cmp cmp, int32_t left, int32_t right, ErrorReporter& reporter) {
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
  reporter.ScriptError(kRunTimeError, kBadExpression);
  return false;
}

}  // namespace

bool Evaluate(Variables& vars, ErrorReporter& reporter, const uint8_t* code, size_t end,
              size_t* pos, bool conditionMode) {
  int32_t left = conditionMode ? 0 : -1;
  int32_t right = 0;
  Arith op = Arith::kNone;
  Cmp cmp = Cmp::kNone;
  int result = -1;  // -1 undecided, else the decided truth
  size_t p = *pos;
  bool cut = false;

  for (int token = 0; token < kMaxExpressionTokens; ++token) {
    if (op == Arith::kNone) op = Arith::kAdd;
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
      operand = address < kAddrB ? vars.v[address] : ReadVar(vars, address, reporter);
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
    } else {
      switch (b) {
        case kTokAdd:
          op = Arith::kAdd;
          continue;
        case kTokSub:
          op = Arith::kSub;
          continue;
        case kTokMul:
          op = Arith::kMul;
          continue;
        case kTokDiv:
          op = Arith::kDiv;
          continue;
        case kTokAnd:
          op = Arith::kAnd;
          continue;
        case kTokOr:
          op = Arith::kOr;
          continue;
        case kTokMod:
          op = Arith::kMod;
          continue;
        case kTokEqual:
          cmp = conditionMode ? Cmp::kEqual : Cmp::kAssign;
          continue;
        case kTokNotEqual:
          cmp = Cmp::kNotEqual;
          continue;
        case kTokGreater:
          cmp = Cmp::kGreater;
          continue;
        case kTokGreaterEqual:
          cmp = Cmp::kGreaterEqual;
          continue;
        case kTokLess:
          cmp = Cmp::kLess;
          continue;
        case kTokLessEqual:
          cmp = Cmp::kLessEqual;
          continue;
        case kTokLogicalAnd:
        case kTokLogicalOr: {
          const bool holds = Compare(cmp, left, right, reporter);
          if (b == kTokLogicalAnd && !holds) result = 0;
          if (b == kTokLogicalOr && holds) result = 1;
          left = right = 0;
          cmp = Cmp::kNone;
          op = Arith::kNone;
          continue;
        }
        case kTokOpen:
        case kTokClose:
          op = Arith::kNone;
          continue;
        default:  // kTokEnd
          *pos = p;
          goto finished;
      }
    }
    if (cmp == Cmp::kNone) {
      left = Apply(op, left, operand, reporter);
    } else {
      right = Apply(op, right, operand, reporter);
    }
  }
  *pos = p;
  if (cut) reporter.ScriptError(kRunTimeError, "expression runs past the end of its record");

finished:
  if (!conditionMode && cmp == Cmp::kAssign) {
    WriteVar(vars, left, right, reporter);
    return false;
  }
  if (result >= 0) return result != 0;
  return Compare(cmp, left, right, reporter);
}

}  // namespace koru
