// The kana grid of the hero-name entry: the on-screen characters a gamepad player types a name
// with. Written by the kana grid unit (screens/kana_grid.h).
#pragma once

#include <string>

namespace koru {

struct KanaGridState {
  int page = 0;  // 0 hiragana, 1 katakana
  int row = 0;   // the cursor: a row of characters, or the last row of commands
  int column = 0;
  int memoryImage = -1;
  int image = -1;
  std::string drawn;  // what the image shows, so it is drawn again only on a change
};

}  // namespace koru
