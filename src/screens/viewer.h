// The gallery viewer (gameMode 5): the pages of the "_view" definition script — picture
// galleries with their picture view, recollections (scenes replayed with S1 = 2), plain lists,
// the music room and the character viewer — the gallery picture list behind the global file's
// seen flags, and the return from a replayed scene to the page it was started from.
//
// Owns GameState::viewer. Loads "_view" into script slot 1. Touches gameMode, waitState,
// skipMode, skipResume, S0, S1, S14, S808 (read), the E flags (read), the gallery flags, the
// background and sprite layers, the message page and backlog (emptied for a recollection), the
// music stream's play state, the window menu ("回想終了") and the script's slot 0 position,
// call and block depth when a recollection starts and ends.
//
// A "_view" that is missing or malformed never stops the engine: what cannot be read is
// reported (developer configuration) and the page either opens with what was understood or
// does not open at all, and the script goes on after its VIEWER record.
#pragma once

#include <string>

#include "script/interpreter.h"

namespace koru {

class Engine;

// Opens page n: remembers slot 0's script and position, reads the page from "_view" and shows
// it (gameMode 5). Without "_view" nothing happens; without page 0 or page n the sprites are
// removed and transition 2 starts, but the viewer stays closed.
void OpenViewer(Engine& engine, int page);
// Builds the current set's page pictures (types 0-3) and makes the drawable copies.
void ComposeSet(Engine& engine);
void UpdateViewerHover(Engine& engine);
// A press: the left button selects, the right one cancels (closes the picture view or the
// viewer).
void ClickViewer(Engine& engine, int pressedButtons);
// A stick pushed (x, y, -32767..32767 each, past its dead zone) over a panning picture of the
// picture view: the pan follows the stick along its own direction, forward or back, and no
// longer moves by itself. False when no panning picture is shown.
bool ScrollPictureView(Engine& engine, int x, int y);
void DrawViewer(Engine& engine);
// Releases the page's pictures; S0 := 2, the window menu greyed for the gallery (reason 2),
// gameMode 1, S1 := 0: the script goes on after its VIEWER record. Safe when nothing is open.
void CloseViewer(Engine& engine);
void RemakeViewerImages(Engine& engine);
// The end of a replayed scene: back to the viewer's script at its VIEWER record and the page
// the scene was started from. Does nothing when no recollection was started.
void EndRecollection(Engine& engine);

// Start-up: lists the picture names of every picture page of "_view" (the gallery flags'
// order). No "_view", an empty list.
void BuildGalleryList(Engine& engine);
// Sets the gallery flag of picture `name` when the list holds it (letter case ignored).
void MarkPictureSeen(Engine& engine, const std::string& name);
// Whether the gallery flag of picture `name` is set (false for a name the list lacks).
bool PictureSeen(Engine& engine, const std::string& name);

// VIEWER n and GRA_ENTRY name.
bool OpViewer(Engine& engine, Record& record);
bool OpGraEntry(Engine& engine, Record& record);

// The routes (modes[5], closeViewer, endRecollection) and the composition's hooks (drawViewer,
// remakeViewerImages, markPictureSeen, forgetImages).
void InstallViewer(Engine& engine);

}  // namespace koru
