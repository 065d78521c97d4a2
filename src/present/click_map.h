// Click maps: a picture with clickable regions, each tied to one visible item of a click-map
// block, read from the data script "_MAP" (loaded into script slot 1), with highlights that
// light under the mouse and fade out over 16 drawn frames once it leaves.
//
// "_MAP" is a text table whose first line must be "#RULE_MAP_OLD". A map is the run of lines
// after ":NAME" up to the next line beginning with ":". In a line (leading blanks and tabs
// removed) fields are separated by "," or ":". "GRA:BASE,HIGHLIGHT" names the pictures; every
// other line consumes the next case of the block and, when that case is enabled and the line
// begins with "*", is a region "*,X1,Y1,X2,Y2[,SOURCEX,SOURCEY]" (ends exclusive; the source
// point in the highlight picture defaults to X1, Y1). The k-th region accepted belongs to the
// k-th visible item.
//
// Owns the map half of GameState::choice (pictures, regions, highlight levels). Reads S1 and the
// case block's tables; writes gameMode, hoveredItem, slot 1 and, when the map ends, the
// background's drawable image.
#pragma once

#include <string>

#include "core/engine.h"

namespace koru {

// The click-map block has collected its items (`caseCount` cases in all): loads "_MAP" into
// slot 1, reads map `name`, loads its pictures and regions and enters gameMode 3. A missing
// "_MAP" changes nothing more; a missing map reports "CMAP " + name + "がない", sets
// hoveredItem := 0 and leaves gameMode as it was. A map left without any region is reported
// (the player can leave it only through a menu or a load).
void StartClickMap(Engine& engine, const std::string& name, int caseCount);

// hoveredItem := 0, every highlight level := 0; the map's base picture becomes the
// background's drawable image; the map's pictures are released.
void EndClickMap(Engine& engine);

// Composition in gameMode 3: the base picture, opaque at the origin.
void DrawClickMapBase(Engine& engine);
// Composition in gameMode 3: each region with a highlight, the hovered one at full opacity
// (its level back to 16), the others at 16 x level, each level then falling by one.
void DrawClickMapHighlights(Engine& engine);
// Scene capture in gameMode 3: the base picture blended onto `capture` at (0, 0).
void CaptureClickMapBase(Engine& engine, int capture);
// After the drawable images were lost: makes the map's images again from its pictures.
void RemakeClickMapImages(Engine& engine);

}  // namespace koru
