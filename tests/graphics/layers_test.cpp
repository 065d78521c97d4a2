/*
 * Checks how sprites, backgrounds, overlays, faces and objects are placed and held in the engine
 * state. The first tests call the pure placement helpers (sprite top, position index, face
 * placement) with worked numbers. The rest build a Scene fixture with solid-colour pictures, stage
 * and show layers through the engine's layer functions, then check the slots, the S variables, the
 * released pictures and images, and the missing-picture reports the fixture collects. Several
 * tests also check rerunInterpreter, which a transition of 0 sets.
 */
#include "graphics/layers.h"

#include <gtest/gtest.h>

#include "graphics/picture_cache.h"
#include "scene_fixture.h"

namespace koru {
namespace {

using testing::Scene;
using testing::Solid;

// A fixed byte string that follows the picture name in a missing-picture report; tests search a
// report for "GRA:" plus the name plus this string.
const std::string kGaNai = " \x82\xaa\x82\xc8\x82\xa2";

TEST(PlacementTest, SpriteTopByVerticalMode) {
  struct Case {
    int mode, scale, baseline, h, top;
  } cases[] = {
      {0, 0, 0, 300, 300},     // standing on the bottom edge of a 600-pixel screen
      {1, 0, 0, 300, 0},       // at the top
      {2, 50, 500, 300, 350},  // 500 - 300 * 50 / 100
      {7, 0, 0, 300, 300},     // unknown modes stand on the bottom edge
  };
  for (const Case& c : cases) {
    GameConfig config;
    // Entries 163, 164 and 165 take the mode, scale and baseline of the case. Mode 0 gives 600 -
    // 300 = 300.
    config.entries[163] = c.mode;
    config.entries[164] = c.scale;
    config.entries[165] = c.baseline;
    EXPECT_EQ(SpriteBaseTop(config, 600, c.h), c.top) << c.mode;
  }
}

TEST(PlacementTest, PositionRowsFollowEachOther) {
  struct Case {
    int count, i, index;
  } cases[] = {{1, 0, 0}, {2, 1, 2}, {3, 0, 3}, {4, 3, 9}, {5, 4, 14}, {7, 6, 6}};
  // For counts 1 to 5 the index is count * (count - 1) / 2 + i, so each count has its own row:
  // count 4, i 3 gives 6 + 3 = 9. Count 7 gives i itself.
  for (const Case& c : cases) EXPECT_EQ(SpritePositionIndex(c.count, c.i), c.index);
}

TEST(PlacementTest, FaceAlignments) {
  // A 40 x 60 face with offset (2, 3); anchor (100, 10); window top 400, frame height 120.
  struct Case {
    int alignX, alignY, x, y;
  } cases[] = {
      {0, 0, 102, 400 + 120 + 10 - 60 + 3},
      {1, 0, 100 - 20 + 2, 473},
      {2, 0, 100 - 40 + 2, 473},
      {0, 1, 102, 400 + 10 - 30 + 3},
      {0, 2, 102, 400 + 120 - 10 + 3},
  };
  for (const Case& c : cases) {
    GameConfig config;
    config.faceAlignX = c.alignX;
    config.faceAlignY = c.alignY;
    config.faceAnchorX = 100;
    config.faceAnchorY = 10;
    // Arguments after the config: window top, frame height, face width and height, then the x and
    // y offsets. Alignment 1 takes half the width off the anchor (100 - 20 + 2) and alignment 2
    // the whole width.
    FacePlacement at = PlaceFace(config, 400, 120, 40, 60, 2, 3);
    EXPECT_EQ(at.x, c.x) << c.alignX << c.alignY;
    EXPECT_EQ(at.y, c.y) << c.alignX << c.alignY;
  }
}

TEST(LayersTest, ThreeArrangedSpritesStandAtTheirCentres) {
  Scene scene(800, 600, {Solid("A", 100, 300, 0xFFFF0000u), Solid("B", 60, 200, 0xFF00FF00u)});
  Engine& engine = scene.engine;
  int32_t* s = engine.state.vars.s.data();
  // Centres of three arranged sprites. Each left is centre minus half the width (150 - 50 = 100,
  // 400 - 30 = 370) and each top is 600 minus the height.
  s[73] = 150, s[74] = 400, s[75] = 650;
  StageSprites(engine, {"a", "b", "a"});
  // Staging sprites while busyState is 2 moves it to 3.
  engine.state.modes.busyState = 2;
  ShowSprites(engine, -1);
  const auto& sprites = engine.state.graphics.sprites;
  int expected[3][2] = {{100, 300}, {370, 400}, {600, 300}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(sprites[i].left, expected[i][0]) << i;
    EXPECT_EQ(sprites[i].top, expected[i][1]) << i;
    EXPECT_EQ(sprites[i].visibleKind, 1);
  }
  EXPECT_EQ(sprites[0].stagedName, "A");
  EXPECT_EQ(engine.state.modes.busyState, 3);  // a sprite change during a transition
  // "-" keeps a name, an empty one hides its sprite.
  StageSprites(engine, {"-", ""});
  ShowSprites(engine, -1);
  EXPECT_EQ(sprites[0].stagedName, "A");
  EXPECT_EQ(sprites[1].visibleKind, 0);
}

TEST(LayersTest, CompositeSpriteThenPlainLeavesNoStaleParts) {
  Scene scene(200, 100,
              {Solid("BODY", 40, 80, 0xFFFF0000u), Solid("EYE", 4, 4, 0xFF0000FFu),
               Solid("PLAIN", 20, 50, 0xFF00FF00u)});
  Engine& engine = scene.engine;
  // A set runs from its '#' name to the next '#' entry. "BODY,-5" gives the body a single number,
  // which raises its top: 100 - 80 - 5 = 15. With one sprite the centre is s[70], so left = 100 -
  // 40 / 2 = 80.
  engine.state.spriteSetList = {"#GIRL", "BODY,-5", "EYE,10,12", "MISSING,1,1", "#NEXT"};
  engine.state.vars.s[70] = 100;
  StageSprites(engine, {"#girl"});
  ShowSprites(engine, -1);
  const SpriteSlot& sprite = engine.state.graphics.sprites[0];
  EXPECT_EQ(sprite.visibleKind, 3);
  EXPECT_EQ(sprite.left, 80);
  EXPECT_EQ(sprite.top, 100 - 80 - 5);
  EXPECT_GE(sprite.parts[1], 0);
  EXPECT_EQ(sprite.parts[2], -1);  // a part that fails is kept as -1, and reported
  EXPECT_EQ(engine.state.graphics.spritePartSlots[sprite.parts[1]].x, 10);
  ASSERT_EQ(scene.Reports().size(), 1u);
  EXPECT_NE(scene.Reports()[0].find("GRA:MISSING" + kGaNai), std::string::npos);

  // A plain sprite after a composite one must drop the old parts, so parts[1] goes back to -1.
  StageSprites(engine, {"PLAIN"});
  ShowSprites(engine, -1);
  EXPECT_EQ(sprite.visibleKind, 1);
  EXPECT_EQ(sprite.parts[1], -1);

  StageSprites(engine, {"#NOBODY"});
  ShowSprites(engine, -1);
  ASSERT_EQ(scene.Reports().size(), 2u);
  EXPECT_NE(scene.Reports()[1].find("GRA:#NOBODY" + kGaNai), std::string::npos);
}

TEST(LayersTest, FreeLayoutPlacementAndClearing) {
  Scene scene(200, 100, {Solid("A", 40, 60, 0xFFFF0000u)});
  Engine& engine = scene.engine;
  GraphicsState& graphics = engine.state.graphics;
  // Placing one sprite switches to the free layout and stores x and y in s[72] and s[87]. Left =
  // 50 - 40 / 2 = 30, top = 100 - 60 - 10 = 30, centreY = 30 + 60 / 2 = 60.
  PlaceSprite(engine, 2, "a", 50, -10);
  const SpriteSlot& sprite = graphics.sprites[2];
  EXPECT_EQ(graphics.spriteLayoutCount, kFreeLayout);
  EXPECT_EQ(engine.state.vars.s[72], 50);
  EXPECT_EQ(engine.state.vars.s[87], -10);
  EXPECT_EQ(sprite.left, 30);
  EXPECT_EQ(sprite.top, 40 - 10);
  EXPECT_EQ(sprite.centreY, 30 + 30);
  PlaceSprite(engine, 15, "A", 0, 0);       // ignored
  PlaceSprite(engine, 3, "MISSING", 0, 0);  // changes nothing
  EXPECT_EQ(graphics.sprites[3].parts[0], -1);

  // Moving keeps the picture: left = 100 - 20 = 80, top = 100 - 60 + 5 = 45.
  SetSpritePosition(engine, 2, 100, 5);
  EXPECT_EQ(sprite.left, 80);
  EXPECT_EQ(sprite.top, 45);

  ClearSprite(engine, 2);
  EXPECT_EQ(sprite.parts[0], -1);
  EXPECT_EQ(sprite.stagedName, "");
  PlaceSprite(engine, 4, "A", 10, 0);
  // Slot 255 clears every sprite, resets the layout count and releases the body pictures.
  ClearSprite(engine, 255);
  EXPECT_EQ(graphics.spriteLayoutCount, 0);
  EXPECT_EQ(graphics.sprites[4].parts[0], -1);
  EXPECT_EQ(graphics.spriteBodySlots[0].image, -1);   // pictures released
  EXPECT_EQ(engine.state.modes.rerunInterpreter, 1);  // RemoveSprites(0) held a capture
}

TEST(LayersTest, BackgroundForms) {
  Scene scene(32, 24,
              {Solid("S0F", 32, 24, 0xFF0000FFu), Solid("BASE", 32, 24, 0xFF00FF00u),
               Solid("PART", 4, 4, 0xFFFFFFFFu)});
  Engine& engine = scene.engine;
  BackgroundLayer& background = engine.state.graphics.background;
  Platform& platform = scene.platform;

  // A lowercase colour form makes a colour-filled memory image, together with an image made from
  // it.
  ShowBackground(engine, "sf00", -1);
  ASSERT_NE(background.colourMemoryImage, -1);
  EXPECT_EQ(platform.GetMemoryImage(background.colourMemoryImage)->pixels[5], 0xFFF00000u);
  int colourImage = background.image;
  EXPECT_NE(colourImage, -1);

  // Three characters after "S" make a picture name; the colour image is released.
  ShowBackground(engine, "S0F", -1);
  EXPECT_EQ(background.colourMemoryImage, -1);
  EXPECT_EQ(platform.GetMemoryImage(background.memoryImage)->pixels[0], 0xFF0000FFu);
  // A size query on the released colour image returns -1.
  EXPECT_EQ(platform.GetImageSize(colourImage, nullptr, nullptr), -1);

  engine.state.backgroundSetList = {"#HALL", "BASE", "PART,3,4", "PART", "#ROOM", "X"};
  // The set's first entry, BASE, fills the background memory image. Both PART entries share one
  // picture slot, and the coordinates 3, 4 come from the first one. The name is kept as written.
  ShowBackground(engine, "#hall", 0);
  ASSERT_EQ(background.parts.size(), 2u);
  EXPECT_EQ(background.parts[0].x, 3);
  EXPECT_EQ(background.parts[0].y, 4);
  EXPECT_EQ(background.parts[0].slot, background.parts[1].slot);
  EXPECT_EQ(platform.GetMemoryImage(background.memoryImage)->pixels[0], 0xFF00FF00u);
  EXPECT_EQ(background.name, "#hall");
  EXPECT_EQ(engine.state.modes.rerunInterpreter, 1);  // transition 0: captured

  engine.state.modes.rerunInterpreter = 0;
  // A missing set is reported and starts no transition.
  ShowBackground(engine, "#NONE", 0);
  ASSERT_EQ(scene.Reports().size(), 1u);
  EXPECT_NE(scene.Reports()[0].find("GRA:#NONE" + kGaNai), std::string::npos);
  EXPECT_EQ(engine.state.modes.rerunInterpreter, 0);  // no transition

  int image = background.image;
  // An empty name clears the name but leaves the current image.
  ShowBackground(engine, "", 0);
  EXPECT_EQ(background.name, "");
  EXPECT_EQ(background.image, image);
  EXPECT_EQ(engine.state.modes.rerunInterpreter, 0);
}

TEST(LayersTest, OverlayColourAndMissingPicture) {
  Scene scene(16, 16, {Solid("GLASS", 16, 16, 0x80FFFFFFu)});
  Engine& engine = scene.engine;
  OverlayLayer& overlay = engine.state.graphics.overlay;
  ShowOverlay(engine, "S0008", -1);
  EXPECT_NE(overlay.image, -1);
  EXPECT_EQ(scene.platform.MemoryImageCount(), 0);  // the colour picture is freed once made
  int colour = overlay.image;
  // A missing overlay keeps the previous image and starts no transition.
  ShowOverlay(engine, "NOTHERE", 0);
  EXPECT_EQ(overlay.image, colour);
  EXPECT_EQ(engine.state.modes.rerunInterpreter, 0);
  // A picture that no archive holds is reported, for an overlay as for a background.
  ASSERT_EQ(scene.Reports().size(), 1u);
  EXPECT_NE(scene.Reports()[0].find("GRA:NOTHERE" + kGaNai), std::string::npos);
  ShowBackground(engine, "NOBG", -1);
  ASSERT_EQ(scene.Reports().size(), 2u);
  EXPECT_NE(scene.Reports()[1].find("GRA:NOBG" + kGaNai), std::string::npos);
  ShowOverlay(engine, "GLASS", -1);
  EXPECT_NE(overlay.memoryImage, -1);
  // An empty name removes the overlay, so no image is left on the platform.
  ShowOverlay(engine, "", -1);
  EXPECT_EQ(overlay.image, -1);
  EXPECT_EQ(scene.platform.ImageCount(), 0);
}

TEST(LayersTest, FaceNarrowsTheTextAndCompositeFailures) {
  Scene scene(640, 480, {Solid("FACE", 96, 120, 0xFFFFFFFFu), Solid("MOUTH", 8, 4, 0xFF0000FFu)});
  Engine& engine = scene.engine;
  GameConfig& config = engine.state.config;
  config.entries[17] = 24;   // character pitch
  config.entries[25] = 600;  // text layer width
  config.entries[22] = 150;  // frame height
  config.faceExtra = 1;
  config.faceAnchorX = 20;
  // s[185] is the window top used for the face: y = 300 + 150 - 120 + 5.
  engine.state.vars.s[185] = 300;
  engine.state.spriteSetList = {"#F1", "FACE,4,5", "MOUTH,30,60", "#F2", "NOFACE"};
  const FaceLayer& face = engine.state.graphics.face;

  EXPECT_EQ(ShowFace(engine, "#f1", -1), 0);
  EXPECT_EQ(face.shown, 2);
  // x is the anchor 20 plus the part offset 4; secondX keeps the mouth's own x, 30.
  EXPECT_EQ(face.x, 24);
  EXPECT_EQ(face.y, 300 + 150 - 120 + 5);
  EXPECT_EQ(face.secondX, 30);
  EXPECT_EQ(face.textShift, 96);
  // The line length in s[190] loses the face width: (600 - 96) / 24 - 1 = 20, against 600 / 24 - 1
  // = 24 with no face.
  EXPECT_EQ(engine.state.vars.s[190], (600 - 96) / 24 - 1);

  // An unknown set returns 1. A known set whose base picture is missing returns 0 but hides the
  // face.
  EXPECT_EQ(ShowFace(engine, "#MISSING", -1), 1);
  EXPECT_EQ(ShowFace(engine, "#F2", -1), 0);  // base picture missing: hidden, full lines
  EXPECT_EQ(face.shown, 0);
  EXPECT_EQ(face.textShift, 0);
  EXPECT_EQ(engine.state.vars.s[190], 600 / 24 - 1);

  // A plain picture name is stored upper-cased and shows as kind 1.
  EXPECT_EQ(ShowFace(engine, "face", -1), 0);
  EXPECT_EQ(face.shown, 1);
  EXPECT_EQ(face.name, "FACE");
  EXPECT_EQ(engine.state.vars.s[190], (600 - 96) / 24 - 1);
  // Removing the face gives the text its full lines again; without a transition.
  EXPECT_EQ(ShowFace(engine, "", 0), 0);
  EXPECT_EQ(face.shown, 0);
  EXPECT_EQ(face.image, -1);
  EXPECT_EQ(face.textShift, 0);
  EXPECT_EQ(engine.state.vars.s[190], 600 / 24 - 1);
  EXPECT_EQ(engine.state.modes.rerunInterpreter, 0);
  // So does a plain face whose picture is missing; a line length set otherwise stays.
  ShowFace(engine, "FACE", -1);
  ShowFace(engine, "NOSUCH", -1);
  EXPECT_EQ(engine.state.vars.s[190], 600 / 24 - 1);
  engine.state.vars.s[190] = 30;
  ShowFace(engine, "NOSUCH", -1);
  EXPECT_EQ(engine.state.vars.s[190], 30);
}

TEST(LayersTest, ObjectsKeepTheirStateInSVariables) {
  Scene scene(64, 48, {Solid("OBJ", 8, 8, 0xFFFFFFFFu)});
  Engine& engine = scene.engine;
  int32_t* s = engine.state.vars.s.data();
  // Object n keeps 8 variables from s[200 + 8 * n]; s[212] is set here to show that SetObject
  // resets it to 0.
  s[204 + 8] = 7;
  SetObject(engine, 1, "OBJ", 10, 20);
  EXPECT_EQ(s[208], 2);
  EXPECT_EQ(s[209], 10);
  EXPECT_EQ(s[210], 20);
  EXPECT_EQ(s[211], 255);
  EXPECT_EQ(s[212], 0);
  EXPECT_NE(engine.state.graphics.objects[1].image, -1);
  // Object 32 is out of range, so s[456] stays 0.
  SetObject(engine, 32, "OBJ", 0, 0);  // ignored
  EXPECT_EQ(s[200 + 8 * 32], 0);

  SetObjectVariables(engine, 1, {5, 6, 128});
  EXPECT_EQ(s[209], 5);
  EXPECT_EQ(s[211], 128);
  // Values are written from s[201 + 8 * n] onward: object 99 gives s[993] to s[997]. Object 100
  // would go past the bank and is reported instead.
  SetObjectVariables(engine, 99, {1, 2, 3, 4, 5});  // S993..S997: still in the bank
  EXPECT_EQ(s[997], 5);
  SetObjectVariables(engine, 100, {1});
  EXPECT_EQ(scene.Reports().size(), 1u);

  // Object 255 clears every object and frees their images.
  ClearObject(engine, 255);
  EXPECT_EQ(s[208], 0);
  EXPECT_EQ(engine.state.graphics.objects[1].name, "");
  EXPECT_EQ(scene.platform.ImageCount(), 0);
}

}  // namespace
}  // namespace koru
