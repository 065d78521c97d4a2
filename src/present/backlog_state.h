// BacklogScreen: the state of the two views into the recorded pages (the lists themselves are
// MessageState::backlog): the backlog screen's line list, scroll position, images and hovered
// element while it is open, and the page replay's saved scene and position.
//
// Written by the backlog unit (present/backlog.h). Plain data only.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace koru {

constexpr int kBacklogVoiceRows = 20;

struct PageReplayState {
  std::string background;
  std::string speaker;
  std::string face;
  std::array<std::string, 5> sprites;
  int spriteLayoutCount = 0;
  int position = 0;  // 1 = the newest page
};

struct BacklogScreen {
  int backlogPos = 1;  // 1: the newest lines at the bottom; larger values scroll back
  std::vector<std::string> lines;
  std::vector<int> linePages;  // the backlog index of each line's page
  int visibleLines = 0;
  int textMemoryImage = -1;
  int textImage = -1;
  int baseMemoryImage = -1;
  int baseImage = -1;
  // Drawable images of the window parts' backlog pictures (bar, thumb, up 1/2, down 1/2, voice
  // icon 1/2), made while the screen is open.
  std::array<int, 8> partImages{-1, -1, -1, -1, -1, -1, -1, -1};
  std::array<std::string, kBacklogVoiceRows> rowVoices;
  int hovered = 0;  // 0 none, 1 up, 2 down, 3 track, 10 + n voice icon of row n
  bool dragging = false;
  int thumbOffset = 0;
  int buttonHeight = 0;
  int barWidth = 0;
  PageReplayState replay;
};

}  // namespace koru
