/*
 * Carries the script's sound records to the sound system. Each handler pulls its operand out of
 * the record and refuses a record too short for it. It then calls the matching operation in
 * sound/sound.h or the movie player and closes the record. Names come from the slot's text table
 * through NameOperand. Only the movie handler finishes through EndFrame instead of EndRecord.
 */
#include "sound/sound_commands.h"

#include <cstdio>

#include "archive/archives.h"
#include "core/engine.h"
#include "script/compiled_script.h"
#include "sound/movie.h"
#include "sound/sound.h"

namespace koru {
namespace {

// Reads the record's one text operand; false (the record refused) when it is short.
bool NameOperand(Engine& engine, Record& record, std::string* name) {
  // The index is used only when record.bad is still clear after the read.
  const int index = record.Text();
  if (record.bad) return false;
  *name = TextOf(engine.state.slots[record.slot], index, engine.reporter);
  return true;
}

bool EndFrame(Engine& engine, Record& record) {
  // Stores the record's position as this slot's script position and reports success.
  engine.state.script.position[record.slot] = static_cast<int32_t>(record.pos);
  return true;
}

// A music number that nothing holds plays nothing; the developer is told which entry is
// missing ("BGM: M02 がない"), whatever the sound device and the music setting.
void ReportMissingMusic(Engine& engine, int n) {
  const ArchiveSet& archives = engine.state.archives;
  char entry[16];
  std::string path;
  uint32_t offset = 0;
  // With the music archive in use, an entry that FindMusicEntry finds needs no report. Otherwise
  // the entry is named Mnn, so n = 2 reports M02.
  if (archives.musicFromArchive) {
    if (FindMusicEntry(archives, n, &path, &offset)) return;
    std::snprintf(entry, sizeof entry, "M%02d", n);
  } else {
    // Otherwise the compressed archive is searched under BGMnn, so n = 7 looks for BGM07.
    std::snprintf(entry, sizeof entry, "BGM%02d", n);
    if (archives.compressedMusic.Find(entry) >= 0) return;
    // Without either archive the entry is named as the usual music archive would hold it.
    if (archives.compressedMusic.entryCount == 0) std::snprintf(entry, sizeof entry, "M%02d", n);
  }
  // This is only a report: OpMusic still calls PlayMusic afterwards.
  engine.reporter.ScriptError(kRunTimeError,
                              "BGM: " + std::string(entry) + " \x82\xaa\x82\xc8\x82\xa2");
}

}  // namespace

bool OpVoice(Engine& engine, Record& record) {
  std::string name;
  if (!NameOperand(engine, record, &name)) return RefuseShortRecord(engine, record);
  // Skipping silences only the voice itself. lastVoice and the page's voice are still set, so
  // replay can find it.
  if (engine.state.modes.skipMode == 0) PlayVoice(engine, name);
  SetLastVoice(engine, name);
  if (engine.state.vars.s[1] != 0) engine.state.message.pageVoices = name;
  return EndRecord(engine, record);
}

bool OpEffect(Engine& engine, Record& record) {
  std::string name;
  if (!NameOperand(engine, record, &name)) return RefuseShortRecord(engine, record);
  PlayEffect(engine, name);
  return EndRecord(engine, record);
}

bool OpLoopEffect(Engine& engine, Record& record) {
  std::string name;
  if (!NameOperand(engine, record, &name)) return RefuseShortRecord(engine, record);
  PlayLoopEffect(engine, name);
  return EndRecord(engine, record);
}

bool OpEffectsOff(Engine& engine, Record& record) {
  StopEffects(engine);
  return EndRecord(engine, record);
}

bool OpEffectFadeOut(Engine& engine, Record& record) {
  FadeOutEffect(engine);
  return EndRecord(engine, record);
}

bool OpMulti(Engine& engine, Record& record) {
  std::string name;
  if (!NameOperand(engine, record, &name)) return RefuseShortRecord(engine, record);
  PlayMulti(engine, name);
  return EndRecord(engine, record);
}

bool OpMusic(Engine& engine, Record& record) {
  const int16_t n = record.I16();
  if (record.bad) return RefuseShortRecord(engine, record);
  // Zero goes to PlayMusic with no report; only positive numbers are checked for a missing entry.
  if (n >= 0) {
    if (n > 0) ReportMissingMusic(engine, n);
    PlayMusic(engine, n);
  } else {
    // A negative number is a fade: -4 fades out with step 4.
    FadeOutMusic(engine, -n);
  }
  return EndRecord(engine, record);
}

bool OpMovie(Engine& engine, Record& record) {
  const int index = record.Text();
  if (record.bad) return RefuseShortRecord(engine, record);
  // A negative text index means no name and is passed on as the empty string.
  const std::string name =
      index < 0 ? std::string() : TextOf(engine.state.slots[record.slot], index, engine.reporter);
  PlayMovie(engine, name);
  return EndFrame(engine, record);
}

}  // namespace koru
