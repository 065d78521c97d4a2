// StaffRollState: the staff roll's group of GameState. The roll is a mode of the script
// (gameMode 7): its settings, the ring of lines rising up the screen, the two backgrounds that
// cross-fade, and what paces the script (the request for the next record, the time gathered
// since the last line, the fast flag and the fade-out).
//
// Written by the staff roll (screens/staff_roll.h). Plain data only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace koru {

// One line of the roll: its lettering (a memory image and its drawable copy), where it stands
// and how opaque it is. A slot whose drawable image is -1 is empty.
struct RollLine {
  int memoryImage = -1;
  int image = -1;
  int x = 0;
  int y = 0;
  int opacity = 0;  // 0..255
};

// One of the two backgrounds: the picture's name (kept so that a rebuild of the drawable
// images can load it again; emptied when the fade-out starts), its drawable image and opacity.
struct RollBackground {
  std::string name;
  int image = -1;
  int opacity = 0;  // 0..255
};

struct StaffRollState {
  // Settings of ROLLMODE.
  int centreX = 0;
  int interval = 0;     // between lines, in tenths of a millisecond
  int lineHeight = 40;  // never 0

  std::vector<RollLine> lines;  // the ring: gameHeight / lineHeight + 10 slots
  int ringPosition = 0;         // the slot of the newest line

  std::array<RollBackground, 2> backgrounds;
  int currentBackground = 0;  // the one fading in

  bool rollReady = false;  // the roll wants the script's next record
  int gathered = 0;        // tenths of a millisecond since the last request
  bool fast = false;       // thirty steps a frame (a click once the game is cleared)
  int fadeStep = 0;        // 0: not fading; else 1.. one more each drawn frame
};

}  // namespace koru
