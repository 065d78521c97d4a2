// [SECTION] Pictures and images
// [SECTION] Bars
// [SECTION] Choices
// [SECTION] Hover and pick
// [SECTION] Composition hooks

#include "present/choices.h"

#include <algorithm>

#include "archive/archives.h"
#include "graphics/blend.h"
#include "graphics/picture_cache.h"
#include "present/click_map.h"
#include "present/font_set.h"
#include "present/transition.h"
#include "script/interpreter.h"

namespace koru {
namespace {

// [SECTION] Pictures and images

constexpr uint32_t kChoiceTextColour = 0xFFC0C0C0u;       // light grey
constexpr uint32_t kChoiceHighlightColour = 0xFFFFFF00u;  // yellow
constexpr int kBarGap = 20;                               // between two bars
constexpr int kSheetFallbackSize = 48;                    // grey sheet without "win_parts"
constexpr int kChoiceTextPitchExtra = 4;                  // added to the glyph cell width

// An empty link is skipped, because calling an empty std::function throws std::bad_function_call.
void Run(Engine& engine, const std::function<void(Engine&)>& link) {
  if (link) link(engine);
}

// Handle -1 is never queried; any other handle counts as valid only when the platform reports its
// size with result 0.
bool MemoryImageValid(Platform& platform, int image) {
  int w = 0;
  int h = 0;
  return image != -1 && platform.GetMemoryImageSize(image, &w, &h) == 0;
}

// Everything a shown choice holds; the bar pictures themselves stay for the next choice.
void ReleaseChoiceImages(Engine& engine) {
  // Walks all kMaxChoiceItems items, not just choiceCount, so the images of a larger earlier
  // choice are released too; the bar memory images stay for the next choice.
  ChoiceState& choice = engine.state.choice;
  Platform& platform = engine.platform;
  ReleaseImage(platform, &choice.choiceBarImage);
  ReleaseImage(platform, &choice.choiceBarHighlightImage);
  for (ChoiceItem& item : choice.items) {
    for (int k = 0; k < 2; ++k) {
      ReleaseImage(platform, &item.textImages[k]);
      ReleaseMemoryImage(platform, &item.textMemoryImages[k]);
    }
  }
}

}  // namespace

// [SECTION] Bars

int ChoiceBarTop(int windowY, int index, int count, int barHeight) {
  // The block of count pitches (bars plus their trailing gaps) is centred on windowY / 2: windowY
  // 400, count 3, barHeight 40 gives pitch 60 and tops 110, 170 and 230.
  const int pitch = barHeight + kBarGap;
  return windowY / 2 + index * pitch - pitch * count / 2;
}

int MakeFallbackBar(Platform& platform, int sheet, int width, int height) {
  // When the bar cannot be made, -1 is returned; when the sheet's size cannot be read, the bar is
  // returned transparent.
  int bar = platform.MakeMemoryImage(width, height);
  int sheetWidth = 0;
  int sheetHeight = 0;
  if (bar == -1 || platform.GetMemoryImageSize(sheet, &sheetWidth, &sheetHeight) != 0) return bar;
  const int cw = sheetWidth / 3;
  const int ch = sheetHeight / 3;
  // A sheet without whole cells has nothing to tile (and a zero step would never end).
  if (cw <= 0 || ch <= 0) return bar;
  // Cells are cw x ch; the third column and row start at two thirds of the sheet.
  const int cellX[3] = {0, cw, 2 * sheetWidth / 3};
  const int cellY[3] = {0, ch, 2 * sheetHeight / 3};
  auto cell = [&](int x, int y, int column, int row) {
    CopyMemoryImageRect(platform, bar, x, y, sheet, cellX[column], cellY[row], cellX[column] + cw,
                        cellY[row] + ch);
  };
  // The centre tiles go first, then the edges, then the corners. Each later pass overwrites
  // whatever an earlier tile put past width - cw or height - ch: with width 500 and cw 16 the last
  // centre tile lands at 480, and the right edge at 484 covers its overrun.
  for (int y = ch; y < height - ch; y += ch) {
    for (int x = cw; x < width - cw; x += cw) cell(x, y, 1, 1);
  }
  for (int x = cw; x < width - cw; x += cw) {
    cell(x, 0, 1, 0);
    cell(x, height - ch, 1, 2);
  }
  for (int y = ch; y < height - ch; y += ch) {
    cell(0, y, 0, 1);
    cell(width - cw, y, 2, 1);
  }
  cell(0, 0, 0, 0);
  cell(width - cw, 0, 2, 0);
  cell(0, height - ch, 0, 2);
  cell(width - cw, height - ch, 2, 2);
  return bar;
}

void InitChoiceBars(Engine& engine, int winParts) {
  ChoiceState& choice = engine.state.choice;
  Platform& platform = engine.platform;
  // Releasing the previous pictures first lets a second call (after memory images were emptied)
  // replace them without leaking. "sys_sel2" is loaded whether or not "sys_sel" exists.
  ReleaseMemoryImage(platform, &choice.barMemoryImage);
  ReleaseMemoryImage(platform, &choice.barHighlightMemoryImage);
  choice.barMemoryImage = LoadOwnedPicture(engine, "sys_sel");
  choice.barHighlightMemoryImage = LoadOwnedPicture(engine, "sys_sel2");
  if (choice.barMemoryImage != -1) return;

  int sheet = winParts;
  int ownSheet = -1;
  // A valid winParts belongs to the caller and is only read. A sheet loaded or made here is
  // released once the bar is built.
  if (!MemoryImageValid(platform, sheet)) {
    ownSheet = LoadOwnedPicture(engine, "win_parts");
    if (ownSheet == -1) {
      ownSheet = platform.MakeMemoryImage(kSheetFallbackSize, kSheetFallbackSize);
      platform.FillMemoryImage(ownSheet, 64, 64, 64, 128);
    }
    sheet = ownSheet;
  }
  choice.barMemoryImage = MakeFallbackBar(platform, sheet, kFallbackBarWidth, kFallbackBarHeight);
  int w = 0;
  int h = 0;
  platform.GetMemoryImageSize(sheet, &w, &h);
  // The check runs after the bar is built, so the report only explains why the bar stayed
  // transparent.
  if (w < 3 || h < 3) {
    engine.reporter.Report("win_parts is " + std::to_string(w) + "x" + std::to_string(h) +
                           ", too small for 3 x 3 cells; the choice bar stays empty");
  }
  ReleaseMemoryImage(platform, &ownSheet);
}

// [SECTION] Choices

void StartChoice(Engine& engine) {
  GameState& state = engine.state;
  ChoiceState& choice = state.choice;
  Platform& platform = engine.platform;
  ReleaseChoiceImages(engine);  // whatever an earlier choice left (a load may have cut it off)

  // A blockDepth outside 0..kCaseDepths-1 yields no items; otherwise the block's count is clamped
  // to 0..kMaxChoiceItems. Item i takes choiceTexts[depth][i].
  const int depth = state.script.blockDepth;
  const int count = depth >= 0 && depth < kCaseDepths
                        ? std::clamp(state.script.choiceCount[depth], 0, kMaxChoiceItems)
                        : 0;
  choice.choiceCount = count;
  // The order matters here: the name is cleared and the automatic save runs before transition 2
  // starts, and the bars and texts are built only after that.
  if (state.graphics.window.nameState != 1) Run(engine, choice.links.clearNameString);
  // The automatic save made at every choice.
  Run(engine, choice.links.autoSave);
  StartTransition(engine, 2);

  // An invalid handle here means the bar pictures were never loaded or memory images were emptied,
  // so they are loaded again with no sheet from the caller.
  if (!MemoryImageValid(platform, choice.barMemoryImage)) InitChoiceBars(engine, -1);
  choice.choiceBarImage = platform.ImageFromMemoryImage(choice.barMemoryImage);
  if (choice.barHighlightMemoryImage != -1) {
    choice.choiceBarHighlightImage = platform.ImageFromMemoryImage(choice.barHighlightMemoryImage);
  }
  int w = 0;
  int h = 0;
  // Every text image has the bar's size. This is what lets DrawChoiceItems and CaptureChoices lay
  // text and bar at the same x1, y1.
  platform.GetMemoryImageSize(choice.barMemoryImage, &w, &h);

  const GameConfig& config = state.config;
  const int textY = config.Entry(161);
  const uint32_t colours[2] = {kChoiceTextColour, kChoiceHighlightColour};
  const FontSet* font = choice.font;
  for (int i = 0; i < count; ++i) {
    ChoiceItem& item = choice.items[i];
    const std::string& text = state.script.choiceTexts[depth][i];
    for (int k = 0; k < 2; ++k) {
      // Index 0 holds the light grey normal text and index 1 the yellow highlighted text. Without
      // a font, or when the memory image cannot be reached, the image stays transparent.
      item.textMemoryImages[k] = platform.MakeMemoryImage(w, h);
      MemoryImage* image = platform.GetMemoryImage(item.textMemoryImages[k]);
      if (image && font) {
        DrawStringCentred(*font, text, textY, font->width + kChoiceTextPitchExtra, *image,
                          colours[k]);
      }
      item.textImages[k] = platform.ImageFromMemoryImage(item.textMemoryImages[k]);
    }
    item.y1 = ChoiceBarTop(config.Entry(24), i, count, h);
    item.y2 = item.y1 + h;
    // Bars are centred horizontally on gameWidth: a 500-wide bar in a 640-wide game gives x1 70
    // and x2 570.
    item.x1 = (state.display.gameWidth - w) / 2;
    item.x2 = item.x1 + w;
  }
  // Even with no items, gameMode still becomes kModeChoice after the error is reported.
  if (count == 0) {
    engine.reporter.ScriptError(kRunTimeError,
                                "SELECT shows no choice (every case disabled); only a menu or a "
                                "load leaves it");
  }
  state.modes.gameMode = kModeChoice;
  // An item that appears under a resting pointer is hovered at once: a click there picks it
  // without the pointer having to move first.
  UpdateItemHover(engine);
}

void EndChoice(Engine& engine) {
  GameState& state = engine.state;
  ReleaseChoiceImages(engine);
  state.choice.choiceCount = 0;
  state.choice.hoveredItem = 0;
  // When G55 is nonzero, skip mode continues past the choice. The page is cleared only after the
  // images and counts are reset.
  if (state.vars.g[55] == 0) state.modes.skipMode = 0;
  Run(engine, state.choice.links.clearPage);
}

// [SECTION] Hover and pick

void UpdateItemHover(Engine& engine) {
  GameState& state = engine.state;
  ChoiceState& choice = state.choice;
  const int x = state.input.mouseX;
  const int y = state.input.mouseY;
  // x2 and y2 are exclusive: a box with x2 570 misses x 570. Boxes are tried in order and the
  // first hit wins, so overlapping boxes resolve to the lower number.
  auto inside = [x, y](int x1, int y1, int x2, int y2) {
    return x1 <= x && x < x2 && y1 <= y && y < y2;
  };
  int hovered = 0;
  if (state.modes.gameMode == kModeChoice) {
    for (int i = 0; i < std::min(choice.choiceCount, kMaxChoiceItems) && hovered == 0; ++i) {
      const ChoiceItem& item = choice.items[i];
      if (inside(item.x1, item.y1, item.x2, item.y2)) hovered = i + 1;
    }
  } else if (state.modes.gameMode == kModeClickMap) {
    for (int i = 0; i < std::min(choice.regionCount, kMaxMapRegions) && hovered == 0; ++i) {
      const MapRegion& region = choice.regions[i];
      if (inside(region.x1, region.y1, region.x2, region.y2)) hovered = i + 1;
    }
  }
  choice.hoveredItem = hovered;
}

bool PickItem(Engine& engine) {
  GameState& state = engine.state;
  const int mode = state.modes.gameMode;
  const int hovered = state.choice.hoveredItem;
  if (hovered == 0 || (mode != kModeChoice && mode != kModeClickMap)) return false;
  // PickChoice gets the 0-based index. If it declines, the choice or map stays up and the mode is
  // unchanged.
  if (!PickChoice(engine, hovered - 1)) return false;
  if (mode == kModeChoice) {
    EndChoice(engine);
  } else {
    EndClickMap(engine);
  }
  state.modes.gameMode = kModeScript;
  return true;
}

// [SECTION] Composition hooks

namespace {

void DrawChoiceItems(Engine& engine) {
  GameState& state = engine.state;
  const ChoiceState& choice = state.choice;
  Platform& platform = engine.platform;
  platform.SetDrawBlend(kBlendAlpha, 255);
  for (int i = 0; i < std::min(choice.choiceCount, kMaxChoiceItems); ++i) {
    const ChoiceItem& item = choice.items[i];
    const bool hovered = i + 1 == choice.hoveredItem;
    const int x = state.display.originX + item.x1;
    const int y = state.display.originY + item.y1;
    // When no "sys_sel2" image exists, the hovered item keeps the normal bar and only its text
    // switches to the highlighted image.
    const int bar = hovered && choice.choiceBarHighlightImage != -1 ? choice.choiceBarHighlightImage
                                                                    : choice.choiceBarImage;
    // Both draws add originX and originY, while item boxes stay in game coordinates so hover tests
    // compare them directly with the mouse.
    platform.DrawImage(x, y, bar, true);
    platform.DrawImage(x, y, item.textImages[hovered ? 1 : 0], true);
  }
}

// The captured scene shows every item as it stands unhovered.
void CaptureChoices(Engine& engine, int capture) {
  const ChoiceState& choice = engine.state.choice;
  for (int i = 0; i < std::min(choice.choiceCount, kMaxChoiceItems); ++i) {
    const ChoiceItem& item = choice.items[i];
    // Memory images are used here, so the capture works even while the drawable images are
    // forgotten. The coordinates carry no origin offset.
    BlendMemoryImage(engine.platform, capture, item.x1, item.y1, choice.barMemoryImage);
    BlendMemoryImage(engine.platform, capture, item.x1, item.y1, item.textMemoryImages[0]);
  }
}

// Every drawable image is already gone; the handles are forgotten.
void ForgetChoiceImages(Engine& engine) {
  // Only the handles are reset, with no release call, because the images no longer exist; the
  // click map's drawable handles are cleared too.
  ChoiceState& choice = engine.state.choice;
  choice.choiceBarImage = -1;
  choice.choiceBarHighlightImage = -1;
  for (ChoiceItem& item : choice.items) item.textImages = {-1, -1};
  choice.mapBaseImage = -1;
  choice.mapHighlightImage = -1;
}

void RemakeChoiceImages(Engine& engine) {
  ChoiceState& choice = engine.state.choice;
  Platform& platform = engine.platform;
  // Each drawable image is rebuilt from its memory image. It stays -1 when the memory image is
  // missing, and text images are remade only for the first choiceCount items.
  auto remake = [&](int* image, int memoryImage) {
    ReleaseImage(platform, image);
    if (memoryImage != -1) *image = platform.ImageFromMemoryImage(memoryImage);
  };
  remake(&choice.choiceBarImage, choice.barMemoryImage);
  remake(&choice.choiceBarHighlightImage, choice.barHighlightMemoryImage);
  for (int i = 0; i < std::min(choice.choiceCount, kMaxChoiceItems); ++i) {
    ChoiceItem& item = choice.items[i];
    for (int k = 0; k < 2; ++k) remake(&item.textImages[k], item.textMemoryImages[k]);
  }
}

}  // namespace

void InstallChoiceHooks(Engine& engine) {
  SceneHooks& hooks = engine.state.graphics.hooks;
  hooks.drawChoiceItems = DrawChoiceItems;
  hooks.captureChoices = CaptureChoices;
  hooks.remakeChoiceImages = RemakeChoiceImages;
  hooks.drawClickMapBase = DrawClickMapBase;
  hooks.drawClickMapHighlights = DrawClickMapHighlights;
  hooks.captureClickMapBase = CaptureClickMapBase;
  hooks.remakeClickMapImages = RemakeClickMapImages;
  // Every call appends another forgetImages entry, while the other hooks are simply overwritten.
  hooks.forgetImages.push_back([](Engine& e) { ForgetChoiceImages(e); });
}

}  // namespace koru
