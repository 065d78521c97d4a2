// Frame composition: draws the whole screen once per frame from GameState, back to front, by
// gameMode and screenOverlay (the movie, the panic screen, the game screen with its layers and
// message window, the screens owned by other units, the transition in progress); and the scene
// capture that save thumbnails and screen backdrops are made from.
//
// Owns the animation counters that advance as they are drawn: the shake (GraphicsState::shake),
// the message window's fade (Modes::windowOpenStep and windowCloseStep, which set S14 when they
// end) and
// the click-wait cursor; clears lateFrames at the end of every composition. Owns captureImage.
// Otherwise it only reads: the layers, S14, S18, S50, S55.., S184..S195, S200..S455, G67, and
// watch entry 21 of the error reporter.
#pragma once

#include "core/engine.h"

namespace koru {

// Draws the frame; the caller presents it.
void ComposeFrame(Engine& engine);
// The screens of other units over what the game mode drew: the open overlay screen (backlog,
// settings, save/load, status), the confirmation panel, the popup and, with `withTransition`,
// the transition in progress. Leaves the blend at (1, 255).
void DrawOverlayScreens(Engine& engine, bool withTransition);
// Draws the objects whose depth variable equals `depth` (1, 2 or 3), in slot order, each with
// its alpha, at its position plus the origin and the shake. Leaves the blend at (1, 255).
void DrawObjects(Engine& engine, int depth);
// Composes the current scene into captureImage (a new gameWidth x gameHeight memory image,
// the previous one released) with the engine's memory-image blend: background, its parts,
// overlay, objects of depth 1, sprites, the message window and name, face, choices, objects of
// depth 2. A caller that keeps the picture sets captureImage to -1.
void CaptureScene(Engine& engine);

// The sprite slot drawn at step `step` of an arranged layout of `count` sprites: the explicit
// order S55.. when S50 is 5 or more, else the arrangement table of S50 (slot order for layouts
// beyond the table). -1 when the entry names no sprite slot.
int ArrangedSpriteSlot(const GameState& state, int count, int step);

// The shake command: kind 0..2 (horizontal, vertical, both at random), the amplitude's low
// byte (10 when 0), and a count from the count's low byte (80 when 0) divided by 20 in skip
// mode and by 10 otherwise (2 when that gives 0). The shake holds busyState at 1 until it ends.
void StartShake(Engine& engine, int kind, int amplitude, int count);

}  // namespace koru
