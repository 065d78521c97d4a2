// Builds compiled script entries record by record, for tests that must not depend on the
// compiler: records, text and label tables, block addresses patched in after the fact.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "script/opcodes.h"

namespace koru::script_test {

using Bytes = std::vector<uint8_t>;

inline void Append(Bytes&) {}
template <typename... Rest>
void Append(Bytes& out, const Bytes& bytes, const Rest&... rest);
template <typename... Rest>
void Append(Bytes& out, int byte, const Rest&... rest) {
  out.push_back(static_cast<uint8_t>(byte));
  Append(out, rest...);
}
template <typename... Rest>
void Append(Bytes& out, const Bytes& bytes, const Rest&... rest) {
  out.insert(out.end(), bytes.begin(), bytes.end());
  Append(out, rest...);
}
// Concatenates bytes and byte vectors: Cat(Var(1), kTokGreater, Num(3), kTokEnd).
template <typename... Parts>
Bytes Cat(const Parts&... parts) {
  Bytes out;
  Append(out, parts...);
  return out;
}

inline Bytes U16(int v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }
// An expression variable token: the address high byte first.
inline Bytes Var(int address) {
  return {static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address)};
}
// A constant token of the size the compiler would choose.
inline Bytes Num(int64_t n) {
  if (n >= 0 && n <= 255) return {kTokConst8, static_cast<uint8_t>(n)};
  if (n >= -32768 && n <= 32767) return Cat(kTokConst16, U16(static_cast<int>(n)));
  uint32_t u = static_cast<uint32_t>(n);
  return {kTokConst32, static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8),
          static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 24)};
}
// The condition the compiler writes where none is given: V0 = V0.
inline Bytes AlwaysTrue() { return Cat(Var(0), kTokEqual, Var(0), kTokEnd); }

class ScriptBuilder {
 public:
  // The source line of the records added next (each Add moves on to the following line).
  void SetLine(int line) { line_ = line; }

  int Text(const std::string& text) {
    for (size_t i = 0; i < texts_.size(); ++i) {
      if (texts_[i] == text) return static_cast<int>(i);
    }
    texts_.push_back(text);
    return static_cast<int>(texts_.size() - 1);
  }

  // Appends a text even when an equal one exists, as the lines of a rule section are stored.
  int AppendText(const std::string& text) {
    texts_.push_back(text);
    return static_cast<int>(texts_.size() - 1);
  }

  // Appends a record; returns its offset.
  size_t Add(uint8_t opcode, const Bytes& operands = {}) {
    size_t at = code_.size();
    Append(code_, U16(line_++), static_cast<int>(operands.size() + 1), opcode, operands);
    return at;
  }
  size_t Here() const { return code_.size(); }
  // A record of one line that is the statement of a one-line IF: the IF's line again.
  size_t AddSameLine(uint8_t opcode, const Bytes& operands = {}) {
    --line_;
    return Add(opcode, operands);
  }

  size_t TextLine(const std::string& text) { return Add(kOpText, U16(Text(text))); }
  size_t Assign(const Bytes& expression) { return Add(kOpAssign, expression); }
  size_t Jump(uint8_t opcode, const std::string& target) { return Add(opcode, U16(Text(target))); }

  // ":NAME": a LABEL record; the label's address is the record after it.
  void Label(const std::string& name) {
    Add(kOpLabel, {static_cast<uint8_t>(labelNames_.size())});
    labelNames_.push_back(name);
    labelOffsets_.push_back(static_cast<uint16_t>(code_.size()));
  }

  // "{" and "}" with their addresses: the close patches the open's end address; `back` is the
  // LOOP record for a loop block, else the first record inside the block.
  size_t BlockOpen(uint8_t kind) { return Add(kOpBlockOpen, Cat(kind, U16(0))); }
  void BlockClose(uint8_t kind, size_t open, size_t loopRecord = 0) {
    size_t back = kind == kBlockLoop ? loopRecord : open + 3 + 4;
    Add(kOpBlockClose, Cat(kind, U16(static_cast<int>(back))));
    Patch(open + 5, code_.size());
  }

  // A case block statement (SELECT, SWITCH, CLICKMAP) with `prefix` operands before the count;
  // its addresses are filled by CaseAt and EndCases.
  size_t CaseBlock(uint8_t opcode, const Bytes& prefix, int cases) {
    Bytes operands = prefix;
    operands.push_back(static_cast<uint8_t>(cases));
    for (int i = 0; i <= cases; ++i) Append(operands, U16(0));
    size_t at = Add(opcode, operands);
    caseAddresses_ = at + 4 + prefix.size() + 1;
    return at;
  }
  // "<text" with a condition; an empty condition is the end token alone ("()").
  void Case(int number, const std::string& text, const Bytes& condition) {
    Patch(caseAddresses_ + 2 * number, code_.size());
    Add(kOpCase, Cat(U16(text.empty() ? -1 : Text(text)), condition));
  }
  // Marks the coming BLOCK_CLOSE as the end of a block of `cases` cases.
  void EndCases(int cases) { Patch(caseAddresses_ + 2 * cases, code_.size()); }

  void Patch(size_t at, size_t value) {
    code_[at] = static_cast<uint8_t>(value);
    code_[at + 1] = static_cast<uint8_t>(value >> 8);
  }
  Bytes& code() { return code_; }

  // The compiled entry: header, code with its final zero byte, label addresses, texts, labels.
  Bytes Entry() const {
    Bytes body = code_;
    body.push_back(0);
    const uint32_t codeLength = static_cast<uint32_t>(body.size());
    for (uint16_t offset : labelOffsets_) Append(body, U16(offset));
    for (const std::string& t : texts_) {
      body.insert(body.end(), t.begin(), t.end());
      body.push_back(0);
    }
    for (const std::string& t : labelNames_) {
      body.insert(body.end(), t.begin(), t.end());
      body.push_back(0);
    }
    Bytes entry;
    uint32_t size = static_cast<uint32_t>(body.size());
    Append(entry, U16(size & 0xFFFF), U16(size >> 16), U16(codeLength & 0xFFFF),
           U16(codeLength >> 16), U16(static_cast<int>(texts_.size())),
           U16(static_cast<int>(labelNames_.size())), U16(line_), U16(0), body);
    return entry;
  }

 private:
  Bytes code_;
  std::vector<std::string> texts_;
  std::vector<std::string> labelNames_;
  std::vector<uint16_t> labelOffsets_;
  size_t caseAddresses_ = 0;
  int line_ = 0;
};

}  // namespace koru::script_test
