/*
 * Binds compiled scripts to the engine's script slots. LoadScript fetches an archive entry by
 * upper-cased name and resets the slot's position. The text and label helpers look up a loaded
 * slot's tables with range checks, and SeekLine walks slot 0's code with ReadRecordHeader.
 * Failures are reported through the engine's reporter; true or -1 results carry them back to the
 * caller.
 */
#include "script/compiled_script.h"

#include "archive/archive_file.h"
#include "archive/archives.h"
#include "core/engine.h"
#include "debug/error_report.h"

namespace koru {
namespace {

// "スクリプト" and "がない" in cp932.
const char kScript[] = "\x83\x58\x83\x4e\x83\x8a\x83\x76\x83\x67";
const char kMissing[] = "\x82\xaa\x82\xc8\x82\xa2";

// Returned by reference for every missing text, so it must outlive all callers; a temporary would
// dangle.
const std::string kNoText;

}  // namespace

bool LoadScript(Engine& engine, const std::string& name, int slot) {
  const std::string upper = UpperCaseCp932(name);
  // A bad slot number is only reported; returning true signals failure to the caller, the same as
  // a missing script.
  if (slot < 0 || slot >= kScriptSlotCount) {
    engine.reporter.ScriptError(kRunTimeError, "script slot " + std::to_string(slot) +
                                                   " does not exist (" + upper + " not loaded)");
    return true;
  }
  GameState& state = engine.state;
  // Any nonzero result counts as failure, and the slot's name, position and read-flag base are
  // then left as they were.
  if (LoadScriptEntry(state.archives, upper, state.slots[slot], engine.reporter) != 0) {
    engine.reporter.ScriptError(kRunTimeError, kScript + upper + kMissing);
    return true;
  }
  state.slots[slot].name = upper;
  state.script.position[slot] = 0;
  // Only slot 0 carries the read-flag base, which is copied from the loaded entry's base index.
  if (slot == 0) state.script.readFlagBase = static_cast<int32_t>(state.slots[0].baseIndex);
  return false;
}

const std::string& TextOf(const ScriptSlot& slot, int index, ErrorReporter& reporter) {
  if (index >= 0 && static_cast<size_t>(index) < slot.texts.size()) return slot.texts[index];
  // -1 is the compiler's marker for no text, so it gets the empty string without a report.
  if (index != -1) {
    reporter.ScriptError(kRunTimeError, "text index " + std::to_string(index) + " outside the " +
                                            std::to_string(slot.texts.size()) + " texts of " +
                                            slot.name);
  }
  return kNoText;
}

const std::string& TextOf(Engine& engine, int slot, int index) {
  // An invalid slot number gives the empty string without a report.
  if (slot < 0 || slot >= kScriptSlotCount) return kNoText;
  return TextOf(engine.state.slots[slot], index, engine.reporter);
}

int FindLabel(const ScriptSlot& slot, const std::string& name) {
  const std::string key = UpperCaseCp932(name);
  for (size_t i = 0; i < slot.labelNames.size(); ++i) {
    // Both sides are upper-cased on every comparison. The first match wins, and its position in
    // the table is the label number.
    if (UpperCaseCp932(slot.labelNames[i]) == key) return static_cast<int>(i);
  }
  return -1;
}

int LabelAddress(const ScriptSlot& slot, int number) {
  // A negative or too-large number gives -1, the same value FindLabel uses for not found.
  if (number < 0 || static_cast<size_t>(number) >= slot.labelOffsets.size()) return -1;
  return slot.labelOffsets[number];
}

bool SeekLine(Engine& engine, int line) {
  const std::vector<uint8_t>& code = engine.state.slots[0].code;
  int32_t& position = engine.state.script.position[0];
  size_t offset = 0;
  RecordHeader header;
  while (ReadRecordHeader(code, offset, &header)) {
    if (header.line >= line) {
      position = static_cast<int32_t>(offset);
      return true;
    }
    offset = header.next;
  }
  // The offset is where the walk stopped: the end of the code, or the first record that does not
  // fit.
  position = static_cast<int32_t>(offset);
  engine.reporter.ScriptError(kRunTimeError, "no record at line " + std::to_string(line) +
                                                 " or later; stopped at the end of the code");
  return false;
}

}  // namespace koru
