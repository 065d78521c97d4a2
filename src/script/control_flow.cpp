// [SECTION] Jumps and calls
// [SECTION] Conditions, loops and blocks
// [SECTION] Case blocks
#include <string>

#include "archive/archive_file.h"
#include "core/engine.h"
#include "graphics/movement.h"
#include "graphics/picture_cache.h"
#include "present/choices.h"
#include "present/click_map.h"
#include "script/compiled_script.h"
#include "script/expression.h"
#include "script/opcodes.h"
#include "script/operations.h"
#include "script/variables.h"

namespace koru {
namespace {

// The system's messages, cp932: "スクリプト(", ")がない", "ラベル:",
// "ネストエラーでリターンできない", "ブロックネストエラー。停止します。".
const char kScriptOpen[] = "\x83\x58\x83\x4e\x83\x8a\x83\x76\x83\x67\x28";
const char kMissingClose[] = "\x29\x82\xaa\x82\xc8\x82\xa2";
const char kLabelPrefix[] = "\x83\x89\x83\x78\x83\x8b\x3a";
const char kReturnNestError[] =
    "\x83\x6c\x83\x58\x83\x67\x83\x47\x83\x89\x81\x5b\x82\xc5\x83\x8a\x83\x5e\x81\x5b\x83\x93\x82"
    "\xc5\x82\xab\x82\xc8\x82\xa2";
const char kBlockNestError[] =
    "\x83\x75\x83\x8d\x83\x62\x83\x4e\x83\x6c\x83\x58\x83\x67\x83\x47\x83\x89\x81\x5b\x81\x42\x92"
    "\xe2\x8e\x7e\x82\xb5\x82\xdc\x82\xb7\x81\x42";

// The block depth saved with the current call. The call depth comes back from save data too, so
// it is checked rather than trusted.
int32_t SavedBlockDepth(const ScriptState& script) {
  return script.callDepth >= 0 && script.callDepth <= kMaxCallDepth
             ? script.savedBlockDepth[script.callDepth]
             : 0;
}

bool Evaluate(Engine& engine, Record& record, bool conditionMode) {
  return Evaluate(engine.state.vars, engine.reporter, record.code, record.end, &record.pos,
                  conditionMode);
}

}  // namespace

// [SECTION] Jumps and calls

bool Jump(Engine& engine, const std::string& target, bool isCall) {
  GameState& state = engine.state;
  ScriptState& script = state.script;
  Variables& vars = state.vars;
  if (isCall && (script.callDepth < 0 || script.callDepth >= kMaxCallDepth)) {
    engine.reporter.ScriptError(kRunTimeError, "CALL " + target + " refused: calls are nested " +
                                                   std::to_string(kMaxCallDepth) + " deep");
    return true;
  }
  const std::string name = UpperCaseCp932(target);
  vars.s[15] = 0;
  vars.s[20] = 0;

  const int32_t oldBlockDepth = script.blockDepth;
  const int32_t oldCallDepth = script.callDepth;
  if (isCall) {
    script.callStack[script.callDepth] = CallEntry{state.slots[0].name, script.position[0]};
    script.callDepth += 1;
    script.savedBlockDepth[script.callDepth] = script.blockDepth;
  } else {
    script.blockDepth = 0;
    script.callDepth = 0;
  }
  vars.s[800] = script.callDepth;

  const size_t colon = name.find(':');
  const std::string scriptName = name.substr(0, colon);
  const std::string label = colon == std::string::npos ? std::string() : name.substr(colon + 1);
  const ScriptPlace place = engine.reporter.RunTimePlace();
  if (LoadScript(engine, scriptName, 0)) {
    // The caller goes on after its jump record, so it keeps its depths too: a failed jump inside
    // a block must not make the block's closing brace a nesting error.
    script.blockDepth = oldBlockDepth;
    script.callDepth = oldCallDepth;
    vars.s[800] = script.callDepth;
    engine.reporter.ScriptError(kRunTimeError, kScriptOpen + scriptName + kMissingClose);
    return true;
  }
  script.position[0] = 0;
  if (!label.empty()) {
    const int number = FindLabel(state.slots[0], label);
    if (number < 0) {
      // Reported where the jump was made; the script then starts at its beginning.
      engine.reporter.ScriptErrorAt(place, kLabelPrefix + label);
    } else {
      script.position[0] = LabelAddress(state.slots[0], number);
    }
  }
  state.modes.waitState = kWaitNone;
  return false;
}

bool OpJmp(Engine& engine, Record& record) {
  const int index = record.Text();
  if (record.bad) return RefuseShortRecord(engine, record);
  const std::string target = TextOf(engine.state.slots[record.slot], index, engine.reporter);
  // A jump to another script starts with an empty picture cache and freshly made images. In a
  // replayed scene (S1 2) a jump ends the replay: the gallery comes back instead.
  LoadPicture(engine, "");
  RestoreImages(engine, 1);
  if (engine.state.vars.s[1] == 2 && engine.state.routes.endRecollection) {
    engine.state.routes.endRecollection(engine);
    return true;
  }
  if (!Jump(engine, target, false)) record.pos = engine.state.script.position[0];
  return EndRecord(engine, record);
}

bool OpCall(Engine& engine, Record& record) {
  const int index = record.Text();
  if (record.bad) return RefuseShortRecord(engine, record);
  const std::string target = TextOf(engine.state.slots[record.slot], index, engine.reporter);
  engine.state.script.position[record.slot] = static_cast<int32_t>(record.pos);
  if (!Jump(engine, target, true)) record.pos = engine.state.script.position[0];
  return EndRecord(engine, record);
}

bool OpGo(Engine& engine, Record& record) {
  const int index = record.Text();
  if (record.bad) return RefuseShortRecord(engine, record);
  ScriptState& script = engine.state.script;
  const ScriptSlot& slot = engine.state.slots[record.slot];
  const std::string& label = TextOf(slot, index, engine.reporter);
  const int number = FindLabel(slot, label);
  if (number < 0) {
    engine.reporter.ScriptError(kRunTimeError, kLabelPrefix + label);
    return EndRecord(engine, record);
  }
  record.pos = static_cast<size_t>(LabelAddress(slot, number));
  script.blockDepth = SavedBlockDepth(script);
  return EndRecord(engine, record);
}

bool OpEnd(Engine& engine, Record& record) {
  GameState& state = engine.state;
  ScriptState& script = state.script;
  // The end of a replayed scene (called from the gallery at depth 1) returns to the gallery.
  if (script.callDepth == 1 && state.vars.s[1] == 2 && state.routes.endRecollection) {
    state.routes.endRecollection(engine);
    return true;
  }
  if (script.callDepth <= 0) {
    engine.reporter.ScriptError(kRunTimeError, kReturnNestError);
    state.modes.gameMode = kModeIdle;
    return EndRecord(engine, record);
  }
  if (script.callDepth > kMaxCallDepth) {
    return StopScript(engine, "call depth " + std::to_string(script.callDepth) +
                                  " is beyond the call stack; the script stops");
  }
  script.blockDepth = script.savedBlockDepth[script.callDepth];
  script.callDepth -= 1;
  state.vars.s[800] = script.callDepth;
  const CallEntry caller = script.callStack[script.callDepth];
  if (LoadScript(engine, caller.scriptName, 0)) {
    // The caller was loaded before, so only a vanished archive gets here: nothing to return to.
    state.modes.gameMode = kModeIdle;
    return true;
  }
  script.position[0] = caller.returnPosition;
  return true;
}

// [SECTION] Conditions, loops and blocks

bool OpAssign(Engine& engine, Record& record) {
  Evaluate(engine, record, false);
  return EndRecord(engine, record);
}

bool OpIf(Engine& engine, Record& record) {
  engine.state.script.skipNext = Evaluate(engine, record, true) ? 0 : 1;
  return EndRecord(engine, record);
}

bool OpElse(Engine& engine, Record& record) {
  // Runs only right after a block that was passed over: after a one-line IF whose statement was
  // passed over, skipNext is 0 again and the ELSE part is passed over too.
  ScriptState& script = engine.state.script;
  script.skipNext = script.skipNext == 2 ? 0 : 1;
  return EndRecord(engine, record);
}

bool OpBlockOpen(Engine& engine, Record& record) {
  record.U8();  // the block kind
  const uint16_t end = record.U16();
  if (record.bad) return RefuseShortRecord(engine, record);
  ScriptState& script = engine.state.script;
  if (script.skipNext == 1) {
    record.pos = end;
    script.skipNext = 2;
  } else {
    script.blockDepth += 1;
  }
  return EndRecord(engine, record);
}

bool OpBlockClose(Engine& engine, Record& record) {
  const uint8_t kind = record.U8();
  const uint16_t back = record.U16();
  if (record.bad) return RefuseShortRecord(engine, record);
  GameState& state = engine.state;
  ScriptState& script = state.script;
  if (script.blockDepth < 1) {
    engine.reporter.ScriptError(kRunTimeError, kBlockNestError);
    state.modes.gameMode = kModeIdle;
  } else {
    script.blockDepth -= 1;
  }
  state.vars.s[801] = script.blockDepth;
  if (kind == kBlockLoop) record.pos = back;
  return EndRecord(engine, record);
}

bool OpCaseEnd(Engine& engine, Record& record) {
  const ScriptState& script = engine.state.script;
  if (script.blockDepth < 0 || script.blockDepth >= kCaseDepths) {
    engine.reporter.ScriptError(kRunTimeError, "no case block at depth " +
                                                   std::to_string(script.blockDepth) +
                                                   "; going on after the record");
    record.pos = record.end;
    return EndRecord(engine, record);
  }
  record.pos = static_cast<size_t>(script.breakPosition[script.blockDepth]);
  return EndRecord(engine, record);
}

// [SECTION] Case blocks

bool OpCaseBlock(Engine& engine, Record& record) {
  GameState& state = engine.state;
  ScriptState& script = state.script;
  const uint8_t opcode = record.opcode;

  uint16_t presetRef = kRefNone;
  int mapName = -1;
  if (opcode == kOpSelect) presetRef = record.U16();
  if (opcode == kOpClickMap) mapName = record.Text();
  const int n = record.U8();
  int32_t addresses[256];
  for (int i = 0; i <= n; ++i) addresses[i] = record.U16();
  if (record.bad) return RefuseShortRecord(engine, record);

  script.blockDepth += 1;
  state.vars.s[801] = script.blockDepth;
  const int depth = script.blockDepth;
  if (n > kMaxCases || depth >= kCaseDepths) {
    // The choice tables hold kMaxCases cases for each of the depths 0..9: the block is passed
    // over (its closing brace takes the depth back).
    engine.reporter.ScriptError(
        kRunTimeError,
        std::string(kOperationTable[opcode].name) + " refused: " +
            (n > kMaxCases
                 ? std::to_string(n) + " cases (at most " + std::to_string(kMaxCases) + ")"
                 : "case blocks nested deeper than " + std::to_string(kCaseDepths - 1)) +
            "; the block is passed over");
    record.pos = static_cast<size_t>(addresses[n]);
    return EndRecord(engine, record);
  }
  const int preset = opcode == kOpSelect && presetRef != kRefNone
                         ? ReadRef(state.vars, presetRef, engine.reporter)
                         : 0;

  const std::vector<uint8_t>& code = state.slots[record.slot].code;
  int visible = 0;
  int first = n;
  std::array<size_t, kMaxCases> afterCase{};
  for (int i = 0; i < n; ++i) {
    RecordHeader header;
    if (!ReadRecordHeader(code, static_cast<size_t>(addresses[i]), &header) ||
        header.opcode != kOpCase) {
      return StopScript(engine, std::string(kOperationTable[opcode].name) + " at offset " +
                                    std::to_string(record.start) + ": case " + std::to_string(i) +
                                    " does not address a CASE record; the script stops");
    }
    afterCase[i] = header.next;
    Record item;
    item.code = code.data();
    item.start = static_cast<size_t>(addresses[i]);
    item.end = header.next;
    item.pos = header.operands;
    item.slot = record.slot;
    item.opcode = header.opcode;
    const int textIndex = item.Text();
    if (item.bad || item.pos >= item.end) return RefuseShortRecord(engine, item);
    const std::string& text = TextOf(state.slots[record.slot], textIndex, engine.reporter);
    script.caseEnabled[i] = 1;
    bool offered = false;
    if (code[item.pos] == kTokEnd) {
      // "()": always offered, never taken by SWITCH.
      item.pos += 1;
      offered = true;
    } else if (Evaluate(state.vars, engine.reporter, item.code, item.end, &item.pos, true)) {
      offered = true;
      if (opcode == kOpSwitch && first == n) first = i;
    } else {
      script.caseEnabled[i] = 0;
    }
    if (offered) {
      script.choiceTexts[depth][visible] = text;
      script.choiceTargets[depth][visible] = static_cast<int32_t>(item.pos);
      ++visible;
    }
  }
  script.breakPosition[depth] = addresses[n];

  if (opcode == kOpSwitch) {
    script.position[record.slot] =
        static_cast<int32_t>(first < n ? afterCase[first] : static_cast<size_t>(addresses[n]));
    return false;
  }
  if (opcode == kOpSelect && preset != 0) {
    if (preset >= 1 && preset <= n) {
      script.position[record.slot] = static_cast<int32_t>(afterCase[preset - 1]);
      return false;
    }
    engine.reporter.ScriptError(kRunTimeError, "SELECT preset " + std::to_string(preset) +
                                                   " refused: the block has " + std::to_string(n) +
                                                   " cases; the choices are shown");
  }
  script.choiceCount[depth] = visible;
  script.position[record.slot] = static_cast<int32_t>(record.pos);
  // The choice bars or the click map take over (gameMode 2 or 3) and continue the script at the
  // picked item's target.
  if (opcode == kOpSelect) {
    StartChoice(engine);
    return true;
  }
  script.clickMapName = TextOf(state.slots[record.slot], mapName, engine.reporter);
  StartClickMap(engine, script.clickMapName, n);
  // A map that cannot be shown (no "_MAP", no such map) is passed over: the script goes on at
  // the block's closing brace. Going on at the record after CLICKMAP would open the block a
  // second time, and its first case would then leave through the break position of a depth that
  // no case block set.
  if (state.modes.gameMode != kModeClickMap) {
    script.position[record.slot] = addresses[n];
  }
  return true;
}

}  // namespace koru
