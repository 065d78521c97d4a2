// The interpreter's group of GameState: where each script slot stands, the call stack, the
// block depth, the tables of the case block open at each depth, the record skipping of IF, ELSE
// and LOOP, read tracking of text lines, and the text that the last text line handed on.
//
// Written by the interpreter (interpreter.h) and the compiled-script loader
// (compiled_script.h); read by the message text, the choice screen and the save code.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <string>

#include "script/script_slot.h"

namespace koru {

constexpr int kMaxCallDepth = 10;  // call stack entries
constexpr int kMaxCases = 20;      // cases of one case block
constexpr int kCaseDepths = 10;    // block depths 0..9 have choice tables

struct CallEntry {
  std::string scriptName;
  int32_t returnPosition = 0;
};

struct ScriptState {
  // Per slot: the offset of the next record to execute and the line index of the record being
  // executed.
  std::array<int32_t, kScriptSlotCount> position{};
  std::array<int32_t, kScriptSlotCount> line{};

  // 0 normal; 1 the next record is passed over; 2 a block has just been passed over (an ELSE that
  // follows then runs).
  int32_t skipNext = 0;
  int32_t blockDepth = 0;
  int32_t callDepth = 0;
  std::array<CallEntry, kMaxCallDepth> callStack;
  // blockDepth at the moment the call of each depth was made; index 0 stays 0.
  std::array<int32_t, kMaxCallDepth + 1> savedBlockDepth{};

  // The visible choices of the case block open at each depth, where each continues, and how many.
  std::array<std::array<std::string, kMaxCases>, kCaseDepths> choiceTexts;
  std::array<std::array<int32_t, kMaxCases>, kCaseDepths> choiceTargets{};
  std::array<int32_t, kCaseDepths> choiceCount{};
  // 1 when the case of that number (counting every case of the block) is offered.
  std::array<int32_t, kMaxCases> caseEnabled{};
  // Offset of the BLOCK_CLOSE of the case block open at each depth.
  std::array<int32_t, kCaseDepths> breakPosition{};
  // The click map a CLICKMAP block names, for the click-map screen.
  std::string clickMapName;

  // The text of the last TEXT record; the message text types it out.
  std::string pendingText;
  // +1 for every TEXT record executed, so a reader can tell a new page text from the old one.
  uint32_t pendingTextSerial = 0;
  // Read-flag base of the script in slot 0 (negative: the script has no read flags).
  int32_t readFlagBase = 0;
  int32_t lastReadState = 0;
};

}  // namespace koru
