// Compiled scripts at run time: loading an entry of the script archives into one of the four
// script slots, reading a slot's text and label tables, and walking its code record by record.
//
// A record is: i16 source line index, u8 payload length n (1..255), then n payload bytes, the
// first of which is the operation code. Every walk checks a record against the end of the code;
// a record that does not fit is never read.
//
// Touches GameState: the slots, the slot positions of ScriptState and, for slot 0, the current
// read-flag base.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "script/script_slot.h"

namespace koru {

class Engine;
class ErrorReporter;

constexpr size_t kRecordHeaderSize = 3;  // line index, payload length

struct RecordHeader {
  int16_t line = 0;
  uint8_t length = 0;  // payload bytes, the operation code included
  uint8_t opcode = 0;
  size_t operands = 0;  // offset of the first operand
  size_t next = 0;      // offset of the following record
};

// Reads the header of the record at `offset`. False when the header or the payload it announces
// runs past the end of `code`, or the payload is empty.
inline bool ReadRecordHeader(const std::vector<uint8_t>& code, size_t offset, RecordHeader* out) {
  const size_t size = code.size();
  if (offset >= size || size - offset < kRecordHeaderSize + 1) return false;
  const uint8_t length = code[offset + 2];
  if (length == 0 || size - offset - kRecordHeaderSize < length) return false;
  out->line = static_cast<int16_t>(code[offset] | (code[offset + 1] << 8));
  out->length = length;
  out->opcode = code[offset + 3];
  out->operands = offset + kRecordHeaderSize + 1;
  out->next = offset + kRecordHeaderSize + length;
  return true;
}

// Loads script `name` (upper-cased) into `slot` from the script archives. On success the slot's
// position becomes 0 and, for slot 0, its read-flag base becomes the current one. On failure
// reports "スクリプト" + name + "がない", leaves the slot as it was and returns true (failed).
bool LoadScript(Engine& engine, const std::string& name, int slot);

// The string at `index` of the slot's text table. -1 (no string) gives the empty string; any
// other index outside the table gives the empty string and a report.
const std::string& TextOf(const ScriptSlot& slot, int index, ErrorReporter& reporter);
const std::string& TextOf(Engine& engine, int slot, int index);

// The number of the label called `name` (ASCII letters compared without case), or -1.
int FindLabel(const ScriptSlot& slot, const std::string& name);
// The code offset of label `number`, or -1 when the table has no such label.
int LabelAddress(const ScriptSlot& slot, int number);

// Moves slot 0's position to the first record whose line index is at least `line`, walking from
// offset 0 without executing anything. When no record qualifies the walk stops at the end of the
// code (or at the first record that does not fit), the position is left there, the failure is
// reported and false is returned.
bool SeekLine(Engine& engine, int line);

}  // namespace koru
