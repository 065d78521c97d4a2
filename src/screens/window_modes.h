// Window and full-screen modes: a window of the game's size with the window menu (mode 0), full
// screen (modes 1 and 2, which behave alike), or a borderless window covering the desktop
// (mode 3). The mode is kept in the settings value "CFG_SCR", so the next start returns to it.
//
// On this port the display's own mode is never changed: full screen shows the back buffer
// (the chosen display size, the game centred in it by the origin) scaled to the desktop with
// its aspect ratio kept, bars left and right or above and below.
//
// Touches GameState: the display group (windowMode, windowWidth/Height, originX/Y,
// windowExtendRate), S16; rebuilds every drawable image; writes "CFG_SCR".
#pragma once

#include <vector>

#include "core/engine.h"

namespace koru {

// Switches to mode 0..3. 0 on success, 1 when refused (nothing fitting, or the platform refused;
// the engine is then back in a window).
int SetWindowMode(Engine& engine, int mode);

// S16 := the display's refresh rate (60 when the system does not know it).
void ReadRefreshRate(Engine& engine);

// The full-screen size for a game of gameWidth x gameHeight when the settings name none: the
// game size widened to the desktop's aspect ratio when the two differ by 0.05 or more, then the
// listed mode of exactly that size (32 bits, else 16), else the smallest one at most twice as
// large. False when nothing fits.
bool ChooseFullScreenSize(int gameWidth, int gameHeight, int desktopWidth, int desktopHeight,
                          const std::vector<DisplayMode>& modes, int* width, int* height);

}  // namespace koru
