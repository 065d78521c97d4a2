// Picture operations that run frames of their own or rebuild everything: the blocking sprite
// and object movements, the scroll of a picture larger than the screen, and the rebuild of
// every drawable image from its memory image.
//
// Works on the layer state of graphics/layers.h: sprite movement offsets and alpha, the object
// variables S200..S455, backgroundImage, the slot caches, the message-window images and the
// transition's images. Reads skipMode, lateFrames, gameMode and screenOverlay.
#pragma once

#include <string>

#include "core/engine.h"

namespace koru {

constexpr int kMoveIn = 0;
constexpr int kMoveOut = 1;
constexpr int kMoveAcross = 2;

// Moves sprite `slot` (0..14) or object `slot` (0..31) over `durationMs` and returns when the
// movement has ended, running one InnerFrame per step (steps of 16 ms, of 64 ms in skip mode;
// late frames are caught up). Kind 0 comes in from (x, y) to its own place with alpha rising,
// kind 1 goes out from its place to (x, y) with alpha falling, kind 2 moves to (x, y). Other
// kinds and slots are refused with a report.
void MoveSprite(Engine& engine, int kind, int slot, int durationMs, int x, int y);
void MoveObject(Engine& engine, int kind, int slot, int durationMs, int x, int y);

// Shows picture `name` travelling across the screen (direction 0 up, 1 left, 2 down, 3 right;
// speed 0..5 for 1..32 pixels per frame) in frames of its own, until it has travelled its extent
// or a mouse button is down; its final view becomes the background image. Directions and speeds
// out of range are refused with a report; a missing picture does nothing.
void ScrollPicture(Engine& engine, const std::string& name, int direction, int speed);

// Rebuilds every drawable image after all of them were released. With `redraw` 1 the open
// screen and the scene's layers are shown again from their names as well.
void RestoreImages(Engine& engine, int redraw);

}  // namespace koru
