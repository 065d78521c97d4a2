/*
 * Keeps decoded pictures as memory images in a fixed array of entries with a running KiB total,
 * and hands out drawable images through three slot caches whose memory images come from it. While
 * no tint is set, LoadPicture serves a name from the cache. Otherwise it decodes the picture,
 * tints it and stores it, first freeing entries while the total is over budget. Each SlotFor call
 * ages its slots and releases those that run out. A change of S15 empties the cache and all three
 * slot caches together.
 */
#include "graphics/picture_cache.h"

#include <span>

#include "archive/archives.h"
#include "graphics/picture_names.h"

namespace koru {
namespace {

// Keeps cacheTotalKiB equal to the sum of the entries that hold a memory image.
void FreeCacheEntry(Platform& platform, PictureCache& cache, PictureCacheEntry& entry) {
  if (entry.memoryImage != -1) {
    platform.DeleteMemoryImage(entry.memoryImage);
    cache.cacheTotalKiB -= entry.sizeKiB;
  }
  entry = PictureCacheEntry{};
}

// Walks the whole array, so the entry filled past the count is freed too.
void EmptyPictureCache(Platform& platform, PictureCache& cache) {
  for (PictureCacheEntry& entry : cache.entries) FreeCacheEntry(platform, cache, entry);
  cache.cacheCount = 0;
  cache.cacheCursor = 0;
  cache.cacheTotalKiB = 0;
}

// Deletes only the drawable image, because the memory image belongs to the picture cache. Without
// forgetMemoryImage, its handle stays in the slot.
void ReleaseSlot(Platform& platform, ImageSlot& slot, bool forgetMemoryImage) {
  if (slot.image != -1) platform.DeleteImage(slot.image);
  slot.image = -1;
  slot.name.clear();
  slot.age = 0;
  if (forgetMemoryImage) slot.memoryImage = -1;
}

void EmptySlotCache(Platform& platform, std::span<ImageSlot> slots, bool forgetMemoryImages) {
  for (ImageSlot& slot : slots) ReleaseSlot(platform, slot, forgetMemoryImages);
}

// Removes the entry at the cursor (the first entry when the cursor is past the searched ones)
// and closes the gap.
void EvictOne(Platform& platform, PictureCache& cache) {
  // Needs a count above 0. Example: with count 5 and cursor 5, entry 0 goes and 1..4 move down;
  // the count becomes 4 and the cursor 4, where the next picture is appended.
  int at = cache.cacheCursor >= cache.cacheCount ? 0 : cache.cacheCursor;
  FreeCacheEntry(platform, cache, cache.entries[at]);
  for (int i = at; i + 1 < cache.cacheCount; ++i) {
    cache.entries[i] = std::move(cache.entries[i + 1]);
  }
  cache.entries[cache.cacheCount - 1] = PictureCacheEntry{};
  --cache.cacheCount;
  if (cache.cacheCursor > cache.cacheCount) cache.cacheCursor = cache.cacheCount;
}

// kLowestAge takes the first slot of smallest age, so a free slot (age 0) is taken before a used
// one. kFreeOnly takes only the first free slot.
enum class SlotPolicy { kLowestAge, kFreeOnly };

int SlotFor(Engine& engine, std::span<ImageSlot> slots, const std::string& name, int age,
            SlotPolicy policy, bool forgetMemoryImages, int clearedResult) {
  Platform& platform = engine.platform;
  if (name.empty()) {
    EmptySlotCache(platform, slots, forgetMemoryImages);
    return clearedResult;
  }
  for (ImageSlot& slot : slots) {
    // Ageing runs on every slot before the lookup. A slot set to age 3 survives two calls for
    // other names and is released on the third. A slot at age 1 is released even when its own name
    // is asked for, and is then loaded again.
    if (slot.age != 0 && --slot.age == 0) ReleaseSlot(platform, slot, forgetMemoryImages);
  }
  for (size_t i = 0; i < slots.size(); ++i) {
    if (slots[i].image != -1 && slots[i].name == name) {
      slots[i].age = age;
      return static_cast<int>(i);
    }
  }
  int width = 0;
  int height = 0;
  int memoryImage = LoadPicture(engine, name, &width, &height);
  // A name that an archive holds but that loads nothing, such as one of the JPEG archive, returns
  // -1 without a report.
  if (memoryImage == -1) {
    // A sprite or a set's part that no archive holds: the scene goes on without it.
    if (!FindPictureEntry(engine.state.archives, name).found) {
      engine.reporter.ScriptError(kRunTimeError, "GRA:" + name + kMissingSuffix);
    }
    return -1;
  }
  int chosen = -1;
  for (size_t i = 0; i < slots.size(); ++i) {
    if (policy == SlotPolicy::kFreeOnly) {
      if (slots[i].age == 0) {
        chosen = static_cast<int>(i);
        break;
      }
    } else if (chosen == -1 || slots[i].age < slots[chosen].age) {
      chosen = static_cast<int>(i);
    }
  }
  // Only kFreeOnly with every slot in use, or an empty span, ends here; the picture just loaded
  // stays cached.
  if (chosen == -1) {
    engine.reporter.ScriptError(kRunTimeError, kDesignErrorText);
    return -1;
  }
  ImageSlot& slot = slots[chosen];
  if (slot.image != -1) platform.DeleteImage(slot.image);
  slot.name = name;
  slot.memoryImage = memoryImage;
  slot.image = platform.ImageFromMemoryImage(memoryImage);
  slot.width = width;
  slot.height = height;
  slot.age = age;
  return chosen;
}

}  // namespace

int PictureBudgetKiB(const GameState& state) {
  return state.vars.g[64] != 0 ? kPictureBudgetSmallKiB : kPictureBudgetKiB;
}

void TintPixels(MemoryImage& image, int32_t tint) {
  int kind = (tint >> 24) & 7;
  if (kind > 1) return;
  uint32_t multiplier[3] = {uint32_t(tint) & 0xFF, (uint32_t(tint) >> 8) & 0xFF,
                            (uint32_t(tint) >> 16) & 0xFF};
  for (uint32_t& p : image.pixels) {
    uint32_t bytes[3] = {p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF};
    // Example: kind 0 with every multiplier 128 turns blue 30, green 60, red 90 into grey 60, then
    // 30 each. Each product is at most 255 * 255 / 256 = 254, so no colour spills into the next
    // byte.
    if (kind == 0) {
      uint32_t average = (bytes[0] + bytes[1] + bytes[2]) / 3;
      bytes[0] = bytes[1] = bytes[2] = average;
    }
    p = (p & 0xFF000000u) | ((bytes[2] * multiplier[2] / 256) << 16) |
        ((bytes[1] * multiplier[1] / 256) << 8) | (bytes[0] * multiplier[0] / 256);
  }
}

int LoadPicture(Engine& engine, const std::string& name, int* width, int* height) {
  GraphicsState& graphics = engine.state.graphics;
  PictureCache& cache = graphics.pictureCache;
  Platform& platform = engine.platform;
  int32_t tint = engine.state.vars.s[15];

  if (tint != cache.tint) {
    EmptyPictureCache(platform, cache);
    EmptySlotCache(platform, graphics.backgroundPartSlots, false);
    EmptySlotCache(platform, graphics.spriteBodySlots, false);
    EmptySlotCache(platform, graphics.spritePartSlots, true);
    cache.tint = tint;
  }
  if (name.empty()) {
    EmptyPictureCache(platform, cache);
    return -1;
  }
  // Tinted entries are never returned. The lookup runs only at tint 0, and any change of S15, back
  // to 0 included, empties the cache first.
  if (tint == 0) {
    for (int i = 0; i < cache.cacheCount; ++i) {
      const PictureCacheEntry& entry = cache.entries[i];
      if (entry.name == name) {
        if (width != nullptr) *width = entry.width;
        if (height != nullptr) *height = entry.height;
        return entry.memoryImage;
      }
    }
  }
  int budget = PictureBudgetKiB(engine.state);
  // The budget is checked before the new picture is added, so the total can end above it. Example:
  // 19000 of 20000 KiB plus a 1024x768 picture (3072 KiB) gives 22072, trimmed on the next load
  // not served from the cache.
  while ((cache.cacheTotalKiB > budget || cache.cacheCount >= kPictureCacheEntries) &&
         cache.cacheCount > 0) {
    EvictOne(platform, cache);
  }

  // The JPEG archive answers its names with a fixed value that may equal a real handle; such
  // names load nothing, so they are refused before the cache could keep or free that value.
  PictureLocation location = FindPictureEntry(engine.state.archives, name);
  if (!location.found || location.jpeg) return -1;
  int memoryImage = LoadPictureEntry(engine.state.archives, platform, name);
  MemoryImage* picture = platform.GetMemoryImage(memoryImage);
  if (picture == nullptr) return -1;
  std::string storedName = name;
  if (tint != 0) {
    TintPixels(*picture, tint);
    storedName = kTintedPictureName;
  }

  PictureCacheEntry& entry = cache.entries[cache.cacheCursor];
  FreeCacheEntry(platform, cache, entry);
  entry.name = storedName;
  entry.memoryImage = memoryImage;
  entry.width = picture->width;
  entry.height = picture->height;
  // Four bytes per pixel, rounded down; the 64-bit product keeps large pictures from overflowing
  // int.
  entry.sizeKiB = static_cast<int>(int64_t(picture->width) * picture->height * 4 / 1024);
  cache.cacheTotalKiB += entry.sizeKiB;
  // The last entry is filled without being counted: the cursor wraps to the first entry and
  // the count stays at 49, so the 51st picture replaces the oldest one.
  if (cache.cacheCount == cache.cacheCursor) {
    if (cache.cacheCursor < kPictureCacheEntries - 1) {
      ++cache.cacheCount;
      ++cache.cacheCursor;
    } else {
      cache.cacheCursor = 0;
    }
  } else {
    // After the wrap the count stays, and each new picture replaces the next entry round the
    // array.
    cache.cacheCursor = (cache.cacheCursor + 1) % kPictureCacheEntries;
  }
  if (width != nullptr) *width = picture->width;
  if (height != nullptr) *height = picture->height;
  // Drawn as it is: the layers' drawable images share its pixels.
  platform.SealMemoryImage(memoryImage);
  return memoryImage;
}

int BackgroundPartSlot(Engine& engine, const std::string& name) {
  return SlotFor(engine, engine.state.graphics.backgroundPartSlots, name, kBackgroundPartAge,
                 SlotPolicy::kLowestAge, false, 0);
}

int SpriteBodySlot(Engine& engine, const std::string& name) {
  return SlotFor(engine, engine.state.graphics.spriteBodySlots, name, kSpriteBodyAge,
                 SlotPolicy::kLowestAge, false, -1);
}

int SpritePartSlot(Engine& engine, const std::string& name) {
  return SlotFor(engine, engine.state.graphics.spritePartSlots, name, kSpritePartAge,
                 SlotPolicy::kFreeOnly, true, -1);
}

int LoadOwnedPicture(Engine& engine, const std::string& name) {
  if (name.empty() || FindPictureEntry(engine.state.archives, name).jpeg) return -1;
  return LoadPictureEntry(engine.state.archives, engine.platform, name);
}

int LoadSystemPicture(Engine& engine, const std::string& name) {
  const int image = LoadOwnedPicture(engine, name);
  if (image == -1 && !FindPictureEntry(engine.state.archives, name).found) {
    engine.reporter.ScriptError(kRunTimeError, "GRA:" + name + kMissingSuffix);
  }
  return image;
}

}  // namespace koru
