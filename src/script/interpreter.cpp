// [SECTION] Stepping: RunInterpreter and the frame step of script mode
// [SECTION] Common endings and reports
// [SECTION] Text lines and waits
#include "script/interpreter.h"

#include <cstdio>

#include "core/engine.h"
#include "debug/error_report.h"
#include "platform/text_encoding.h"
#include "present/message_text.h"
#include "script/compiled_script.h"
#include "script/opcodes.h"
#include "script/operations.h"
#include "script/variables.h"
#include "sound/sound.h"

namespace koru {
namespace {

// Records run between reads of the clock in RunScriptFrame; a larger value reads the clock less
// often but lets a frame overrun its script budget by more records.
constexpr int kRecordsPerClockCheck = 16;

bool VoicePlaying(const Engine& engine) { return IsVoicePlaying(engine); }
bool EffectPlaying(const Engine& engine) { return IsEffectPlaying(engine); }

// One stderr line per record: the slot 0 script's name and the source line as FormatScriptLine
// renders them, the record's offset, and the operation name, or "?" and the opcode when the code
// has no name.
void Trace(const Engine& engine, const Record& record) {
  const char* name = kOperationTable[record.opcode].name;
  std::string opName = name ? name : "?" + std::to_string(record.opcode);
  std::fprintf(stderr, "trace: %s @%zu %s\n",
               FormatScriptLine(Cp932ToUtf8(engine.state.slots[0].name), record.line).c_str(),
               record.start, opName.c_str());
}

}  // namespace

// [SECTION] Stepping: RunInterpreter and the frame step of script mode

bool RunInterpreter(Engine& engine, int slot) {
  GameState& state = engine.state;
  const Modes& modes = state.modes;
  const int32_t s12 = state.vars.s[12];
  // Each refusal below returns true, which the frame loop takes as a stop, and leaves the position
  // as it was, so the same record is tried again on a later call.
  if (modes.typingState != 0) return true;
  // S12 1 lets the script run on while sprites change during a transition (busyState 3). With
  // nothing running (busyState 0) it runs too: refusing then would stop the story for good.
  if (s12 == 0 && modes.busyState != 0) return true;
  // With S12 at 1 only busyState 1 and 2 hold the script; an S12 other than 0 and 1 lets it run
  // whatever busyState is.
  if (s12 == 1 && (modes.busyState == 1 || modes.busyState == 2)) return true;
  if (modes.windowOpenStep != 0 || modes.windowCloseStep != 0) return true;
  // A slot outside the slot array stops the frame quietly, with no report.
  if (slot < 0 || slot >= kScriptSlotCount) return true;

  ScriptState& script = state.script;
  const ScriptSlot& loaded = state.slots[slot];
  const int32_t position = script.position[slot];
  // S802 gets the offset of the record about to run; OpText sets it again to the record after a
  // text line.
  state.vars.s[802] = position;
  RecordHeader header;
  // A negative position is refused before the cast, which would otherwise turn it into a huge
  // offset.
  if (position < 0 || !ReadRecordHeader(loaded.code, static_cast<size_t>(position), &header)) {
    return StopScript(engine, "the record at offset " + std::to_string(position) + " of " +
                                  loaded.name + " runs past the end of the code; the script stops");
  }
  script.line[slot] = header.line;
  // A one-shot skip: the record is passed over without its handler. A block-open record is not
  // skipped and runs with skipNext still 1. Returning false lets the frame go on.
  if (script.skipNext == 1 && header.opcode != kOpBlockOpen) {
    script.skipNext = 0;
    script.position[slot] = static_cast<int32_t>(header.next);
    return false;
  }

  // The cursor starts at the operands and ends at header.next; EndRecord stores record.pos, so the
  // position advances by what the handler read unless the handler moves pos itself, as OpNothing
  // does.
  Record record;
  record.code = loaded.code.data();
  record.start = static_cast<size_t>(position);
  record.end = header.next;
  record.pos = header.operands;
  record.slot = slot;
  record.line = header.line;
  record.opcode = header.opcode;
  // The trace and the hook see each record that reaches its handler, but not one passed over by
  // skipNext.
  if (engine.options.trace) Trace(engine, record);
  if (engine.options.recordHook) {
    engine.options.recordHook(engine, slot, position, header.line, header.opcode);
  }

  const Operation& operation = kOperationTable[header.opcode];
  // The handler's result is the stop flag of the frame loop.
  if (operation.handler) return operation.handler(engine, record);
  // A code that no operation has (a damaged or foreign script): the record is passed over.
  record.pos = record.end;
  return EndRecord(engine, record);
}

int RunScriptFrame(Engine& engine) {
  GameState& state = engine.state;
  Modes& modes = state.modes;
  int records = 0;
  // Returns the number of records run this frame, 0 outside script mode.
  if (modes.gameMode != kModeScript) return 0;
  if (modes.skipMode != 0) {
    // Skipping ends a page wait together with its page, and a click wait at once.
    if (modes.waitState == kWaitPageClick) ClearPage(engine);
    if (modes.waitState == kWaitPageClick || modes.waitState == kWaitClick) {
      modes.waitState = kWaitNone;
    }
  }
  // Only the no-wait case runs records. The waits just count down or poll the sound, so a wait
  // that ends here lets records run from the next frame on.
  switch (modes.waitState) {
    case kWaitNone: {
      int nextClockCheck = kRecordsPerClockCheck;
      for (;;) {
        const bool stop = RunInterpreter(engine, 0);
        ++records;
        // A record that sets rerunInterpreter (OpText in skip mode) has the following records run
        // at once, with their stop results ignored, up to the per-frame cap; OpVsync clears the
        // flag and ends such a chain.
        while (modes.rerunInterpreter != 0 && records < kMaxRecordsPerFrame) {
          modes.rerunInterpreter = 0;
          RunInterpreter(engine, 0);
          ++records;
        }
        // Ends on a stop, on a transition starting, on leaving script mode, or at the cap; for
        // example, a record that enters choice mode ends the frame.
        if (stop || modes.busyState != 0 || modes.gameMode != kModeScript ||
            records >= kMaxRecordsPerFrame) {
          break;
        }
        // The clock is read every few records only: a record takes well under a microsecond,
        // so the budget overshoots by microseconds at most.
        if (records >= nextClockCheck) {
          nextClockCheck = records + kRecordsPerClockCheck;
          const int32_t now = static_cast<int32_t>(engine.platform.CurrentMilliseconds());
          if (now - state.timing.frameStart > kFrameScriptMilliseconds) break;
        }
      }
      break;
    }
    case kWaitPageClick:
    case kWaitClick:
      // Auto mode counts down one per frame. A countdown that reaches 0 while a voice plays is put
      // back to 1: from 1 with a voice playing it goes to 0, is set to 1 again, and is tried on
      // the next frame.
      if (modes.autoMode != 0 && modes.autoCountdown != 0) {
        --modes.autoCountdown;
        if (modes.autoCountdown == 0 && VoicePlaying(engine)) modes.autoCountdown = 1;
        if (modes.autoCountdown == 0) {
          if (modes.waitState == kWaitPageClick) ClearPage(engine);
          modes.waitState = kWaitNone;
        }
      }
      break;
    // The sound waits poll once a frame and clear when their sound stops; the combined wait needs
    // both silent.
    case kWaitVoice:
      if (!VoicePlaying(engine)) modes.waitState = kWaitNone;
      break;
    case kWaitEffect:
      if (!EffectPlaying(engine)) modes.waitState = kWaitNone;
      break;
    case kWaitVoiceAndEffect:
      if (!VoicePlaying(engine) && !EffectPlaying(engine)) modes.waitState = kWaitNone;
      break;
    default:
      break;
  }
  return records;
}

// Only in choice or click-map mode. The current block depth's targets give slot 0's new position;
// at depth 1 with a choiceCount of 3, indices 0..2 are accepted. False changes nothing.
bool PickChoice(Engine& engine, int index) {
  GameState& state = engine.state;
  const ScriptState& script = state.script;
  const int depth = script.blockDepth;
  if (state.modes.gameMode != kModeChoice && state.modes.gameMode != kModeClickMap) return false;
  if (depth < 0 || depth >= kCaseDepths) return false;
  if (index < 0 || index >= script.choiceCount[depth]) return false;
  state.script.position[0] = script.choiceTargets[depth][index];
  state.modes.gameMode = kModeScript;
  return true;
}

// [SECTION] Common endings and reports

// The interpreter is not stepped again until a script is started anew.
bool StopScript(Engine& engine, const std::string& why) {
  // Returns true so that callers can return it at once as their stop result.
  engine.reporter.ScriptError(kRunTimeError, why);
  engine.state.modes.gameMode = kModeIdle;
  return true;
}

// Stores the cursor as the new position. A nonzero S10 makes every record that ends this way stop
// the frame loop.
bool EndRecord(Engine& engine, Record& record) {
  engine.state.script.position[record.slot] = static_cast<int32_t>(record.pos);
  return engine.state.vars.s[10] != 0;
}

// Like EndRecord, but always a stop.
bool EndFrame(Engine& engine, const Record& record) {
  engine.state.script.position[record.slot] = static_cast<int32_t>(record.pos);
  return true;
}

// Called when record.bad is set after an operand read; the report names the operation, or says
// "unknown" for a code with no name.
bool RefuseShortRecord(Engine& engine, Record& record) {
  const char* name = kOperationTable[record.opcode].name;
  return StopScript(engine, std::string("the ") + (name ? name : "unknown") + " record at offset " +
                                std::to_string(record.start) +
                                " is shorter than its operands; the script stops");
}

// Passes over any operands unread.
bool OpNothing(Engine& engine, Record& record) {
  record.pos = record.end;
  return EndRecord(engine, record);
}

// [SECTION] Text lines and waits

bool OpText(Engine& engine, Record& record) {
  GameState& state = engine.state;
  const int index = record.Text();
  if (record.bad) return RefuseShortRecord(engine, record);
  // The text is handed on as stored: the message text unit (OpMessageText, around this
  // operation) replaces its name placeholders.
  const std::string& text = TextOf(state.slots[record.slot], index, engine.reporter);
  // In the staff roll the line goes to the roll and nothing else happens: no pending text and no
  // read flags. The frame stops.
  if (state.modes.gameMode == kModeStaffRoll) {
    state.script.position[record.slot] = static_cast<int32_t>(record.pos);
    Call(state.routes.addRollLine, engine, text);
    return true;
  }
  ScriptState& script = state.script;
  Variables& vars = state.vars;
  script.pendingText = text;
  // The serial rises with every line, so two identical texts in a row still differ.
  ++script.pendingTextSerial;
  script.position[record.slot] = static_cast<int32_t>(record.pos);
  vars.s[802] = static_cast<int32_t>(record.pos);

  Modes& modes = state.modes;
  if (script.readFlagBase >= 0) {
    // The read flag of a line is the base plus the slot's current source line.
    const int64_t flag = static_cast<int64_t>(script.readFlagBase) + script.line[record.slot];
    if (TestReadFlag(vars, flag)) {
      vars.s[809] = 1;
      // G65 1 resumes skipping over read text; on unread text a G65 below 2 ends skipping, so a
      // G65 of 2 or more skips unread text too.
      if (vars.g[65] == 1) modes.skipMode = modes.skipResume;
    } else {
      vars.s[809] = 0;
      if (vars.g[65] < 2) modes.skipMode = 0;
    }
    // The quick buttons would be refreshed here when the read state changes.
    if (vars.s[809] != script.lastReadState) script.lastReadState = vars.s[809];
    // The range report does not end the record: the flag is set all the same.
    if (flag < 0 || flag >= kReadFlagCount) {
      engine.reporter.ScriptError(kRunTimeError, "read flag " + std::to_string(flag) +
                                                     " lies outside the " +
                                                     std::to_string(kReadFlagCount) + " flags");
    }
    SetReadFlag(vars, flag);
  } else {
    // With no read-flag base, every line counts as read.
    vars.s[809] = 1;
  }
  // In skip mode, the records after the text run in the same frame.
  if (modes.skipMode != 0) modes.rerunInterpreter = 1;
  return true;
}

bool OpPageWait(Engine& engine, Record& record) {
  engine.state.modes.waitState = kWaitPageClick;
  engine.state.script.position[record.slot] = static_cast<int32_t>(record.pos);
  return true;
}

bool OpClickWait(Engine& engine, Record& record) {
  Modes& modes = engine.state.modes;
  modes.waitState = kWaitClick;
  // The click wait also calls AutoAdvanceDelay with 20; the page wait does not.
  AutoAdvanceDelay(engine, 20);
  engine.state.script.position[record.slot] = static_cast<int32_t>(record.pos);
  return true;
}

bool OpUntil(Engine& engine, Record& record) {
  const uint8_t what = record.U8();
  if (record.bad) return RefuseShortRecord(engine, record);
  Modes& modes = engine.state.modes;
  // Skip mode ignores the wait and ends the record as usual; otherwise the frame stops even when
  // nothing is playing.
  if (modes.skipMode != 0) return EndRecord(engine, record);
  const bool voice = VoicePlaying(engine), effect = EffectPlaying(engine);
  // 1 waits for the voice and 2 for the effect; any other value waits for both.
  if (what == 1) {
    if (voice) modes.waitState = kWaitVoice;
  } else if (what == 2) {
    if (effect) modes.waitState = kWaitEffect;
  } else if (voice || effect) {
    modes.waitState = kWaitVoiceAndEffect;
  }
  engine.state.script.position[record.slot] = static_cast<int32_t>(record.pos);
  return true;
}

bool OpSleep(Engine& engine, Record& record) {
  const int16_t milliseconds = record.I16();
  if (record.bad) return RefuseShortRecord(engine, record);
  // Signed 16-bit, so the wait is at most 32767 ms; it is ignored in skip mode, but the frame
  // still stops.
  if (engine.state.modes.skipMode == 0) engine.state.modes.waitTimer = milliseconds;
  engine.state.script.position[record.slot] = static_cast<int32_t>(record.pos);
  return true;
}

bool OpStop(Engine& engine, Record& record) {
  // Ends skipping and the frame.
  engine.state.modes.skipMode = 0;
  engine.state.script.position[record.slot] = static_cast<int32_t>(record.pos);
  return true;
}

bool OpGame(Engine& engine, Record& record) {
  engine.state.script.position[record.slot] = static_cast<int32_t>(record.pos);
  return true;
}

bool OpVsync(Engine& engine, Record& record) {
  // Clearing the flag ends a skip-mode rerun chain at this record.
  engine.state.modes.rerunInterpreter = 0;
  engine.state.script.position[record.slot] = static_cast<int32_t>(record.pos);
  return true;
}

// The script stays on this record until a load, a menu jump or the return to the title moves it.
bool OpWhipper(Engine&, Record&) { return true; }

// True when slot 0 rests with no wait on a game-clear record; a position with no readable header
// gives false.
bool HeldOnGameClear(const GameState& state) {
  const int32_t position = state.script.position[0];
  RecordHeader header;
  return state.modes.waitState == kWaitNone && position >= 0 &&
         ReadRecordHeader(state.slots[0].code, static_cast<size_t>(position), &header) &&
         header.opcode == kOpGameClr;
}

}  // namespace koru
