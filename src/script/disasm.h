// The disassembler: a compiled script entry read back as text for authors, one line per record
// (source line counted from 1, offset, operation name, decoded operands), with texts quoted and
// expressions in their source form. Decodes with the operand signatures of the command table; every
// operand is read within its record's payload, so a damaged entry prints marks, never reads past
// it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace koru {

// The expression tokens at `data` (at most `size` bytes) in source form, "()" for the end token
// alone. `used` receives the bytes read, end token included; a missing end token is shown as
// "<no end>".
std::string ExpressionToText(const uint8_t* data, size_t size, size_t* used);

// Disassembles a compiled script entry into UTF-8 text: a summary line, one line per record,
// then the label table and the text table. False (with `error`) when the loader would refuse the
// entry.
bool DisassembleScript(const uint8_t* data, size_t size, std::string* out, std::string* error);

}  // namespace koru
