// The scene's layers and the operations the picture commands call on them: the background with
// its parts, the 15 sprite slots in the arranged or the free layout, the 32 objects, the face
// beside the message text and the full-screen overlay.
//
// Owns GraphicsState's background, sprites, spriteLayoutCount, objects, overlay and face.
// Reads and writes the S variables that belong to them (S70..S99 sprite positions, S190 the
// text line length beside a face, S200..S455 objects, S52 zoom count), reads the configuration
// (sprite placement, face anchor) and the sprite-set and background-set lists. Operations that
// take a transition start it afterwards when it is 0 or more (-1: none).
#pragma once

#include <string>
#include <vector>

#include "core/engine.h"

namespace koru {

struct GameConfig;

// ---- Placement ----

// The top of a sprite body of height `h` by the configured vertical mode: 0 standing on the
// bottom edge, 1 at the top, 2 on the baseline scaled by SpriteScalePercent (other modes as 0).
int SpriteBaseTop(const GameConfig& config, int gameHeight, int h);
// The index from S70 of the horizontal centre of sprite `i` in an arranged layout of `count`
// sprites: the rows for 1..5 sprites follow each other. Layouts of more than five sprites have
// no row; their sprites use S70 + i as the free layout does.
int SpritePositionIndex(int count, int i);

struct FacePlacement {
  int x = 0;
  int y = 0;
};
// Where a face of size w x h with offset (lx, ly) stands, from the configured alignment and
// anchor, the message window's top `windowY` (S185) and the window frame's height.
FacePlacement PlaceFace(const GameConfig& config, int windowY, int frameHeight, int w, int h,
                        int lx, int ly);

// ---- Background and overlay ----

// The background command. Remembers `name` as given; the empty name only empties it (the
// picture stays, no transition). "S" + 3 characters is an opaque colour, "#..." a composite
// of the background-set list (base picture and up to 4 parts), anything else a picture.
void ShowBackground(Engine& engine, const std::string& name, int transition);
// The overlay command: the empty name removes the overlay; "S" + 4 characters is a colour with
// alpha; a picture that cannot be loaded changes nothing and starts no transition.
void ShowOverlay(Engine& engine, const std::string& name, int transition);

// ---- Sprites ----

// Stages the names of sprites 0..names.size()-1 for ShowSprites and sets the arranged layout's
// count (at most 15): an empty name hides its sprite, "-" keeps the staged name in place.
void StageSprites(Engine& engine, const std::vector<std::string>& names);
// Shows the staged sprites in the arranged layout of spriteLayoutCount sprites (from the free
// layout: first RemoveSprites(0), and nothing is shown). After the transition, a busyState in
// force becomes 3.
void ShowSprites(Engine& engine, int transition);
// Shows one sprite in the free layout centred at x, y below its placement; slots above 14 are
// ignored, a missing picture changes nothing.
void PlaceSprite(Engine& engine, int slot, const std::string& name, int x, int y);
// Hides sprite `slot` (0..14); 255 or -1 removes every sprite. Other values do nothing.
void ClearSprite(Engine& engine, int slot);
// Releases every sprite picture, empties the layout and starts the transition.
void RemoveSprites(Engine& engine, int transition);
// Moves a sprite's anchor: left := x - half width, top := base top + y.
void SetSpritePosition(Engine& engine, int slot, int x, int y);
// Places again, in the free layout, every sprite with a staged name (after a saved game was
// read); the others are hidden.
void ReplaceSprites(Engine& engine);
// The sprite's alpha (0..255) and zoom percentage; slots outside 0..14 are ignored.
void SetSpriteAlpha(Engine& engine, int slot, int alpha);
void SetSpriteZoom(Engine& engine, int slot, int zoom);
// Zooms sprites 0..k-1 to 64 * number + 256 percent and sets S52 := k; with no numbers,
// sprites 0..4 go to 256 percent.
void BringSprites(Engine& engine, const std::vector<int>& numbers);

// ---- Objects ----

// Object slot 0..31 (others ignored): depth 2 at x, y, alpha 255, the picture loaded.
void SetObject(Engine& engine, int slot, const std::string& name, int x, int y);
// Clears object `slot`; 255 or -1 clears every object. Other values do nothing.
void ClearObject(Engine& engine, int slot);
// Makes every object's drawable image again (those with a depth and a name).
void ReloadObjects(Engine& engine);
// Empties every object slot and sets S200..S455 and S199 to 0.
void ResetObjects(Engine& engine);
// S(200 + 8 * slot + i) := values[i - 1] for i = 1..values.size(): x, y, alpha and the two
// variables after them. Refused with a report when that reaches past the S bank.
void SetObjectVariables(Engine& engine, int slot, const std::vector<int32_t>& values);

// ---- Face ----

// The face command: 0 when the face is shown or removed, 1 when a composite face is not in the
// sprite-set list. The empty name hides the face without a transition.
int ShowFace(Engine& engine, const std::string& name, int transition);

}  // namespace koru
