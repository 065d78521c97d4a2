// [SECTION] Texts and helpers
// [SECTION] Window menu
// [SECTION] Popup menu and command bar
// [SECTION] Confirmation panel
// [SECTION] Blocking message

#include "screens/system_menu.h"

#include "archive/archives.h"
#include "core/input.h"
#include "graphics/blend.h"
#include "graphics/layers.h"
#include "graphics/movement.h"
#include "platform/text_encoding.h"
#include "present/font_render.h"
#include "present/font_set.h"
#include "present/glyph_font.h"
#include "present/message_text.h"
#include "present/message_window.h"
#include "save/page_history.h"
#include "screens/kana_grid.h"
#include "screens/window_modes.h"
#include "script/interpreter.h"
#include "script/operations.h"

namespace koru {
namespace {

// [SECTION] Texts and helpers

int32_t& S(Engine& engine, int n) { return engine.state.vars.s[static_cast<size_t>(n)]; }

// Index i is popup item i+1, the number that RunPopupItem switches on.
const char* const kPopupLabels[kPopupItems] = {"窓消", "スキップ", "オート",
                                               "ログ", "Ｑセーブ", "Ｑロード"};
// Cell i is bar item i+1; while S1 is 2, cell 2's label becomes kBarEndRecollection.
const char* const kBarLabels[kPopupItems] = {"ゲーム終了", "タイトルヘ", "セーブ",
                                             "ロード",     "設定",       "ウィンドウ"};
constexpr char kBarEndRecollection[] = "鑑賞終了";

constexpr int kPopupWidth = 80;
// Six rows of 20 make 120, the hover height, so the two extra rows below belong to no item.
constexpr int kPopupHeight = 122;
constexpr int kPopupHoverHeight = 120;
constexpr int kPopupRow = 20;
constexpr int kBarHeight = 24;
constexpr int kBarCell = 120;
constexpr int kBarHoverFirstX = 16;
// Range in bar pixels; with 120-pixel cells, x from 720 to 735 falls past the sixth cell and is
// rejected by the item check.
constexpr int kBarHoverLastX = 735;
constexpr uint32_t kItemColour = 0xFF000000;
constexpr uint32_t kGreyedColour = 0xFF808080;
constexpr uint32_t kHoverTextColour = 0xFFFFFFFF;
constexpr uint32_t kPopupHoverFill = 0xFF3030FF;
constexpr uint32_t kBarHoverFill = 0xFF3030C0;

// The hero name is typed into an input of this many bytes (six double-byte characters).
constexpr int kHeroNameBytes = 12;

// The system glyph font letters the popup, the command bar and the panel's fallbacks; it is
// made when first needed.
const GlyphFont* SystemGlyphs(Engine& engine) {
  // Built on first use; a failed build returns nullptr, and because the cells stay empty the build
  // is tried again on the next call.
  GlyphFont& font = engine.state.glyphFont;
  if (font.cells.empty()) {
    std::string why;
    if (!BuildGlyphFont(font, &why)) return nullptr;
  }
  return &font;
}

// [SECTION] Window menu

struct MenuEntry {
  int id;
  int parent;
  const char* label;
};

// Entries with parent 0 sit on the menu's top level; the three under kMenuQuit form its submenu,
// so kMenuQuit must come before them in this order of adding.
constexpr MenuEntry kMenuEntries[] = {
    {kMenuQuit, 0, "終了"},
    {kMenuSave, 0, "セーブ"},
    {kMenuLoad, 0, "ロード"},
    {kMenuSettings, 0, "設定"},
    {kMenuTitle, kMenuQuit, "タイトルへ戻る"},
    {kMenuEndGame, kMenuQuit, "ゲーム終了"},
    {kMenuEndRecollection, kMenuQuit, "回想終了"},
    {kMenuStandardSize, 0, "標準サイズ"},
    {kMenuMaximise, 0, "最大化"},
};

bool MenuHas(const Platform& platform, int id) {
  for (const MenuItem& item : platform.Menu().items) {
    if (item.id == id) return true;
  }
  return false;
}

// Converts the label to CP932 before adding it; an id missing from the table adds nothing.
void AddMenuEntry(Platform& platform, int id) {
  for (const MenuEntry& entry : kMenuEntries) {
    if (entry.id == id) platform.AddWindowMenuItem(id, entry.parent, Cp932Text(entry.label));
  }
}

}  // namespace

void BuildWindowMenu(Engine& engine, bool present) {
  Platform& platform = engine.platform;
  platform.ClearWindowMenu();
  platform.ShowWindowMenu(present);
  // A hidden menu stays empty, so RefreshWindowMenu later returns at once.
  if (!present) return;
  for (const MenuEntry& entry : kMenuEntries) {
    // The end-recollection entry is added only while S1 is 2, and the standard-size entry only
    // when windowExtendRate is not exactly 1.0.
    if (entry.id == kMenuEndRecollection && S(engine, 1) != 2) continue;
    if (entry.id == kMenuStandardSize && engine.state.display.windowExtendRate == 1.0) continue;
    AddMenuEntry(platform, entry.id);
  }
  // Reason 0 makes the enabling depend on the overlay and S0 alone.
  RefreshWindowMenu(engine, 0);
}

void AddWindowMenuEntry(Engine& engine, int id) { AddMenuEntry(engine.platform, id); }

void RefreshWindowMenu(Engine& engine, int reason) {
  Platform& platform = engine.platform;
  if (platform.Menu().items.empty()) return;  // no menu outside window mode 0
  const bool free = engine.state.modes.screenOverlay == 0;
  const int s0 = S(engine, 0);
  const int r = reason;
  // Reason is tested with the same limits as S0. A value of 1 on either greys only Save, 2 greys
  // Save and Load, and 3 greys all four; any open overlay greys them all.
  platform.EnableWindowMenuItem(kMenuSave, free && (s0 < 1 || s0 > 3) && (r < 1 || r > 3));
  platform.EnableWindowMenuItem(kMenuLoad, free && s0 != 2 && s0 != 3 && r != 2 && r != 3);
  platform.EnableWindowMenuItem(kMenuSettings, free && s0 != 3 && r != 3);
  platform.EnableWindowMenuItem(kMenuQuit, free && s0 != 3 && r != 3);
  // "回想終了" stands in the "終了" submenu exactly while a recollection runs.
  const bool recollection = S(engine, 1) == 2;
  // Adds or deletes the entry only when its presence disagrees with S1, so repeated refreshes
  // never duplicate it.
  if (recollection && !MenuHas(platform, kMenuEndRecollection)) {
    AddMenuEntry(platform, kMenuEndRecollection);
  } else if (!recollection && MenuHas(platform, kMenuEndRecollection)) {
    platform.DeleteWindowMenuItem(kMenuEndRecollection);
  }
}

// [SECTION] Popup menu and command bar

namespace {

void DrawPopupImage(Engine& engine) {
  Platform& platform = engine.platform;
  PopupState& popup = engine.state.menu.popup;
  // The old drawable copy goes first. If the memory image is missing, the popup keeps no image and
  // DrawPopup skips it.
  ReleaseImage(platform, &popup.image);
  MemoryImage* image = platform.GetMemoryImage(popup.memoryImage);
  if (image == nullptr) return;
  FillMemoryImageRect(*image, 0, 0, image->width, image->height, 0xC0C0C0C0);
  const bool bar = popup.kind == kPopupCommandBar;
  // The rectangle's ends are exclusive: the whole image, so its last column and row are framed.
  if (!bar) OutlineMemoryImageRect(*image, 0, 0, image->width, image->height, 0xFF000000);
  const GlyphFont* font = SystemGlyphs(engine);
  for (int i = 0; i < kPopupItems; ++i) {
    const bool hovered = popup.hovered == i + 1;
    if (hovered && bar) {
      // A hovered bar cell is filled whole; item 3 (i = 2) covers x 240 to 360 across all 24 rows.
      FillMemoryImageRect(*image, kBarCell * i, 0, kBarCell * (i + 1), kBarHeight, kBarHoverFill);
    } else if (hovered) {
      // Columns 1..78 and rows 20i+1..20i+20: inside the frame.
      FillMemoryImageRect(*image, 1, kPopupRow * i + 1, kPopupWidth - 1, kPopupRow * (i + 1) + 1,
                          kPopupHoverFill);
    }
    // Without the system font the hover fills still appear, but no labels are drawn.
    if (font == nullptr) continue;
    std::string label = Cp932Text(bar ? kBarLabels[i] : kPopupLabels[i]);
    if (bar && i == 1 && S(engine, 1) == 2) label = Cp932Text(kBarEndRecollection);
    // Hover takes priority over greying, but UpdatePopupHover only ever hovers enabled items.
    const uint32_t colour = hovered            ? kHoverTextColour
                            : popup.enabled[i] ? kItemColour
                                               : kGreyedColour;
    if (bar) {
      // Bar labels start 16 pixels into each cell with a width limit of 90; popup labels sit 8
      // pixels in and 4 down in each 20-pixel row, with a limit of 118.
      DrawGlyphText(*font, label, 16 + kBarCell * i, 4, *image, colour, 90);
    } else {
      DrawGlyphText(*font, label, 8, 4 + kPopupRow * i, *image, colour, 118);
    }
  }
  popup.image = platform.ImageFromMemoryImage(popup.memoryImage);
}

void SetPopupHover(Engine& engine, int hovered) {
  PopupState& popup = engine.state.menu.popup;
  // Redraws only on a change, so a pointer resting on one item costs no work per frame.
  if (popup.hovered == hovered) return;
  popup.hovered = hovered;
  DrawPopupImage(engine);
}

// The window-pixel position of the pointer: the game position with the origin put back.
int WindowX(const Engine& engine) {
  return engine.state.input.mouseX + engine.state.display.originX;
}
int WindowY(const Engine& engine) {
  return engine.state.input.mouseY + engine.state.display.originY;
}

// Items 1 to 4 map to ButtonAction codes in swapped pairs: 1 to 2, 2 to 1, 3 to 4 and 4 to 3.
// Quick save acts only when S0 is 0 and S1 is 1.
void RunPopupItem(Engine& engine, int item) {
  const EngineRoutes& routes = engine.state.routes;
  switch (item) {
    case 1:
      ButtonAction(engine, 2);
      break;
    case 2:
      ButtonAction(engine, 1);
      break;
    case 3:
      ButtonAction(engine, 4);
      break;
    case 4:
      ButtonAction(engine, 3);
      break;
    case 5:
      if (S(engine, 0) == 0 && S(engine, 1) == 1) ButtonAction(engine, 5);
      break;
    case 6:
      Call(routes.quickLoad, engine);
      break;
    default:
      break;
  }
}

// Items 1 and 2 only open the confirmation panel, and ClickPanel carries out the choice. While S1
// is 2, item 2 asks to end the recollection, matching its label. Item 6 puts the window back into
// mode 0.
void RunBarItem(Engine& engine, int item) {
  const EngineRoutes& routes = engine.state.routes;
  switch (item) {
    case 1:
      AskPanel(engine, PanelText(kPanelQuit), kPanelQuit);
      break;
    case 2: {
      const int kind = S(engine, 1) == 2 ? kPanelEndRecollection : kPanelTitle;
      AskPanel(engine, PanelText(kind), kind);
      break;
    }
    case 3:
      Call(routes.openSaveScreen, engine, kSaveScreenSave);
      break;
    case 4:
      Call(routes.openSaveScreen, engine, kSaveScreenLoad);
      break;
    case 5:
      Call(routes.openSettingsScreen, engine);
      break;
    case 6:
      SetWindowMode(engine, 0);
      break;
    default:
      break;
  }
}

}  // namespace

void OpenPopup(Engine& engine, int kind) {
  GameState& state = engine.state;
  Platform& platform = engine.platform;
  PopupState& popup = state.menu.popup;
  // Frees any earlier popup's images before the new kind is set up.
  ClosePopup(engine);
  popup.kind = kind;
  popup.enabled.fill(true);
  const int s0 = S(engine, 0);
  if (kind == kPopupMenu) {
    // enabled[4] is quick save, enabled[5] is quick load and enabled[1] is skip. Skip is greyed
    // while S809 is 0 and G65 is below 2.
    if (s0 == 1) popup.enabled[4] = false;
    if (s0 == 2 || s0 == 3) popup.enabled[4] = popup.enabled[5] = false;
    if (S(engine, 809) == 0 && state.vars.g[65] < 2) popup.enabled[1] = false;
    // Clamped so the popup fits on screen; with a game width of 800, a pointer at x 770 puts the
    // popup at x 720.
    popup.x = std::min(state.input.mouseX, state.display.gameWidth - kPopupWidth);
    popup.y = std::min(state.input.mouseY, state.display.gameHeight - kPopupHeight);
    popup.memoryImage = platform.MakeMemoryImage(kPopupWidth, kPopupHeight);
  } else {
    // The greying adds up: S0 of 1 or more greys Save, 2 or more also greys Load, and 3 or more
    // also greys Settings. Quit, Title and Window always stay enabled.
    if (s0 >= 1) popup.enabled[2] = false;
    if (s0 >= 2) popup.enabled[3] = false;
    if (s0 >= 3) popup.enabled[4] = false;
    popup.x = 0;
    popup.y = 0;
    popup.memoryImage = platform.MakeMemoryImage(state.display.gameWidth, kBarHeight);
  }
  // Cleared before drawing, so the first image shows no highlight.
  popup.hovered = 0;
  DrawPopupImage(engine);
}

// With nothing open, this only resets the fields.
void ClosePopup(Engine& engine) {
  PopupState& popup = engine.state.menu.popup;
  ReleaseImage(engine.platform, &popup.image);
  ReleaseMemoryImage(engine.platform, &popup.memoryImage);
  popup.kind = kPopupNone;
  popup.hovered = 0;
}

void UpdatePopupHover(Engine& engine) {
  GameState& state = engine.state;
  PopupState& popup = state.menu.popup;
  const int wx = WindowX(engine);
  const int wy = WindowY(engine);
  switch (popup.kind) {
    case kPopupNone:
      // Outside window mode 0, moving the pointer into the window's top 24 rows opens the bar.
      if (state.display.windowMode != 0 && wy < kBarHeight) OpenPopup(engine, kPopupCommandBar);
      break;
    case kPopupMenu: {
      // Game coordinates, because popup.x and popup.y were taken from the game-space pointer.
      const int x = state.input.mouseX - popup.x;
      const int y = state.input.mouseY - popup.y;
      int hovered = 0;
      if (x >= 0 && x < kPopupWidth && y >= 0 && y < kPopupHoverHeight) {
        // A pointer at y = 45 hits item 3; a greyed item under the pointer gives 0, so it is never
        // highlighted and never runs.
        const int item = y / kPopupRow + 1;
        if (popup.enabled[item - 1]) hovered = item;
      }
      SetPopupHover(engine, hovered);
      break;
    }
    case kPopupCommandBar: {
      // Leaving the bar's rows closes it.
      if (wy >= kBarHeight) {
        ClosePopup(engine);
        break;
      }
      // The hover range follows the bar, which is drawn at the origin: on a display wider than
      // the game the six cells stay reachable.
      const int x = wx - state.display.originX;
      // Outside the hover range the earlier highlight stays as it was.
      if (x < kBarHoverFirstX || x > kBarHoverLastX) break;
      const int item = x / kBarCell + 1;
      // x = 250 gives item 3; x = 725 gives 7, which is past the six cells, so the highlight is
      // cleared.
      SetPopupHover(engine, item >= 1 && item <= kPopupItems && popup.enabled[item - 1] ? item : 0);
      break;
    }
    default:
      break;
  }
}

bool ClickPopup(Engine& engine, int pressedButtons) {
  GameState& state = engine.state;
  PopupState& popup = state.menu.popup;
  const bool select = (pressedButtons & kMouseLeft) != 0;
  switch (popup.kind) {
    case kPopupNone: {
      // With nothing open, a right click is taken only while S1 is nonzero and no overlay is open;
      // returning false leaves the click to the caller.
      if ((pressedButtons & kMouseRight) == 0 || S(engine, 1) == 0 ||
          state.modes.screenOverlay != 0) {
        return false;
      }
      // What a right click does is the player's setting G66.
      switch (state.vars.g[66]) {
        // G66 of 0 opens the popup, and 1 to 4 go straight to ButtonAction 2, 1, 4 and 16; any
        // other value leaves the click untaken.
        case 0:
          OpenPopup(engine, kPopupMenu);
          return true;
        case 1:
          ButtonAction(engine, 2);
          return true;
        case 2:
          ButtonAction(engine, 1);
          return true;
        case 3:
          ButtonAction(engine, 4);
          return true;
        case 4:
          ButtonAction(engine, 16);
          return true;
        default:
          return false;
      }
    }
    case kPopupMenu: {
      // Read before ClosePopup clears it. Any click closes the popup and is taken, but only a left
      // click on a highlighted item runs that item.
      const int item = popup.hovered;
      ClosePopup(engine);
      if (select && item != 0) RunPopupItem(engine, item);
      return true;
    }
    case kPopupCommandBar: {
      const int item = popup.hovered;
      // Opened from the keyboard or a gamepad, the bar has no pointer that could leave it: a
      // cancel closes it.
      if ((pressedButtons & kMouseRight) != 0 &&
          (state.input.focusDrivesPointer || WindowY(engine) >= kBarHeight)) {
        ClosePopup(engine);
        return true;
      }
      // With no highlighted cell, the click is left to the caller and the bar stays open.
      if (!select || item == 0) return false;
      // Closed before the item runs, so an item that opens a panel or screen does not leave the
      // bar showing.
      ClosePopup(engine);
      RunBarItem(engine, item);
      return true;
    }
    default:
      return false;
  }
}

// With the bar closed, every cell is listed so focus can reach it and open it. With the bar open,
// greyed cells are skipped and the highlighted one becomes current. Ids are idBase plus the cell
// number.
void CommandBarFocusItems(Engine& engine, FocusItems& list, int idBase) {
  const GameState& state = engine.state;
  const PopupState& popup = state.menu.popup;
  const bool open = popup.kind == kPopupCommandBar;
  // Each cell where the pointer hovers it: the bar's top rows, which open it when it is closed.
  const int top = -state.display.originY;
  for (int i = 0; i < kPopupItems; ++i) {
    if (open && !popup.enabled[size_t(i)]) continue;
    if (open && popup.hovered == i + 1) list.current = static_cast<int>(list.items.size());
    const int left = kBarCell * i;
    list.items.push_back(FocusItem{left, top, left + kBarCell, top + kBarHeight,
                                   left + kBarCell / 2, top + kBarHeight / 2, idBase + i + 1});
  }
}

void SystemMenuFocusItems(Engine& engine, FocusItems& list) {
  const GameState& state = engine.state;
  // An open panel takes focus first, then the bar, then the popup.
  const int kind = state.modes.confirmOpen;
  if (kind != 0) {
    // The buttons the kind shows: Yes and No, or OK alone at the second place. The notice fades
    // by itself and the hero-name entry types its text, so neither offers a button to focus.
    if (kind == kPanelHeroName || kind == kPanelSavedNotice) return;
    const PanelState& panel = state.menu.panel;
    const bool okOnly = kind == kPanelNoSavePage;
    // With OK alone, the loop starts at place 1, so OK keeps id 2, the same value panel.hovered
    // uses for the second button.
    for (int place = okOnly ? 1 : 0; place < 2; ++place) {
      const int x = panel.buttonX[size_t(place)], y = panel.buttonY[size_t(place)];
      if (panel.hovered == place + 1) list.current = static_cast<int>(list.items.size());
      list.items.push_back(FocusItem{x, y, x + panel.buttonWidth, y + panel.buttonHeight,
                                     x + panel.buttonWidth / 2, y + panel.buttonHeight / 2,
                                     place + 1});
    }
    return;
  }
  const PopupState& popup = state.menu.popup;
  if (popup.kind == kPopupCommandBar) {
    CommandBarFocusItems(engine, list, 0);
    return;
  }
  if (popup.kind != kPopupMenu) return;
  for (int i = 0; i < kPopupItems; ++i) {
    if (!popup.enabled[size_t(i)]) continue;
    if (popup.hovered == i + 1) list.current = static_cast<int>(list.items.size());
    // Each enabled row is listed in game coordinates with its item number as the id.
    const int top = popup.y + kPopupRow * i;
    list.items.push_back(FocusItem{popup.x, top, popup.x + kPopupWidth, top + kPopupRow,
                                   popup.x + kPopupWidth / 2, top + kPopupRow / 2, i + 1});
  }
}

void DrawPopup(Engine& engine) {
  const GameState& state = engine.state;
  const PopupState& popup = state.menu.popup;
  if (popup.kind == kPopupNone || popup.image == -1) return;
  Platform& platform = engine.platform;
  platform.SetDrawBlend(kBlendAlpha, 255);
  if (popup.kind == kPopupCommandBar) {
    // The bar is drawn at the window's top edge and shifted only by originX; the popup is drawn at
    // its game position plus the origin.
    platform.DrawImage(state.display.originX, 0, popup.image, true);
  } else {
    platform.DrawImage(popup.x + state.display.originX, popup.y + state.display.originY,
                       popup.image, true);
  }
}

// [SECTION] Confirmation panel

std::string PanelText(int kind) {
  // A kind not listed gives an empty string.
  switch (kind) {
    case kPanelHeroName:
      return Cp932Text("名前を変更しますか？");
    case kPanelQuit:
      return Cp932Text("ゲームを終了しますか？");
    case kPanelTitle:
      return Cp932Text("タイトルへ戻りますか？");
    case kPanelOverwrite:
      return Cp932Text("上書きしますか？");
    case kPanelDelete:
      return Cp932Text("削除しますか？");
    case kPanelSavedNotice:
      return Cp932Text("セーブしました");
    case kPanelLoad:
      return Cp932Text("ロードしますか？");
    case kPanelEndRecollection:
      return Cp932Text("回想を終了しますか？");
    case kPanelOverwriteCopy:
      return Cp932Text("上書きコピーしますか？");
    case kPanelNoSavePage:
      return Cp932Text("通常セーブ不可ページです");
    case kPanelReturnToPage:
      return Cp932Text("このページに戻りますか？");
    default:
      return std::string();
  }
}

namespace {

// A game without the panel's pictures still gets a usable panel: a dark box and lettered
// buttons, drawn here.
constexpr int kFallbackPanelWidth = 400;
constexpr int kFallbackPanelHeight = 160;
constexpr int kFallbackButtonWidth = 96;
constexpr int kFallbackButtonHeight = 32;

// The back is a 400×160 box and every other slot is a 96×32 button. An odd offset from kPanelYes
// marks the hovered variant, so kPanelYes + 1 draws the lighter fill.
int MakeFallbackPicture(Engine& engine, int slot) {
  Platform& platform = engine.platform;
  if (slot == kPanelBack) {
    int image = platform.MakeMemoryImage(kFallbackPanelWidth, kFallbackPanelHeight);
    MemoryImage* m = platform.GetMemoryImage(image);
    FillMemoryImageRect(*m, 0, 0, m->width, m->height, 0xF0303040);
    OutlineMemoryImageRect(*m, 0, 0, m->width, m->height, 0xFFFFFFFF);
    return image;
  }
  int image = platform.MakeMemoryImage(kFallbackButtonWidth, kFallbackButtonHeight);
  MemoryImage* m = platform.GetMemoryImage(image);
  const bool hovered = (slot - kPanelYes) % 2 == 1;
  FillMemoryImageRect(*m, 0, 0, m->width, m->height, hovered ? 0xFF5050A0 : 0xFF505060);
  OutlineMemoryImageRect(*m, 0, 0, m->width, m->height, 0xFFFFFFFF);
  // Slots below kPanelNo are Yes, slots below kPanelOk are No, and the rest are OK.
  const char* label = slot < kPanelNo ? "はい" : slot < kPanelOk ? "いいえ" : "OK";
  if (const GlyphFont* font = SystemGlyphs(engine)) {
    std::string text = Cp932Text(label);
    // Centred at 8 pixels per byte; the two-byte OK gives x = (96 - 16) / 2 = 40, and 16-pixel
    // glyphs give y = 8.
    const int x = (m->width - 8 * static_cast<int>(text.size())) / 2;
    DrawGlyphText(*font, text, x, (m->height - 16) / 2, *m, 0xFFFFFFFF, m->width - x);
  }
  return image;
}

void LoadPanelPictures(Engine& engine) {
  // The order must follow the slot numbers from kPanelBack up to kPanelOk + 1.
  static const char* const kNames[] = {"sys_panel",    "sys_panel_y1", "sys_panel_y2",
                                       "sys_panel_n1", "sys_panel_n2", "sys_panel_o1",
                                       "sys_panel_o2"};
  Platform& platform = engine.platform;
  PanelState& panel = engine.state.menu.panel;
  bool missing = false;
  for (int i = kPanelBack; i <= kPanelOk + 1; ++i) {
    PanelPicture& picture = panel.pictures[i];
    ReleaseImage(platform, &picture.image);
    ReleaseMemoryImage(platform, &picture.memoryImage);
    picture.memoryImage = LoadPictureEntry(engine.state.archives, platform, kNames[i]);
    // A nonzero result means the slot's picture could not be sized, and the slot counts as
    // missing.
    if (platform.GetMemoryImageSize(picture.memoryImage, &picture.width, &picture.height) != 0) {
      missing = true;
      picture.memoryImage = -1;
    }
  }
  // All or nothing: one missing picture gives the whole panel the built-in look.
  if (!missing) return;
  engine.reporter.ScriptError(kRunTimeError, "GRA:sys_panel" + Cp932Text(" がない"));
  // Every slot is replaced, including those that loaded, so the panel never mixes pictures with
  // built-in boxes.
  for (int i = kPanelBack; i <= kPanelOk + 1; ++i) {
    PanelPicture& picture = panel.pictures[i];
    ReleaseMemoryImage(platform, &picture.memoryImage);
    picture.memoryImage = MakeFallbackPicture(engine, i);
    platform.GetMemoryImageSize(picture.memoryImage, &picture.width, &picture.height);
  }
}

// The question, centred line by line at the text pitch of the message window.
void LetterPanelText(Engine& engine) {
  Platform& platform = engine.platform;
  PanelState& panel = engine.state.menu.panel;
  const PanelPicture& back = panel.pictures[kPanelBack];
  PanelPicture& text = panel.pictures[kPanelText];
  ReleaseImage(platform, &text.image);
  ReleaseMemoryImage(platform, &text.memoryImage);
  // The same size as the back and drawn at the same place, so the text lies over it.
  text.memoryImage = platform.MakeMemoryImage(back.width, back.height);
  text.width = back.width;
  text.height = back.height;
  MemoryImage* image = platform.GetMemoryImage(text.memoryImage);
  if (image == nullptr) return;
  int pitch = engine.state.config.Entry(17);
  // A zero or negative config entry 17 falls back to a pitch of 24.
  if (pitch <= 0) pitch = 24;
  std::vector<std::string> lines;
  size_t start = 0;
  while (true) {
    size_t end = panel.text.find('\n', start);
    // A trailing newline gives an empty last line, which still counts in n and shifts the block.
    lines.push_back(panel.text.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  const int n = static_cast<int>(lines.size());
  const FontSet& font = MessageFont(engine);
  for (int i = 0; i < n; ++i) {
    const int length = static_cast<int>(lines[i].size());
    // Width is estimated at pitch/2 per byte; a 20-byte line at pitch 24 is 240 wide, so in a
    // 400-wide back it starts at x 80.
    const int x = (back.width - length * pitch / 2) / 2;
    // One line starts at a quarter of the height; two lines start 16 above and 16 below that
    // point.
    const int y = back.height / 4 + 32 * i - 16 * n + 16;
    DrawString(font, lines[i], x, y, *image, pitch);
  }
}

// The hero name as typed, with what the input method is still composing after it.
void LetterHeroNameInput(Engine& engine) {
  Platform& platform = engine.platform;
  PanelState& panel = engine.state.menu.panel;
  const std::string typed = platform.GetTextInputText(panel.textInput);
  const std::string& composing = platform.Input().composingText;
  // The separator byte keeps different splits apart in the cache key; typed "ab" with "c"
  // composing differs from "a" with "bc".
  const std::string shown = typed + '\x01' + composing;
  PanelPicture& input = panel.pictures[kPanelInput];
  // Rebuilds only when the key changes or the drawable image is gone; RemakePanelImages clears
  // shownInput to force a rebuild.
  if (shown == panel.shownInput && input.image != -1) return;
  panel.shownInput = shown;
  ReleaseImage(platform, &input.image);
  ReleaseMemoryImage(platform, &input.memoryImage);
  int pitch = engine.state.config.Entry(17);
  if (pitch <= 0) pitch = 24;
  // The back's width less 90, but never narrower than two characters.
  const int width = std::max(panel.pictures[kPanelBack].width - 90, pitch * 2);
  const int height = pitch + 8;
  input.memoryImage = platform.MakeMemoryImage(width, height);
  input.width = width;
  input.height = height;
  MemoryImage* image = platform.GetMemoryImage(input.memoryImage);
  if (image == nullptr) return;
  const FontSet& font = MessageFont(engine);
  DrawString(font, typed, 0, 0, *image, pitch);
  // The composing text follows the typed bytes at pitch/2 each, drawn in a lighter colour and
  // underlined near the bottom of the box.
  const int composingX = static_cast<int>(typed.size()) * pitch / 2;
  DrawStringColoured(font, composing, composingX, 0, 0xFFFFFF80, *image, pitch);
  const int composingEnd = composingX + static_cast<int>(composing.size()) * pitch / 2;
  if (!composing.empty()) {
    FillMemoryImageRect(*image, composingX, height - 3, composingEnd - 1, height - 2, 0xFFFFFF80);
  }
  // The caret after the text.
  FillMemoryImageRect(*image, composingEnd, 2, composingEnd + 1, pitch, 0xFFFFFFFF);
  input.image = platform.ImageFromMemoryImage(input.memoryImage);
}

void StartHeroNameInput(Engine& engine) {
  Platform& platform = engine.platform;
  PanelState& panel = engine.state.menu.panel;
  panel.textInput = platform.MakeTextInput(kHeroNameBytes, true);
  platform.ActivateTextInput(panel.textInput);
  // Clearing the key makes the next frame letter the new, empty input.
  panel.shownInput.clear();
}

// Passes only whole two-byte characters. A single-byte letter fails, and so does a lead byte at
// the very end.
bool AllDoubleByte(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    if (!IsCp932LeadByte(static_cast<unsigned char>(text[i])) || i + 1 >= text.size()) {
      return false;
    }
    i += 2;
  }
  return true;
}

void TakeHeroName(Engine& engine) {
  Platform& platform = engine.platform;
  PanelState& panel = engine.state.menu.panel;
  if (AcceptHeroName(engine, platform.GetTextInputText(panel.textInput))) {
    ClosePanel(engine);
    return;
  }
  // Refused: the next frame starts a fresh, empty input.
  platform.DeleteAllTextInputs();
  panel.textInput = -1;
}

void ServeHeroNameInput(Engine& engine) {
  Platform& platform = engine.platform;
  PanelState& panel = engine.state.menu.panel;
  switch (platform.TextInputState(panel.textInput)) {
    case kTextInputFinished:
      TakeHeroName(engine);
      break;
    case kTextInputCancelled: {
      // Escape keeps the name as it was; the flags are set as for an accepted entry.
      GameState& state = engine.state;
      // Cancelling with an empty stored name puts the default in first; S6 and nameChanged then
      // tell whether the name differs from it.
      std::string& name = state.machine.names[0];
      if (name.empty()) name = state.config.defaultNames[0];
      const int changed = name != state.config.defaultNames[0] ? 1 : 0;
      S(engine, 6) = changed;
      state.identity.nameChanged = changed;
      ClosePanel(engine);
      break;
    }
    case kTextInputTyping:
      break;
    default:  // the input failed or was deleted: a fresh one
      StartHeroNameInput(engine);
      break;
  }
}

void DrawPanelPicture(Engine& engine, int slot, int x, int y) {
  const PanelPicture& picture = engine.state.menu.panel.pictures[slot];
  if (picture.image == -1) return;
  const Display& display = engine.state.display;
  engine.platform.DrawImage(x + display.originX, y + display.originY, picture.image, true);
}

// Fades in by 32 a frame up to 224 at frame 7, holds 255 from frame 8 to 23, then falls by 32 a
// frame (255 at frame 24, 31 at frame 31). Frame 32 and later give 0, and DrawPanel then closes
// the notice.
int NoticeOpacity(int frame) {
  if (frame <= 7) return 32 * frame;
  if (frame <= 23) return 255;
  if (frame <= 31) return 1023 - 32 * frame;
  return 0;
}

}  // namespace

// Empty text means the default name. A name with any single-byte character is refused and changes
// nothing.
bool AcceptHeroName(Engine& engine, const std::string& textCp932) {
  GameState& state = engine.state;
  const std::string& defaultName = state.config.defaultNames[0];
  const std::string name = textCp932.empty() ? defaultName : textCp932;
  if (!AllDoubleByte(name)) return false;
  state.machine.names[0] = name;
  const int changed = name != defaultName ? 1 : 0;
  S(engine, 6) = changed;
  state.identity.nameChanged = changed;
  return true;
}

void AskPanel(Engine& engine, const std::string& textCp932, int kind) {
  GameState& state = engine.state;
  PanelState& panel = state.menu.panel;
  // The current line is completed and skipping stops before the panel appears; an open panel is
  // closed so its pictures and text input do not carry over.
  CompleteLine(engine);
  state.modes.skipMode = 0;
  if (state.modes.confirmOpen != 0) ClosePanel(engine);

  panel.text = textCp932;
  // The order matters: pictures, then the text sized from the back, then positions from those
  // sizes, then the drawable copies.
  LoadPanelPictures(engine);
  LetterPanelText(engine);
  const PanelPicture& back = panel.pictures[kPanelBack];
  const int pw = back.width;
  const int ph = back.height;
  // Centred; an 800×600 game and a 400×160 back give x 200 and y 220.
  panel.x = (state.display.gameWidth - pw) / 2;
  panel.y = (state.display.gameHeight - ph) / 2;
  panel.buttonWidth = panel.pictures[kPanelYes].width;
  panel.buttonHeight = panel.pictures[kPanelYes].height;
  const int bw = panel.buttonWidth;
  const int bh = panel.buttonHeight;
  const GameConfig& config = state.config;
  // Each button is centred at a quarter or three quarters of the panel's width, its bottom 16
  // above the panel's bottom, and nudged by config entries 157 to 160. With pw 400, bw 96 and no
  // nudge, Yes lands at x = panel.x + 100 - 48.
  panel.buttonX[0] = panel.x + pw / 4 + config.Entry(157) - bw / 2;
  panel.buttonY[0] = panel.y + ph - bh + config.Entry(158) - 16;
  panel.buttonX[1] = panel.x + 3 * pw / 4 + config.Entry(159) - bw / 2;
  panel.buttonY[1] = panel.y + ph - bh + config.Entry(160) - 16;

  RemakePanelImages(engine);
  // Set only after the images exist; a nonzero confirmOpen is what marks the panel as open.
  state.modes.confirmOpen = kind;
  panel.hovered = 0;
  if (kind == kPanelHeroName) {
    StartHeroNameInput(engine);
    ResetKanaGrid(engine);
  }
  // Restarts the frame count that the notice's fade and the name entry run on.
  if (kind == kPanelHeroName || kind == kPanelSavedNotice) panel.frameCount = 0;
}

// Slots with no kept memory image get no drawable copy. Clearing shownInput makes the input box
// letter itself again.
void RemakePanelImages(Engine& engine) {
  Platform& platform = engine.platform;
  for (PanelPicture& picture : engine.state.menu.panel.pictures) {
    ReleaseImage(platform, &picture.image);
    if (picture.memoryImage != -1)
      picture.image = platform.ImageFromMemoryImage(picture.memoryImage);
  }
  engine.state.menu.panel.shownInput.clear();
}

void UpdatePanelHover(Engine& engine) {
  const GameState& state = engine.state;
  PanelState& panel = engine.state.menu.panel;
  const int x = state.input.mouseX;
  const int y = state.input.mouseY;
  auto inside = [&](int i) {
    return x >= panel.buttonX[i] && x < panel.buttonX[i] + panel.buttonWidth &&
           y >= panel.buttonY[i] && y < panel.buttonY[i] + panel.buttonHeight;
  };
  // No is tested first, so where the buttons overlap No wins; 1 means the first place and 2 the
  // second.
  panel.hovered = inside(1) ? 2 : inside(0) ? 1 : 0;
}

void ReturnToTitle(Engine& engine) {
  GameState& state = engine.state;
  ReturnToScript(engine);
  S(engine, 1) = 0;
  ClearPageHistory(engine);  // the pages read lead nowhere from the title
  // A script that stopped (an error, an END with nothing to return to) starts again here too.
  if (state.modes.gameMode == kModeIdle) state.modes.gameMode = kModeScript;
  // A false result ends here with the title script running; a true one is taken as a missing
  // stitle.
  if (!Jump(engine, "stitle", false)) return;
  // A game without a title script starts over as at start-up, on an empty screen, rather than
  // leaving the player on a scene that no longer moves.
  engine.reporter.Report("the game has no title script stitle: it starts again from _start");
  // Clears both pictures and reinitialises the game before jumping to _start.
  ShowBackground(engine, "", -1);
  ShowOverlay(engine, "", -1);
  FlushPictures(engine, false);
  RestoreImages(engine, 1);
  GameInit(engine);
  Jump(engine, "_start", false);
}

void ClickPanel(Engine& engine, int pressedButtons) {
  GameState& state = engine.state;
  const int kind = state.modes.confirmOpen;
  if (kind == 0) return;
  if ((pressedButtons & kMouseLeft) == 0) {
    // A press without the left button does nothing unless it carries the right one.
    if ((pressedButtons & kMouseRight) != 0) ClosePanel(engine);  // cancel, as No
    return;
  }
  // During name entry the kana grid gets the left click first, and a click it uses never reaches
  // the buttons.
  if (kind == kPanelHeroName && ClickKanaGrid(engine)) return;
  switch (state.menu.panel.hovered) {
    // The second place is No or OK: name entry submits the typed name, and every other kind simply
    // closes.
    case 2:
      if (kind == kPanelHeroName) {
        TakeHeroName(engine);
      } else {
        ClosePanel(engine);
      }
      return;
    case 1:
      break;
    default:
      return;
  }
  // Yes (or the notice's early end). The panel closes first, so an action may open another.
  if (kind == kPanelHeroName) return;
  ClosePanel(engine);
  const EngineRoutes& routes = state.routes;
  switch (kind) {
    case kPanelQuit:
      ReturnToScript(engine);
      state.timing.quitRequested = 1;
      break;
    case kPanelTitle:
      ReturnToTitle(engine);
      break;
    case kPanelEndRecollection:
      ReturnToScript(engine);
      Call(routes.endRecollection, engine);
      break;
    case kPanelOverwrite:
    case kPanelDelete:
    case kPanelLoad:
    case kPanelOverwriteCopy:
      // The save screen's route gets the kind back so it knows which action was confirmed.
      Call(routes.confirmSaveScreen, engine, kind);
      break;
    case kPanelReturnToPage:
      Call(routes.returnToPage, engine);
      break;
    default:  // the notice and the information close
      break;
  }
}

void DrawPanel(Engine& engine) {
  GameState& state = engine.state;
  PanelState& panel = state.menu.panel;
  Platform& platform = engine.platform;
  const int kind = state.modes.confirmOpen;
  if (kind == 0) return;
  if (kind == kPanelSavedNotice) {
    // Counted before the lookup, so the first drawn frame is 1 at opacity 32.
    const int opacity = NoticeOpacity(++panel.frameCount);
    if (opacity == 0) {
      ClosePanel(engine);
      return;
    }
    platform.SetDrawBlend(kBlendAlpha, opacity);
    DrawPanelPicture(engine, kPanelBack, panel.x, panel.y);
    DrawPanelPicture(engine, kPanelText, panel.x, panel.y);
    platform.SetDrawBlend(kBlendAlpha, 255);
    return;
  }
  platform.SetDrawBlend(kBlendAlpha, 255);
  DrawPanelPicture(engine, kPanelBack, panel.x, panel.y);
  DrawPanelPicture(engine, kPanelText, panel.x, panel.y);
  // Name entry and the no-save-page notice show only OK at the second place; the others show Yes
  // and No. The hovered picture is the slot after the plain one.
  if (kind == kPanelHeroName || kind == kPanelNoSavePage) {
    DrawPanelPicture(engine, kPanelOk + (panel.hovered == 2 ? 1 : 0), panel.buttonX[1],
                     panel.buttonY[1]);
  } else {
    DrawPanelPicture(engine, kPanelYes + (panel.hovered == 1 ? 1 : 0), panel.buttonX[0],
                     panel.buttonY[0]);
    DrawPanelPicture(engine, kPanelNo + (panel.hovered == 2 ? 1 : 0), panel.buttonX[1],
                     panel.buttonY[1]);
  }
  if (kind != kPanelHeroName) return;
  ++panel.frameCount;
  // Serving the input can close the panel or drop the text input, so the check below skips
  // lettering in that case.
  ServeHeroNameInput(engine);
  DrawKanaGrid(engine);
  if (state.modes.confirmOpen != kPanelHeroName || panel.textInput == -1) return;
  LetterHeroNameInput(engine);
  const int ph = panel.pictures[kPanelBack].height;
  DrawPanelPicture(engine, kPanelInput, panel.x + 80, panel.y + 3 * ph / 4 - 20);
  // While the input method composes, the place of the input mode says so.
  if (!platform.Input().composingText.empty()) {
    if (const GlyphFont* font = SystemGlyphs(engine)) {
      // A 96×16 picture is made, drawn and deleted within the same frame.
      const int mode = platform.MakeMemoryImage(96, 16);
      if (MemoryImage* m = platform.GetMemoryImage(mode)) {
        DrawGlyphText(*font, Cp932Text("日本語入力"), 0, 0, *m, 0xFFFFFFFF, 96);
        const int image = platform.ImageFromMemoryImage(mode);
        const Display& display = state.display;
        platform.DrawImage(panel.x + 30 + display.originX, panel.y + ph - 30 + display.originY,
                           image, true);
        platform.DeleteImage(image);
      }
      platform.DeleteMemoryImage(mode);
    }
  }
}

void ClosePanel(Engine& engine) {
  GameState& state = engine.state;
  Platform& platform = engine.platform;
  PanelState& panel = state.menu.panel;
  // Every slot is freed and its size zeroed, so the next AskPanel starts from nothing.
  for (PanelPicture& picture : panel.pictures) {
    ReleaseImage(platform, &picture.image);
    ReleaseMemoryImage(platform, &picture.memoryImage);
    picture.width = picture.height = 0;
  }
  if (panel.textInput != -1) platform.DeleteTextInput(panel.textInput);
  panel.textInput = -1;
  CloseKanaGrid(engine);
  panel.shownInput.clear();
  panel.hovered = 0;
  state.modes.confirmOpen = 0;
}

void InstallSystemMenu(Engine& engine) {
  SceneHooks& hooks = engine.state.graphics.hooks;
  hooks.drawPopup = DrawPopup;
  hooks.drawPanel = DrawPanel;
  // Panel images are remade only while a panel is open. The popup is redrawn because its old
  // handle is gone.
  hooks.remakePanelImages = [](Engine& e) {
    if (e.state.modes.confirmOpen != 0) RemakePanelImages(e);
    ForgetKanaGridImage(e);
    PopupState& popup = e.state.menu.popup;
    if (popup.kind != kPopupNone) {
      popup.image = -1;  // the old handle went with every other drawable image
      DrawPopupImage(e);
    }
  };
  hooks.refreshWindowMenu = RefreshWindowMenu;
}

// [SECTION] Blocking message

void ShowBlockingMessage(Engine& engine, const std::string& textCp932) {
  Platform& platform = engine.platform;
  // Shows nothing unless the library is initialised and the backend is not headless.
  if (!platform.LibraryInitialised() || std::string(platform.backend().Name()) == "headless") {
    return;
  }
#ifdef __EMSCRIPTEN__
  // In a page the loader shows a failed start over the canvas, with the engine's line.
  return;
#endif
  // The text at 24 pixels, lettered with the gothic face.
  FontFace face;
  std::string why;
  // If the face cannot be opened or sized, the function returns without showing anything.
  if (!face.Open(Cp932Text("ＭＳ ゴシック"), &why) || !face.SetPixelSize(24)) return;
  std::vector<Coverage> glyphs;
  std::vector<int> pens;
  int width = 0;
  // Each pen advances 24 for a code above 0xFF and 12 otherwise, so three two-byte characters and
  // one single-byte one make 84. A character that cannot be read stops the loop and keeps what
  // came before it.
  for (size_t i = 0; i < textCp932.size();) {
    int code = 0;
    if (!NextCp932Char(textCp932, &i, &code)) break;
    Coverage glyph;
    face.Render(code, RenderMode::kOutline, false, &glyph);
    pens.push_back(width);
    width += code > 0xFF ? 24 : 12;
    glyphs.push_back(std::move(glyph));
  }
  const Display& display = engine.state.display;
  const int gw = display.gameWidth;
  const int gh = display.gameHeight;
  // At least 1 wide even for empty text, and 32 high.
  const int text = platform.MakeMemoryImage(std::max(width, 1), 32);
  if (MemoryImage* m = platform.GetMemoryImage(text)) {
    for (size_t g = 0; g < glyphs.size(); ++g) {
      const Coverage& c = glyphs[g];
      for (int r = 0; r < c.rows; ++r) {
        for (int k = 0; k < c.width; ++k) {
          const int x = pens[g] + c.left + k;
          // Each glyph row is placed from the face's ascent; pixels that fall outside the image
          // are skipped.
          const int y = face.Ascent() - c.top + r;
          if (x < 0 || y < 0 || x >= m->width || y >= m->height) continue;
          const uint32_t a = c.pixels[static_cast<size_t>(r) * c.width + k];
          // Coverage becomes the alpha over white.
          m->pixels[static_cast<size_t>(y) * m->width + x] = (a << 24) | 0xFFFFFF;
        }
      }
    }
  }
  const int image = platform.ImageFromMemoryImage(text);
  platform.ClearScreen();
  platform.SetDrawBlend(kBlendNone, 0);
  // A grey box 100 wider than the text and 100 high, centred in the game area; with gw 800 and
  // width 200 it runs from originX + 250 to originX + 550.
  platform.DrawRectangle(display.originX + (gw - width - 100) / 2, display.originY + gh / 2 - 50,
                         display.originX + (gw + width + 100) / 2, display.originY + gh / 2 + 50,
                         0x808080, true);
  platform.SetDrawBlend(kBlendAlpha, 255);
  platform.DrawImage(display.originX + (gw - width) / 2, display.originY + gh / 2 - 10 - 4, image,
                     true);
  platform.ShowBackBuffer();
  // Blocks until a key; the images are freed only afterwards.
  platform.WaitForAnyKey();
  platform.DeleteImage(image);
  platform.DeleteMemoryImage(text);
}

}  // namespace koru
