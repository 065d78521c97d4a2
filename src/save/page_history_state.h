// PageHistory: the pages the player can go back to. When a page starts, the game as a load would
// bring it back is kept in memory (a KeptGame); the page replay and the backlog screen offer the
// player a return to any kept page. The route explorer keeps its branch points the same way.
//
// Written by the page history unit (save/page_history.h). Plain data only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace koru {

// A game kept in memory: the bytes a slot save would write, without the thumbnail, packed (runs
// of zero bytes squeezed out), and the random generator, which no save holds.
struct KeptGame {
  std::vector<uint8_t> packed;
  uint64_t randomState = 0;
};

// The newest pages kept, and the memory they may take together.
constexpr size_t kPageHistoryPages = 100;
constexpr size_t kPageHistoryBytes = size_t(16) << 20;

struct PageHistoryEntry {
  // The page's number among the recorded backlog pages: the number the page gets when it ends
  // (PageHistory::base + BacklogLists::dropped + the backlog's index of it).
  int64_t page = 0;
  KeptGame game;
};

struct PageHistory {
  std::deque<PageHistoryEntry> entries;  // oldest first, page numbers rising
  size_t bytes = 0;                      // packed bytes of all entries
  // Page number of the backlog's first entry, less BacklogLists::dropped. 0 for a history that
  // started with the backlog; a return moves it, since the restored backlog counts afresh.
  int64_t base = 0;
  int64_t asked = -1;  // the page the open question would return to
};

}  // namespace koru
