// The compile side of the expression language: a condition or an assignment written in a
// script line becomes the token bytes that the interpreter evaluates. Pure code; appends to the
// caller's code buffer and touches no other state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace koru {

// The condition written where one may be given and is not: V0 equal V0.
constexpr uint8_t kAlwaysTrueCondition[] = {0x00, 0x00, 0xF5, 0x00, 0x00, 0xFF};

// Appends the tokens of the expression at the start of `text`, then the end token, to `out`,
// and returns the position in `text` where the scan stopped: the first "@", "!" or ")" outside
// a double-byte character, or the end of the text (cut at ";;" and "//"). Letters are read
// without regard to case. A variable number outside its bank's range is reported in `errors`
// (cp932 text: the bank's range message followed by the number) and compiled all the same,
// its address truncated to 16 bits.
size_t CompileExpression(std::string_view text, std::vector<uint8_t>* out,
                         std::vector<std::string>* errors);

}  // namespace koru
