/*
 * Script command handlers for the message text and window. Each reads its record's operands and
 * checks record.bad once after all reads, returning RefuseShortRecord for a short record. It then
 * calls the message text or window functions and returns EndRecord to go on, or EndFrame for CLS,
 * WIN_OPEN and WIN_CLOSE. The speaker-name handlers render a substituted or preset name but store
 * a separate copy in speakerName for the backlog.
 */
#include "present/message_commands.h"

#include <array>

#include "core/engine.h"
#include "present/message_text.h"
#include "present/message_window.h"
#include "script/compiled_script.h"
#include "script/operations.h"

namespace koru {

bool OpMessageText(Engine& engine, Record& record) {
  ScriptState& script = engine.state.script;
  // The serial and read state are taken before OpText runs so that changes it makes can be seen.
  // Names are substituted only when OpText set a new pending line, so an unchanged line is not
  // substituted again.
  const uint32_t serial = script.pendingTextSerial;
  const int32_t readState = script.lastReadState;
  const bool stop = OpText(engine, record);
  if (script.pendingTextSerial != serial) {
    SetPendingText(engine, SubstituteNames(engine, script.pendingText));
  }
  if (script.lastReadState != readState) UpdateButtonHover(engine);
  return stop;
}

bool OpNamePreset(Engine& engine, Record& record) {
  const uint8_t n = record.U8();
  if (record.bad) return RefuseShortRecord(engine, record);
  const auto& names = engine.state.machine.names;
  // A number past the last name is reported and the record ends, leaving the current speaker
  // unchanged.
  if (n >= names.size()) {
    engine.reporter.ScriptError(kRunTimeError, "NAME_PRESET: there is no character name " +
                                                   std::to_string(n) + " (0 to 3)");
    return EndRecord(engine, record);
  }
  const std::string name = names[n];
  SetSpeakerName(engine, name, 0xFFFFFFFFu);
  engine.state.message.speakerName = name;
  return EndRecord(engine, record);
}

bool OpNameText(Engine& engine, Record& record) {
  const int index = record.Text();
  if (record.bad) return RefuseShortRecord(engine, record);
  const std::string text = TextOf(engine.state.slots[record.slot], index, engine.reporter);
  SetSpeakerName(engine, SubstituteNames(engine, text), 0xFFFFFFFFu);
  // The unsubstituted text is kept for the backlog, so a name written as "$0" stays "$0" in
  // speakerName while the rendered name shows character name 0.
  engine.state.message.speakerName = text;
  return EndRecord(engine, record);
}

bool OpClearPage(Engine& engine, Record& record) {
  ClearPage(engine);
  return EndFrame(engine, record);
}

bool OpWindowOpen(Engine& engine, Record& record) {
  StartWindowOpen(engine);
  return EndFrame(engine, record);
}

bool OpWindowClose(Engine& engine, Record& record) {
  StartWindowClose(engine);
  return EndFrame(engine, record);
}

bool OpWindowShown(Engine& engine, Record& record) {
  const uint8_t shown = record.U8();
  if (record.bad) return RefuseShortRecord(engine, record);
  // The value is stored as given; TypeStep starts the window's fade-in for the next line only
  // while S14 is 0.
  engine.state.vars.s[14] = shown;
  return EndRecord(engine, record);
}

bool OpWindowMode(Engine& engine, Record& record) {
  const uint8_t mode = record.U8();
  if (record.bad) return RefuseShortRecord(engine, record);
  SetTextWindowMode(engine, mode);
  return EndRecord(engine, record);
}

bool OpCustomFrame(Engine& engine, Record& record) {
  const int index = record.Text();
  std::array<int, 8> values{};
  // The eight signed 16-bit numbers are read in order after the text index; a short record is
  // detected only after all of them are read.
  for (int& value : values) value = record.I16();
  if (record.bad) return RefuseShortRecord(engine, record);
  SetCustomFrame(engine, TextOf(engine.state.slots[record.slot], index, engine.reporter), values);
  return EndRecord(engine, record);
}

}  // namespace koru
