// The backlog's two views into the recorded pages (MessageState::backlog, recorded by the
// message text at every page end): the backlog screen, a scrolling list of past lines with a
// scroll bar, held buttons, the wheel and voice-replay icons (screenOverlay 2); and the page
// replay, in which the wheel steps through past pages, each shown in the message window over
// its own background and sprites with its speaker and first voice (screenOverlay 3).
//
// Owns GameState::backlogScreen. Reads the backlog configuration (entries 92..105), the window
// parts' backlog pictures, S803 (the pitch of the window mode in force), the mouse; writes
// screenOverlay, skipMode, and during the page replay the scene's background, sprites, face,
// speaker name and page (all put back when it ends). Voices play through routes.playVoice.
#pragma once

#include <string>
#include <vector>

#include "present/message_state.h"

namespace koru {

class Engine;

// The backlog screen's lines, oldest first: for each page a header line ">" + speaker + "," +
// voices when the page had either, then the page text cut into lines of at most 2b - 2 bytes
// (2b - 3 when a double-byte character would be split), and at every line feed. With `pages`,
// the backlog index of each line's page, line for line.
std::vector<std::string> BacklogLines(const BacklogLists& lists, int charsPerLine,
                                      std::vector<int>* pages = nullptr);

// Opens the backlog screen at the newest lines.
void OpenBacklog(Engine& engine);
void CloseBacklog(Engine& engine);
// Redraws the text layer for backlogPos and moves the thumb.
void DrawBacklogText(Engine& engine);
void DrawBacklog(Engine& engine);
void BacklogMouseMove(Engine& engine);
void BacklogClick(Engine& engine, int pressedButtons);
void BacklogButtonUp(Engine& engine);
void BacklogHeldStep(Engine& engine);
void BacklogWheel(Engine& engine, int delta);

// The page replay: starts at the newest page; up steps back, down (or a left click) forward,
// past the newest (or a right click) it ends and the real scene returns.
void StartPageReplay(Engine& engine);
void PageReplayWheel(Engine& engine, int delta);
void PageReplayClick(Engine& engine, int pressedButtons);
void EndPageReplay(Engine& engine);

// The backlog index of the page the open view points at: the page replay's page; in the backlog
// screen the page of the line under the pointer, else of the topmost line shown. -1 for none.
int PointedBacklogPage(const Engine& engine);

// The routes of both views (openBacklog, startPageReplay, overlays 2 and 3) and the
// composition's drawing and image-rebuild hooks for the backlog screen.
void InstallBacklogRoutes(Engine& engine);

}  // namespace koru
