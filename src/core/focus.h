// Focus: the item a player without a pointer is on. Focus is the hover state the pointer sets,
// so a focused choice, slot or button looks and behaves exactly as a hovered one (fades, lit
// pictures, previews); moving the mouse takes over again.
//
// The keyboard (arrows, Tab / Shift+Tab, Enter, Escape) and the gamepad (D-pad, left stick, A,
// B) reach every screen through these calls. The screen that owns input lists its items
// (FocusItem, core/routes.h: a rectangle and the point where the pointer hovers the item);
// moving the focus puts the engine's pointer (mouseX, mouseY, never the system's cursor) on the
// chosen item's point and runs the hover handler, as a mouse moved there would, and Enter or A
// is then a left click there. A real movement of the mouse takes the pointer back.
#pragma once

#include <vector>

#include "core/engine.h"

namespace koru {

enum class NavMove {
  kUp,
  kDown,
  kLeft,
  kRight,
  kNext,      // Tab, and the order of the screen's items
  kPrevious,  // Shift+Tab
};

// Moves the focus on the screen that owns input (the confirmation panel, the popup or command
// bar, the open overlay screen, the choice or click map, the quick buttons). With nothing
// focused yet, any move focuses the screen's start item; kNext / kPrevious go round the items
// in order; a direction takes the nearest item that way, and on a slider, a choice group of the
// settings or a row of the character viewer Left and Right change the value instead. True when
// the screen has items (the focus stays put when none lies that way); false when it has none,
// so the caller may give the move its other meaning.
bool MoveFocus(Engine& engine, NavMove move);

// Acts on the focused item as a left click on it would. False when nothing has the focus.
bool ActivateFocus(Engine& engine);

// Once a frame, after the pointer was read (InputStep): while the focus steers the pointer, a
// screen that has just taken the input gets its first item focused (the first choice, the last
// slot used, Yes on a question), unless the pointer already rests on one of its items.
void FocusStep(Engine& engine);

// The item nearest to items[from] in the direction of `move` (kUp..kRight): only items whose
// centre lies beyond items[from]'s centre that way count, those within 45 degrees of the move
// (or level with it) before any other; one level with it across the move (their extents
// overlap) counts its distance alone, any other its distance plus twice its offset. The earlier
// item wins a tie. -1 when none lies that way.
int NearestInDirection(const std::vector<FocusItem>& items, int from, NavMove move);

}  // namespace koru
