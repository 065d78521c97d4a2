// Input dispatch: once per frame, before any script or screen logic, reads the mouse, the wheel
// and the keys into the input group and hands each edge (a button or key that went down or up
// since the last reading, a mouse movement) to the part of the engine that owns the screen.
//
// Handled here: the hover of the quick buttons, the choices and the click map; a left press (or
// Enter) that cuts a running transition short, ends a timed wait, shows the hidden message
// window again, leaves the panic screen, stops skip or auto mode, goes to a quick button, picks
// a choice or a map region, completes the line being typed, or ends a click wait (waitState 1
// also ends the page); Ctrl down starts skipping over text read before (or over everything
// with skip policy G65 2) and Ctrl up stops it. Quick buttons and the message text are reached
// through GameState::choice.links.
//
// Touches GameState: the input group, S5 (button bits), the modes (waitState, waitTimer,
// skipMode, skipResume, autoMode, screenOverlay, windowOpenStep), the panic image, the choice
// group; reads busyState, gameMode, confirmOpen, S20, S809, G65, the display's origin and size.
#pragma once

#include "core/engine.h"

namespace koru {

// Reads the frame's input and dispatches it. True when a handler consumed it: the rest of the
// frame's game logic is then skipped and only the composition runs. Reads nothing while the
// window is not active.
bool InputStep(Engine& engine);

}  // namespace koru
