// The interpreter: executes the compiled script of slot 0, one line record per call of
// RunInterpreter, with no thread and no loop of its own. Each frame the frame loop calls
// RunScriptFrame, which steps until a record ends the frame, the frame's 10 ms are spent, or
// something starts that the script must wait for. Every wait of the story is a field of GameState
// (waitState, waitTimer, busyState, typingState, the window fades) that stops the stepping.
//
// Dispatch: one table of 256 operations indexed by operation code, each with its name and its
// handler. A code with a name but no handler is an operation this engine does not carry yet: its
// record is passed over by its payload length and reported once. A code without a name is not an
// operation at all and is passed over silently.
//
// Touches GameState: the slots and ScriptState, the modes (gameMode, waitState, rerunInterpreter,
// skipMode, autoCountdown, waitTimer), the variables (S1, S10, S12, S15, S20, S800-S802, S809,
// G65) and the read flags. Reports through the engine's ErrorReporter.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace koru {

class Engine;

// How long the interpreter may step in one frame, measured from the frame's start (the clock is
// read every 16 records, so the budget overshoots by a few microseconds at most).
constexpr int kFrameScriptMilliseconds = 10;
// Records one frame may execute whatever the clock says. The headless clock does not move while
// the interpreter runs, so without this an endless loop without a wait would never end its
// frame; with it, such a loop runs 100000 records a frame, the same on every machine.
constexpr int kMaxRecordsPerFrame = 100000;

// The record being executed. Its operands lie between `pos` and `end`; each read advances `pos`
// (the read position). A read that would pass `end` yields 0 and sets `bad`, so a record shorter
// than its operands is never read past.
struct Record {
  const uint8_t* code = nullptr;
  size_t start = 0;  // offset of the record
  size_t end = 0;    // offset of the next record
  size_t pos = 0;    // read position
  int slot = 0;
  int16_t line = 0;
  uint8_t opcode = 0;
  bool bad = false;

  uint8_t U8() {
    if (end - pos < 1) return Short();
    return code[pos++];
  }
  uint16_t U16() {
    if (end - pos < 2) return Short();
    uint16_t v = static_cast<uint16_t>(code[pos] | (code[pos + 1] << 8));
    pos += 2;
    return v;
  }
  int16_t I16() { return static_cast<int16_t>(U16()); }
  int Text() { return I16(); }  // a text index; -1 for none

 private:
  uint8_t Short() {
    bad = true;
    pos = end;
    return 0;
  }
};

// Executes one record. Returns true when the frame's stepping is to end.
using OperationHandler = bool (*)(Engine& engine, Record& record);

struct Operation {
  const char* name = nullptr;  // the keyword of the operation; nullptr: not an operation
  OperationHandler handler = nullptr;
};

// The dispatch table, indexed by operation code.
extern const std::array<Operation, 256> kOperationTable;

// Executes one record of `slot` (the engine always passes 0). With EngineOptions::trace every
// executed record is printed to stderr as "trace: NAME(line) @offset OPERATION", NAME being the
// script in slot 0. Refuses (true, nothing done) while
// a message is typed, while busyState holds the script (S12 0: any value; S12 1: 1 or 2; S12 2
// or more: never), and while the message window fades. A record that does not fit in the code
// stops the script (gameMode 0) with a report. Returns true when the frame's stepping is to end.
bool RunInterpreter(Engine& engine, int slot);

// The frame step of script mode: skip mode ends click waits; with nothing to wait for the
// interpreter steps (and reruns when asked) until a record ends the frame, busyState is set, the
// script leaves script mode, kFrameScriptMilliseconds have passed since the frame started or
// kMaxRecordsPerFrame records have run; the automatic mode counts down click waits; voice and
// effect waits end when nothing plays. Returns the number of records run.
int RunScriptFrame(Engine& engine);

// Starts script `target` ("NAME" or "NAME:LABEL") in slot 0, as a call (the caller's name and
// position are pushed; an eleventh nested call is refused with a report) or as a jump (the call
// stack and block depth are emptied). A missing script is reported and changes nothing, so the
// caller goes on after its own record; a missing label is reported and the script starts at its
// beginning. Returns true when it failed.
bool Jump(Engine& engine, const std::string& target, bool isCall);

// The interpreter's side of picking a choice or a click-map entry: slot 0 continues at the
// target of visible choice `index` of the case block at the current depth and gameMode returns
// to 1. False when no choice is open or the index is not one of its visible choices.
bool PickChoice(Engine& engine, int index);

// The common end of an operation: the slot continues at the read position; the frame ends when
// S10 is set (one operation per frame).
bool EndRecord(Engine& engine, Record& record);

// The end of an operation that ends the frame: the slot continues after its operands.
bool EndFrame(Engine& engine, const Record& record);

// Stops the script with a report: gameMode 0, and the frame's stepping ends (true).
bool StopScript(Engine& engine, const std::string& why);

// A record whose operands do not fit in it: reported, and the script stops (gameMode 0).
bool RefuseShortRecord(Engine& engine, Record& record);

struct GameState;
// True while the game-cleared record holds the story on itself (it runs again every frame until
// the player moves on): the story has ended there.
bool HeldOnGameClear(const GameState& state);

}  // namespace koru
