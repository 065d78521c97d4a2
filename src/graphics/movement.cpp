/*
 * Runs picture operations that block until they are done, or that rebuild everything. Sprite and
 * object movements share RunMovement, which calls back once per step with a position and alpha and
 * runs one InnerFrame between steps. ScrollPicture draws its own frames and leaves the picture's
 * last view as the background. RestoreImages follows DeleteAllImages: it remakes the images that
 * have a memory image, forgets the rest, and with redraw 1 shows the open screen and the scene
 * again.
 */
#include "graphics/movement.h"

#include <algorithm>
#include <span>

#include "archive/archive_file.h"
#include "graphics/blend.h"
#include "graphics/layers.h"
#include "graphics/picture_cache.h"
#include "graphics/picture_names.h"

namespace koru {
namespace {

struct Motion {
  int startX = 0, startY = 0;
  int endX = 0, endY = 0;
};

// Runs a movement: `apply` receives each step's position and alpha.
template <typename Apply>
void RunMovement(Engine& engine, int kind, int durationMs, const Motion& motion, Apply apply,
                 int unchangedAlpha) {
  // Example: 100 ms gives 6 steps, or 1 in skip mode. Under 16 ms (64 in skip mode) gives none, so
  // only the final apply runs, with unchangedAlpha as passed.
  int steps = durationMs / (engine.state.modes.skipMode != 0 ? 64 : 16);
  if (steps > 0) {
    // The step truncates, so 0 to 100 in 6 steps visits 0, 16, …, 80, and the final apply lands on
    // 100.
    int dx = (motion.endX - motion.startX) / steps;
    int dy = (motion.endY - motion.startY) / steps;
    engine.state.timing.lateFrames = 0;
    for (int k = 0; k < steps;) {
      int alpha = 255;
      // In rises (6 steps: 42, 85, 127, 170, 212, 255), out falls from 255 to 255/steps (42 for 6
      // steps), and across stays 255.
      if (kind == kMoveIn) alpha = (k + 1) * 255 / steps;
      if (kind == kMoveOut) alpha = (steps - k) * 255 / steps;
      apply(motion.startX + dx * k, motion.startY + dy * k, alpha);
      // Frames that InnerFrame reports as caught up skip positions instead of slowing the
      // movement.
      k += 1 + engine.InnerFrame();
    }
    // Once any step has run, the final alpha is 0 for out and 255 otherwise; the caller's alpha
    // survives only when no step ran.
    unchangedAlpha = kind == kMoveOut ? 0 : 255;
  }
  apply(motion.endX, motion.endY, unchangedAlpha);
}

bool CheckKind(Engine& engine, const char* what, int kind) {
  if (kind >= kMoveIn && kind <= kMoveAcross) return true;
  engine.reporter.ScriptError(kRunTimeError, std::string(what) + ": movement " +
                                                 std::to_string(kind) +
                                                 " is not 0 (in), 1 (out) or 2 (move)");
  return false;
}

void RunHook(Engine& engine, const std::function<void(Engine&)>& hook) {
  if (hook) hook(engine);
}

// Does not delete the images, because it runs after DeleteAllImages; memoryImage stays. With image
// at -1, SlotFor no longer matches the name, so the next request loads it again.
void ForgetSlots(std::span<ImageSlot> slots) {
  for (ImageSlot& slot : slots) {
    slot.name.clear();
    slot.image = -1;
    slot.age = 0;
  }
}

// Loads the body picture of every free-layout sprite that was shown, leaving its placement.
void ReattachSpriteBodies(Engine& engine) {
  for (SpriteSlot& sprite : engine.state.graphics.sprites) {
    // parts[0] of -1 marks a sprite with no body. A shown one gets a fresh body slot, loaded anew
    // because ForgetSlots cleared the body slots first.
    if (sprite.parts[0] == -1 || sprite.stagedName.empty()) continue;
    sprite.parts[0] = SpriteBodySlot(engine, sprite.stagedName);
  }
}

}  // namespace

void MoveSprite(Engine& engine, int kind, int slot, int durationMs, int x, int y) {
  if (!CheckKind(engine, "SPR", kind)) return;
  if (slot < 0 || slot >= kSpriteSlots) {
    engine.reporter.ScriptError(kRunTimeError,
                                "SPR: sprite " + std::to_string(slot) + " is out of range");
    return;
  }
  SpriteSlot& sprite = engine.state.graphics.sprites[slot];
  // The movement lives in the offset from the sprite's own place.
  int targetX = x - sprite.halfWidth - sprite.left;
  // Example: x 500 with halfWidth 100 and left 300 gives offset 100.
  int targetY = sprite.baseTop + y - sprite.top;
  Motion motion{sprite.moveX, sprite.moveY, targetX, targetY};
  // In runs from the target offset back to 0, the sprite's own place; the other kinds start from
  // the current offset. sprite.alpha is taken at the call, as the alpha kept if no step runs.
  if (kind == kMoveIn) motion = {targetX, targetY, 0, 0};
  RunMovement(
      engine, kind, durationMs, motion,
      [&](int ox, int oy, int alpha) {
        SpriteSlot& moving = engine.state.graphics.sprites[slot];
        moving.moveX = ox;
        moving.moveY = oy;
        moving.alpha = alpha;
      },
      sprite.alpha);
}

void MoveObject(Engine& engine, int kind, int slot, int durationMs, int x, int y) {
  if (!CheckKind(engine, "OBJ", kind)) return;
  if (slot < 0 || slot >= kObjectSlots) {
    engine.reporter.ScriptError(kRunTimeError,
                                "OBJ: object " + std::to_string(slot) + " is out of range");
    return;
  }
  auto& s = engine.state.vars.s;
  // Object n keeps its x, y and alpha in S[200 + 8n + 1..3]; object 31 uses S449..S451.
  size_t base = 200 + 8 * size_t(slot);
  Motion motion{s[base + 1], s[base + 2], x, y};
  // In runs from (x, y) to where the object stands now.
  if (kind == kMoveIn) motion = {x, y, s[base + 1], s[base + 2]};
  RunMovement(
      engine, kind, durationMs, motion,
      [&](int ox, int oy, int alpha) {
        s[base + 1] = ox;
        s[base + 2] = oy;
        s[base + 3] = alpha;
      },
      s[base + 3]);
}

void ScrollPicture(Engine& engine, const std::string& name, int direction, int speed) {
  if (direction < 0 || direction > 3 || speed < 0 || speed > 5) {
    engine.reporter.ScriptError(kRunTimeError, "SCROLL: direction " + std::to_string(direction) +
                                                   " (0..3) or speed " + std::to_string(speed) +
                                                   " (0..5) out of range");
    return;
  }
  GameState& state = engine.state;
  GraphicsState& graphics = state.graphics;
  Platform& platform = engine.platform;
  const Display& display = state.display;
  if (graphics.hooks.markPictureSeen) graphics.hooks.markPictureSeen(engine, name);
  std::string upper = UpperCaseCp932(name);
  int w = 0;
  int h = 0;
  // The memory image stays in the picture cache; only the drawable `picture` made from it is
  // deleted at the end.
  int memoryImage = upper.empty() ? -1 : LoadPicture(engine, upper, &w, &h);
  if (memoryImage == -1) return;
  int picture = platform.ImageFromMemoryImage(memoryImage);
  if (graphics.hooks.refreshWindowMenu) graphics.hooks.refreshWindowMenu(engine, 3);

  int gw = display.gameWidth;
  int gh = display.gameHeight;
  bool vertical = direction == 0 || direction == 2;
  // How far the picture overhangs the screen along the scroll. At 0 or less no frame is drawn, yet
  // the background is still replaced.
  int extent = vertical ? h - gh : w - gw;
  // The final view: the top-left part, or the bottom (direction 2) or right (3) part.
  int viewX = direction == 3 ? std::max(w - gw, 0) : 0;
  int viewY = direction == 2 ? std::max(h - gh, 0) : 0;
  // The background is set before the loop, so a click that stops the scroll still leaves this
  // final view.
  int view = platform.MakeMemoryImage(gw, gh);
  CopyMemoryImageRect(platform, view, 0, 0, memoryImage, viewX, viewY, viewX + gw, viewY + gh);
  ReleaseImage(platform, &graphics.background.image);
  platform.SealMemoryImage(view);  // the background's image keeps its pixels
  graphics.background.image = platform.ImageFromMemoryImage(view);
  // The view is no picture of the cache: the next background shown replaces it.
  graphics.background.memoryImage = -1;
  platform.DeleteMemoryImage(view);

  // Example: a picture 1200 high on a 600-high screen at speed 3 moves 8 pixels a frame, with t
  // running 0..592 over 75 frames. The last frame stops 8 short, and the background set above
  // completes it.
  int pixelsPerFrame = 1 << speed;
  for (int t = 0; t < extent; t += pixelsPerFrame) {
    // Only the mouse is read while the picture travels.
    if (platform.ProcessWindowMessages() == -1 || platform.GetMouseButtons() != 0) break;
    int x = 0;
    int y = 0;
    switch (direction) {
      // Directions 0 and 1 start with the picture's bottom or right edge on the screen's and move
      // toward 0; directions 2 and 3 start at 0 and move up or left.
      case 0:
        y = gh - h + t;
        break;
      case 1:
        x = gw - w + t;
        break;
      case 2:
        y = -t;
        break;
      default:
        x = -t;
        break;
    }
    platform.ClearScreen();
    platform.SetDrawBlend(kBlendNone, 0);
    platform.DrawImage(display.originX + x, display.originY + y, picture, false);
    platform.ShowBackBuffer();
  }
  platform.DeleteImage(picture);
  if (graphics.hooks.refreshWindowMenu) graphics.hooks.refreshWindowMenu(engine, 0);
}

void RestoreImages(Engine& engine, int redraw) {
  GameState& state = engine.state;
  GraphicsState& graphics = state.graphics;
  Platform& platform = engine.platform;
  const SceneHooks& hooks = graphics.hooks;
  // From here each handle is either remade from its memory image or set to -1, and none is deleted
  // again.
  platform.DeleteAllImages();

  WindowImages& window = graphics.window;
  auto remake = [&](int* image, int memoryImage) {
    *image = memoryImage == -1 ? -1 : platform.ImageFromMemoryImage(memoryImage);
  };
  remake(&window.textImage, window.textMemoryImage);
  window.textDirty = 0;
  remake(&window.windowImage, window.windowMemoryImage);
  remake(&window.namePlateImage, window.namePlateMemoryImage);
  remake(&window.nameTextImage, window.nameTextMemoryImage);
  for (QuickButton& button : window.quickButtons) {
    for (size_t i = 0; i < button.images.size(); ++i) {
      remake(&button.images[i], button.memoryImages[i]);
    }
  }
  remake(&window.clickCursorImage, window.clickCursorMemoryImage);

  for (const auto& forget : hooks.forgetImages) forget(engine);
  for (LogWindow& window : engine.reporter.logWindows) window.drawableImage = -1;
  graphics.background.image = -1;
  graphics.transition.oldScreenImage = -1;
  graphics.transition.ruleImage = -1;
  // Images every layer held are gone with the rest.
  graphics.overlay.image = -1;
  graphics.face.image = -1;
  graphics.face.secondImage = -1;
  ForgetSlots(graphics.spriteBodySlots);
  ForgetSlots(graphics.spritePartSlots);
  ForgetSlots(graphics.backgroundPartSlots);
  for (ObjectSlot& object : graphics.objects) object.image = -1;
  if (state.modes.confirmOpen != 0) RunHook(engine, hooks.remakePanelImages);
  // Objects reload by name through LoadPicture, so after the cache has been emptied they are
  // decoded anew.
  for (ObjectSlot& object : graphics.objects) {
    if (object.name.empty()) continue;
    object.memoryImage = LoadPicture(engine, object.name);
    object.image = platform.ImageFromMemoryImage(object.memoryImage);
  }
  // With any other redraw, the scene's layers keep -1 handles.
  if (redraw != 1) return;

  switch (state.modes.screenOverlay) {
    case 2:
      RunHook(engine, hooks.remakeBacklogImages);
      break;
    case 4:
      RunHook(engine, hooks.remakeSettingsImages);
      break;
    case 5:
      RunHook(engine, hooks.remakeSaveScreenImages);
      break;
    case 6:
      RunHook(engine, hooks.remakeStatusImage);
      break;
    default:
      break;
  }
  int mode = state.modes.gameMode;
  // A stopped script (mode 0) leaves its scene on screen, so it is shown again as well.
  if (mode == kModeIdle || mode == kModeScript || mode == kModeChoice) {
    graphics.background.memoryImage = -1;
    ShowBackground(engine, graphics.background.name, -1);
    // Sprites placed one by one get their pictures back where they stand (with their alpha,
    // zoom and movement); arranged ones are shown again from their names.
    if (graphics.spriteLayoutCount == kFreeLayout) {
      ReattachSpriteBodies(engine);
    } else {
      ShowSprites(engine, -1);
    }
    ShowOverlay(engine, graphics.overlay.name, -1);
    ShowFace(engine, graphics.face.name, -1);
    if (mode == kModeChoice) RunHook(engine, hooks.remakeChoiceImages);
  } else if (mode == kModeClickMap) {
    RunHook(engine, hooks.remakeClickMapImages);
  } else if (mode == kModePick) {
    RunHook(engine, hooks.remakePickImages);
  } else if (mode == kModeGallery) {
    RunHook(engine, hooks.remakeViewerImages);
  }
}

}  // namespace koru
