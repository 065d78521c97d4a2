// SaveState: the save data's group of GameState. The slot list the save/load screen shows (an
// exists flag and the caption of every slot), the thumbnail memory image, and the name strings
// that only saves carry (4..9; 0..3 are the character names of MachineSettings).
//
// Written by the save unit (save/save_data.h) and the TITLE command. Plain data only.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace koru {

// Slot numbers 1..100 have a list entry; only 1..90 are ever written.
constexpr int kSlotListSize = 101;

struct SaveState {
  std::array<uint8_t, kSlotListSize> slotExists{};
  std::array<std::string, kSlotListSize> slotCaptions;
  // Name string 9, the caption text of saves (TITLE); name strings 4..8 are carried through
  // saves and used by nothing else.
  std::string captionText;
  std::array<std::string, 5> spareNames;
  int thumbnailImage = -1;  // memory image of ThumbWidth x ThumbHeight, made on first use
  // The last save-file failure, for the report and the tests ("" when the last one worked or
  // was refused), and the system's error number behind it (0 when the disk was not the cause:
  // a thumbnail too large, a refused save).
  std::string lastError;
  int lastErrorCode = 0;
};

}  // namespace koru
