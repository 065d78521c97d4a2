// The system menu group of GameState: the right-click popup and the command bar of the covering
// modes, and the confirmation panel through which every question, notice and the hero-name
// entry are shown. `Modes::confirmOpen` holds the open panel's kind.
//
// Written by the system menu unit (screens/system_menu.h); read by input dispatch and the frame
// composition.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace koru {

constexpr int kPopupNone = 0;
constexpr int kPopupMenu = 1;
constexpr int kPopupCommandBar = 2;
constexpr int kPopupItems = 6;

// Kinds of the confirmation panel.
constexpr int kPanelHeroName = 1;
constexpr int kPanelQuit = 2;
constexpr int kPanelTitle = 3;
constexpr int kPanelOverwrite = 4;
constexpr int kPanelDelete = 5;
constexpr int kPanelSavedNotice = 6;
constexpr int kPanelLoad = 7;
constexpr int kPanelEndRecollection = 8;
constexpr int kPanelOverwriteCopy = 9;
// The information panel, OK alone: its own text, or any notice the player must acknowledge (a
// damaged save, a save that failed and why).
constexpr int kPanelNoSavePage = 10;
constexpr int kPanelReturnToPage = 11;  // back to a page read earlier (the page history)

// Window menu item ids.
constexpr int kMenuQuit = 1;  // the "終了" submenu
constexpr int kMenuSave = 2;
constexpr int kMenuLoad = 3;
constexpr int kMenuSettings = 4;
constexpr int kMenuTitle = 5;
constexpr int kMenuEndGame = 6;
constexpr int kMenuEndRecollection = 7;
constexpr int kMenuStandardSize = 8;
constexpr int kMenuMaximise = 9;

struct PopupState {
  int kind = kPopupNone;
  int hovered = 0;   // 1..6, 0 for none
  int x = 0, y = 0;  // the popup's top-left in game pixels
  std::array<bool, kPopupItems> enabled{};
  int memoryImage = -1;
  int image = -1;
};

// A picture of the panel: its memory image (owned here) and drawable image.
struct PanelPicture {
  int memoryImage = -1;
  int image = -1;
  int width = 0, height = 0;
};

constexpr int kPanelBack = 0;
constexpr int kPanelYes = 1;  // normal, then hovered at +1
constexpr int kPanelNo = 3;
constexpr int kPanelOk = 5;
constexpr int kPanelText = 7;   // the question, lettered on a transparent image of the panel's size
constexpr int kPanelInput = 8;  // the hero name being typed
constexpr int kPanelPictures = 9;

struct PanelState {
  std::string text;  // cp932
  int x = 0, y = 0;  // the panel's top-left in game pixels
  int buttonWidth = 0, buttonHeight = 0;
  std::array<int, 2> buttonX{}, buttonY{};  // the first and second button places
  int hovered = 0;                          // 1 the first place, 2 the second, 0 none
  int frameCount = 0;                       // the notice's fade; the hero-name entry's frames
  int textInput = -1;
  std::string shownInput;  // what the input image shows, so it is lettered again only on change
  std::array<PanelPicture, kPanelPictures> pictures;
};

struct SystemMenuState {
  PopupState popup;
  PanelState panel;
};

}  // namespace koru
