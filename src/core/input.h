// Input dispatch: once per frame, before any script or screen logic, reads dropped files, the
// window menu, the window's scale, the mouse, the wheel and the keys, and hands each edge (a
// button or key that went down or up since the last reading, a mouse movement, a wheel notch)
// to whoever owns the screen: the confirmation panel, the popup menu, the open overlay screen,
// or the owner of the game mode.
//
// Screens of other units are reached through GameState::routes (core/routes.h): one route per
// overlay screen and per game mode with a screen of its own, and one per service (sound, save
// data, backlog, settings). An owner this engine lacks leaves its route empty.
//
// While the keyboard or a gamepad steers the pointer (core/focus.h), the engine's pointer stays
// where the focus put it until the mouse moves or a mouse button is pressed.
//
// Touches GameState: the input group, S5 (button bits), the modes (waitState, waitTimer,
// skipMode, skipResume, autoMode, screenOverlay, windowOpenStep, typingState, gameMode), the
// display's scale, the panic image, the choice group; reads busyState, confirmOpen, S1, S14,
// S20, S809, G56, G63, G65, the display's origin and size.
#pragma once

#include "core/engine.h"

namespace koru {

// Reads the frame's input and dispatches it. True when a handler consumed it: the rest of the
// frame's game logic is then skipped and only the composition runs. Reads nothing while the
// window is not active.
bool InputStep(Engine& engine);

// The pointer moved to (mouseX, mouseY): the hover of whoever owns the screen runs (the focus
// moves the pointer this way, core/focus.h).
void PointerMoved(Engine& engine);

// Newly pressed mouse buttons (kMouseLeft, kMouseRight) as the mouse would press them: Enter
// and Escape, and the gamepad's A and B, press the left and the right button this way. The
// press is not the mouse's own, so it leaves the focus steering the pointer. True when
// consumed.
bool PressButtons(Engine& engine, int pressedButtons);

// Closes any overlay screen and any mode, clears the scene's characters, face and sounds and
// the message page, and lets the running script go on. Used by the dropped-file start, the
// confirmation panel's actions, the game-cleared command and the save restore.
void ReturnToScript(Engine& engine);

// Empties the picture cache; with `full` also releases every memory image and loads again the
// message window's parts, the developer log windows and the rule picture in use.
void FlushPictures(Engine& engine, bool full);

// The handlers InputStep hands the wheel and keys to, for devices that act as them (the
// gamepad). Each returns true when consumed.
bool DispatchWheel(Engine& engine, int notches);  // positive away from the player
bool DispatchKeyDown(Engine& engine, int scanCode);
bool DispatchKeyUp(Engine& engine, int scanCode);

}  // namespace koru
