/*
 * Switches the display between a window of the game's size (mode 0), full screen (modes 1 and 2)
 * and a borderless window covering the desktop (mode 3). SetWindowMode checks the request, closes
 * any popup, turns full screen on a desktop of the game's size into mode 3, and hands over to
 * ToWindow, ToFullScreen or ToCoveringWindow. On success each of these sets the back buffer size
 * and origin, rebuilds the window menu and every drawable image, reads the refresh rate into S16
 * and stores the mode in "CFG_SCR". Leaving mode 3 first undoes its scale and borderless frame,
 * and ChooseFullScreenSize picks a size from the listed display modes when the settings name none.
 */
#include "screens/window_modes.h"

#include <cmath>

#include "graphics/movement.h"
#include "screens/system_menu.h"

namespace koru {
namespace {

constexpr int kNormalFrame = 0;
constexpr int kBorderless = 4;

// Two aspect ratios count as different when their difference, in hundredths truncated toward
// zero, is 5 or more.
bool AspectsDiffer(double desktopRatio, double gameRatio) {
  // Example: a 1366x768 desktop (1.7786) against an 800x600 game (1.3333) gives 44.5, truncated to
  // 44, so they differ; the same desktop against a 1280x720 game (1.7778) gives 0.08, truncated to
  // 0, so they count as equal.
  return std::abs(std::trunc((desktopRatio - gameRatio) * 100)) >= 5;
}

void WriteModeSetting(Engine& engine, int mode) {
  const Identity& id = engine.state.identity;
  engine.registry.WriteInt("Software\\" + id.registryKeyName, id.registrySection, "CFG_SCR", mode);
}

// The back buffer back at the game's size, the game at its top-left corner.
void BackToGameSize(Engine& engine) {
  Display& display = engine.state.display;
  display.originX = display.originY = 0;
  // The origin is reset even when no resize is needed, so that a full-screen origin never survives
  // into a window.
  if (display.windowWidth == display.gameWidth && display.windowHeight == display.gameHeight) {
    return;
  }
  display.windowWidth = display.gameWidth;
  display.windowHeight = display.gameHeight;
  engine.platform.SetScreenMode(display.windowWidth, display.windowHeight, 32, 60);
}

int ToWindow(Engine& engine) {
  Display& display = engine.state.display;
  Platform& platform = engine.platform;
  platform.SetWindowFrameStyle(kNormalFrame);
  // Mode 3 is already a window, so only its frame, size and scale are undone; from full screen the
  // platform must first leave full screen.
  if (display.windowMode == 3) {
    BackToGameSize(engine);
    // A work area too low for the window and its frame gets a smaller window.
    const int workArea = platform.DesktopWorkAreaHeight();
    display.windowExtendRate = 1.0;
    // Example: a 600-pixel game and a 640-pixel work area give 640 / 664, about 0.96; a work area
    // of 0 (not known) or of at least 664 keeps 1.0.
    if (workArea > 0 && workArea < display.gameHeight + 64) {
      display.windowExtendRate = static_cast<double>(workArea) / (display.gameHeight + 64);
    }
    platform.SetWindowScale(display.windowExtendRate);
  } else {
    platform.ChangeWindowMode(true);
    BackToGameSize(engine);
  }
  BuildWindowMenu(engine, true);
  display.windowMode = 0;
  RestoreImages(engine, 1);
  ReadRefreshRate(engine);
  WriteModeSetting(engine, 0);
  return 0;
}

int ToFullScreen(Engine& engine, int mode) {
  GameState& state = engine.state;
  Display& display = state.display;
  Platform& platform = engine.platform;
  if (display.windowMode == 3) {
    BackToGameSize(engine);
    platform.SetWindowFrameStyle(kNormalFrame);
    display.windowExtendRate = 1.0;
    platform.SetWindowScale(1.0);
  }
  int width = state.machine.fullScreenWidth;
  int height = state.machine.fullScreenHeight;
  // A zero width in the settings means none was chosen; an 800x600 game takes 800x600 without
  // looking at the listed modes.
  if (width == 0) {
    if (display.gameWidth == 800 && display.gameHeight == 600) {
      height = 600;
      width = 800;
    } else if (!ChooseFullScreenSize(display.gameWidth, display.gameHeight, display.desktopWidth,
                                     display.desktopHeight, platform.ListDisplayModes(), &width,
                                     &height)) {
      return 1;
    }
  }
  engine.reporter.logViewState = 2;
  // The screen size is only tried when leaving window mode succeeded, because the && stops at the
  // first failure.
  const bool entered =
      platform.ChangeWindowMode(false) == 0 && platform.SetScreenMode(width, height, 32, 60) == 0;
  if (!entered) {
    // Back to a window at the game's size; the next start opens in a window.
    platform.ChangeWindowMode(true);
    // The zeroed size makes BackToGameSize resize even when the window already had the game's
    // size.
    display.windowWidth = display.windowHeight = 0;
    BackToGameSize(engine);
    display.windowMode = 0;
    RestoreImages(engine, 1);
    BuildWindowMenu(engine, true);
    ReadRefreshRate(engine);
    WriteModeSetting(engine, 0);
    return 1;
  }
  display.windowWidth = width;
  display.windowHeight = height;
  BuildWindowMenu(engine, false);
  platform.ShowMouseCursor(true);
  display.windowMode = mode;
  RestoreImages(engine, 1);
  // Example: an 800x600 game on a 1067x600 display gets originX (1067 - 800) / 2 = 133 and originY
  // 0.
  display.originX = width > display.gameWidth ? (width - display.gameWidth) / 2 : 0;
  display.originY = height > display.gameHeight ? (height - display.gameHeight) / 2 : 0;
  ReadRefreshRate(engine);
  WriteModeSetting(engine, mode);
  return 0;
}

int ToCoveringWindow(Engine& engine) {
  Display& display = engine.state.display;
  Platform& platform = engine.platform;
  const int gw = display.gameWidth;
  const int gh = display.gameHeight;
  const double gameRatio = static_cast<double>(gw) / gh;
  const double desktopRatio = static_cast<double>(display.desktopWidth) / display.desktopHeight;
  int width = gw;
  int height = gh;
  int originX = 0;
  int originY = 0;
  enum { kByWidth, kByHeight, kBySmaller } scaleBy = kBySmaller;
  // Example: an 800x600 game (1.3333) on a 1920x1080 desktop (1.7778) gives width 1066.67 + 0.5,
  // truncated to 1067, and originX 133, scaled by width.
  if (AspectsDiffer(desktopRatio, gameRatio)) {
    if (desktopRatio > gameRatio) {
      width = static_cast<int>(desktopRatio * gw / gameRatio + 0.5);
      originX = (width - gw) / 2;
      scaleBy = kByWidth;
    } else {
      height = static_cast<int>(gameRatio * gh / desktopRatio + 0.5);
      originY = (height - gh) / 2;
      scaleBy = kByHeight;
    }
  }
  // A refused size returns before any display field is touched, so the previous mode stays in
  // force.
  if (platform.SetScreenMode(width, height, 32, 60) != 0) return 1;
  if (display.windowMode == 1 || display.windowMode == 2) platform.ChangeWindowMode(true);
  display.windowWidth = width;
  display.windowHeight = height;
  display.originX = originX;
  display.originY = originY;
  BuildWindowMenu(engine, false);
  platform.ShowMouseCursor(true);
  display.windowMode = 3;
  RestoreImages(engine, 1);
  // For the example above, byWidth is 1920 / 1067, about 1.80, and that is the scale used.
  const double byWidth = static_cast<double>(display.desktopWidth) / width;
  const double byHeight = static_cast<double>(display.desktopHeight) / height;
  // Nearly equal shapes: the smaller factor, so that the whole game stays on the desktop.
  display.windowExtendRate = scaleBy == kByWidth    ? byWidth
                             : scaleBy == kByHeight ? byHeight
                                                    : std::min(byWidth, byHeight);
  // Borderless, scaled and moved to the desktop's top-left corner, the window covers the whole
  // desktop.
  platform.SetWindowFrameStyle(kBorderless);
  platform.SetWindowScale(display.windowExtendRate);
  platform.MoveWindowTo(0, 0);
  ReadRefreshRate(engine);
  WriteModeSetting(engine, 3);
  return 0;
}

}  // namespace

bool ChooseFullScreenSize(int gameWidth, int gameHeight, int desktopWidth, int desktopHeight,
                          const std::vector<DisplayMode>& modes, int* width, int* height) {
  int targetWidth = gameWidth;
  int targetHeight = gameHeight;
  if (gameHeight > 0 && desktopHeight > 0) {
    const double gameRatio = static_cast<double>(gameWidth) / gameHeight;
    const double desktopRatio = static_cast<double>(desktopWidth) / desktopHeight;
    // Example: an 800x600 game on a 1920x1080 desktop targets 1067x600, and the height is kept.
    if (AspectsDiffer(desktopRatio, gameRatio)) {
      if (desktopRatio > gameRatio) {
        targetWidth = static_cast<int>(desktopRatio * gameWidth / gameRatio + 0.5);
      } else {
        targetHeight = static_cast<int>(gameRatio * gameHeight / desktopRatio + 0.5);
      }
    }
  }
  // At most this many listed modes are looked at.
  const size_t count = std::min<size_t>(modes.size(), 1000);
  // A 32-bit exact match wins over a 16-bit one even when the 16-bit mode is listed first.
  for (int bits : {32, 16}) {
    for (size_t i = 0; i < count; ++i) {
      const DisplayMode& m = modes[i];
      if (m.width == targetWidth && m.height == targetHeight && m.bits == bits) {
        *width = m.width;
        *height = m.height;
        return true;
      }
    }
  }
  const DisplayMode* best = nullptr;
  // The fallback ignores bit depth. Example: with target 1067x600, both 1280x720 and 1920x1080
  // fall below twice the target (2134x1200), and 1280x720 wins by area. On equal areas the mode
  // listed first stays.
  for (size_t i = 0; i < count; ++i) {
    const DisplayMode& m = modes[i];
    if (m.width < targetWidth || m.width >= 2 * targetWidth || m.height < targetHeight ||
        m.height >= 2 * targetHeight) {
      continue;
    }
    if (best == nullptr || static_cast<int64_t>(m.width) * m.height <
                               static_cast<int64_t>(best->width) * best->height) {
      best = &m;
    }
  }
  if (best == nullptr) return false;
  *width = best->width;
  *height = best->height;
  return true;
}

int SetWindowMode(Engine& engine, int mode) {
  Display& display = engine.state.display;
  if (mode < 0 || mode > 3) return 1;
  // Asking for the current mode does nothing and leaves any popup open.
  if (mode == display.windowMode) return 0;
  ClosePopup(engine);
  if ((mode == 1 || mode == 2) && display.desktopWidth == display.gameWidth &&
      display.desktopHeight == display.gameHeight) {
    mode = 3;  // full screen on a desktop of the game's size is the covering window
    // The check is repeated because the remapped mode may be the one already in force.
    if (mode == display.windowMode) return 0;
  }
  switch (mode) {
    case 0:
      return ToWindow(engine);
    case 3:
      return ToCoveringWindow(engine);
    default:
      return ToFullScreen(engine, mode);
  }
}

void ReadRefreshRate(Engine& engine) {
  const int rate = engine.platform.RefreshRate();
  // A rate of zero or below, meaning unknown, is stored as 60.
  engine.state.display.refreshRate = rate > 0 ? rate : 60;
  engine.state.vars.s[16] = engine.state.display.refreshRate;
}

}  // namespace koru
