// Focus: the item a player without a pointer is on. Focus is the hover state the pointer sets,
// so a focused choice, slot or button looks and behaves exactly as a hovered one (fades, lit
// pictures, previews); moving the mouse takes over again.
//
// The keyboard (arrows, Tab / Shift+Tab, Enter, Escape) and the gamepad (D-pad, left stick, A,
// B) reach every screen through these calls; the screen that owns input decides what its items
// are and which is nearest in a direction.
#pragma once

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
// bar, the open overlay screen, the choice or click map, the quick buttons). True when an item
// took the focus; false when the screen has nothing to focus, so the caller may give the move
// its other meaning.
bool MoveFocus(Engine& engine, NavMove move);

// Acts on the focused item as a left click on it would. False when nothing has the focus.
bool ActivateFocus(Engine& engine);

}  // namespace koru
