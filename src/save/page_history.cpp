#include "save/page_history.h"

#include <algorithm>

#include "core/engine.h"
#include "platform/text_encoding.h"
#include "present/backlog.h"
#include "save/save_data.h"
#include "screens/system_menu.h"
#include "screens/system_menu_state.h"

namespace koru {
namespace {

// Zero runs shorter than this stay among the literal bytes: a token costs up to ten bytes.
constexpr size_t kMinZeroRun = 12;

void PutCount(std::vector<uint8_t>* out, size_t n) {
  while (n >= 0x80) {
    out->push_back(static_cast<uint8_t>(n | 0x80));
    n >>= 7;
  }
  out->push_back(static_cast<uint8_t>(n));
}

bool GetCount(const std::vector<uint8_t>& in, size_t* at, size_t* n) {
  *n = 0;
  for (int shift = 0; shift < 35; shift += 7) {
    if (*at >= in.size()) return false;
    const uint8_t byte = in[(*at)++];
    *n |= size_t(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) return true;
  }
  return false;
}

size_t EntryBytes(const PageHistoryEntry& entry) {
  return entry.game.packed.capacity() + sizeof(PageHistoryEntry);
}

void DropOldest(PageHistory& history) {
  history.bytes -= EntryBytes(history.entries.front());
  history.entries.pop_front();
}

}  // namespace

std::vector<uint8_t> PackZeroRuns(const std::vector<uint8_t>& bytes) {
  // The size, then pairs of (literal count, literal bytes, zero count).
  std::vector<uint8_t> out;
  out.reserve(bytes.size() / 4 + 16);
  PutCount(&out, bytes.size());
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    // The literal part runs to the next zero run long enough to be worth a token.
    size_t literalEnd = i, zeroEnd = i;
    while (literalEnd < n) {
      if (bytes[literalEnd] != 0) {
        ++literalEnd;
        continue;
      }
      zeroEnd = literalEnd;
      while (zeroEnd < n && bytes[zeroEnd] == 0) ++zeroEnd;
      if (zeroEnd - literalEnd >= kMinZeroRun || zeroEnd == n) break;
      literalEnd = zeroEnd;
    }
    if (literalEnd == n) zeroEnd = n;
    PutCount(&out, literalEnd - i);
    out.insert(out.end(), bytes.begin() + std::ptrdiff_t(i), bytes.begin() + std::ptrdiff_t(literalEnd));
    PutCount(&out, zeroEnd - literalEnd);
    i = zeroEnd;
  }
  out.shrink_to_fit();
  return out;
}

bool UnpackZeroRuns(const std::vector<uint8_t>& packed, std::vector<uint8_t>* bytes) {
  size_t at = 0, size = 0;
  // No kept game comes near this; a larger size is not ours.
  if (!GetCount(packed, &at, &size) || size > (size_t(64) << 20)) return false;
  bytes->assign(size, 0);
  size_t out = 0;
  while (at < packed.size()) {
    size_t literals = 0, zeros = 0;
    if (!GetCount(packed, &at, &literals) || literals > packed.size() - at ||
        literals > size - out) {
      return false;
    }
    std::copy_n(packed.begin() + std::ptrdiff_t(at), literals,
                bytes->begin() + std::ptrdiff_t(out));
    at += literals;
    out += literals;
    if (!GetCount(packed, &at, &zeros) || zeros > size - out) return false;
    out += zeros;  // already zero
  }
  return out == size;
}

bool KeepGame(Engine& engine, KeptGame* kept) {
  std::vector<uint8_t> record;
  if (!SaveGameRecord(engine, &record)) return false;
  kept->packed = PackZeroRuns(record);
  kept->randomState = engine.state.vars.randomState;
  return true;
}

namespace {

// The kept game back in the engine; the history is the caller's.
bool Resume(Engine& engine, const KeptGame& kept) {
  std::vector<uint8_t> record;
  if (!UnpackZeroRuns(kept.packed, &record)) {
    engine.state.save.lastError = "a kept game is damaged";
    engine.reporter.Report(engine.state.save.lastError);
    return false;
  }
  if (!RestoreGameRecord(engine, record)) return false;
  engine.state.vars.randomState = kept.randomState;
  return true;
}

}  // namespace

bool ResumeKeptGame(Engine& engine, const KeptGame& kept) {
  if (!Resume(engine, kept)) return false;
  ClearPageHistory(engine);
  return true;
}

void ClearPageHistory(Engine& engine) { engine.state.pageHistory = PageHistory{}; }

void RecordPageStart(Engine& engine) {
  GameState& state = engine.state;
  PageHistory& history = state.pageHistory;
  if (state.vars.s[1] != 1) {
    // The title, a recollection: nothing to return to, and what was kept belongs to a game
    // that is over.
    if (!history.entries.empty()) ClearPageHistory(engine);
    return;
  }
  const BacklogLists& backlog = state.message.backlog;
  int64_t page = history.base + backlog.dropped + static_cast<int64_t>(backlog.texts.size());
  if (!history.entries.empty() && page < history.entries.back().page) {
    // The backlog was emptied (a new game): the kept pages are another game's.
    ClearPageHistory(engine);
    page = backlog.dropped + static_cast<int64_t>(backlog.texts.size());
  }
  // A page that left nothing in the backlog (no text of its own) is followed by one with its
  // number: the newer one is the page the backlog will show.
  if (!history.entries.empty() && history.entries.back().page == page) {
    history.bytes -= EntryBytes(history.entries.back());
    history.entries.pop_back();
  }
  PageHistoryEntry entry;
  entry.page = page;
  if (!KeepGame(engine, &entry.game)) return;
  history.bytes += EntryBytes(entry);
  history.entries.push_back(std::move(entry));
  while (history.entries.size() > kPageHistoryPages ||
         (history.bytes > kPageHistoryBytes && history.entries.size() > 1)) {
    DropOldest(history);
  }
}

bool ReturnAllowed(const Engine& engine) {
  const auto& s = engine.state.vars.s;
  return s[1] == 1 && s[0] < 2;
}

const PageHistoryEntry* EntryForBacklogPage(const Engine& engine, int e) {
  const PageHistory& history = engine.state.pageHistory;
  if (e < 0) return nullptr;
  const int64_t page = history.base + engine.state.message.backlog.dropped + e;
  auto it = std::lower_bound(
      history.entries.begin(), history.entries.end(), page,
      [](const PageHistoryEntry& entry, int64_t p) { return entry.page < p; });
  return it != history.entries.end() && it->page == page ? &*it : nullptr;
}

bool AskReturnToPage(Engine& engine) {
  GameState& state = engine.state;
  if (state.modes.confirmOpen != 0 || !ReturnAllowed(engine)) return false;
  const PageHistoryEntry* entry = EntryForBacklogPage(engine, PointedBacklogPage(engine));
  if (entry == nullptr) return false;
  state.pageHistory.asked = entry->page;
  AskPanel(engine, PanelText(kPanelReturnToPage), kPanelReturnToPage);
  return true;
}

bool ReturnToAskedPage(Engine& engine) {
  const int64_t page = engine.state.pageHistory.asked;
  engine.state.pageHistory.asked = -1;
  return page >= 0 && ReturnToPage(engine, page);
}

bool ReturnToPage(Engine& engine, int64_t page) {
  GameState& state = engine.state;
  PageHistory& history = state.pageHistory;
  if (!ReturnAllowed(engine)) return false;
  auto it = std::find_if(history.entries.begin(), history.entries.end(),
                         [page](const PageHistoryEntry& e) { return e.page == page; });
  if (it == history.entries.end()) return false;
  // The entry stays kept (the player may come back to it again); the pages after it were read
  // on a road now left, and go.
  const KeptGame game = it->game;
  if (!Resume(engine, game)) return false;
  while (history.entries.size() > size_t(it - history.entries.begin()) + 1) {
    history.bytes -= EntryBytes(history.entries.back());
    history.entries.pop_back();
  }
  // The restored backlog counts its pages afresh: its next page is the returned-to one.
  const BacklogLists& backlog = state.message.backlog;
  history.base = page - backlog.dropped - static_cast<int64_t>(backlog.texts.size());
  state.modes.skipMode = 0;
  state.modes.skipResume = 0;
  state.modes.autoMode = 0;
  return true;
}

void InstallPageHistory(Engine& engine) {
  EngineRoutes& routes = engine.state.routes;
  routes.pageStarted = RecordPageStart;
  routes.askReturnToPage = [](Engine& e) { AskReturnToPage(e); };
  routes.returnToPage = [](Engine& e) { ReturnToAskedPage(e); };
}

}  // namespace koru
