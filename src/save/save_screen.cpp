#include "save/save_screen.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "archive/archives.h"
#include "core/engine.h"
#include "graphics/blend.h"
#include "graphics/picture_cache.h"
#include "platform/text_encoding.h"
#include "present/compose.h"
#include "present/glyph_font.h"
#include "present/message_text.h"
#include "present/transition.h"
#include "save/save_data.h"
#include "save/save_files.h"
#include "screens/system_menu.h"

namespace koru {
namespace {

constexpr int kCaptionLines = 3;
constexpr int kCaptionPitch = 21;
constexpr int kNoHandSavePage = 9;  // the automatic ring: never saved by hand
constexpr int kHoveredTabOpacity = 150;

// Picture names by mode (save, load) for the base, highlight and hover pictures, then the two
// slot frames both modes share.
constexpr const char* kModePictures[2][3] = {{"sys_sv1", "sys_sv2", "sys_sv_on"},
                                             {"sys_ld1", "sys_ld2", "sys_ld_on"}};
constexpr const char* kFramePictures[2] = {"sys_sv3", "sys_sv4"};

SaveScreenState& Screen(Engine& engine) { return engine.state.saveScreen; }

bool Inside(int x, int y, int left, int top, int width, int height) {
  return x >= left && x < left + width && y >= top && y < top + height;
}
bool Inside(int x, int y, const ConfigRect& r) {
  return x >= r.x1 && x < r.x2 && y >= r.y1 && y < r.y2;
}

int SlotLeft(const GameConfig& c, int k) { return c.SlotX() + (k - 1) % 2 * c.SlotPitchX(); }
int SlotTop(const GameConfig& c, int k) { return c.SlotY() + (k - 1) / 2 * c.SlotPitchY(); }
int TabLeft(const GameConfig& c, int t) { return c.PageTabX() + (t - 1) * c.PageTabPitchX(); }
int TabTop(const GameConfig& c, int t) { return c.PageTabY() + (t - 1) * c.PageTabPitchY(); }

int SlotNumber(const SaveScreenState& screen, int k) { return 10 * (screen.page - 1) + k; }

bool SlotExists(const Engine& engine, int n) {
  return n >= 1 && n <= kSlotCount && engine.state.save.slotExists[size_t(n)] != 0;
}

// The rectangle of a button item; an empty one for any other item.
ConfigRect ButtonRect(const GameConfig& c, int item) {
  switch (item) {
    case kSaveHoverDelete:
      return c.DeleteRect();
    case kSaveHoverClose:
      return c.CloseRect();
    case kSaveHoverPrev:
      return c.PagePrevRect();
    case kSaveHoverNext:
      return c.PageNextRect();
    case kSaveHoverCopy:
      return c.CopyRect();
    case kSaveHoverMove:
      return c.MoveRect();
    case kSaveHoverSaveTab:
      return c.SaveTabRect();
    case kSaveHoverLoadTab:
      return c.LoadTabRect();
    default:
      return ConfigRect{};
  }
}

// The buttons in the order they are tested, each a later hit overriding an earlier one. The
// close button is always there; the page arrows when the previous one's left edge is above 0;
// the others when their own is. The save tab needs saving to be allowed (S0 = 0).
bool ButtonPresent(const Engine& engine, int item) {
  const GameConfig& c = engine.state.config;
  switch (item) {
    case kSaveHoverClose:
      return true;
    case kSaveHoverPrev:
    case kSaveHoverNext:
      return c.PagePrevRect().x1 > 0;
    case kSaveHoverSaveTab:
      return c.SaveTabRect().x1 > 0 && engine.state.vars.s[0] == 0;
    default:
      return ButtonRect(c, item).x1 > 0;
  }
}

void RemakePreview(Engine& engine) {
  RemakeImage(engine.platform, &Screen(engine).previewImage, engine.state.save.thumbnailImage);
}

// The preview holds slot n's thumbnail (read only when the slot pointed at changes).
void ShowPreview(Engine& engine, int n) {
  SaveScreenState& screen = Screen(engine);
  if (screen.previewSlot == n) return;
  ReadSlotThumbnail(engine, n);
  screen.previewSlot = n;
  if (engine.state.config.ThumbInSlot() == 0) RemakePreview(engine);
}

// Loads the mode's base, highlight and hover pictures. With `overScene`, the base and the
// highlight picture are each blended onto a fresh capture of the scene, which then stands for
// the picture.
void LoadModePictures(Engine& engine, bool overScene) {
  SaveScreenState& screen = Screen(engine);
  Platform& platform = engine.platform;
  for (int i = kSavePicBase; i <= kSavePicHover; ++i) {
    ReleaseMemoryImage(platform, &screen.memoryImages[size_t(i)]);
    int image = LoadSystemPicture(engine, kModePictures[screen.mode][i]);
    if (overScene && i != kSavePicHover && image != -1) {
      CaptureScene(engine);
      const int capture = engine.state.graphics.captureImage;
      MemoryImage* target = platform.GetMemoryImage(capture);
      if (target) {
        BlendMemoryImage(*target, 0, 0, *platform.ReadMemoryImage(image));
        // The capture is the whole screen: opaque wherever the scene left its alpha at 0.
        for (uint32_t& pixel : target->pixels) pixel |= 0xFF000000u;
        platform.DeleteMemoryImage(image);
        image = capture;
        engine.state.graphics.captureImage = -1;  // kept by the screen from here on
      }
    }
    screen.memoryImages[size_t(i)] = image;
  }
}

// The caption's lines: up to three, split at line feeds; a last line "(null)" is not shown.
std::vector<std::string> CaptionLines(const std::string& caption) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (lines.size() < size_t(kCaptionLines) && at < caption.size()) {
    const size_t feed = caption.find('\n', at);
    if (feed == std::string::npos) {
      const std::string rest = caption.substr(at);
      if (rest != "(null)") lines.push_back(rest);
      break;
    }
    lines.push_back(caption.substr(at, feed - at));
    at = feed + 1;
  }
  return lines;
}

void FillSlotPicture(Engine& engine, int k) {
  GameState& state = engine.state;
  SaveScreenState& screen = state.saveScreen;
  const GameConfig& c = state.config;
  Platform& platform = engine.platform;
  const int n = SlotNumber(screen, k);
  MemoryImage* picture = platform.GetMemoryImage(screen.slotMemoryImages[size_t(k - 1)]);
  if (!picture) return;
  std::fill(picture->pixels.begin(), picture->pixels.end(), 0u);
  const std::vector<std::string> lines = CaptionLines(state.save.slotCaptions[size_t(n)]);
  for (size_t i = 0; i < lines.size(); ++i) {
    DrawGlyphText(state.glyphFont, lines[i], c.SlotTextX(),
                  c.SlotTextY() + kCaptionPitch * static_cast<int>(i), *picture, 0xFFFFFFFFu,
                  c.SlotWidth() - c.SlotTextX());
  }
  if (c.ThumbInSlot() != 0) {
    ReadSlotThumbnail(engine, n);
    screen.previewSlot = n;
    const MemoryImage* thumbnail = platform.ReadMemoryImage(state.save.thumbnailImage);
    // Clipped to the slot picture: a thumbnail placed partly outside shows its inside part.
    if (thumbnail) CopyMemoryImage(*picture, c.ThumbX(), c.ThumbY(), *thumbnail);
  }
  RemakeImage(platform, &screen.slotImages[size_t(k - 1)], screen.slotMemoryImages[size_t(k - 1)]);
}

void RememberPage(SaveScreenState& screen) {
  screen.rememberedPage[kSaveScreenLoad] = screen.page;
  if (screen.page <= 8) screen.rememberedPage[kSaveScreenSave] = screen.page;
}

void ShowPage(Engine& engine, int page) {
  FillSavePage(engine, page);
  RememberPage(Screen(engine));
}

void SwitchMode(Engine& engine, int mode) {
  SaveScreenState& screen = Screen(engine);
  screen.subMode = kSaveSubNormal;
  if (mode == screen.mode) return;
  screen.mode = mode;
  screen.source = 0;
  LoadModePictures(engine, false);
  RemakeSaveScreenImages(engine);
  FillSavePage(engine, screen.page);
}

void Ask(Engine& engine, const char* utf8, int kind) { AskPanel(engine, Cp932Text(utf8), kind); }

const std::string& Folder(const Engine& engine) { return engine.state.paths.saveDirectory; }

// A copy, move or delete the save folder refused (errno holds the system's reason): reported,
// and the player told with the reason in a word.
void FolderFailed(Engine& engine, const char* headlineUtf8, const std::string& why) {
  const int code = errno;
  SaveState& save = engine.state.save;
  save.lastError = "save screen: " + why;
  save.lastErrorCode = code;
  engine.reporter.Report(save.lastError);
  TellSaveFolderFailure(engine, Cp932Text(headlineUtf8));
}

void ClickSlot(Engine& engine, int k) {
  SaveScreenState& screen = Screen(engine);
  const int n = SlotNumber(screen, k);
  const bool exists = SlotExists(engine, n);
  std::string why;
  switch (screen.subMode) {
    case kSaveSubNormal:
      if (screen.mode == kSaveScreenLoad) {
        if (exists) Ask(engine, "ロードしますか？", kPanelLoad);
      } else if (screen.page == kNoHandSavePage) {
        Ask(engine, "通常セーブ不可ページです", kPanelNoSavePage);
      } else if (exists) {
        Ask(engine, "上書きしますか？", kPanelOverwrite);
      } else {
        if (!WriteSaveFile(engine, n)) TellSaveFailure(engine);
        screen.lastSlot = n;
        screen.previewSlot = -1;
        FillSavePage(engine, screen.page);
      }
      break;
    case kSaveSubDelete:
      // An empty slot has nothing to delete: no question, and the sub-mode stays.
      if (exists) Ask(engine, "削除しますか？", kPanelDelete);
      break;
    case kSaveSubCopySource:
    case kSaveSubMoveSource:
      if (exists) {
        screen.source = n;
        screen.subMode =
            screen.subMode == kSaveSubCopySource ? kSaveSubCopyTarget : kSaveSubMoveTarget;
      } else {
        screen.subMode = kSaveSubNormal;
      }
      break;
    case kSaveSubCopyTarget:
      if (exists) {
        Ask(engine, "上書きコピーしますか？", kPanelOverwriteCopy);
        break;
      }
      if (n != screen.source && SlotExists(engine, screen.source) &&
          !CopySaveFile(SaveFilePath(Folder(engine), screen.source),
                        SaveFilePath(Folder(engine), n), &why)) {
        FolderFailed(engine, "コピーできませんでした", "the copy failed: " + why);
      }
      screen.subMode = kSaveSubNormal;
      screen.previewSlot = -1;
      FillSavePage(engine, screen.page);
      break;
    case kSaveSubMoveTarget:
      if (n != screen.source && SlotExists(engine, screen.source) &&
          !MoveSaveFile(Folder(engine), screen.source, n, &why)) {
        FolderFailed(engine, "移動できませんでした", "the move failed: " + why);
      }
      screen.subMode = kSaveSubNormal;
      screen.previewSlot = -1;
      FillSavePage(engine, screen.page);
      break;
    default:
      break;
  }
}

}  // namespace

void OpenSaveScreen(Engine& engine, int mode) {
  GameState& state = engine.state;
  SaveScreenState& screen = state.saveScreen;
  Platform& platform = engine.platform;
  const GameConfig& c = state.config;
  if (mode != kSaveScreenSave && mode != kSaveScreenLoad) return;
  if (mode == kSaveScreenSave && state.vars.s[0] != 0) return;
  if (state.modes.screenOverlay != kOverlayNone) return;

  StartTransition(engine, 2);
  state.modes.screenOverlay = kOverlaySaveLoad;
  CompleteLine(engine);
  state.modes.skipMode = 0;
  RefreshWindowMenu(engine, 3);

  screen.open = true;
  screen.mode = mode;
  // The captions' lettering, built the first time something needs it.
  if (state.glyphFont.cells.empty()) {
    std::string why;
    if (!BuildGlyphFont(state.glyphFont, &why)) {
      engine.reporter.Report("save screen: no captions: " + why);
    }
  }
  LoadModePictures(engine, true);
  for (int i = kSavePicFrame; i <= kSavePicFrameOn; ++i) {
    ReleaseMemoryImage(platform, &screen.memoryImages[size_t(i)]);
    screen.memoryImages[size_t(i)] = LoadSystemPicture(engine, kFramePictures[i - kSavePicFrame]);
  }
  // The preview starts cleared: nothing has been pointed at yet.
  ReadSlotThumbnail(engine, -1);
  screen.previewSlot = -1;
  for (int& image : screen.slotMemoryImages) {
    ReleaseMemoryImage(platform, &image);
    image = platform.MakeMemoryImage(std::max(c.SlotWidth(), 1), std::max(c.SlotHeight(), 1));
  }
  int page = screen.rememberedPage[size_t(mode)];
  if (page < 1 || page > kSaveScreenPages) page = 1;
  screen.page = page;
  FillSavePage(engine, page);
  RemakeSaveScreenImages(engine);
  screen.subMode = kSaveSubNormal;
  screen.source = 0;
  screen.hovered = 0;
}

void FillSavePage(Engine& engine, int page) {
  SaveScreenState& screen = Screen(engine);
  screen.page = std::clamp(page, 1, kSaveScreenPages);
  ScanSlots(engine);
  for (int k = 1; k <= kSaveScreenSlots; ++k) FillSlotPicture(engine, k);
}

void UpdateSaveScreenHover(Engine& engine) {
  GameState& state = engine.state;
  SaveScreenState& screen = state.saveScreen;
  if (!screen.open) return;
  const GameConfig& c = state.config;
  const int x = state.input.mouseX, y = state.input.mouseY;
  const bool choosingTarget =
      screen.subMode == kSaveSubCopyTarget || screen.subMode == kSaveSubMoveTarget;
  int hovered = 0;
  for (int k = 1; k <= kSaveScreenSlots && hovered == 0; ++k) {
    if (Inside(x, y, SlotLeft(c, k), SlotTop(c, k), c.SlotWidth(), c.SlotHeight())) {
      const int n = SlotNumber(screen, k);
      ShowPreview(engine, n);
      // In load mode an empty slot is not hovered, unless a copy or move target is chosen.
      if (screen.mode == kSaveScreenSave || SlotExists(engine, n) || choosingTarget) {
        hovered = k;
        break;
      }
    }
    if (Inside(x, y, TabLeft(c, k), TabTop(c, k), c.PageTabWidth(), c.PageTabHeight())) {
      hovered = kSaveHoverTab + k;
    }
  }
  // Off every slot and tab the preview keeps the last slot pointed at.
  for (int item = kSaveHoverDelete; item <= kSaveHoverLoadTab; ++item) {
    if (ButtonPresent(engine, item) && Inside(x, y, ButtonRect(c, item))) hovered = item;
  }
  screen.hovered = hovered;
}

void ClickSaveScreen(Engine& engine, int pressedButtons) {
  SaveScreenState& screen = Screen(engine);
  if (!screen.open) return;
  if (pressedButtons & kMouseRight) {
    if (screen.subMode != kSaveSubNormal) {
      screen.subMode = kSaveSubNormal;
    } else {
      CloseSaveScreen(engine);
    }
    return;
  }
  if (!(pressedButtons & kMouseLeft)) return;
  const int item = screen.hovered;
  if (item >= 1 && item <= kSaveScreenSlots) {
    ClickSlot(engine, item);
  } else if (item > kSaveHoverTab && item <= kSaveHoverTab + kSaveScreenSlots) {
    ShowPage(engine, std::min(item - kSaveHoverTab, kSaveScreenPages));
  } else {
    switch (item) {
      case kSaveHoverPrev:
        ShowPage(engine, screen.page == 1 ? kSaveScreenPages : screen.page - 1);
        break;
      case kSaveHoverNext:
        ShowPage(engine, screen.page == kSaveScreenPages ? 1 : screen.page + 1);
        break;
      case kSaveHoverDelete:
        screen.subMode = kSaveSubDelete;
        screen.source = 0;
        break;
      case kSaveHoverCopy:
        screen.subMode = kSaveSubCopySource;
        break;
      case kSaveHoverMove:
        screen.subMode = kSaveSubMoveSource;
        break;
      case kSaveHoverClose:
        CloseSaveScreen(engine);
        break;
      case kSaveHoverSaveTab:
        SwitchMode(engine, kSaveScreenSave);
        break;
      case kSaveHoverLoadTab:
        SwitchMode(engine, kSaveScreenLoad);
        break;
      default:
        break;
    }
  }
  // A slot just written, copied or moved under the pointer shows its new preview at once.
  UpdateSaveScreenHover(engine);
}

void ConfirmSaveScreen(Engine& engine, int kind) {
  GameState& state = engine.state;
  SaveScreenState& screen = state.saveScreen;
  if (!screen.open) return;
  const int k = screen.hovered;
  if (k < 1 || k > kSaveScreenSlots) return;
  const int n = SlotNumber(screen, k);
  std::string why;
  screen.subMode = kSaveSubNormal;
  screen.previewSlot = -1;
  if (kind != kPanelDelete) screen.lastSlot = n;
  switch (kind) {
    case kPanelOverwrite:
      if (!WriteSaveFile(engine, n)) TellSaveFailure(engine);
      FillSavePage(engine, screen.page);
      break;
    case kPanelDelete:
      if (DeleteSaveFile(Folder(engine), n, &why)) {
        state.save.slotExists[size_t(n)] = 0;
      } else {
        FolderFailed(engine, "削除できませんでした", "the delete failed: " + why);
      }
      FillSavePage(engine, screen.page);
      break;
    case kPanelLoad:
      ReadSaveFile(engine, n);
      CloseSaveScreen(engine);
      break;
    case kPanelOverwriteCopy:
      if (n != screen.source && SlotExists(engine, screen.source) &&
          !CopySaveFile(SaveFilePath(Folder(engine), screen.source),
                        SaveFilePath(Folder(engine), n), &why)) {
        FolderFailed(engine, "コピーできませんでした", "the copy failed: " + why);
      }
      FillSavePage(engine, screen.page);
      break;
    default:
      break;
  }
  UpdateSaveScreenHover(engine);
}

void DrawSaveScreen(Engine& engine) {
  GameState& state = engine.state;
  const SaveScreenState& screen = state.saveScreen;
  if (!screen.open) return;
  const GameConfig& c = state.config;
  Platform& platform = engine.platform;
  const int ox = state.display.originX, oy = state.display.originY;
  const auto& images = screen.images;
  // The base and highlight pictures are whole captures of the scene and are drawn as they are;
  // the hover picture and the slot pictures are drawn with their transparency.
  auto part = [&](int image, const ConfigRect& r, bool transparent) {
    if (image != -1 && r.x2 > r.x1 && r.y2 > r.y1) {
      platform.DrawImageRect(ox + r.x1, oy + r.y1, r.x1, r.y1, r.x2 - r.x1, r.y2 - r.y1, image,
                             transparent);
    }
  };
  auto tabRect = [&](int t) {
    return ConfigRect{TabLeft(c, t), TabTop(c, t), TabLeft(c, t) + c.PageTabWidth(),
                      TabTop(c, t) + c.PageTabHeight()};
  };
  const int lit = images[kSavePicLit];
  const bool hoverLoaded = images[kSavePicHover] != -1;
  const int hover = hoverLoaded ? images[kSavePicHover] : lit;

  platform.SetDrawBlend(kBlendNone, 255);
  if (images[kSavePicBase] != -1) platform.DrawImage(ox, oy, images[kSavePicBase], false);
  for (int k = 1; k <= kSaveScreenSlots; ++k) {
    const int x = ox + SlotLeft(c, k), y = oy + SlotTop(c, k);
    const int frame = images[screen.hovered == k ? kSavePicFrameOn : kSavePicFrame];
    if (frame != -1) platform.DrawImage(x, y, frame, true);
    const int picture = screen.slotImages[size_t(k - 1)];
    if (SlotExists(engine, SlotNumber(screen, k)) && picture != -1) {
      platform.DrawImage(x, y, picture, true);
    }
  }
  part(lit, tabRect(screen.page), false);
  if (screen.hovered >= kSaveHoverDelete) part(hover, ButtonRect(c, screen.hovered), hoverLoaded);
  if (screen.subMode == kSaveSubNormal && c.SaveTabRect().x1 > 0) {
    part(lit, screen.mode == kSaveScreenSave ? c.SaveTabRect() : c.LoadTabRect(), false);
  }
  if (c.ThumbInSlot() == 0 && screen.previewImage != -1) {
    platform.DrawImage(ox + c.ThumbX(), oy + c.ThumbY(), screen.previewImage, true);
  }
  if (screen.hovered > kSaveHoverTab && screen.hovered <= kSaveHoverTab + kSaveScreenSlots) {
    platform.SetDrawBlend(kBlendAlpha, kHoveredTabOpacity);
    part(hover, tabRect(screen.hovered - kSaveHoverTab), hoverLoaded);
    platform.SetDrawBlend(kBlendNone, 255);
  }
  const bool blinkOn = (state.timing.frameCount & 8) != 0;
  switch (screen.subMode) {
    case kSaveSubCopySource:
      part(lit, c.CopyRect(), false);
      break;
    case kSaveSubMoveSource:
      part(lit, c.MoveRect(), false);
      break;
    case kSaveSubDelete:
      // Lit in every frame for as long as the sub-mode lasts, over the button's hover picture:
      // a blink, or the hover picture while the pointer still rests on the button, would leave
      // frames in which nothing shows that the next slot clicked is deleted.
      part(lit, c.DeleteRect(), false);
      break;
    case kSaveSubCopyTarget:
      if (blinkOn) part(lit, c.CopyRect(), false);
      break;
    case kSaveSubMoveTarget:
      if (blinkOn) part(lit, c.MoveRect(), false);
      break;
    default:
      break;
  }
}

void CloseSaveScreen(Engine& engine) {
  GameState& state = engine.state;
  SaveScreenState& screen = state.saveScreen;
  Platform& platform = engine.platform;
  for (int& image : screen.images) ReleaseImage(platform, &image);
  for (int& image : screen.memoryImages) ReleaseMemoryImage(platform, &image);
  for (int& image : screen.slotImages) ReleaseImage(platform, &image);
  for (int& image : screen.slotMemoryImages) ReleaseMemoryImage(platform, &image);
  ReleaseImage(platform, &screen.previewImage);
  screen.open = false;
  screen.hovered = 0;
  screen.subMode = kSaveSubNormal;
  screen.source = 0;
  state.modes.screenOverlay = kOverlayNone;
  RefreshWindowMenu(engine, 0);
}

void RemakeSaveScreenImages(Engine& engine) {
  SaveScreenState& screen = Screen(engine);
  if (!screen.open) return;
  Platform& platform = engine.platform;
  for (size_t i = 0; i < screen.images.size(); ++i) {
    RemakeImage(platform, &screen.images[i], screen.memoryImages[i]);
  }
  for (size_t k = 0; k < screen.slotImages.size(); ++k) {
    RemakeImage(platform, &screen.slotImages[k], screen.slotMemoryImages[k]);
  }
  RemakePreview(engine);
}

namespace {

// The slots the pointer can hover, the page tabs and the present buttons, in reading order of
// the layout's kinds: slots, tabs, then the buttons in the order they are tested. The screen
// opens focused on the slot last used when it is on the page, else on its first slot.
void SaveScreenFocusItems(Engine& engine, FocusItems& list) {
  GameState& state = engine.state;
  SaveScreenState& screen = state.saveScreen;
  if (!screen.open) return;
  const GameConfig& c = state.config;
  auto add = [&](int x1, int y1, int x2, int y2, int id) {
    if (x2 <= x1 || y2 <= y1) return;
    if (screen.hovered == id) list.current = static_cast<int>(list.items.size());
    list.items.push_back(FocusItem{x1, y1, x2, y2, (x1 + x2) / 2, (y1 + y2) / 2, id});
  };
  const bool choosingTarget =
      screen.subMode == kSaveSubCopyTarget || screen.subMode == kSaveSubMoveTarget;
  int start = -1;
  for (int k = 1; k <= kSaveScreenSlots; ++k) {
    const int n = SlotNumber(screen, k);
    if (screen.mode == kSaveScreenLoad && !SlotExists(engine, n) && !choosingTarget) continue;
    if (start < 0 || n == screen.lastSlot) start = static_cast<int>(list.items.size());
    add(SlotLeft(c, k), SlotTop(c, k), SlotLeft(c, k) + c.SlotWidth(),
        SlotTop(c, k) + c.SlotHeight(), k);
  }
  for (int t = 1; t <= kSaveScreenSlots; ++t) {
    add(TabLeft(c, t), TabTop(c, t), TabLeft(c, t) + c.PageTabWidth(),
        TabTop(c, t) + c.PageTabHeight(), kSaveHoverTab + t);
  }
  for (int item = kSaveHoverDelete; item <= kSaveHoverLoadTab; ++item) {
    if (!ButtonPresent(engine, item)) continue;
    const ConfigRect r = ButtonRect(c, item);
    add(r.x1, r.y1, r.x2, r.y2, item);
  }
  if (start < 0) {
    // No slot to take (an empty page in load mode): the close button.
    for (size_t i = 0; i < list.items.size(); ++i) {
      if (list.items[i].id == kSaveHoverClose) start = static_cast<int>(i);
    }
  }
  list.start = std::max(start, 0);
}

}  // namespace

void InstallSaveScreen(Engine& engine) {
  EngineRoutes& routes = engine.state.routes;
  routes.openSaveScreen = OpenSaveScreen;
  routes.confirmSaveScreen = ConfirmSaveScreen;
  routes.remakeSaveScreenImages = RemakeSaveScreenImages;
  ScreenRoute& route = routes.overlays[kOverlaySaveLoad];
  route.press = ClickSaveScreen;
  route.hover = UpdateSaveScreenHover;
  route.close = CloseSaveScreen;
  route.focusItems = SaveScreenFocusItems;

  SceneHooks& hooks = engine.state.graphics.hooks;
  hooks.drawSaveScreen = DrawSaveScreen;
  hooks.remakeSaveScreenImages = RemakeSaveScreenImages;
  hooks.forgetImages.push_back([](Engine& e) {
    SaveScreenState& screen = e.state.saveScreen;
    screen.images.fill(-1);
    screen.slotImages.fill(-1);
    screen.previewImage = -1;
  });
}

}  // namespace koru
