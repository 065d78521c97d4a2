// The history of pages: the game kept in memory at the start of each page, so that the player
// can return to a page read earlier (from the page replay or the backlog screen) and play on
// from there, another choice included, as if the page's save had been loaded. The same kept
// games serve the route explorer's branch points.
//
// Owns GameState::pageHistory. A kept game is what a slot save holds (save/save_data.h), without
// the thumbnail and packed, and the random generator. The global data (read flags, gallery and
// ending flags, E, G, B20000..) is never kept and never rolled back. The history is memory only:
// save files do not carry it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "save/page_history_state.h"

namespace koru {

class Engine;

// The current game as a KeptGame (false, reason in save.lastError, when it cannot be saved).
// Live state is left as it was: the S entries a save fills are put back afterwards.
bool KeepGame(Engine& engine, KeptGame* kept);
// Resumes a kept game as a load resumes a slot, and starts a new history. A damaged one is
// reported and changes nothing (false).
bool ResumeKeptGame(Engine& engine, const KeptGame& kept);

// Runs of zero bytes squeezed out, and back. Unpacking checks every length against the input and
// the size recorded in front (false for anything malformed).
std::vector<uint8_t> PackZeroRuns(const std::vector<uint8_t>& bytes);
bool UnpackZeroRuns(const std::vector<uint8_t>& packed, std::vector<uint8_t>* bytes);

// A page starts: while S1 is 1 the game is kept as the newest entry (the oldest go past 100
// pages or 16 MB); outside a game (S1 0) or in a recollection (S1 2) the history is emptied.
void RecordPageStart(Engine& engine);
// Empties the history (a load, the title, a new game).
void ClearPageHistory(Engine& engine);

// Whether the player may return now: in a game (S1 1) whose loading is allowed (S0 below 2).
bool ReturnAllowed(const Engine& engine);
// The kept entry for backlog index e (0 = the oldest page of the backlog), or null.
const PageHistoryEntry* EntryForBacklogPage(const Engine& engine, int e);
// The page replay's page, or the backlog screen's hovered (else topmost) line's page: asks
// "このページに戻りますか？" when it is kept and a return is allowed. False when nothing was asked.
bool AskReturnToPage(Engine& engine);
// Returns to the page the question was asked for: the game is resumed as loading that page's
// save would; skip and auto stop; the pages after it leave the history. False when the page is
// gone or a return is not allowed.
bool ReturnToAskedPage(Engine& engine);
// Returns to the kept page with that page number (PageHistoryEntry::page).
bool ReturnToPage(Engine& engine, int64_t page);

void InstallPageHistory(Engine& engine);

}  // namespace koru
