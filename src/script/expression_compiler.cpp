/*
 * Turns the text of a condition or an assignment into expression token bytes in one left-to-right
 * pass, with no parse tree: each number, variable reference or operator character appends its
 * tokens at once. Only a "$" carries state to later characters, marking the next number as
 * hexadecimal. Variables are found by letter in the bank table and written as a two-byte address,
 * and numbers go through EmitNumber, which picks the shortest constant token. The scan stops at a
 * terminator or at the first comment marker, and the end token is always appended.
 */
#include "script/expression_compiler.h"

#include <algorithm>

#include "platform/text_encoding.h"
#include "script/opcodes.h"

namespace koru {
namespace {

// One variable bank: its source letter, the address of its number 0, and the numbers a source may
// write without a range report.
struct Bank {
  char letter;
  int base;
  int lowest;
  int highest;
};

// The numbers a source may write for each bank. L is checked against 0..99 although the bank
// holds 1000 variables: the engine has always reported L100 and above here (and compiled them).
constexpr Bank kBanks[] = {
    {'V', kAddrV, 0, 9999}, {'B', kAddrB, 0, 29999}, {'F', kAddrF, 0, 9999}, {'E', kAddrE, 0, 999},
    {'G', kAddrG, 0, 99},   {'D', kAddrD, 0, 999},   {'R', kAddrR, 0, 999},  {'S', kAddrS, 0, 999},
    {'L', kAddrL, 0, 99},   {'Q', kAddrQ, 1, 1900},
};

// A linear search of the ten banks; null for a letter that names none, which the compiler then
// reads as an operator or passes over.
const Bank* FindBank(char c) {
  for (const Bank& bank : kBanks) {
    if (bank.letter == c) return &bank;
  }
  return nullptr;
}

// ASCII letters only; every other byte, cp932 lead bytes included, passes unchanged.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Expects a character already run through Upper; -1 for anything else, which also ends a number.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The shortest token that holds n. For example, 300 gives Const16 0x2C 0x01, and -1 gives Const16
// 0xFF 0xFF, because the evaluator reads a Const8 byte as unsigned.
void EmitNumber(int32_t n, std::vector<uint8_t>* out) {
  if (n >= 0 && n <= 255) {
    out->push_back(kTokConst8);
    out->push_back(static_cast<uint8_t>(n));
  } else if (n < -32768 || n > 32767) {
    uint32_t u = static_cast<uint32_t>(n);
    out->insert(out->end(), {kTokConst32, static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8),
                             static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 24)});
  } else {
    uint16_t u = static_cast<uint16_t>(n);
    out->insert(out->end(), {kTokConst16, static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8)});
  }
}

// Converted once on first use and kept; the trailing space separates it from the bank letter and
// number that the caller appends.
const std::string& RangeMessage() {
  static const std::string message = [] {
    std::string cp932;
    Utf8ToCp932("変数範囲外 ", &cp932);
    return cp932;
  }();
  return message;
}

}  // namespace

size_t CompileExpression(std::string_view text, std::vector<uint8_t>* out,
                         std::vector<std::string>* errors) {
  size_t end = text.size();
  // find gives npos when a marker is absent, so the min keeps the earliest marker or the text's
  // length.
  for (std::string_view cut : {std::string_view(";;"), std::string_view("//")}) {
    end = std::min(end, text.find(cut));
  }
  // Set by "$" and cleared only when a number is read, so it carries over blanks and variables.
  // While it is set, A-F start a number before they are taken as bank letters: "$E1" is 225, not
  // the variable E1.
  bool hex = false;
  size_t i = 0;
  while (i < end) {
    const char c = Upper(text[i]);
    if (c == '@' || c == '!' || c == ')') break;
    // Skipping the trail byte keeps it from being read as an operator or terminator; a lead byte
    // at the very end can push i past end.
    if (IsCp932LeadByte(static_cast<unsigned char>(c))) {
      i += 2;  // a double-byte character is passed over whole
      continue;
    }
    // Consumes the following character only when it matches, so the ++i after the switch then
    // steps past both.
    auto next = [&](char want) {
      if (i + 1 < end && text[i + 1] == want) {
        ++i;
        return true;
      }
      return false;
    };
    // A decimal number stops at A-F because d >= radix; a hex number takes every following hex
    // digit, so "$10V1" is 16 followed by V1.
    if ((c >= '0' && c <= '9') || (hex && HexDigit(c) >= 0)) {
      const int radix = hex ? 16 : 10;
      hex = false;
      uint32_t value = 0;
      while (i < end) {
        int d = HexDigit(Upper(text[i]));
        if (d < 0 || d >= radix) break;
        value = value * radix + d;  // wraps like the engine's 32-bit arithmetic
        ++i;
      }
      EmitNumber(static_cast<int32_t>(value), out);
      continue;
    }
    if (const Bank* bank = FindBank(c)) {
      ++i;
      int number = 0;
      // At most five digits: "V123456" is V12345, reported as out of range, followed by the number
      // 6. No digits gives 0, so a bare "V" is V0.
      for (int digits = 0; digits < 5 && i < end && text[i] >= '0' && text[i] <= '9'; ++digits) {
        number = number * 10 + (text[i++] - '0');
      }
      if (number < bank->lowest || number > bank->highest) {
        if (errors) {
          errors->push_back(RangeMessage() + bank->letter + std::to_string(number));
        }
      }
      const uint16_t address = static_cast<uint16_t>(bank->base + number);
      // High byte first, the order the evaluator reads it back.
      out->push_back(static_cast<uint8_t>(address >> 8));
      out->push_back(static_cast<uint8_t>(address));
      continue;
    }
    switch (c) {
      case '$':
        hex = true;
        break;
      case '+':
        out->push_back(kTokAdd);
        break;
      case '-':
        out->push_back(kTokSub);
        break;
      case '*':
        out->push_back(kTokMul);
        break;
      case '/':
        out->push_back(kTokDiv);
        break;
      case '%':
        out->push_back(kTokMod);
        break;
      case '=':
        // "=>" and "=<" are the two-character comparisons; "==" is two equality tokens.
        out->push_back(next('>') ? kTokGreaterEqual : next('<') ? kTokLessEqual : kTokEqual);
        break;
      case '<':
        out->push_back(next('>') ? kTokNotEqual : next('=') ? kTokLessEqual : kTokLess);
        break;
      case '>':
        out->push_back(next('=') ? kTokGreaterEqual : kTokGreater);
        break;
      // A doubled "&&" or "||" gives the same single token as one character.
      case '&':
        next('&');
        out->push_back(kTokLogicalAnd);
        break;
      case '|':
        next('|');
        out->push_back(kTokLogicalOr);
        break;
      case '[':
        out->push_back(kTokOpen);
        break;
      case ']':
        out->push_back(kTokClose);
        break;
      default:
        break;  // blanks, "(" and anything else are passed over
    }
    // Every switch case advances one character here; next() has already stepped over any second
    // one.
    ++i;
  }
  // Appended even when nothing was compiled, so an empty text gives the end token alone.
  out->push_back(kTokEnd);
  // A lead byte at the end can leave i past end, so the position returned is clamped.
  return std::min(i, end);
}

}  // namespace koru
