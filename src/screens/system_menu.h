// The system menu: the window menu with its greying, the right-click popup, the command bar of
// the covering modes, the confirmation panel (questions, the "saved" notice, the hero-name
// entry) and the blocking message of a failed start.
//
// Touches GameState: the system menu group, confirmOpen, skipMode, quitRequested, S1, S6,
// the name strings and the name-changed flag; reads S0, S1, S809, G65, G66, the display group.
// Installs the composition's drawPopup, drawPanel and remakePanelImages hooks and the
// refreshWindowMenu hook (InstallSystemMenu).
#pragma once

#include <string>

#include "core/engine.h"
#include "screens/system_menu_state.h"

namespace koru {

// Hooks the popup and the panel into the frame composition and the image rebuild.
void InstallSystemMenu(Engine& engine);

// ---- Window menu ----
// Removes every item; with `present`, adds them again in their order ("終了" with its
// submenu, "セーブ", "ロード", "設定", "標準サイズ" while the window is scaled, "最大化"), greyed
// as RefreshWindowMenu says.
void BuildWindowMenu(Engine& engine, bool present);
// Greys or enables "セーブ", "ロード", "設定" and "終了" by S0, the open overlay screen and the
// reason (0 normal, 2 the gallery viewer is open, 3 an overlay screen or a movie is starting),
// and shows "回想終了" exactly while a recollection runs (S1 = 2).
void RefreshWindowMenu(Engine& engine, int reason);
// Adds one item (kMenu*) with its label under its parent.
void AddWindowMenuEntry(Engine& engine, int id);

// ---- Popup menu and command bar ----
void OpenPopup(Engine& engine, int kind);
void ClosePopup(Engine& engine);
// The pointer moved: opens the command bar at the top edge of a covering mode, closes it when
// the pointer leaves, and tracks the hovered item.
void UpdatePopupHover(Engine& engine);
// A mouse press in game modes 1-5, before anything else sees it. True when consumed.
bool ClickPopup(Engine& engine, int pressedButtons);
void DrawPopup(Engine& engine);
// Focus items (core/focus.h) of the open confirmation panel (its shown buttons), else of the
// open popup or command bar (their enabled items); nothing when none is open.
void SystemMenuFocusItems(Engine& engine, FocusItems& list);
// The command bar's six cells as focus items numbered idBase + 1..6, each at the bar's top rows
// where the pointer opens and hovers it (the covering modes reach the bar this way).
void CommandBarFocusItems(Engine& engine, FocusItems& list, int idBase);

// ---- Confirmation panel ----
// Opens the panel of `kind` (kPanel*) with `textCp932` (lines split at line feeds).
void AskPanel(Engine& engine, const std::string& textCp932, int kind);
void UpdatePanelHover(Engine& engine);
// A press while the panel is open: the left button selects, the right button cancels.
void ClickPanel(Engine& engine, int pressedButtons);
// "タイトルへ戻る" answered yes: the scene ends (ReturnToScript), S1 0, and the title script
// stitle starts, also when the script had stopped. A game without stitle is reported and
// starts over from _start on an empty screen with a new game's variables.
void ReturnToTitle(Engine& engine);
// Draws the open panel; runs the notice's fade and the hero-name entry's text input.
void DrawPanel(Engine& engine);
void ClosePanel(Engine& engine);
void RemakePanelImages(Engine& engine);
// The hero name as entered: empty means the default name 0; only double-byte characters are
// accepted. True when accepted (name 0, S6 and the name-changed flag then set).
bool AcceptHeroName(Engine& engine, const std::string& textCp932);

// ---- Blocking message ----
// Start-up failures: in a window, the text on a grey box until a key is pressed; headless,
// nothing (the reason of a failed start goes to stderr in every case).
void ShowBlockingMessage(Engine& engine, const std::string& textCp932);

// The texts of the engine's questions and notices (cp932).
std::string PanelText(int kind);

}  // namespace koru
