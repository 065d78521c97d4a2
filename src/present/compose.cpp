// [SECTION] Arrangement and shake
// [SECTION] Layers of the game screen
// [SECTION] Message window group
// [SECTION] CaptureScene helpers
// [SECTION] ComposeFrame
// [SECTION] CaptureScene

#include "present/compose.h"

#include <algorithm>

#include "archive/archive_file.h"
#include "graphics/blend.h"
#include "graphics/layers.h"
#include "graphics/picture_cache.h"
#include "graphics/picture_names.h"
#include "present/transition.h"

namespace koru {
namespace {

// [SECTION] Arrangement and shake

// Drawing order of arranged layouts of 3, 4 and 5 sprites for S50 = 0..4 (one sprite has one
// order; two sprites draw 1 before 0 for odd S50).
constexpr int kOrder3[5][3] = {{0, 2, 1}, {2, 1, 0}, {0, 1, 2}, {2, 1, 0}, {0, 1, 2}};
// Each row is one value of S50, from 0 to 4, and each entry is the sprite slot drawn at that step.
// For example, with 4 sprites and S50 = 3, the order is 3, 2, 1, 0, so slot 0 is drawn last and
// ends up on top.
constexpr int kOrder4[5][4] = {
    {0, 3, 1, 2}, {0, 3, 2, 1}, {0, 3, 1, 2}, {3, 2, 1, 0}, {0, 1, 2, 3}};
constexpr int kOrder5[5][5] = {
    {0, 4, 1, 3, 2}, {0, 4, 3, 2, 1}, {0, 4, 1, 2, 3}, {4, 3, 2, 1, 0}, {0, 1, 2, 3, 4}};

// Reads S variable n as stored. Every call in this file passes a fixed index, or 200 + 8 × slot
// plus a small offset for an object slot.
int32_t S(const Engine& engine, int n) { return engine.state.vars.s[static_cast<size_t>(n)]; }

const GameConfig& Config(const Engine& engine) { return engine.state.config; }

// An unset hook draws nothing. This lets the compositor call screens owned by other units without
// checking whether they exist.
void RunHook(Engine& engine, const std::function<void(Engine&)>& hook) {
  if (hook) hook(engine);
}

// The shake offsets of this frame, then one step of the shake's decay: each swing is held three
// frames whatever lateFrames says.
void StepShake(Engine& engine) {
  Shake& shake = engine.state.graphics.shake;
  // The offsets are cleared first, so a frame with no shake, or one whose divisor is 0, draws at
  // the plain origin.
  shake.shakeX = 0;
  shake.shakeY = 0;
  int divisor = shake.shakeDivisor;
  if (divisor != 0) {
    int64_t amplitude = shake.shakeAmplitude;
    // The swing shrinks as shakeCount falls from the divisor towards 1, and its sign alternates
    // with the count's parity. For example, with amplitude 10 and divisor 8: count 8 gives +10,
    // count 7 gives -8 (70 / 8 = 8, then negated), count 6 gives +7.
    int64_t swing = amplitude * shake.shakeCount / divisor;
    if (shake.shakeCount % 2 != 0) swing = -swing;
    if (shake.shakeType == 1) {
      shake.shakeX = static_cast<int>(swing);
    } else if (shake.shakeType == 2) {
      shake.shakeY = static_cast<int>(swing);
    } else if (shake.shakeType == 3 && amplitude > 0) {
      int64_t r1 = RuntimeRandom(engine.state.vars);
      int64_t r2 = RuntimeRandom(engine.state.vars);
      shake.shakeX =
          static_cast<int>((r1 % (2 * amplitude) - amplitude) * shake.shakeCount / divisor);
      shake.shakeY =
          static_cast<int>((r2 % (2 * amplitude) - amplitude) * shake.shakeCount / divisor);
    }
  }
  // shakeTick runs 0, 1, 2, and the count drops only when the value before the increment was 2, so
  // each count lasts three frames. A count of 8 therefore shakes for 24 frames.
  if (shake.shakeCount != 0) {
    int before = shake.shakeTick++;
    if (before >= 2) {
      shake.shakeTick = 0;
      // At the last count the shake type is cleared and busyState returns to 0, releasing whatever
      // waited on the busy state that StartShake set. The divisor stays, but a count of 0 makes
      // every later swing 0.
      if (--shake.shakeCount == 0) {
        shake.shakeType = 0;
        engine.state.modes.busyState = 0;
      }
    }
  }
}

// [SECTION] Layers of the game screen

void DrawBodyAndParts(Engine& engine, SpriteSlot& sprite, int x, int y) {
  GraphicsState& graphics = engine.state.graphics;
  Platform& platform = engine.platform;
  int bodySlot = sprite.parts[0];
  // A sprite whose body entry names no body slot draws neither body nor parts.
  if (bodySlot < 0 || bodySlot >= kSpriteBodySlots) return;
  ImageSlot& body = graphics.spriteBodySlots[bodySlot];
  if (body.age != 0) body.age = kDrawnBodyAge;
  // If the body cannot be drawn, all of its parts are skipped as well.
  if (platform.DrawImage(x, y, body.image, true) == -1) return;
  for (int entry = 1; entry < kSpritePartEntries; ++entry) {
    int partSlot = sprite.parts[entry];
    if (partSlot < 0 || partSlot >= kSpritePartSlots) continue;
    ImageSlot& part = graphics.spritePartSlots[partSlot];
    if (part.age != 0) part.age = kDrawnPartAge;
    int px = x + part.x;
    int py = y + part.y;
    // A part with an empty name has no picture to make its image again from, so a failed draw of
    // such a part is simply passed over.
    if (platform.DrawImage(px, py, part.image, true) != -1 || part.name.empty()) continue;
    // The part's drawable image is gone: report it, make it again from its picture and draw
    // it once more.
    engine.reporter.ScriptError(kRunTimeError, kRedrawRetryText + part.name);
    part.memoryImage = LoadPicture(engine, part.name, &part.width, &part.height);
    part.age = kRetriedPartAge;
    platform.DeleteImage(part.image);
    part.image = platform.ImageFromMemoryImage(part.memoryImage);
    platform.DrawImage(px, py, part.image, true);
  }
}

void DrawSprites(Engine& engine) {
  GameState& state = engine.state;
  GraphicsState& graphics = state.graphics;
  Platform& platform = engine.platform;
  const Display& display = state.display;
  // All sprite positions carry the shake of this frame, computed earlier in DrawGameScreen.
  int baseX = display.originX + graphics.shake.shakeX;
  int baseY = display.originY + graphics.shake.shakeY;

  if (graphics.spriteLayoutCount != kFreeLayout) {
    int count = std::clamp(graphics.spriteLayoutCount, 0, kSpriteSlots);
    // The sprite watched by watch entry 21 (its slot + 3 as stored) blinks: hidden for the
    // first 8 of every 32 frames.
    int32_t watched = (state.timing.frameCount & 0x18) == 0 ? engine.reporter.Watch(21) : 0;
    for (int step = 0; step < count; ++step) {
      // Arranged layouts draw in the order ArrangedSpriteSlot gives, not in slot order. An entry
      // that names no slot is skipped.
      int slot = ArrangedSpriteSlot(state, graphics.spriteLayoutCount, step);
      if (slot < 0) continue;
      SpriteSlot& sprite = graphics.sprites[slot];
      if (sprite.visibleKind == 0) continue;
      // The watch entry stores the slot plus 3, so 0 never matches a sprite.
      if (watched != 0 && slot + 3 == watched) continue;
      // Each sprite's own alpha is set before its body and parts are drawn. DrawGameScreen
      // restores 255 afterwards.
      platform.SetDrawBlend(kBlendAlpha, sprite.alpha);
      DrawBodyAndParts(engine, sprite, baseX + sprite.left + sprite.moveX,
                       baseY + sprite.top + sprite.moveY);
    }
    return;
  }
  // The free layout draws only bodies, zoomed around their centre when a zoom is set.
  for (SpriteSlot& sprite : graphics.sprites) {
    int bodySlot = sprite.parts[0];
    if (bodySlot < 0 || bodySlot >= kSpriteBodySlots) continue;
    ImageSlot& body = graphics.spriteBodySlots[bodySlot];
    platform.SetDrawBlend(kBlendAlpha, sprite.alpha);
    if (body.age != 0) body.age = kDrawnBodyAge;
    if (sprite.zoom == 0) {
      platform.DrawImage(baseX + sprite.left + sprite.moveX, baseY + sprite.top + sprite.moveY,
                         body.image, true);
    } else {
      // The zoom is a percentage centred on centreX and centreY, not on left and top. For example,
      // width 200 at zoom 150 gives w = 300, so x1 = baseX + centreX - 150.
      int64_t w = int64_t(sprite.width) * sprite.zoom / 100;
      int64_t h = int64_t(sprite.height) * sprite.zoom / 100;
      int x1 = int(baseX + sprite.centreX - w / 2);
      int y1 = int(baseY + sprite.centreY - h / 2);
      platform.DrawImageStretched(x1, y1, int(x1 + w), int(y1 + h), body.image, true);
    }
  }
}

void DrawOverlayAtDepth(Engine& engine, int depth) {
  const GraphicsState& graphics = engine.state.graphics;
  const OverlayLayer& overlay = graphics.overlay;
  // S18 chooses where the overlay sits: 1 is under depth-1 objects and sprites, 0 is over sprites,
  // and 2 is over the window and cursor. Any other value, or no overlay image, draws nothing.
  if (overlay.image == -1 || S(engine, 18) != depth) return;
  const Display& display = engine.state.display;
  int x = display.originX + graphics.shake.shakeX;
  int y = display.originY + graphics.shake.shakeY;
  Platform& platform = engine.platform;
  if (!overlay.isColour) {
    platform.DrawImage(x, y, overlay.image, true);
    return;
  }
  // The same pixels as the overlay's picture, which is one colour of the game's size.
  platform.SetDrawBlend(kBlendAlpha, int(overlay.colour >> 24));
  platform.DrawRectangle(x, y, x + display.gameWidth, y + display.gameHeight,
                         overlay.colour & 0xFFFFFFu, true);
  platform.SetDrawBlend(kBlendAlpha, 255);
}

// [SECTION] Message window group

struct WindowAlphas {
  int window = 0;
  int text = 0;
};

// One frame of the window's fade (or its steady state): 50 of alpha per frame at speed 0, 20
// at speed 2; the frame always stays at or below the window opacity G67.
WindowAlphas StepWindowFade(Engine& engine) {
  const WindowImages& window = engine.state.graphics.window;
  Modes& modes = engine.state.modes;
  int32_t& shown = engine.state.vars.s[14];
  int opacity = engine.state.vars.g[67];
  int step = window.windowFadeSpeed == 2 ? 20 : 50;
  WindowAlphas alphas;
  // Opening multiplies the step by the counter, starting at 1. At speed 0 the alphas go 50, 100,
  // 150, 200, 250; then 6 × 50 > 255 ends the fade and sets S14 to 1. At speed 2 the fade takes 12
  // frames, reaching 240.
  if (modes.windowOpenStep != 0) {
    int a = step * modes.windowOpenStep;
    alphas = {std::min(a, opacity), a};
    if (++modes.windowOpenStep * step > 255) {
      modes.windowOpenStep = 0;
      shown = 1;
    }
  } else if (modes.windowCloseStep != 0) {
    // Closing mirrors opening, with alphas 205, 155, 105, 55, 5 at speed 0. The last frame clears
    // S14. With no fade running and S14 at 0, both alphas stay 0, so the window group is drawn
    // fully transparent.
    int a = 255 - step * modes.windowCloseStep;
    alphas = {std::min(a, opacity), a};
    if (++modes.windowCloseStep * step > 255) {
      modes.windowCloseStep = 0;
      shown = 0;
    }
  } else if (shown != 0) {
    alphas = {opacity, 255};
  }
  return alphas;
}

void DrawWindowGroup(Engine& engine) {
  GameState& state = engine.state;
  GraphicsState& graphics = state.graphics;
  const WindowImages& window = graphics.window;
  const GameConfig& config = Config(engine);
  Platform& platform = engine.platform;
  const Display& display = state.display;
  WindowAlphas alphas = StepWindowFade(engine);
  // The window and its text use S184 and S185 plus the origin, without the shake. The face below
  // is shaken.
  int wx = display.originX + S(engine, 184);
  int wy = display.originY + S(engine, 185);

  platform.SetDrawBlend(kBlendAlpha, alphas.window);
  platform.DrawImage(wx, wy, window.windowImage, true);
  platform.SetDrawBlend(kBlendAlpha, alphas.text);
  platform.DrawImage(wx + S(engine, 186), wy + S(engine, 187), window.textImage, true);

  const FaceLayer& face = graphics.face;
  if (face.shown != 0) {
    int fx = display.originX + graphics.shake.shakeX + face.x;
    int fy = display.originY + graphics.shake.shakeY + face.y;
    platform.DrawImage(fx, fy, face.image, true);
    if (face.secondImage != -1) {
      platform.DrawImage(fx + face.secondX, fy + face.secondY, face.secondImage, true);
    }
  }

  // The name is drawn only while S14 is set, so it is absent during an opening fade but present
  // through a closing one.
  if (S(engine, 14) != 0 && window.nameState != 0) {
    int nameX = config.Entry(49);
    int nameY = config.Entry(50);
    // With config entry 41 at 0, the name text sits inside a plate placed at S194 and S195 from
    // the window, and the plate uses the window opacity G67. Otherwise the name text is placed
    // straight from the window corner with no plate.
    if (config.Entry(41) == 0) {
      int plateX = wx + S(engine, 194);
      int plateY = wy + S(engine, 195);
      platform.SetDrawBlend(kBlendAlpha, state.vars.g[67]);
      platform.DrawImage(plateX, plateY, window.namePlateImage, true);
      platform.SetDrawBlend(kBlendAlpha, alphas.text);
      platform.DrawImage(plateX + nameX, plateY + nameY, window.nameTextImage, true);
    } else {
      platform.SetDrawBlend(kBlendAlpha, alphas.text);
      platform.DrawImage(wx + nameX, wy + nameY, window.nameTextImage, true);
    }
  }

  platform.SetDrawBlend(kBlendAlpha, alphas.text);
  bool absolute = config.Entry(51) != 0;
  // A button's state 0 to 2 picks which of its images is drawn. Any other state hides it. Config
  // entries 52 + i and 68 + i give its X and Y, counted from the origin when entry 51 is set and
  // from the window corner otherwise.
  for (int i = 0; i < kQuickButtons; ++i) {
    const QuickButton& button = window.quickButtons[i];
    if (button.state < 0 || button.state > 2) continue;
    int x = (absolute ? display.originX : wx) + config.Entry(52 + i);
    int y = (absolute ? display.originY : wy) + config.Entry(68 + i);
    platform.DrawImage(x, y, button.images[button.state], true);
  }
}

// The click-wait cursor: one cell of a row of cells, stepping every configured number of
// frames, while the script waits for a click (never in skip mode or under an overlay screen).
void DrawClickCursor(Engine& engine) {
  GameState& state = engine.state;
  if (state.modes.screenOverlay != 0 || state.modes.gameMode != kModeScript ||
      state.modes.waitState == 0 || state.modes.skipMode != 0) {
    return;
  }
  WindowImages& window = state.graphics.window;
  const GameConfig& config = Config(engine);
  // The cursor steps one cell every Entry(85) frames and wraps after Entry(84) cells. For example,
  // 4 and 6 give a 24-frame cycle. The counters advance only on frames where the cursor is drawn.
  if (++window.cursorTick >= config.Entry(85)) {
    window.cursorTick = 0;
    if (++window.cursorCell >= config.Entry(84)) window.cursorCell = 0;
  }
  const Display& display = state.display;
  engine.platform.DrawImageRect(display.originX + config.Entry(86) + S(engine, 184),
                                display.originY + config.Entry(87) + S(engine, 185),
                                window.cursorCellWidth * window.cursorCell, 0,
                                window.cursorCellWidth, window.cursorCellHeight,
                                window.clickCursorImage, true);
}

void DrawGameScreen(Engine& engine) {
  GameState& state = engine.state;
  GraphicsState& graphics = state.graphics;
  Platform& platform = engine.platform;
  const Display& display = state.display;
  // The shake must be stepped before any position is taken, because every layer below reads this
  // frame's offsets.
  StepShake(engine);
  int x = display.originX + graphics.shake.shakeX;
  int y = display.originY + graphics.shake.shakeY;

  // An opaque background that covers the whole screen leaves nothing of the cleared screen.
  int w = 0;
  int h = 0;
  // The clear is skipped only when the background's size is known and its shaken rectangle reaches
  // every screen edge. Shaking a full-screen background away from the corner brings the clear
  // back.
  bool covered = platform.GetImageSize(graphics.background.image, &w, &h) == 0 && x <= 0 &&
                 y <= 0 && int64_t(x) + w >= platform.ScreenWidth() &&
                 int64_t(y) + h >= platform.ScreenHeight();
  if (!covered) platform.ClearScreen();
  // The background is drawn without transparency, as the bottom layer.
  platform.DrawImage(x, y, graphics.background.image, false);
  for (const BackgroundPart& part : graphics.background.parts) {
    if (part.slot < 0 || part.slot >= kBackgroundPartSlots) continue;
    platform.DrawImage(x + part.x, y + part.y, graphics.backgroundPartSlots[part.slot].image, true);
  }
  DrawOverlayAtDepth(engine, 1);
  DrawObjects(engine, 1);
  DrawSprites(engine);
  // Sprites leave their own alpha set, so the blend is restored before later layers.
  platform.SetDrawBlend(kBlendAlpha, 255);
  DrawOverlayAtDepth(engine, 0);
  DrawObjects(engine, 2);
  // Everything so far is the scene below the message window: the renderer keeps it as one
  // picture while it does not change, so that the window, the text and the cursor are drawn
  // over a copy of it.
  platform.MarkFrameBase();
  DrawWindowGroup(engine);
  platform.SetDrawBlend(kBlendAlpha, 255);
  DrawClickCursor(engine);
  DrawObjects(engine, 3);
  DrawOverlayAtDepth(engine, 2);
}

// A movie plays over everything; once it has ended its image and file are released.
void DrawMovieFrame(Engine& engine) {
  GameState& state = engine.state;
  GraphicsState& graphics = state.graphics;
  // Without a moviePlaying hook the movie counts as ended on its first frame.
  bool playing =
      graphics.hooks.moviePlaying && graphics.hooks.moviePlaying(engine, graphics.movieImage);
  if (!playing) {
    engine.platform.DeleteImage(graphics.movieImage);
    graphics.movieImage = -1;
    // Ending the movie sets busyState to 0, releasing the wait on it, and frees the extracted
    // movie file.
    state.modes.busyState = 0;
    DeleteExtractedMovie(state.archives);
    return;
  }
  engine.platform.DrawImageStretched(0, 0, state.display.gameWidth, state.display.gameHeight,
                                     graphics.movieImage, false);
}

// [SECTION] CaptureScene helpers

void BlendPicture(Engine& engine, int capture, int x, int y, int memoryImage) {
  BlendMemoryImage(engine.platform, capture, x, y, memoryImage);
}

void BlendColour(Engine& engine, int capture, int red, int green, int blue, int alpha) {
  Platform& platform = engine.platform;
  // The colour is blended as a full game-size memory image, made and released on each call.
  int colour =
      platform.MakeMemoryImage(engine.state.display.gameWidth, engine.state.display.gameHeight);
  platform.FillMemoryImage(colour, red, green, blue, alpha);
  BlendMemoryImage(platform, capture, 0, 0, colour);
  platform.DeleteMemoryImage(colour);
}

void CaptureObjects(Engine& engine, int capture, int depth) {
  for (int slot = 0; slot < kObjectSlots; ++slot) {
    // Capture uses only the depth, X and Y of each object's S variables. It ignores the alpha that
    // DrawObjects reads at base + 3, and draws without the origin or shake.
    if (S(engine, 200 + 8 * slot) != depth) continue;
    BlendPicture(engine, capture, S(engine, 201 + 8 * slot), S(engine, 202 + 8 * slot),
                 engine.state.graphics.objects[slot].memoryImage);
  }
}

void CaptureBackground(Engine& engine, int capture) {
  const std::string& name = engine.state.graphics.background.name;
  if (name.empty()) return;
  // The name is compared upper-cased. For a colour name, its characters 1 to 3 give red, green and
  // blue.
  std::string upper = UpperCaseCp932(name);
  if (IsBackgroundColourName(upper)) {
    // A colour background is filled in, so that the picture shows it too.
    BlendColour(engine, capture, ColourNameByte(upper[1]), ColourNameByte(upper[2]),
                ColourNameByte(upper[3]), 255);
    return;
  }
  std::string pictureName = upper;
  // A name beginning with '#' names a composite block in the background set list. Only the picture
  // on its first definition line is captured, and a missing or empty block captures nothing.
  if (upper[0] == '#') {
    std::vector<std::string> lines;
    if (!FindCompositeBlock(engine.state.backgroundSetList, upper, 1, &lines) || lines.empty()) {
      return;
    }
    pictureName = ParseDefinitionLine(lines[0]).name;
    if (pictureName.empty()) return;
  }
  BlendPicture(engine, capture, 0, 0, LoadPicture(engine, pictureName));
}

void CaptureSprites(Engine& engine, int capture) {
  GraphicsState& graphics = engine.state.graphics;
  // Free-layout bodies are captured at left plus move, unzoomed, whatever zoom they are drawn
  // with.
  if (graphics.spriteLayoutCount == kFreeLayout) {
    for (const SpriteSlot& sprite : graphics.sprites) {
      int body = sprite.parts[0];
      if (body < 0 || body >= kSpriteBodySlots) continue;
      BlendPicture(engine, capture, sprite.left + sprite.moveX, sprite.top + sprite.moveY,
                   graphics.spriteBodySlots[body].memoryImage);
    }
    return;
  }
  // The arranged sprites are shown again from their names, which reloads every picture.
  SpriteBodySlot(engine, "");
  SpritePartSlot(engine, "");
  ShowSprites(engine, -1);
  int count = std::clamp(graphics.spriteLayoutCount, 0, kSpriteSlots);
  Platform& platform = engine.platform;
  // Unlike drawing, capture walks slots 0 to count - 1 in slot order, not in the arranged order.
  for (int slot = 0; slot < count; ++slot) {
    const SpriteSlot& sprite = graphics.sprites[slot];
    int body = sprite.parts[0];
    if (sprite.visibleKind == 0 || body < 0 || body >= kSpriteBodySlots) continue;
    int x = sprite.left + sprite.moveX;
    int y = sprite.top + sprite.moveY;
    // When blending the body returns true, that sprite's parts are skipped.
    if (BlendMemoryImage(platform, capture, x, y, graphics.spriteBodySlots[body].memoryImage)) {
      continue;
    }
    // Only the first visibleKind - 1 part entries are captured, bounded by the part-entry count.
    for (int entry = 1; entry < std::min(sprite.visibleKind, kSpritePartEntries); ++entry) {
      int part = sprite.parts[entry];
      if (part < 0 || part >= kSpritePartSlots) continue;
      const ImageSlot& partSlot = graphics.spritePartSlots[part];
      BlendPicture(engine, capture, x + partSlot.x, y + partSlot.y, partSlot.memoryImage);
    }
  }
}

void CaptureWindow(Engine& engine, int capture) {
  const WindowImages& window = engine.state.graphics.window;
  const GameConfig& config = Config(engine);
  int wx = S(engine, 184);
  int wy = S(engine, 185);
  // The window and its text are captured only while S14 is set. The name, below, is captured
  // whenever nameState is set.
  if (S(engine, 14) != 0) {
    BlendPicture(engine, capture, wx, wy, window.windowMemoryImage);
    BlendPicture(engine, capture, wx + S(engine, 186), wy + S(engine, 187), window.textMemoryImage);
  }
  if (window.nameState != 0) {
    if (config.Entry(41) == 0) {
      int plateX = wx + S(engine, 194);
      int plateY = wy + S(engine, 195);
      BlendPicture(engine, capture, plateX, plateY, window.namePlateMemoryImage);
      BlendPicture(engine, capture, plateX + config.Entry(49), plateY + config.Entry(50),
                   window.nameTextMemoryImage);
    } else {
      BlendPicture(engine, capture, wx + config.Entry(49), wy + config.Entry(50),
                   window.nameTextMemoryImage);
    }
  }
}

}  // namespace

void DrawOverlayScreens(Engine& engine, bool withTransition) {
  GameState& state = engine.state;
  const SceneHooks& hooks = state.graphics.hooks;
  // Only overlays 2, 4, 5 and 6 have a screen here. The page replay (3) and the panic screen (7)
  // are handled by ComposeFrame.
  switch (state.modes.screenOverlay) {
    case 2:
      RunHook(engine, hooks.drawBacklog);
      break;
    case 4:
      RunHook(engine, hooks.drawSettingsScreen);
      break;
    case 5:
      RunHook(engine, hooks.drawSaveScreen);
      break;
    case 6:
      RunHook(engine, hooks.drawStatusScreen);
      break;
    default:
      break;
  }
  if (state.modes.confirmOpen != 0) RunHook(engine, hooks.drawPanel);
  RunHook(engine, hooks.drawPopup);
  // The transition is drawn last, over every other screen.
  if (withTransition && state.graphics.transition.transitionType != 0) DrawTransition(engine);
  engine.platform.SetDrawBlend(kBlendAlpha, 255);
}

int ArrangedSpriteSlot(const GameState& state, int count, int step) {
  // Steps outside the layout, or beyond the sprite slots, name no sprite.
  if (step < 0 || step >= count || step >= kSpriteSlots) return -1;
  int32_t arrangement = state.vars.s[50];
  int slot = step;
  if (arrangement >= 5) {
    // With S50 at 5 or more, S55 + step lists the slot for each step directly. For example, S55 =
    // 2 draws slot 2 first.
    slot = state.vars.s[55 + static_cast<size_t>(step)];
  } else {
    // A negative S50 uses the first column. For example, with count 3, S50 = 1 and step 0, slot
    // kOrder3[1][0] = 2 is drawn first.
    int column = arrangement < 0 ? 0 : arrangement;
    switch (count) {
      case 2:
        slot = column % 2 != 0 ? 1 - step : step;
        break;
      case 3:
        slot = kOrder3[column][step];
        break;
      case 4:
        slot = kOrder4[column][step];
        break;
      case 5:
        slot = kOrder5[column][step];
        break;
      default:  // one sprite, or more than the table has
        break;
    }
  }
  // Explicit orders from S55 onward can name anything, so the result is checked against the slot
  // range.
  return slot >= 0 && slot < kSpriteSlots ? slot : -1;
}

void StartShake(Engine& engine, int kind, int amplitude, int count) {
  Shake& shake = engine.state.graphics.shake;
  shake.shakeType = kind + 1;
  // Only the low byte of the amplitude is kept, so 256 behaves as 0 and becomes 10.
  shake.shakeAmplitude = amplitude & 0xFF;
  if (shake.shakeAmplitude == 0) shake.shakeAmplitude = 10;
  int n = count & 0xFF;
  if (n == 0) n = 80;
  // The low byte of the count is divided into swings, each held three frames. The default of 80
  // gives 8 swings (24 frames), or 4 in skip mode. A count of 5 gives 0, which becomes 2.
  n /= engine.state.modes.skipMode != 0 ? 20 : 10;
  if (n == 0) n = 2;
  shake.shakeCount = n;
  // The divisor equals the starting count, so the first swing has the full amplitude.
  shake.shakeDivisor = n;
  engine.state.modes.busyState = 1;
}

void DrawObjects(Engine& engine, int depth) {
  const GraphicsState& graphics = engine.state.graphics;
  const Display& display = engine.state.display;
  Platform& platform = engine.platform;
  int x = display.originX + graphics.shake.shakeX;
  int y = display.originY + graphics.shake.shakeY;
  for (int slot = 0; slot < kObjectSlots; ++slot) {
    // Each object slot owns eight S variables from 200 + 8 × slot: depth, X, Y and alpha are the
    // first four read here.
    int base = 200 + 8 * slot;
    if (S(engine, base) != depth) continue;
    platform.SetDrawBlend(kBlendAlpha, S(engine, base + 3));
    platform.DrawImage(x + S(engine, base + 1), y + S(engine, base + 2),
                       graphics.objects[slot].image, true);
  }
  platform.SetDrawBlend(kBlendAlpha, 255);
}

// [SECTION] ComposeFrame

void ComposeFrame(Engine& engine) {
  GameState& state = engine.state;
  GraphicsState& graphics = state.graphics;
  Platform& platform = engine.platform;
  const Display& display = state.display;
  const SceneHooks& hooks = graphics.hooks;

  WindowImages& window = graphics.window;
  // The text image is rebuilt from its memory image at most once per frame, before anything reads
  // it.
  if (window.textDirty != 0) {
    if (window.textImage != -1) platform.DeleteImage(window.textImage);
    window.textImage = platform.ImageFromMemoryImage(window.textMemoryImage);
    window.textDirty = 0;
  }
  platform.SetDrawBlend(kBlendAlpha, 255);
  int mode = state.modes.gameMode;
  // Only the game-screen modes, with no movie and no panic screen, skip the clear here.
  // DrawGameScreen decides for itself after stepping the shake.
  bool gameScreen = graphics.movieImage == -1 && state.modes.screenOverlay != 7 &&
                    (mode == kModeIdle || mode == kModeScript || mode == kModeChoice);
  if (!gameScreen) platform.ClearScreen();  // the game screen clears once it knows its shake

  bool overlayScreens = true;
  // The movie takes priority over the panic screen, and both take priority over the game mode.
  // Neither has overlay screens drawn over it.
  if (graphics.movieImage != -1) {
    DrawMovieFrame(engine);
    overlayScreens = false;
  } else if (state.modes.screenOverlay == 7) {
    platform.DrawImage(display.originX, display.originY, window.panicImage, false);
    overlayScreens = false;
  } else {
    switch (state.modes.gameMode) {
      // The click map keeps the game screen's depths: base picture, depth-1 objects, highlights,
      // then depth-2 objects. It draws no sprites, window or depth-3 objects.
      case kModeClickMap:
        RunHook(engine, hooks.drawClickMapBase);
        DrawObjects(engine, 1);
        RunHook(engine, hooks.drawClickMapHighlights);
        platform.SetDrawBlend(kBlendAlpha, 255);
        DrawObjects(engine, 2);
        break;
      case kModePick:
        RunHook(engine, hooks.drawPickScreen);
        break;
      case kModeGallery:
        RunHook(engine, hooks.drawViewer);
        break;
      // The staff roll is drawn with no overlay screens, popup or transition over it.
      case kModeStaffRoll:
        RunHook(engine, hooks.drawRoll);
        overlayScreens = false;
        break;
      case kModeIdle:
      case kModeScript:
      case kModeChoice:
        DrawGameScreen(engine);
        // The page replay shows the game screen alone: no choices, screens or transition.
        if (state.modes.screenOverlay == 3) {
          overlayScreens = false;
          // Except the question asked from it: going back to the page it shows.
          if (state.modes.confirmOpen != 0) {
            RunHook(engine, hooks.drawPanel);
            platform.SetDrawBlend(kBlendAlpha, 255);
          }
        } else if (state.modes.gameMode == kModeChoice) {
          RunHook(engine, hooks.drawChoiceItems);
        }
        break;
      default:
        break;
    }
  }
  if (overlayScreens) DrawOverlayScreens(engine, true);
  // lateFrames is cleared once the frame is composed, whatever was drawn.
  state.timing.lateFrames = 0;
}

// [SECTION] CaptureScene

void CaptureScene(Engine& engine) {
  GameState& state = engine.state;
  GraphicsState& graphics = state.graphics;
  Platform& platform = engine.platform;
  // The previous capture is released before the new one is made, so a caller that wants to keep it
  // must first set captureImage to -1.
  if (graphics.captureImage != -1) platform.DeleteMemoryImage(graphics.captureImage);
  int capture = platform.MakeMemoryImage(state.display.gameWidth, state.display.gameHeight);
  graphics.captureImage = capture;
  // If the memory image cannot be made, captureImage is left at -1 and nothing is captured.
  if (capture == -1) return;

  // Click-map and pick-screen captures come from their own hooks. Only the click map adds depth-1
  // and depth-2 objects.
  if (state.modes.gameMode == kModeClickMap) {
    if (graphics.hooks.captureClickMapBase) graphics.hooks.captureClickMapBase(engine, capture);
    CaptureObjects(engine, capture, 1);
    CaptureObjects(engine, capture, 2);
    return;
  }
  if (state.modes.gameMode == kModePick) {
    if (graphics.hooks.capturePickScreen) graphics.hooks.capturePickScreen(engine, capture);
    return;
  }
  CaptureBackground(engine, capture);
  for (const BackgroundPart& part : graphics.background.parts) {
    if (part.slot < 0 || part.slot >= kBackgroundPartSlots) continue;
    BlendPicture(engine, capture, part.x, part.y,
                 graphics.backgroundPartSlots[part.slot].memoryImage);
  }
  const std::string& overlayName = graphics.overlay.name;
  // An overlay colour name carries a fourth byte, used as the alpha. A background colour is always
  // blended opaque.
  if (IsOverlayColourName(overlayName)) {
    BlendColour(engine, capture, ColourNameByte(overlayName[1]), ColourNameByte(overlayName[2]),
                ColourNameByte(overlayName[3]), ColourNameByte(overlayName[4]));
  } else if (!overlayName.empty()) {
    BlendPicture(engine, capture, 0, 0, LoadPicture(engine, overlayName));
  }
  CaptureObjects(engine, capture, 1);
  CaptureSprites(engine, capture);
  CaptureWindow(engine, capture);
  if (graphics.face.shown != 0) {
    BlendPicture(engine, capture, graphics.face.x, graphics.face.y, graphics.face.memoryImage);
  }
  // Choice items are captured only in choice mode, after the window and face and before depth-2
  // objects.
  if (state.modes.gameMode == kModeChoice && graphics.hooks.captureChoices) {
    graphics.hooks.captureChoices(engine, capture);
  }
  CaptureObjects(engine, capture, 2);
}

}  // namespace koru
