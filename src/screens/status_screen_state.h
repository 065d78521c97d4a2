// StatusScreenState: the status screen's group of GameState (screenOverlay 6). The screen is
// one picture built when it opens from the player's flags and variables.
//
// Written by the status screen (screens/status_screen.h). Plain data only.
#pragma once

namespace koru {

struct StatusScreenState {
  bool open = false;
  int memoryImage = -1;  // the built picture
  int image = -1;        // its drawable copy
};

}  // namespace koru
