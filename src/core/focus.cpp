#include "core/focus.h"

namespace koru {

// No screen offers focusable items yet: every move is left to its other meaning.
bool MoveFocus(Engine&, NavMove) { return false; }

bool ActivateFocus(Engine&) { return false; }

}  // namespace koru
