// The four loaded-script slots. Slot 0 holds the running scenario script; data scripts
// (sprite and background sets, click maps, the map screen, the gallery) are loaded into slot 1
// and read through their text table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace koru {

constexpr int kScriptSlotCount = 4;
// A slot's code buffer and label table have these sizes; entries that do not fit are refused.
constexpr size_t kScriptCodeCapacity = 60000;
constexpr size_t kScriptLabelCapacity = 256;

struct ScriptSlot {
  std::string name;                // upper-cased entry name, empty when nothing is loaded
  std::vector<uint8_t> code;       // the line records, then one zero byte
  std::vector<std::string> texts;  // the text table
  std::vector<std::string> labelNames;
  std::vector<uint16_t> labelOffsets;
  uint32_t baseIndex = 0;  // read-flag base of the entry in its archive
};

}  // namespace koru
