/*
 * Checks the frame composer against a small test scene. Each test sets engine state, variables,
 * hooks or images directly, calls ComposeFrame (or CaptureScene, StartShake, ArrangedSpriteSlot)
 * and reads back screen pixels or state. Table cases that must not share layers build a fresh
 * Scene per case. The shake, cursor, watch and fade tests reuse one engine across frames so that
 * per-frame counters advance between calls. Expected colours are 0xRRGGBB values without an alpha
 * byte.
 */
#include "present/compose.h"

#include <gtest/gtest.h>

#include "../graphics/scene_fixture.h"
#include "graphics/layers.h"
#include "graphics/picture_cache.h"
#include "present/transition.h"

namespace koru {
namespace {

using testing::Scene;
using testing::Solid;

// Colours without alpha, as Scene::Pixel reports them; the solid pictures OR in 0xFF000000 to make
// them opaque.
constexpr uint32_t kRed = 0xFF0000, kCyan = 0x00FFFF, kBlue = 0x0000FF, kGreen = 0x00FF00,
                   kYellow = 0xFFFF00, kMagenta = 0xFF00FF, kWhite = 0xFFFFFF;

// A drawable image (with its memory image) of one colour, as the window unit would make it.
void MakeImage(Platform& platform, int w, int h, uint32_t argb, int* image, int* memory) {
  *memory = platform.MakeMemoryImage(w, h);
  // Splits 0xAARRGGBB into channels. argb >> 24 needs no mask on a 32-bit unsigned value, so
  // 0xFFFFFFFF gives 255 for all four.
  platform.FillMemoryImage(*memory, (argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF,
                           argb >> 24);
  *image = platform.ImageFromMemoryImage(*memory);
}

// Bit flags for the layers a LayerOrder case turns on; kObject1 << (depth - 1) picks the flag for
// depths 1 to 3.
enum Layer { kOverlay = 1, kObject1 = 2, kObject2 = 4, kObject3 = 8, kSprite = 16, kWindow = 32 };

// Every layer covers pixel (8, 8), so the expected colour names the layer that ends up on top for
// that S18. Cyan can only come from the overlay, red from the background, and blue, green, yellow,
// magenta and white from object 1, 2, 3, the sprite and the window.
TEST(ComposeTest, LayerOrder) {
  struct Case {
    int s18, layers;
    uint32_t top;
  } cases[] = {
      {1, kOverlay | kObject1, kBlue},
      {1, kOverlay | kSprite, kMagenta},
      {0, kOverlay | kSprite, kCyan},
      {0, kOverlay | kObject2, kGreen},
      {2, kOverlay | kObject3, kCyan},
      {2, kOverlay | kWindow, kCyan},
      {3, kOverlay, kRed},
      {0, kObject3 | kWindow, kYellow},
      {0, kObject2 | kWindow, kWhite},
      {0, kObject1 | kSprite, kMagenta},
      {0, kSprite | kObject2, kGreen},
  };
  // A new Scene per case keeps one case's layers from showing in the next.
  for (const Case& c : cases) {
    Scene scene(
        16, 16,
        {Solid("BG", 16, 16, 0xFF000000u | kRed), Solid("O1", 16, 16, 0xFF000000u | kBlue),
         Solid("O2", 16, 16, 0xFF000000u | kGreen), Solid("O3", 16, 16, 0xFF000000u | kYellow),
         Solid("SPR", 16, 16, 0xFF000000u | kMagenta)});
    Engine& engine = scene.engine;
    engine.state.vars.s[18] = c.s18;
    ShowBackground(engine, "BG", -1);
    if (c.layers & kOverlay) ShowOverlay(engine, "S0XXX", -1);  // "X" reads as 255
    for (int depth = 1; depth <= 3; ++depth) {
      if (c.layers & (kObject1 << (depth - 1))) {
        SetObject(engine, depth, "O" + std::to_string(depth), 0, 0);
        // Placing an object also sets S[200 + 8 * depth] to its depth, e.g. S208 = 1 for depth 1.
        engine.state.vars.s[200 + 8 * depth] = depth;
      }
    }
    if (c.layers & kSprite) PlaceSprite(engine, 0, "SPR", 8, 0);
    if (c.layers & kWindow) {
      WindowImages& window = engine.state.graphics.window;
      MakeImage(scene.platform, 16, 16, 0xFFFFFFFFu, &window.windowImage,
                &window.windowMemoryImage);
      // S14 = 1 makes the window visible; its white image is what the kWhite case expects.
      engine.state.vars.s[14] = 1;
    }
    ComposeFrame(engine);
    EXPECT_EQ(scene.Pixel(8, 8), c.top) << "S18 " << c.s18 << " layers " << c.layers;
  }
}

// The same overlay is composed once as a colour fill and once from its picture, and the two
// screens must match byte for byte. 512 is the 32 x 16 pixel count.
TEST(ComposeTest, ColourOverlayFillMatchesItsPictureAndShakenBackgroundClears) {
  Scene scene(32, 16, {Solid("BG", 32, 16, 0xFF3080C0u)});
  Engine& engine = scene.engine;
  ShowBackground(engine, "BG", -1);
  ShowOverlay(engine, "S9C47", -1);
  ComposeFrame(engine);
  std::vector<uint32_t> filled(scene.platform.ScreenPixels(), scene.platform.ScreenPixels() + 512);
  engine.state.graphics.overlay.isColour = false;  // draw the overlay's picture instead
  ComposeFrame(engine);
  std::vector<uint32_t> drawn(scene.platform.ScreenPixels(), scene.platform.ScreenPixels() + 512);
  EXPECT_EQ(filled, drawn);

  // A shaken background uncovers part of the screen, which shows black, not the last frame.
  ShowOverlay(engine, "", -1);
  // Type 0 shakes with amplitude 8 first move the background 8 pixels right (see the shake test's
  // first offset), so columns 0 to 7 are uncovered and must read black.
  StartShake(engine, 0, 8, 40);
  ComposeFrame(engine);
  EXPECT_EQ(scene.Pixel(7, 8), 0u);
  EXPECT_EQ(scene.Pixel(8, 8), 0x3080C0u);
}

// Records which hooks ComposeFrame calls, and in what order, for each game mode, screen overlay
// and confirm flag. It also checks that every compose resets lateFrames from 3 to 0.
TEST(ComposeTest, ModesAndOverlayScreensCallTheirOwners) {
  struct Case {
    int gameMode, screenOverlay, confirmOpen;
    std::string calls;
  } cases[] = {
      {1, 0, 0, "popup "},
      {2, 0, 0, "choices popup "},
      {2, 3, 0, ""},  // the page replay shows the game screen alone
      {3, 2, 1, "mapBase mapHighlights backlog panel popup "},
      {4, 4, 0, "pick settings popup "},
      {5, 5, 0, "viewer save popup "},
      {1, 6, 0, "status popup "},
      {7, 6, 0, "roll "},
      {1, 7, 0, ""},  // the panic screen
  };
  for (const Case& c : cases) {
    Scene scene(16, 16, {});
    Engine& engine = scene.engine;
    std::string calls;
    // Builds a hook that appends its name and a space, so the whole call sequence compares as one
    // string.
    auto log = [&calls](const char* name) {
      return [&calls, name](Engine&) { calls += std::string(name) + " "; };
    };
    SceneHooks& hooks = engine.state.graphics.hooks;
    hooks.drawChoiceItems = log("choices");
    hooks.drawClickMapBase = log("mapBase");
    hooks.drawClickMapHighlights = log("mapHighlights");
    hooks.drawPickScreen = log("pick");
    hooks.drawViewer = log("viewer");
    hooks.drawRoll = log("roll");
    hooks.drawBacklog = log("backlog");
    hooks.drawSettingsScreen = log("settings");
    hooks.drawSaveScreen = log("save");
    hooks.drawStatusScreen = log("status");
    hooks.drawPanel = log("panel");
    hooks.drawPopup = log("popup");
    engine.state.modes.gameMode = c.gameMode;
    engine.state.modes.screenOverlay = c.screenOverlay;
    engine.state.modes.confirmOpen = c.confirmOpen;
    engine.state.timing.lateFrames = 3;
    ComposeFrame(engine);
    EXPECT_EQ(calls, c.calls) << c.gameMode << " " << c.screenOverlay;
    EXPECT_EQ(engine.state.timing.lateFrames, 0);
  }
}

// While the hook reports playing, the movie image is stretched over the whole screen. Once it
// reports stopped, one compose releases the image (-1), clears busyState and leaves the screen
// black.
TEST(ComposeTest, AnEndedMovieIsReleased) {
  Scene scene(16, 16, {});
  Engine& engine = scene.engine;
  int memory = 0;
  MakeImage(scene.platform, 4, 4, 0xFFFFFFFFu, &engine.state.graphics.movieImage, &memory);
  engine.state.modes.busyState = 1;
  bool playing = true;
  engine.state.graphics.hooks.moviePlaying = [&playing](Engine&, int) { return playing; };
  ComposeFrame(engine);
  EXPECT_EQ(scene.Pixel(15, 15), kWhite);  // stretched over the whole screen
  playing = false;
  ComposeFrame(engine);
  EXPECT_EQ(engine.state.graphics.movieImage, -1);
  EXPECT_EQ(engine.state.modes.busyState, 0);
  EXPECT_EQ(scene.Pixel(15, 15), 0u);
}

// ArrangedSpriteSlot maps a drawing position j to a sprite slot for a given count, with S50
// choosing the order. Only the S50 = 5 case reads the explicit list in S55 to S57, where the 15
// yields -1.
TEST(ArrangementTest, DrawingOrderOfArrangedSprites) {
  struct Case {
    int count, s50;
    std::vector<int> order;
  } cases[] = {
      {1, 3, {0}},
      {2, 1, {1, 0}},
      {2, 4, {0, 1}},
      {3, 0, {0, 2, 1}},
      {4, 1, {0, 3, 2, 1}},
      {4, 4, {0, 1, 2, 3}},
      {5, 2, {0, 4, 1, 2, 3}},
      {7, 0, {0, 1, 2, 3, 4, 5, 6}},  // beyond the table: slot order
      {3, 5, {2, -1, 0}},             // explicit order from S55; 15 is no slot
  };
  for (const Case& c : cases) {
    GameState state;
    state.vars.s[50] = c.s50;
    state.vars.s[55] = 2, state.vars.s[56] = 15, state.vars.s[57] = 0;
    std::vector<int> order;
    for (int j = 0; j < c.count; ++j) order.push_back(ArrangedSpriteSlot(state, c.count, j));
    EXPECT_EQ(order, c.order) << c.count << " " << c.s50;
  }
}

// With watch entry 3 the sprite blinks: it is hidden at frame counts 0, 7 and 32 and shown at 8.
// Entry 4 shows it at frame 0.
TEST(ComposeTest, WatchedSpriteBlinksAndZoomStretchesFreeSprites) {
  Scene scene(32, 32, {Solid("SPR", 4, 4, 0xFFFFFFFFu)});
  Engine& engine = scene.engine;
  engine.state.vars.s[70] = 16;
  StageSprites(engine, {"SPR"});
  ShowSprites(engine, -1);  // left 14, top 28
  struct Case {
    int entry, frameCount;
    bool shown;
  } cases[] = {{3, 0, false}, {3, 7, false}, {3, 8, true}, {3, 32, false}, {4, 0, true}};
  for (const Case& c : cases) {
    engine.reporter.SetWatch(21, c.entry - 1);  // stored as the reference plus one
    engine.state.timing.frameCount = c.frameCount;
    ComposeFrame(engine);
    EXPECT_EQ(scene.Pixel(15, 29), c.shown ? kWhite : 0u) << c.entry << " " << c.frameCount;
  }

  // Zoom 200 doubles the 4 x 4 sprite to 8 x 8 about its centre, covering x 6 to 13 and y 16 to
  // 23. The four checks bound that square from inside and outside.
  PlaceSprite(engine, 1, "SPR", 10, -10);  // centre (10, 20)
  SetSpriteZoom(engine, 1, 200);
  ComposeFrame(engine);
  EXPECT_EQ(scene.Pixel(6, 16), kWhite);
  EXPECT_EQ(scene.Pixel(13, 23), kWhite);
  EXPECT_EQ(scene.Pixel(5, 16), 0u);
  EXPECT_EQ(scene.Pixel(14, 23), 0u);
}

// The part's image is deleted behind the cache. The next compose reports it once, rebuilds it with
// age kRetriedPartAge and draws it. A further compose marks both part and body as drawn.
TEST(ComposeTest, LostSpritePartIsMadeAgain) {
  Scene scene(32, 32, {Solid("BODY", 8, 8, 0xFF0000FFu), Solid("EYE", 2, 2, 0xFFFFFFFFu)});
  Engine& engine = scene.engine;
  engine.state.spriteSetList = {"#S", "BODY", "EYE,1,1"};
  engine.state.vars.s[70] = 16;
  StageSprites(engine, {"#S"});
  ShowSprites(engine, -1);  // body at (12, 24)
  GraphicsState& graphics = engine.state.graphics;
  // parts[1] indexes the EYE part slot and parts[0] the body slot, in the order the sprite set
  // lists them.
  ImageSlot& part = graphics.spritePartSlots[graphics.sprites[0].parts[1]];
  scene.platform.DeleteImage(part.image);
  ComposeFrame(engine);
  ASSERT_EQ(scene.Reports().size(), 1u);
  EXPECT_NE(scene.Reports()[0].find("\x95\x60\x89\xe6\x83\x8a\x83\x67\x83\x89\x83\x43:EYE"),
            std::string::npos);
  EXPECT_EQ(part.age, kRetriedPartAge);
  // The eye sits at offset (1, 1) from the body's corner at (12, 24), so (13, 25) is white while
  // the corner stays blue.
  EXPECT_EQ(scene.Pixel(13, 25), kWhite);
  EXPECT_EQ(scene.Pixel(12, 24), kBlue);
  ComposeFrame(engine);
  EXPECT_EQ(part.age, kDrawnPartAge);
  EXPECT_EQ(graphics.spriteBodySlots[graphics.sprites[0].parts[0]].age, kDrawnBodyAge);
}

// Count 40 gives four swings, each held three frames. The sign alternates while the amplitude
// falls 8, 6, 4, 2, and the offset of 0 ends the shake and clears busyState.
TEST(ShakeTest, HorizontalSwingsDecayEveryThreeFrames) {
  Scene scene(16, 16, {});
  Engine& engine = scene.engine;
  StartShake(engine, 0, 8, 40);  // count 40 / 10 = 4
  EXPECT_EQ(engine.state.modes.busyState, 1);
  std::vector<int> offsets;
  for (int frame = 0; frame < 13; ++frame) {
    ComposeFrame(engine);
    offsets.push_back(engine.state.graphics.shake.shakeX);
  }
  EXPECT_EQ(offsets, (std::vector<int>{8, 8, 8, -6, -6, -6, 4, 4, 4, -2, -2, -2, 0}));
  EXPECT_EQ(engine.state.graphics.shake.shakeType, 0);
  EXPECT_EQ(engine.state.modes.busyState, 0);

  struct Case {
    int amplitude, count, skip, shakeAmplitude, shakeCount;
  } cases[] = {{0, 0, 0, 10, 8}, {0x105, 0, 1, 5, 4}, {3, 5, 0, 3, 2}};
  for (const Case& c : cases) {
    engine.state.modes.skipMode = c.skip;
    StartShake(engine, 2, c.amplitude, c.count);
    EXPECT_EQ(engine.state.graphics.shake.shakeAmplitude, c.shakeAmplitude);
    EXPECT_EQ(engine.state.graphics.shake.shakeCount, c.shakeCount);
    EXPECT_EQ(engine.state.graphics.shake.shakeDivisor, c.shakeCount);
  }
  // Both directions at random stay within the amplitude.
  for (int frame = 0; frame < 20; ++frame) {
    ComposeFrame(engine);
    EXPECT_LE(std::abs(engine.state.graphics.shake.shakeX), 3);
    EXPECT_LE(std::abs(engine.state.graphics.shake.shakeY), 3);
  }
}

// Opening steps the window's grey up 50 per frame until it reaches the opacity in G67, holding at
// 128 in the third case. Closing at speed 2 steps down 20 per frame from 235. Afterwards S14 has
// flipped and both step counters are zero.
TEST(WindowFadeTest, OpeningAndClosingAlphas) {
  struct Case {
    int speed, opacity;
    bool opening;
    std::vector<uint32_t> greys;
  } cases[] = {
      {0, 255, true, {50, 100, 150, 200, 250}},
      {2, 255, false, {235, 215, 195, 175, 155, 135, 115, 95, 75, 55, 35, 15}},
      {0, 128, true, {50, 100, 128, 128, 128}},
  };
  for (const Case& c : cases) {
    Scene scene(16, 16, {});
    Engine& engine = scene.engine;
    WindowImages& window = engine.state.graphics.window;
    MakeImage(scene.platform, 4, 4, 0xFFFFFFFFu, &window.windowImage, &window.windowMemoryImage);
    engine.state.vars.g[67] = c.opacity;
    engine.state.vars.s[14] = c.opening ? 0 : 1;
    window.windowFadeSpeed = c.speed;
    Modes& modes = engine.state.modes;
    (c.opening ? modes.windowOpenStep : modes.windowCloseStep) = 1;
    for (size_t frame = 0; frame < c.greys.size(); ++frame) {
      EXPECT_EQ(engine.state.vars.s[14], c.opening ? 0 : 1);
      ComposeFrame(engine);
      EXPECT_EQ(scene.Pixel(0, 0) & 0xFF, c.greys[frame]) << c.speed << " frame " << frame;
    }
    EXPECT_EQ(engine.state.vars.s[14], c.opening ? 1 : 0);
    EXPECT_EQ(modes.windowOpenStep + modes.windowCloseStep, 0);
  }
}

// The cursor sheet holds three 2 x 2 cells. With 3 cells and 2 frames per cell, the colour shown
// at (8, 0) runs red, green, green, blue, blue, red, and skip mode hides the cursor.
TEST(ComposeTest, ClickCursorStepsThroughItsCells) {
  Scene scene(16, 16, {});
  Engine& engine = scene.engine;
  Platform& platform = scene.platform;
  WindowImages& window = engine.state.graphics.window;
  // Three 2 x 2 cells side by side: red, green, blue.
  window.clickCursorMemoryImage = platform.MakeMemoryImage(6, 2);
  uint32_t* pixels = platform.MemoryImagePixels(window.clickCursorMemoryImage);
  for (int x = 0; x < 6; ++x) {
    uint32_t colour = x < 2 ? 0xFFFF0000u : x < 4 ? 0xFF00FF00u : 0xFF0000FFu;
    pixels[x] = pixels[6 + x] = colour;
  }
  window.clickCursorImage = platform.ImageFromMemoryImage(window.clickCursorMemoryImage);
  window.cursorCellWidth = window.cursorCellHeight = 2;
  engine.state.config.entries[84] = 3;  // cells
  engine.state.config.entries[85] = 2;  // frames per cell
  engine.state.config.entries[86] = 5;
  engine.state.vars.s[184] = 3;
  engine.state.modes.waitState = 1;
  std::vector<uint32_t> shown;
  for (int frame = 0; frame < 6; ++frame) {
    ComposeFrame(engine);
    shown.push_back(scene.Pixel(8, 0));
  }
  EXPECT_EQ(shown, (std::vector<uint32_t>{kRed, kGreen, kGreen, kBlue, kBlue, kRed}));
  engine.state.modes.skipMode = 1;
  ComposeFrame(engine);
  EXPECT_EQ(scene.Pixel(8, 0), 0u);
}

// CaptureScene blends the background, sprite, depth 0 and 1 objects and the face into a memory
// image. The depth-3 object and the hidden window are left out.
TEST(CaptureSceneTest, BlendsTheSceneWithTheEngineArithmetic) {
  Scene scene(16, 16,
              {Solid("BG", 16, 16, 0xFF804020u), Solid("SPR", 4, 4, 0xFFFFFFFFu),
               Solid("OBJ", 2, 2, 0xFF0000FFu), Solid("FACE", 2, 2, 0xFF00FF00u)});
  Engine& engine = scene.engine;
  Platform& platform = scene.platform;
  int32_t* s = engine.state.vars.s.data();
  ShowBackground(engine, "BG", -1);
  s[70] = 8;
  StageSprites(engine, {"SPR"});
  ShowSprites(engine, -1);  // (6, 12)
  SetObject(engine, 0, "OBJ", 0, 0);
  s[200] = 3;  // depth 3 is never captured
  SetObject(engine, 1, "OBJ", 14, 0);
  s[208] = 1;
  s[185] = 16;                   // the window's top: the face stands on it
  ShowFace(engine, "FACE", -1);  // at (0, 14)
  WindowImages& window = engine.state.graphics.window;
  MakeImage(platform, 16, 16, 0xFFFFFFFFu, &window.windowImage, &window.windowMemoryImage);
  s[14] = 0;  // hidden: not captured

  CaptureScene(engine);
  const MemoryImage* capture = platform.GetMemoryImage(engine.state.graphics.captureImage);
  ASSERT_NE(capture, nullptr);
  auto at = [&](int x, int y) { return capture->pixels[size_t(y) * 16 + x]; };
  // (s * 255) >> 8 over the cleared picture, whose alpha stays 0.
  EXPECT_EQ(at(0, 0), 0x007F3F1Fu);
  EXPECT_EQ(at(7, 13), 0x00FEFEFEu);
  EXPECT_EQ(at(15, 0), 0x000000FEu);
  EXPECT_EQ(at(0, 15), 0x0000FE00u);

  // Capturing again frees the previous capture image, so its old handle no longer resolves.
  int first = engine.state.graphics.captureImage;
  ShowBackground(engine, "S0F0", -1);  // a colour background is captured as its colour
  CaptureScene(engine);
  EXPECT_EQ(platform.GetMemoryImage(first), nullptr);
  capture = platform.GetMemoryImage(engine.state.graphics.captureImage);
  EXPECT_EQ(capture->pixels[16 * 8 + 1], 0x0000EF00u);
}

}  // namespace
}  // namespace koru
