/*
 * Checks the movement, scrolling and image-restoring routines on a headless scene, using the
 * number of presented frames to measure how many steps each one ran. Sprite and object moves are
 * checked for their step count, end position and end alpha. Scrolls are checked for their frame
 * count and for the view they leave behind. RestoreImages is checked for what each of its two
 * modes releases and rebuilds.
 */
#include "graphics/movement.h"

#include <gtest/gtest.h>

#include "graphics/layers.h"
#include "scene_fixture.h"

namespace koru {
namespace {

using testing::Scene;
using testing::Solid;
using testing::TestPicture;

// Steps are the duration divided by 16 ms, rounded down, so 160 ms gives 10 frames. Skip mode's 64
// ms steps give 160 / 64 = 2. A 10 ms move gives none, so the sprite takes its end state at once.
TEST(MovementTest, SpriteStepsOneFramePerSixteenMilliseconds) {
  struct Case {
    int kind, durationMs, skip, frames;
    int moveX, moveY, alpha;
  } cases[] = {
      {kMoveIn, 160, 0, 10, 0, 0, 255},
      {kMoveIn, 160, 1, 2, 0, 0, 255},      // skip mode: 64 ms steps
      {kMoveOut, 160, 0, 10, 70, 20, 0},    // out to (120, 20), y below the base top
      {kMoveAcross, 10, 0, 0, 70, 20, 77},  // no step: at the end at once, alpha unchanged
  };
  // Each case builds a fresh scene, so the frame count starts at zero every time.
  for (const Case& c : cases) {
    Scene scene(200, 100, {Solid("A", 40, 60, 0xFFFF0000u)});
    Engine& engine = scene.engine;
    PlaceSprite(engine, 1, "A", 50, 0);  // left 30, top 40
    SetSpriteAlpha(engine, 1, 77);
    engine.state.modes.skipMode = c.skip;
    // The expected moveX of 70 is the target 120 less the placed x of 50. A move in ends at alpha
    // 255, a move out at 0.
    MoveSprite(engine, c.kind, 1, c.durationMs, 120, 20);
    const SpriteSlot& sprite = engine.state.graphics.sprites[1];
    EXPECT_EQ(scene.Backend().FramesPresented(), c.frames) << c.kind << " " << c.durationMs;
    EXPECT_EQ(sprite.moveX, c.moveX) << c.kind;
    EXPECT_EQ(sprite.moveY, c.moveY) << c.kind;
    EXPECT_EQ(sprite.alpha, c.alpha) << c.kind;
  }
}

TEST(MovementTest, ObjectsMoveTheirOwnVariables) {
  Scene scene(200, 100, {Solid("OBJ", 8, 8, 0xFFFFFFFFu)});
  Engine& engine = scene.engine;
  SetObject(engine, 3, "OBJ", 10, 10);
  int32_t* s = engine.state.vars.s.data();
  // 48 ms at 16 ms a step gives 3 frames. s[225], s[226] and s[227] are read as object 3's x, y
  // and alpha.
  MoveObject(engine, kMoveOut, 3, 48, 40, -20);
  EXPECT_EQ(scene.Backend().FramesPresented(), 3);
  EXPECT_EQ(s[225], 40);
  EXPECT_EQ(s[226], -20);
  EXPECT_EQ(s[227], 0);
  MoveObject(engine, kMoveIn, 3, 32, 0, 0);  // in from (0, 0) back to (40, -20)
  EXPECT_EQ(s[225], 40);
  EXPECT_EQ(s[227], 255);

  // Kind 3, object 32 and sprite 15 are each refused with a report and present no frame. The count
  // stays at the 3 + 2 frames of the two moves above.
  MoveObject(engine, 3, 3, 32, 0, 0);
  MoveObject(engine, kMoveIn, 32, 32, 0, 0);
  MoveSprite(engine, kMoveIn, 15, 32, 0, 0);
  EXPECT_EQ(scene.Reports().size(), 3u);
  EXPECT_EQ(scene.Backend().FramesPresented(), 5);
}

// A picture twice the screen's width: red on the left half, blue on the right.
TestPicture Panorama(int width, int height) {
  TestPicture picture{"PANORAMA", width, height, 0, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      picture.pixels.push_back(x < width / 2 ? 0xFFFF0000u : 0xFF0000FFu);
    }
  }
  return picture;
}

TEST(ScrollTest, TravelsTheExtentAndLeavesTheFinalView) {
  // The 160-pixel panorama on an 80-pixel screen leaves 80 pixels to travel. SCREEN is exactly the
  // screen's size.
  Scene scene(80, 10, {Panorama(160, 10), Solid("SCREEN", 80, 10, 0xFF00FF00u)});
  Engine& engine = scene.engine;
  Platform& platform = scene.platform;
  // The lower-case name still finds PANORAMA.
  ScrollPicture(engine, "panorama", 3, 3);  // 8 pixels per frame over 80 pixels
  EXPECT_EQ(scene.Backend().FramesPresented(), 10);
  // The last frame shows the picture at -72: columns 72.. of it.
  EXPECT_EQ(scene.Pixel(7, 5), 0xFF0000u);
  EXPECT_EQ(scene.Pixel(8, 5), 0x0000FFu);
  platform.ClearScreen();
  platform.DrawImage(0, 0, engine.state.graphics.background.image, false);
  EXPECT_EQ(scene.Pixel(0, 5), 0x0000FFu);  // columns 80..159
  // After the scroll the background keeps the final view as its image but holds no name.
  EXPECT_EQ(engine.state.graphics.background.name, "");

  ScrollPicture(engine, "SCREEN", 0, 5);  // no larger than the screen: no frame
  EXPECT_EQ(scene.Backend().FramesPresented(), 10);
  platform.DrawImage(0, 0, engine.state.graphics.background.image, false);
  EXPECT_EQ(scene.Pixel(0, 5), 0x00FF00u);

  // Both argument pairs, 4, 0 and 0, 6, are refused with a report and present no frame.
  ScrollPicture(engine, "PANORAMA", 4, 0);
  ScrollPicture(engine, "PANORAMA", 0, 6);
  EXPECT_EQ(scene.Reports().size(), 2u);
  EXPECT_EQ(scene.Backend().FramesPresented(), 10);
}

TEST(ScrollTest, AMouseButtonEndsIt) {
  HeadlessOptions options;
  std::string error;
  ASSERT_TRUE(ParseInputScript("2 press left\n", &options.events, &error)) << error;
  Scene scene(80, 10, {Panorama(160, 10)});
  // The fixture's backend has no events; this one is pressed in frame 2.
  Platform platform(std::make_unique<HeadlessBackend>(options));
  Engine engine(platform, EngineOptions{});
  engine.state.display = scene.engine.state.display;
  engine.state.archives = scene.engine.state.archives;
  platform.SetScreenMode(80, 10, 32, 60);
  platform.InitLibrary();
  ScrollPicture(engine, "PANORAMA", 1, 0);  // 1 pixel per frame over 80
  int frames = static_cast<HeadlessBackend&>(platform.backend()).FramesPresented();
  EXPECT_GE(frames, 1);
  EXPECT_LE(frames, 3);
}

TEST(RestoreImagesTest, RebuildsLayersAndKeepsFreeSprites) {
  Scene scene(64, 48,
              {Solid("BG", 64, 48, 0xFF0000FFu), Solid("A", 8, 8, 0xFFFF0000u),
               Solid("OBJ", 4, 4, 0xFFFFFFFFu)});
  Engine& engine = scene.engine;
  GraphicsState& graphics = engine.state.graphics;
  Platform& platform = scene.platform;
  ShowBackground(engine, "BG", -1);
  PlaceSprite(engine, 0, "A", 20, 0);
  SetSpriteAlpha(engine, 0, 100);
  SetSpriteZoom(engine, 0, 150);
  SetObject(engine, 0, "OBJ", 1, 1);
  graphics.transition.oldScreenImage = platform.MakeScreenImage(64, 48);

  // Mode 0 releases the background, the captured screen and the sprite body cache, but keeps the
  // object's image.
  RestoreImages(engine, 0);
  EXPECT_EQ(graphics.background.image, -1);
  EXPECT_EQ(graphics.transition.oldScreenImage, -1);
  EXPECT_EQ(graphics.spriteBodySlots[0].name, "");
  EXPECT_EQ(platform.ImageCount(), 1);  // the object alone
  EXPECT_EQ(platform.GetImageSize(graphics.objects[0].image, nullptr, nullptr), 0);

  // Mode 1 loads the background and the sprite's body again; GetImageSize returning 0 is taken to
  // mean a live image.
  RestoreImages(engine, 1);
  EXPECT_EQ(platform.GetImageSize(graphics.background.image, nullptr, nullptr), 0);
  const SpriteSlot& sprite = graphics.sprites[0];
  ASSERT_GE(sprite.parts[0], 0);
  EXPECT_EQ(
      platform.GetImageSize(graphics.spriteBodySlots[sprite.parts[0]].image, nullptr, nullptr), 0);
  EXPECT_EQ(sprite.alpha, 100);
  EXPECT_EQ(sprite.zoom, 150);
  EXPECT_EQ(graphics.spriteLayoutCount, kFreeLayout);
}

}  // namespace
}  // namespace koru
