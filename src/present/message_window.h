// The message window: its pictures (frame, name plate, click-wait cursor, the 16 quick
// buttons and the pictures other screens take from it), the window geometry of the three
// window modes, the quick buttons' hover and pressed states and their actions, the window's
// opening and closing fades, and the panic screen.
//
// Owns MessageState's window members and GraphicsState::window's frame, name plate, cursor,
// quick-button and panic images. Writes the geometry variables S184..S195, S803 (the last window
// mode set), S14 (through the fades it starts), configuration entries 21 and 22 (the frame
// picture's size), Modes (skipMode, skipResume, autoMode, autoCountdown, screenOverlay,
// windowOpenStep, windowCloseStep, typingState). Reads the mouse, gameMode, busyState,
// waitState, S0, S1, S20, S809, G65, G69, and the configuration's window sets (entries 17..40),
// name image size (47, 48), cursor cells (84), derive flag (90), quick-button places (51..83).
#pragma once

#include <array>
#include <string>

#include "core/engine.h"

namespace koru {

// The panic screen's picture, a plain bitmap file in the game directory.
constexpr const char* kPanicPictureName = "PANIC.BMP";
// The sheet missing bars are built from, when the game has none: 48 x 48 of grey 64 at alpha 128.
constexpr int kFallbackSheetSize = 48;

// "SYS_QB%02d" with button `n` (1..16) and the look appended: 'A' normal, 'B' hovered,
// 'C' pressed.
std::string QuickButtonPictureName(int n, char look);

// Start-up: loads the quick buttons (a button exists when its normal picture does) and the
// window's other pictures (the choice bars through the choice unit), makes the speaker-name
// image, links the message operations for choices and input, sets window mode 0 (S803 starts
// at -1) and clears the page. Missing pictures leave their part undrawn; a missing "win_parts" is
// replaced by the grey sheet.
void InitWindowParts(Engine& engine);

// The window mode: 0 framed, 1 full-screen text, 2 the custom frame. Does nothing when `mode`
// is already the last one set (S803). Sets the geometry variables, reloads the frame picture in
// modes 0 and 2, and makes the text layer anew at S188 x S189, cleared. Other modes are refused
// with a report.
void SetTextWindowMode(Engine& engine, int mode);

// The custom-frame command: `values` are window x, y, text x, y, text width, height, name plate
// x, y. Stores the picture name and values, then sets window mode 2; when mode 2 is already in
// force with other values or another picture, the new frame is set up all the same.
void SetCustomFrame(Engine& engine, const std::string& pictureName,
                    const std::array<int, 8>& values);

// The window-open and window-close commands: start the fade when the window is hidden (shown).
void StartWindowOpen(Engine& engine);
void StartWindowClose(Engine& engine);

// Installs the message operations that choices and input dispatch reach through
// GameState::choice (clear the page, complete the line, forget the name, quick-button hover and
// click) and the font the choice texts are drawn with. InitWindowParts calls it.
void LinkMessageUnits(Engine& engine);

// Recomputes the quick buttons' states and hoveredButton from the modes and the mouse.
void UpdateButtonHover(Engine& engine);
// The quick buttons that would take a click now, as focus items numbered idBase + n (the
// keyboard and gamepad focus, core/focus.h); the hovered one becomes the list's current item.
void QuickButtonFocusItems(Engine& engine, FocusItems& list, int idBase);

// The left click: true when a quick button took it (and its action ran).
bool ClickButton(Engine& engine);

// Performs quick button `n` (1..16): skip, hide window, backlog, auto, quick save, quick load,
// save, load, settings, voice replay, status (11, 12), end game (13..15), panic screen (16).
// Actions whose screens this engine does not carry yet report so and change nothing.
void ButtonAction(Engine& engine, int n);

}  // namespace koru
