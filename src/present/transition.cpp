/*
 * Runs the screen transitions. StartTransition and StartRuleTransition capture the old screen into
 * an image, choose the effect from the code and, for the rule wipes, install a generated or loaded
 * rule image; DrawTransition is then called once per frame to draw the old screen over the new
 * scene by alpha, through the rule, as strips or as an iris. EndTransition is the single way out:
 * it clears the type, frees busyState, releases the captured screen and resets S11. A code 0 start
 * holds its capture through rerunInterpreter so that the next start reuses it instead of capturing
 * again.
 */
#include "present/transition.h"

#include <algorithm>

#include "archive/archives.h"
#include "graphics/picture_names.h"

namespace koru {
namespace {

// Speed selector S11 0..4 of the rule wipes 14..16 and 19..24, of the strips and of the iris.
constexpr int kSelectorWipeStep[5] = {8, 16, 4, 2, 1};
// Radius added per step for each speed selector; at selector 0 on a 640-wide game the limit is
// 384, so step 19 draws radius 380 and step 20 (400) ends the iris.
constexpr int kIrisGrowth[5] = {20, 40, 10, 5, 3};
// Time taken off per drawn frame by the rule-picture wipe and the timed fade; code 128 gives 100
// ms, which ends on the sixth frame (100 - 6 * 17 = -2).
constexpr int kTimedStepMs = 17;

// An S11 outside 0..4 falls back to 0, so the five-entry speed tables are always indexed in range.
int Selector(const Engine& engine) {
  int s11 = engine.state.vars.s[11];
  return s11 >= 0 && s11 <= 4 ? s11 : 0;
}

// busyState while a transition runs: 2 - S3 (0: the script waits and a click cuts it short,
// 1: the script waits, 2: the script goes on), kept to 0..2 whatever S3 holds.
int BusyStateFor(const Engine& engine) { return std::clamp(2 - engine.state.vars.s[3], 0, 2); }

// The installed rule images stay, and S11 goes back to 0, so the next transition runs at selector
// 0 unless the script sets S11 again.
void EndTransition(Engine& engine) {
  Transition& transition = engine.state.graphics.transition;
  transition.transitionType = 0;
  engine.state.modes.busyState = 0;
  ReleaseImage(engine.platform, &transition.oldScreenImage);
  engine.state.vars.s[11] = 0;
}

// x2 and y2 are the right and bottom edges of the game area on screen; an existing capture image
// is reused.
void CaptureOldScreen(Engine& engine) {
  Transition& transition = engine.state.graphics.transition;
  Platform& platform = engine.platform;
  const Display& display = engine.state.display;
  int x2 = display.originX + display.gameWidth;
  int y2 = display.originY + display.gameHeight;
  if (transition.oldScreenImage == -1) {
    transition.oldScreenImage = platform.MakeScreenImage(display.gameWidth, display.gameHeight);
  }
  // A nonzero result is taken as failure: the image is released, made again at the current game
  // size and copied once more.
  if (platform.CopyScreenToImage(display.originX, display.originY, x2, y2,
                                 transition.oldScreenImage) != 0) {
    ReleaseImage(platform, &transition.oldScreenImage);
    transition.oldScreenImage = platform.MakeScreenImage(display.gameWidth, display.gameHeight);
    platform.CopyScreenToImage(display.originX, display.originY, x2, y2, transition.oldScreenImage);
  }
}

// Replaces the rule images by memory image `ruleMemory` and the rule made from it.
void InstallRule(Engine& engine, int ruleMemory) {
  Transition& transition = engine.state.graphics.transition;
  Platform& platform = engine.platform;
  // The previous memory image is deleted before being replaced, so at most one is held at a time.
  if (transition.ruleMemoryImage != -1) platform.DeleteMemoryImage(transition.ruleMemoryImage);
  transition.ruleMemoryImage = ruleMemory;
  ReleaseImage(platform, &transition.ruleImage);
  transition.ruleImage = platform.RuleImageFromMemoryImage(ruleMemory);
}

// A rule picture straight from the archives (rules are not kept in the picture cache). Names of
// the JPEG archive hold no picture.
int LoadRuleMemoryImage(Engine& engine, const std::string& name) {
  if (name.empty()) return -1;
  PictureLocation location = FindPictureEntry(engine.state.archives, name);
  if (!location.found || location.jpeg) return -1;
  return LoadPictureEntry(engine.state.archives, engine.platform, name);
}

// Draws the old screen through the rule at `border`; without a rule image the old screen fades
// by `alpha` instead, so that the effect still shows and ends.
void DrawThroughRule(Engine& engine, int border, int range, int alpha) {
  const Transition& transition = engine.state.graphics.transition;
  const Display& display = engine.state.display;
  Platform& platform = engine.platform;
  // A size query returning 0 is taken to mean the rule image exists.
  if (platform.GetImageSize(transition.ruleImage, nullptr, nullptr) == 0) {
    platform.DrawImageThroughRule(display.originX, display.originY, transition.oldScreenImage,
                                  transition.ruleImage, border, range);
    return;
  }
  platform.SetDrawBlend(kBlendAlpha, alpha);
  platform.DrawImage(display.originX, display.originY, transition.oldScreenImage, false);
}

// Strips of columns (types 11, 13) or rows (12) that shrink one after another.
bool DrawStrips(Engine& engine, int type, int n) {
  const Transition& transition = engine.state.graphics.transition;
  const Display& display = engine.state.display;
  Platform& platform = engine.platform;
  int gw = display.gameWidth;
  int gh = display.gameHeight;
  bool done = false;
  // Row strip k is full while n is at most k, shrinks by one pixel per step after that and is gone
  // once n reaches 24 + k.
  if (type == 12) {
    // The rows end by a threshold taken from the width, as the engine always has.
    if (n > gw / 24 + 24) {
      done = true;
      n = gw / 24 + 23;
    }
    for (int k = 0; k < gh / 24; ++k) {
      int h = std::min(24, 24 - n + k);
      if (h <= 0) continue;
      platform.DrawImageRect(display.originX, display.originY + 24 * k, 0, 24 * k, gw, h,
                             transition.oldScreenImage, false);
    }
    return done;
  }
  // On a 640-wide game there are 20 columns; the effect ends once n passes 52, and the last frame
  // is drawn with n 51, which leaves column 19 12 pixels wide.
  int columns = gw / 32;
  if (n > columns + 32) {
    done = true;
    n = columns + 31;
  }
  for (int k = 0; k < columns; ++k) {
    int w = std::min(32, 32 - n + k);
    if (w <= 0) continue;
    // Type 11 keeps each column's left edge and counts columns from the left; type 13 keeps the
    // right edge at gw - 32k and counts columns from the right.
    int x = type == 11 ? 32 * k : gw - w - 32 * k;
    platform.DrawImageRect(display.originX + x, display.originY, x, 0, w, gh,
                           transition.oldScreenImage, false);
  }
  return done;
}

// The iris: a hole growing in the old screen (17) or the old screen shrinking into a disc (18),
// drawn as one-pixel-high spans along a midpoint circle of radius `radius`.
void DrawIris(Engine& engine, int type, int radius) {
  const Transition& transition = engine.state.graphics.transition;
  const Display& display = engine.state.display;
  Platform& platform = engine.platform;
  int gw = display.gameWidth;
  int gh = display.gameHeight;
  int cx = gw / 2;
  int cy = gh / 2;
  // Copies one row segment of the old screen to the same place on screen; empty or reversed
  // segments draw nothing.
  auto span = [&](int row, int x1, int x2) {
    if (x2 <= x1) return;
    platform.DrawImageRect(display.originX + x1, display.originY + row, x1, row, x2 - x1, 1,
                           transition.oldScreenImage, false);
  };
  // Outside the circle on `row`, whose inside reaches `half` either side of the centre.
  auto outside = [&](int row, int half) {
    span(row, 0, cx - half);
    // The right part mirrors the left one about the centre column.
    span(row, gw - (cx - half), gw);
  };
  auto inside = [&](int row, int half) { span(row, cx - half, cx + half); };
  // The circle loop only reaches rows within the radius of the centre, so for the hole the rows
  // above and below the circle are drawn here as two full-width bands.
  if (type == 17 && cy - radius > 0) {
    int band = cy - radius;
    platform.DrawImageRect(display.originX, display.originY, 0, 0, gw, band,
                           transition.oldScreenImage, false);
    platform.DrawImageRect(display.originX, display.originY + gh - band, 0, gh - band, gw, band,
                           transition.oldScreenImage, false);
  }
  // Midpoint circle over one octant: each step covers rows cy ± x with half-width y and rows cy ±
  // y with half-width x, and half-widths are capped at cx so that no span runs past the game
  // width.
  int x = 0;
  int y = radius;
  int d = radius;
  while (y >= x) {
    int w1 = std::min(y, cx);
    int w2 = std::min(x, cx);
    for (int sign : {-1, 1}) {
      if (x <= cy) {
        type == 17 ? outside(cy + sign * x, w1) : inside(cy + sign * x, w1);
      }
      if (y <= cy) {
        type == 17 ? outside(cy + sign * y, w2) : inside(cy + sign * y, w2);
      }
    }
    // d tracks the midpoint error; once it turns negative the circle has moved one row inward, so
    // y drops.
    d -= 2 * x - 1;
    ++x;
    if (d < 0) {
      d += 2 * (y - 1);
      --y;
    }
  }
}

}  // namespace

void WriteRulePattern(uint8_t* values, int width, int height, int pattern, Variables& vars) {
  const int w = width;
  const int h = height;
  if (w <= 0 || h <= 0) return;
  // Everything starts at 0, so areas a pattern leaves unwritten, and unknown pattern numbers, stay
  // 0.
  std::fill(values, values + size_t(w) * h, 0);
  auto at = [&](int x, int y) -> uint8_t& { return values[size_t(y) * w + x]; };
  auto fillRect = [&](int x1, int y1, int bw, int bh, uint8_t v) {
    for (int y = std::max(y1, 0); y < std::min(y1 + bh, h); ++y) {
      for (int x = std::max(x1, 0); x < std::min(x1 + bw, w); ++x) at(x, y) = v;
    }
  };
  auto randomByte = [&vars] { return uint8_t(RuntimeRandom(vars) & 0xFF); };
  switch (pattern) {
    case 0:
      // Rows are set in pairs from the top and the bottom edges, with values rising toward the
      // middle; for h = 480, rows 0 and 479 get 0, and rows 240 and 239 get 127.
      for (int i = 0; i < h; i += 2) {
        uint8_t v = uint8_t(int64_t(i) * 255 / h);
        std::fill(&at(0, i), &at(0, i) + w, v);
        std::fill(&at(0, h - 1 - i), &at(0, h - 1 - i) + w, v);
      }
      break;
    case 1:
      for (int i = 0; i < w; i += 2) {
        uint8_t v = uint8_t(int64_t(i) * 255 / w);
        for (int y = 0; y < h; ++y) at(i, y) = at(w - 1 - i, y) = v;
      }
      break;
    case 2:
      for (size_t i = 0; i < size_t(w) * h; ++i) values[i] = randomByte();
      break;
    case 3:
    case 4:
    case 5: {
      // Patterns 3, 4 and 5 give random blocks of 4, 16 and 64 pixels; blocks at the right and
      // bottom edges are clipped by fillRect.
      int block = pattern == 3 ? 4 : pattern == 4 ? 16 : 64;
      for (int y = 0; y < h; y += block) {
        for (int x = 0; x < w; x += block) fillRect(x, y, block, block, randomByte());
      }
      break;
    }
    case 6:
    case 7:
      // One random value for each whole row.
      for (int y = 0; y < h; ++y) std::fill(&at(0, y), &at(0, y) + w, randomByte());
      break;
    case 8: {
      // 40-pixel tiles in diagonal bands: the tile in column c and row j gets (c + j) * 255 / n;
      // for 640 x 480, n is 28, so the top-left tile gets 0 and the tile at column 15, row 11 gets
      // 236.
      int n = (w + h) / 40;
      for (int i = 0; i < n; ++i) {
        uint8_t v = uint8_t(int64_t(i) * 255 / n);
        for (int j = 0; j < h / 40 && j <= i; ++j) fillRect((i - j) * 40, j * 40, 40, 40, v);
      }
      break;
    }
    case 9: {
      // Strips of width / 255 pixels; a screen narrower than 255 pixels gets 1-pixel strips.
      int strip = std::max(1, w / 255);
      for (int e = 0; e < w; e += strip) {
        // The strip starting at x = e gets e * 255 / w, rising from left to right.
        fillRect(e, 0, strip, h, uint8_t(int64_t(e) * 255 / w));
      }
      break;
    }
    default:
      break;
  }
}

void MakeRulePattern(Engine& engine, int pattern) {
  Platform& platform = engine.platform;
  const Display& display = engine.state.display;
  int rule = platform.MakePaletteMemoryImage(display.gameWidth, display.gameHeight);
  // When the index buffer is unavailable, the rule is installed without a pattern written into it.
  if (uint8_t* indexes = platform.MemoryImageIndexes(rule)) {
    WriteRulePattern(indexes, display.gameWidth, display.gameHeight, pattern, engine.state.vars);
    platform.RefreshPaletteImage(rule);
  }
  InstallRule(engine, rule);
}

void StartTransition(Engine& engine, int code) {
  GameState& state = engine.state;
  Transition& transition = state.graphics.transition;
  if (code == 4 || (code >= 25 && code <= 127)) {
    state.modes.rerunInterpreter = 0;
    return;
  }
  // Past this point S19 is cleared, so it reports a cut only for the transition being started.
  if (code < 0 || code > 255 || (state.modes.skipMode != 0 && state.vars.s[3] == 0)) return;
  state.vars.s[19] = 0;
  // A capture held from a code 0 start is used as the old screen instead of taking a new one.
  if (state.modes.rerunInterpreter == 0) CaptureOldScreen(engine);
  if (code == 0) {
    state.modes.rerunInterpreter = 1;
    return;
  }
  state.modes.rerunInterpreter = 0;
  transition.transitionType = code;
  // Fades and wipes count down from 255; strips and the iris count up from 0 (set just below).
  transition.transitionProgress = 255;
  int pattern = -1;
  switch (code) {
    case 11:
    case 12:
    case 13:
    case 17:
    case 18:
      transition.transitionProgress = 0;
      break;
    case 14:
    case 16:
      pattern = 1;
      break;
    case 15:
      pattern = 0;
      break;
    case 19:
      pattern = 2;
      break;
    case 20:
      pattern = 3;
      break;
    case 21:
      pattern = 5;
      break;
    case 22:
      pattern = 8;
      break;
    case 23:
      pattern = 9;
      break;
    case 24:
      pattern = 7;
      break;
    default:
      if (code >= 128) {
        transition.transitionType = kTransitionTimedFade;
        // Codes 128..255 become a timed fade of (code - 127) * 100 ms: 128 gives 100 ms and 255
        // gives 12800 ms.
        transition.transitionProgress = transition.transitionTotal = (code - 127) * 100;
      }
      break;
  }
  // Types 5..10 make no pattern here and use whatever rule image is installed at that point.
  if (pattern >= 0) MakeRulePattern(engine, pattern);
  state.modes.busyState = BusyStateFor(engine);
}

void StartRuleTransition(Engine& engine, int durationMs, const std::string& name) {
  Transition& transition = engine.state.graphics.transition;
  transition.rulePictureName = name;
  // The rule is replaced even when the duration ends the transition at once.
  InstallRule(engine, LoadRuleMemoryImage(engine, name));
  if (durationMs <= 0) {
    // No wipe to draw (its border divides by the duration): the transition is over at once.
    EndTransition(engine);
    return;
  }
  transition.transitionType = kTransitionRulePicture;
  transition.transitionProgress = transition.transitionTotal = durationMs;
  engine.state.modes.busyState = BusyStateFor(engine);
}

void LoadRulePicture(Engine& engine, const std::string& name) {
  Transition& transition = engine.state.graphics.transition;
  if (name.empty()) {
    transition.rulePictureName.clear();
    if (transition.ruleMemoryImage != -1) {
      engine.platform.DeleteMemoryImage(transition.ruleMemoryImage);
    }
    transition.ruleMemoryImage = -1;
    return;
  }
  transition.rulePictureName = name;
  InstallRule(engine, LoadRuleMemoryImage(engine, name));
}

void CutTransition(Engine& engine) {
  engine.state.vars.s[19] = 1;
  EndTransition(engine);
}

void DrawTransition(Engine& engine) {
  GameState& state = engine.state;
  Transition& transition = state.graphics.transition;
  Platform& platform = engine.platform;
  const Display& display = state.display;
  int type = transition.transitionType;
  int& progress = transition.transitionProgress;
  int late = state.timing.lateFrames;
  bool done = false;
  // Clamping at 0 means the last frame is still drawn, fully faded, before the transition ends.
  auto countDown = [&](int amount) {
    progress -= amount;
    if (progress < 0) {
      progress = 0;
      done = true;
    }
  };
  auto drawFaded = [&](int alpha) {
    platform.SetDrawBlend(kBlendAlpha, alpha);
    platform.DrawImage(display.originX, display.originY, transition.oldScreenImage, false);
  };

  if (type >= 1 && type <= 3) {
    constexpr int kStep[3] = {32, 16, 4};
    // Type 1 takes 32 per frame: 255, 223, … 31, then -1 is clamped to 0 on the eighth frame; each
    // late frame adds another step.
    countDown(kStep[type - 1] * (late + 1));
    drawFaded(progress);
  } else if (type >= 5 && type <= 10) {
    constexpr int kStep[6] = {16, 8, 4, 16, 8, 4};
    int amount = kStep[type - 5] * (late + 1);
    // Type 10 takes an extra 4 for each late frame and clears lateFrames, so they are counted only
    // here.
    if (type == 10) {
      amount += 4 * late;
      state.timing.lateFrames = 0;
    }
    countDown(amount);
    // The border rises from 0 to 255 as progress falls; types 5..7 use a soft edge of range 64 and
    // types 8..10 a hard edge of range 1.
    DrawThroughRule(engine, 255 - progress, type <= 7 ? 64 : 1, progress);
  } else if (type == 14 || type == 15 || type == 16 || (type >= 19 && type <= 24)) {
    countDown(kSelectorWipeStep[Selector(engine)] * (late + 1));
    DrawThroughRule(engine, 255 - progress, 64, progress);
  } else if (type >= 11 && type <= 13) {
    progress += late + 1;
    int n = progress;
    // Selector 1 runs the strips three times as fast; selectors 2..4 divide the steps by 2, 3 and
    // 4.
    switch (Selector(engine)) {
      case 1:
        n = progress * 3;
        break;
      case 2:
        n = progress / 2;
        break;
      case 3:
        n = progress / 3;
        break;
      case 4:
        n = progress / 4;
        break;
      default:
        break;
    }
    done = DrawStrips(engine, type, n);
  } else if (type == 17 || type == 18) {
    progress += late + 1;
    int r = progress * kIrisGrowth[Selector(engine)];
    // The iris ends once its radius passes three fifths of the game width; type 18's disc shrinks
    // from that size toward 0.
    int limit = display.gameWidth * 3 / 5;
    if (r > limit) {
      done = true;
    } else if (type == 17) {
      DrawIris(engine, 17, r);
    } else {
      DrawIris(engine, 18, limit - r);
    }
  } else if (type == kTransitionRulePicture || type == kTransitionTimedFade) {
    progress -= kTimedStepMs;
    if (progress <= 0) {
      progress = 0;
      done = true;
    }
    // The floor of 1 keeps the division defined; with a total of 1000 ms and 500 ms left, the old
    // screen is drawn at 127.
    int total = std::max(transition.transitionTotal, 1);
    int shown = int(int64_t(progress) * 255 / total);
    if (type == kTransitionRulePicture) {
      DrawThroughRule(engine, 255 - shown, 64, shown);
    } else {
      drawFaded(shown);
    }
  } else {
    done = true;  // no effect of that number
  }
  if (done) EndTransition(engine);
  // The blend is reset to opaque so that drawing after the transition is not faded.
  platform.SetDrawBlend(kBlendAlpha, 255);
}

}  // namespace koru
