// The picture cache and the three slot caches of drawable images.
//
// Owns GraphicsState::pictureCache (names to memory images, within a memory budget) and the
// background-part, sprite-body and sprite-part slot caches. Reads S15 (the tint in force) and
// G64 (the smaller budget); reports through the engine's reporter.
#pragma once

#include <cstdint>
#include <string>

#include "core/engine.h"

namespace koru {

struct MemoryImage;

// The budget in KiB: 20000, or 10000 while G64 is non-zero.
int PictureBudgetKiB(const GameState& state);

// Tints a picture by the tint value `tint` (S15): bits 24..26 the kind, bits 0..7, 8..15 and
// 16..23 the multipliers of blue, green and red. Kind 0 first greys each pixel (the average of
// its three colours), kind 1 multiplies only; a colour becomes colour * multiplier / 256. Kinds
// 2..7 leave the pixels as they are; alpha is never touched.
void TintPixels(MemoryImage& image, int32_t tint);

// The memory image of picture `name` (width and height written when found), or -1. A picture
// is decoded once and kept, the oldest going first when the budget or the 50 entries are used
// up. A tint in force decodes anew each time and stores under "$$$$$". A change of tint empties
// the cache and the slot caches. The empty name empties the cache (the slot caches stay) and
// returns -1. Names of the JPEG archive load nothing and give -1.
int LoadPicture(Engine& engine, const std::string& name, int* width = nullptr,
                int* height = nullptr);

// A picture as a memory image of the caller's own, outside the cache; -1 when the name is empty,
// no archive holds it or it cannot be read. Names of the JPEG archive load nothing and give -1
// too: LoadPictureEntry's stand-in value for them can be another owner's handle, which the
// caller would one day release.
int LoadOwnedPicture(Engine& engine, const std::string& name);

// LoadOwnedPicture for a system screen's picture (save/load, settings…). One that no archive
// holds is reported ("GRA:" + name + " がない"): without it the screen would open with nothing
// drawn and no word of why.
int LoadSystemPicture(Engine& engine, const std::string& name);

// Slot caches: each call first ages every slot by 1 (a slot reaching 0 is released), then
// finds `name` or loads it into a slot; the slot's age is set anew. Returns the slot, or -1
// when the picture is missing (one that no archive holds is reported, "GRA:" + name + " がない",
// as for a background). Background parts and sprite bodies take the slot of the lowest
// age; sprite parts take only a free slot and report a design error when none is left. The
// empty name empties the whole cache and returns 0 (background parts) or -1.
int BackgroundPartSlot(Engine& engine, const std::string& name);
int SpriteBodySlot(Engine& engine, const std::string& name);
int SpritePartSlot(Engine& engine, const std::string& name);

}  // namespace koru
