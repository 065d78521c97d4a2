#include "graphics/picture_cache.h"

#include <gtest/gtest.h>

#include "archive/archives.h"
#include "graphics/picture_names.h"
#include "scene_fixture.h"

namespace koru {
namespace {

using testing::Scene;
using testing::Solid;
using testing::TestPicture;

TEST(TintTest, KindsGreyMultiplyOrLeaveAlone) {
  struct Case {
    int32_t tint;
    uint32_t in, out;
  } cases[] = {
      // Kind 0: the average (30 + 60 + 90) / 3 = 60, times 128 / 256 = 30 in every colour.
      {0x00808080, 0x805A3C1E, 0x801E1E1E},
      // Kind 0 with separate multipliers: blue x255, green x0, red x64.
      {0x004000FF, 0xFF5A3C1E, 0xFF0F003B},
      // Kind 1 multiplies each colour by its own multiplier; alpha untouched.
      {0x01FF8000, 0x12C86432, 0x12C73200},
      // Kinds 2..7 leave the picture as it is.
      {0x02000000, 0xFF123456, 0xFF123456},
      {0x07123456, 0xFF123456, 0xFF123456},
  };
  for (const Case& c : cases) {
    MemoryImage image;
    image.width = image.height = 1;
    image.pixels = {c.in};
    TintPixels(image, c.tint);
    EXPECT_EQ(image.pixels[0], c.out) << std::hex << c.tint;
  }
}

// Pictures of 1000 x 1024 pixels take exactly 4000 KiB.
std::vector<TestPicture> BigPictures(int count) {
  std::vector<TestPicture> pictures;
  for (int i = 0; i < count; ++i) {
    pictures.push_back(Solid("BIG" + std::to_string(i), 1000, 1024, 0xFF000000u + i));
  }
  return pictures;
}

// Pictures an owner keeps and releases itself: a name of the JPEG archive gives no handle, since
// the archives' stand-in value for it can be another owner's memory image.
TEST(OwnedPictureTest, OnlyDecodedPicturesGiveAHandleAndMissingScreenPicturesAreReported) {
  Scene scene(64, 64, {});
  Engine& engine = scene.engine;
  scene.WritePictures({Solid("SYS_A", 4, 4, 0xFF102030u)}, {"PHOTO"});
  while (engine.platform.MakeMemoryImage(1, 1) < kJpegPictureHandle) {
  }
  ASSERT_NE(engine.platform.GetMemoryImage(kJpegPictureHandle), nullptr);

  EXPECT_EQ(LoadOwnedPicture(engine, "PHOTO"), -1);
  EXPECT_EQ(LoadOwnedPicture(engine, ""), -1);
  EXPECT_EQ(LoadOwnedPicture(engine, "NOPE"), -1);
  const int mine = LoadOwnedPicture(engine, "sys_a");
  ASSERT_NE(mine, -1);
  EXPECT_NE(mine, kJpegPictureHandle);
  EXPECT_TRUE(scene.Reports().empty());

  // A system screen's picture: one no archive holds is reported; the JPEG one is held, not told.
  EXPECT_EQ(LoadSystemPicture(engine, "PHOTO"), -1);
  EXPECT_TRUE(scene.Reports().empty());
  EXPECT_EQ(LoadSystemPicture(engine, "sys_none"), -1);
  ASSERT_EQ(scene.Reports().size(), 1u);
  EXPECT_NE(scene.Reports()[0].find("GRA:sys_none" + kMissingSuffix), std::string::npos);
}

TEST(PictureCacheTest, BudgetEvictsTheEntryAtTheCursor) {
  struct Case {
    int32_t g64;
    int loads;
    int count, totalKiB;
    const char* first;  // name held by entry 0 afterwards
  } cases[] = {
      // 20000 KiB: the sixth picture goes over, so the seventh load evicts the oldest first.
      {0, 6, 6, 24000, "BIG0"},
      {0, 7, 6, 24000, "BIG1"},
      // 10000 KiB: each load past the third evicts until the total is within budget again.
      {1, 3, 3, 12000, "BIG0"},
      {1, 5, 3, 12000, "BIG2"},
  };
  for (const Case& c : cases) {
    Scene scene(64, 48, BigPictures(7));
    scene.engine.state.vars.g[64] = c.g64;
    for (int i = 0; i < c.loads; ++i) {
      int w = 0, h = 0;
      ASSERT_NE(LoadPicture(scene.engine, "BIG" + std::to_string(i), &w, &h), -1);
      EXPECT_EQ(w, 1000);
      EXPECT_EQ(h, 1024);
    }
    const PictureCache& cache = scene.engine.state.graphics.pictureCache;
    EXPECT_EQ(cache.cacheCount, c.count) << c.g64 << " " << c.loads;
    EXPECT_EQ(cache.cacheTotalKiB, c.totalKiB) << c.g64 << " " << c.loads;
    EXPECT_EQ(cache.entries[0].name, c.first) << c.g64 << " " << c.loads;
    EXPECT_EQ(scene.platform.MemoryImageCount(), c.count);
  }
}

TEST(PictureCacheTest, FiftyFirstPictureReplacesTheOldestAndHitsAreShared) {
  std::vector<TestPicture> pictures;
  for (int i = 0; i <= 50; ++i)
    pictures.push_back(Solid("P" + std::to_string(i), 2, 2, 0xFF0000FFu));
  Scene scene(64, 48, pictures);
  Engine& engine = scene.engine;
  int first = LoadPicture(engine, "P0");
  EXPECT_EQ(LoadPicture(engine, "P0"), first);  // a hit
  for (int i = 1; i < 50; ++i) LoadPicture(engine, "P" + std::to_string(i));
  const PictureCache& cache = engine.state.graphics.pictureCache;
  EXPECT_EQ(cache.cacheCursor, 0);
  EXPECT_EQ(LoadPicture(engine, "P0"), first);
  LoadPicture(engine, "P50");
  EXPECT_EQ(cache.entries[0].name, "P50");
  EXPECT_EQ(scene.platform.GetMemoryImage(first), nullptr);  // freed
  EXPECT_NE(LoadPicture(engine, "P0"), first);               // loaded anew
  EXPECT_EQ(scene.platform.MemoryImageCount(), 50);

  // The empty name frees every picture.
  EXPECT_EQ(LoadPicture(engine, ""), -1);
  EXPECT_EQ(scene.platform.MemoryImageCount(), 0);
  EXPECT_EQ(cache.cacheCount, 0);
  EXPECT_EQ(cache.cacheTotalKiB, 0);
  EXPECT_EQ(LoadPicture(engine, "MISSING"), -1);
}

TEST(PictureCacheTest, TintDecodesAnewAndItsChangeEmptiesTheCaches) {
  Scene scene(64, 48, {Solid("A", 2, 2, 0xFF102030u)});
  Engine& engine = scene.engine;
  ASSERT_EQ(SpriteBodySlot(engine, "A"), 0);
  engine.state.vars.s[15] = 0x01000080;  // kind 1, blue halved, green and red to 0
  int tinted = LoadPicture(engine, "A");
  const GraphicsState& graphics = engine.state.graphics;
  EXPECT_EQ(graphics.spriteBodySlots[0].image, -1);  // the change emptied the slot caches
  EXPECT_EQ(graphics.pictureCache.entries[0].name, kTintedPictureName);
  EXPECT_EQ(scene.platform.GetMemoryImage(tinted)->pixels[0], 0xFF000018u);
  EXPECT_NE(LoadPicture(engine, "A"), tinted);  // never found by name
  EXPECT_EQ(graphics.pictureCache.cacheCount, 2);
}

TEST(SlotCacheTest, AgeingReleasesPicturesNotRequested) {
  Scene scene(64, 48, {Solid("KEEP", 2, 2, 0xFFFF0000u), Solid("OTHER", 2, 2, 0xFF00FF00u)});
  Engine& engine = scene.engine;
  const auto& slots = engine.state.graphics.backgroundPartSlots;
  ASSERT_EQ(BackgroundPartSlot(engine, "OTHER"), 0);
  ASSERT_EQ(BackgroundPartSlot(engine, "KEEP"), 1);
  for (int i = 0; i < 8; ++i) ASSERT_EQ(BackgroundPartSlot(engine, "KEEP"), 1);
  EXPECT_EQ(slots[0].name, "OTHER");   // age 10 - 9 = 1
  BackgroundPartSlot(engine, "KEEP");  // the tenth request without it
  EXPECT_EQ(slots[0].name, "");
  EXPECT_EQ(slots[0].image, -1);
  EXPECT_EQ(slots[1].age, kBackgroundPartAge);
  // The clearing call empties the cache.
  EXPECT_EQ(BackgroundPartSlot(engine, ""), 0);
  EXPECT_EQ(slots[1].image, -1);
  EXPECT_EQ(scene.platform.ImageCount(), 0);
}

TEST(SlotCacheTest, NewPicturesTakeTheLowestAgeAndAFullPartCacheIsADesignError) {
  std::vector<TestPicture> pictures;
  for (int i = 0; i < 16; ++i) {
    pictures.push_back(Solid("Q" + std::to_string(i), 2, 2, 0xFF000000u));
  }
  Scene scene(64, 48, pictures);
  Engine& engine = scene.engine;
  GraphicsState& graphics = engine.state.graphics;
  for (int i = 0; i < 10; ++i) ASSERT_EQ(SpriteBodySlot(engine, "Q" + std::to_string(i)), i);
  // Q0 reaches age 0 on this call and its slot, now the lowest, is taken.
  EXPECT_EQ(SpriteBodySlot(engine, "Q10"), 0);
  EXPECT_EQ(graphics.spriteBodySlots[0].name, "Q10");
  EXPECT_EQ(SpriteBodySlot(engine, "Q5"), 5);
  EXPECT_EQ(graphics.spriteBodySlots[5].age, kSpriteBodyAge);

  for (int i = 0; i < 15; ++i) ASSERT_NE(SpritePartSlot(engine, "Q" + std::to_string(i)), -1);
  // Every part still on screen (the composition keeps their ages up): no slot for one more.
  for (ImageSlot& slot : graphics.spritePartSlots) slot.age = kDrawnPartAge;
  EXPECT_EQ(SpritePartSlot(engine, "Q15"), -1);
  ASSERT_EQ(scene.Reports().size(), 1u);
  EXPECT_NE(scene.Reports()[0].find(
                "\x83\x47\x83\x93\x83\x57\x83\x93\x82\xcc\x90\xdd\x8c\x76\x83\x7e\x83\x58"),
            std::string::npos);
  EXPECT_EQ(SpritePartSlot(engine, ""), -1);
  EXPECT_EQ(graphics.spritePartSlots[3].memoryImage, -1);
}

}  // namespace
}  // namespace koru
