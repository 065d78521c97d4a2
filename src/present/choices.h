// Choices: the visible items of a choice block shown as a column of bars in the middle of the
// scene, the item under the mouse, and the pick that continues the script at the item's target.
// Also the operations choices and click maps share (the hover and the pick) and the hooks
// through which the frame composition draws, captures and rebuilds both.
//
// Owns GameState::choice (the bars, the item text images, hoveredItem). Reads the choice tables
// of the case block at the current blockDepth, the mouse position, configuration entries 24
// (window y of the framed window) and 161 (y of the texts in their bars), gameWidth, originX,
// originY, nameState and G55; writes gameMode, skipMode; starts transition 2.
#pragma once

#include "core/engine.h"

namespace koru {

// The top of bar `index` of `count` bars `barHeight` high: the bars stand 20 pixels apart,
// centred on half the framed window's y. Every division truncates.
int ChoiceBarTop(int windowY, int index, int count, int barHeight);

// Builds a width x height bar from the 3 x 3 cell sheet `sheet` (the message window's
// "win_parts"): the centre cell tiled over the inside, the edge cells along the edges, the
// corners in the corners, copied pixel for pixel. Returns a new memory image owned by the
// caller; it stays transparent when the sheet is invalid or smaller than 3 x 3 pixels.
int MakeFallbackBar(Platform& platform, int sheet, int width, int height);

// Loads the bar pictures once at start-up (and again whenever memory images were emptied):
// "sys_sel", else a kFallbackBarWidth x kFallbackBarHeight bar made from `winParts` (when that
// is -1, "win_parts" is loaded here, and a grey 48 x 48 sheet stands in when it is missing too);
// "sys_sel2" or none.
void InitChoiceBars(Engine& engine, int winParts);

// The choice block has collected its items: shows the visible items of the block at the
// current depth as bars, captures the screen for a 16-frame fade (transition 2), gameMode 2.
// The automatic save runs through links.autoSave first. Bar pictures not loaded yet are loaded.
void StartChoice(Engine& engine);

// gameMode 2: hoveredItem := 1 + the first choice whose box holds the mouse point; gameMode 3:
// the same over the map's regions; 0 when none does (and in any other mode).
void UpdateItemHover(Engine& engine);

// The left click in gameMode 2 or 3: with an item under the mouse the script continues at its
// target, the choice or the map ends and gameMode returns to 1. False when nothing was picked.
bool PickItem(Engine& engine);

// Releases the bar images and every item's images, choiceCount := 0, hoveredItem := 0; unless
// G55 is set skip mode stops (skipping pauses at a choice); then the page is cleared.
void EndChoice(Engine& engine);

// Sets the composition's hooks for choices and click maps (drawing, capture, image rebuild).
// Its forgetImages entry is added to those of the other owners.
void InstallChoiceHooks(Engine& engine);

}  // namespace koru
