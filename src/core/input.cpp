// [SECTION] Handlers
// [SECTION] InputStep
// [SECTION] ReturnToScript and FlushPictures

#include "core/input.h"

#include <unistd.h>

#include <cmath>

#include "archive/archives.h"
#include "core/focus.h"
#include "core/pad_input.h"
#include "debug/log_windows.h"
#include "graphics/layers.h"
#include "graphics/picture_cache.h"
#include "present/choices.h"
#include "present/click_map.h"
#include "present/message_text.h"
#include "present/message_window.h"
#include "present/transition.h"
#include "screens/system_menu.h"
#include "screens/window_modes.h"
#include "script/interpreter.h"

namespace koru {
namespace {

// [SECTION] Handlers

int32_t& S(Engine& engine, int n) { return engine.state.vars.s[static_cast<size_t>(n)]; }

// The screen route of the open overlay screen, or of the game mode, when that has one.
const ScreenRoute* OverlayRoute(Engine& engine) {
  const int overlay = engine.state.modes.screenOverlay;
  if (overlay < 0 || overlay >= static_cast<int>(engine.state.routes.overlays.size())) {
    return nullptr;
  }
  return &engine.state.routes.overlays[static_cast<size_t>(overlay)];
}
const ScreenRoute* ModeRoute(Engine& engine) {
  const int mode = engine.state.modes.gameMode;
  if (mode < 0 || mode >= static_cast<int>(engine.state.routes.modes.size())) return nullptr;
  return &engine.state.routes.modes[static_cast<size_t>(mode)];
}

void StopVoiceOnClick(Engine& engine) {
  // The player may let voices play on over clicks (G63).
  if (engine.state.vars.g[63] == 0) Call(engine.state.routes.stopVoice, engine);
}

// The message text's operations, through the links that tests may watch.
void ClearThePage(Engine& engine) { Call(engine.state.choice.links.clearPage, engine); }
void CompleteTheLine(Engine& engine) { Call(engine.state.choice.links.completeLine, engine); }

bool PointerOutsideGame(const Engine& engine) {
  const GameState& state = engine.state;
  return state.input.mouseX >= state.display.gameWidth ||
         state.input.mouseY >= state.display.gameHeight;
}

// The message window hidden by the player comes back, unless it is still fading.
bool ReshowWindow(Engine& engine) {
  Modes& modes = engine.state.modes;
  if (modes.windowOpenStep != 0 || modes.windowCloseStep != 0) return false;
  modes.windowOpenStep = 1;
  modes.screenOverlay = kOverlayNone;
  return true;
}

void HoverHandler(Engine& engine) {
  GameState& state = engine.state;
  if (state.modes.confirmOpen != 0) {
    UpdatePanelHover(engine);
    return;
  }
  const int overlay = state.modes.screenOverlay;
  if (overlay == kOverlayBacklog || overlay == kOverlaySettings || overlay == kOverlaySaveLoad) {
    Call(OverlayRoute(engine)->hover, engine);
    return;
  }
  switch (state.modes.gameMode) {
    case kModeScript:
      UpdatePopupHover(engine);
      UpdateButtonHover(engine);
      break;
    case kModeChoice:  // the quick buttons stay usable under a choice
      UpdatePopupHover(engine);
      UpdateButtonHover(engine);
      UpdateItemHover(engine);
      break;
    case kModeClickMap:
      UpdatePopupHover(engine);
      UpdateItemHover(engine);
      break;
    case kModePick:
    case kModeGallery:
      UpdatePopupHover(engine);
      Call(ModeRoute(engine)->hover, engine);
      break;
    default:
      break;
  }
}

// The story's own click: completes the line being typed or ends a click wait.
bool ScriptClick(Engine& engine, int pressed) {
  Modes& modes = engine.state.modes;
  if ((pressed & kMouseLeft) == 0) return false;
  switch (modes.waitState) {
    case kWaitNone:
      CompleteTheLine(engine);
      return true;
    case kWaitPageClick:
      ClearThePage(engine);
      modes.waitState = kWaitNone;
      return true;
    case kWaitClick:
      modes.waitState = kWaitNone;
      return true;
    default:
      return false;
  }
}

// Newly pressed mouse buttons (also the left button for Enter, the right one for Escape). True
// when consumed.
bool PressHandler(Engine& engine, int pressed) {
  GameState& state = engine.state;
  Modes& modes = state.modes;
  const InputState& input = state.input;
  const int mode = modes.gameMode;

  // The popup menu and the right-click setting see every press of the game modes first.
  if (mode >= kModeScript && mode <= kModeGallery && state.graphics.movieImage == -1 &&
      ClickPopup(engine, pressed)) {
    return true;
  }
  if (input.mouseY < 0) return false;  // in the window menu strip above the game
  if (modes.confirmOpen != 0) {
    ClickPanel(engine, pressed);
    return true;
  }
  if (modes.busyState == 1) {
    // A movie stops at a click; a shake lets the click pass by.
    if (state.graphics.movieImage != -1) Call(state.routes.stopMovie, engine);
    return false;
  }
  if (modes.busyState == 2) {
    CutTransition(engine);
    return true;
  }
  modes.waitTimer = 0;
  StopVoiceOnClick(engine);

  switch (modes.screenOverlay) {
    case kOverlayNone:
      break;
    case kOverlayWindowHidden:
      return ReshowWindow(engine);
    case kOverlayPanic: {
      modes.screenOverlay = kOverlayNone;
      Call(state.routes.applyVolumes, engine);
      int& panic = state.graphics.window.panicImage;
      if (panic != -1) engine.platform.DeleteImage(panic);
      panic = -1;
      return true;
    }
    default:  // backlog, page replay, settings, save/load, status
      Call(OverlayRoute(engine)->press, engine, pressed);
      return true;
  }

  if (S(engine, 20) != 0) return false;
  const bool left = (pressed & kMouseLeft) != 0;
  switch (mode) {
    case kModeScript:
      if (PointerOutsideGame(engine)) return false;
      // The cleared game waits on its last record with nothing on screen: a click takes the
      // player back to the title (the game's stitle, else a new start) instead of leaving them
      // in front of an empty scene.
      if (left && S(engine, 1) != 2 && HeldOnGameClear(state)) {
        ReturnToTitle(engine);
        return true;
      }
      // A click while skipping or reading automatically only stops that.
      if (modes.skipMode != 0) {
        modes.skipMode = 0;
        modes.skipResume = 0;
        UpdateButtonHover(engine);
        return true;
      }
      if (modes.autoMode != 0) {
        modes.autoMode = 0;
        UpdateButtonHover(engine);
        return true;
      }
      if (left && ClickButton(engine)) return true;
      return ScriptClick(engine, pressed);
    case kModeChoice:
      if (left && !ClickButton(engine)) PickItem(engine);
      return true;
    case kModeClickMap:
      if (left) PickItem(engine);
      return true;
    case kModePick:
    case kModeGallery:
    case kModeStaffRoll:
      Call(ModeRoute(engine)->press, engine, pressed);
      return true;
    case kModeIdle:
      return ScriptClick(engine, pressed);
    default:
      return false;
  }
}

bool ReleaseHandler(Engine& engine, int released) {
  if (engine.state.modes.screenOverlay != kOverlayBacklog) return false;
  Call(OverlayRoute(engine)->release, engine, released);
  return true;
}

bool WheelHandler(Engine& engine) {
  GameState& state = engine.state;
  Modes& modes = state.modes;
  const int delta = state.input.wheelDelta;
  if (modes.confirmOpen != 0) return true;
  if (S(engine, 1) == 0) return false;
  switch (modes.screenOverlay) {
    case kOverlayWindowHidden:
    case kOverlaySettings:
    case kOverlaySaveLoad:
      return false;
    case kOverlayBacklog:
    case kOverlayPageReplay:
      Call(OverlayRoute(engine)->wheel, engine, delta);
      return true;
    default:
      break;
  }
  switch (modes.gameMode) {
    case kModePick:
      return true;
    case kModeScript:
    case kModeChoice:
    case kModeClickMap:
      break;
    default:
      return false;
  }
  if (PointerOutsideGame(engine) || delta == 0) return false;
  if (delta < 0) {
    // Towards the player: on through the story.
    StopVoiceOnClick(engine);
    switch (modes.waitState) {
      case kWaitNone:
        if (modes.typingState == 1) modes.typingState = 2;
        break;
      case kWaitPageClick:
        ClearThePage(engine);
        modes.waitState = kWaitNone;
        break;
      case kWaitClick:
        modes.waitState = kWaitNone;
        break;
      default:
        break;
    }
    return true;
  }
  // Away from the player: back through what was read.
  if (modes.typingState != 0) return false;
  CompleteTheLine(engine);
  Call(state.vars.g[56] != 0 ? state.routes.openBacklog : state.routes.startPageReplay, engine);
  return true;
}

// Where the arrow keys move the focus rather than keep another meaning: an open question, popup
// or command bar, the settings and save/load screens, a choice, a click map, the pick screens
// and the gallery. (Up and Down are the wheel elsewhere in a running game.)
bool ArrowsMoveFocus(const Engine& engine) {
  const GameState& state = engine.state;
  const Modes& modes = state.modes;
  if (modes.confirmOpen != 0 || state.menu.popup.kind != kPopupNone) return true;
  if (modes.screenOverlay == kOverlaySettings || modes.screenOverlay == kOverlaySaveLoad) {
    return true;
  }
  return modes.screenOverlay == kOverlayNone && modes.gameMode >= kModeChoice &&
         modes.gameMode <= kModeGallery;
}

bool KeyDown(Engine& engine, int code) {
  GameState& state = engine.state;
  Modes& modes = state.modes;
  // The hero-name entry takes every key for its text.
  if (modes.confirmOpen == kPanelHeroName) return true;
  const bool inGame = S(engine, 1) != 0;
  switch (code) {
    case key::kEscape:
      PressHandler(engine, kMouseRight);
      return true;
    case key::kReturn:
      PressHandler(engine, kMouseLeft);
      return true;
    case key::kLControl:
    case key::kRControl:
      // Skipping while Ctrl is held: text read before, or everything with skip policy 2. The
      // key is taken either way.
      if (S(engine, 809) != 0 || state.vars.g[65] == 2) modes.skipMode = 1;
      return true;
    case key::kW:
      // W leaves any full-screen mode (1 and 2 as well as the covering window) for the window.
      SetWindowMode(engine, state.display.windowMode != 0 ? 0 : 3);
      return true;
    case key::kA:
      if (!inGame) return false;
      ButtonAction(engine, 4);
      return true;
    case key::kR:
      if (!inGame) return false;
      ButtonAction(engine, 10);
      return true;
    case key::kBack:
      if (!inGame) return false;
      ButtonAction(engine, 3);
      return true;
    case key::kS:
      if (S(engine, 1) != 1) return false;
      ButtonAction(engine, 5);
      return true;
    case key::kL:
      ButtonAction(engine, 6);
      return true;
    case key::kJ:
      // In the page replay and the backlog screen: back to the page shown, to play on from it.
      if (modes.screenOverlay != kOverlayPageReplay && modes.screenOverlay != kOverlayBacklog) {
        return false;
      }
      Call(state.routes.askReturnToPage, engine);
      return true;
    case key::kSpace:
      if (!inGame) return false;
      if (modes.screenOverlay == kOverlayWindowHidden) return ReshowWindow(engine);
      if (S(engine, 14) == 1) ButtonAction(engine, 2);
      return true;
    case key::kTab:
      return MoveFocus(engine, state.input.shiftHeld ? NavMove::kPrevious : NavMove::kNext);
    case key::kLeft:
    case key::kRight:
      return MoveFocus(engine, code == key::kLeft ? NavMove::kLeft : NavMove::kRight);
    case key::kUp:
    case key::kDown:
      if (ArrowsMoveFocus(engine) &&
          MoveFocus(engine, code == key::kUp ? NavMove::kUp : NavMove::kDown)) {
        return true;
      }
      if (!inGame) return false;
      state.input.wheelDelta = code == key::kUp ? 2 : -2;
      WheelHandler(engine);
      return true;
    default:
      return false;
  }
}

bool KeyUp(Engine& engine, int code) {
  if (code != key::kLControl && code != key::kRControl) return false;
  engine.state.modes.skipMode = 0;
  return true;
}

// A dropped file names the script entry to start: its name without directory and extension.
void StartDroppedScript(Engine& engine, const std::string& path) {
  if (::access(path.c_str(), R_OK) != 0) return;
  std::string name = path;
  const size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  if (name.empty()) return;
  ReturnToScript(engine);
  engine.state.modes.gameMode = kModeScript;
  Jump(engine, name, false);
}

// Window menu picks, in their fixed order. True when one was consumed.
bool MenuPicks(Engine& engine) {
  Platform& platform = engine.platform;
  GameState& state = engine.state;
  const EngineRoutes& routes = state.routes;
  if (platform.WindowMenuItemSelected(kMenuSave)) {
    Call(routes.openSaveScreen, engine, kSaveScreenSave);
    return true;
  }
  if (platform.WindowMenuItemSelected(kMenuLoad)) {
    Call(routes.openSaveScreen, engine, kSaveScreenLoad);
    state.input.mouseButtons = 0;
    return true;
  }
  if (platform.WindowMenuItemSelected(kMenuSettings)) {
    Call(routes.openSettingsScreen, engine);
    return true;
  }
  const std::pair<int, int> questions[] = {{kMenuEndRecollection, kPanelEndRecollection},
                                           {kMenuTitle, kPanelTitle},
                                           {kMenuEndGame, kPanelQuit}};
  for (const auto& [item, kind] : questions) {
    if (!platform.WindowMenuItemSelected(item)) continue;
    AskPanel(engine, PanelText(kind), kind);
    return true;
  }
  if (platform.WindowMenuItemSelected(kMenuStandardSize)) {
    // Back to the game's own size; the other picks are still looked at.
    platform.DeleteWindowMenuItem(kMenuStandardSize);
    state.display.windowExtendRate = 1.0;
    state.display.restoreSizeItemShown = 0;
    platform.SetWindowScale(1.0);
  }
  if (platform.WindowMenuItemSelected(kMenuMaximise)) {
    SetWindowMode(engine, 3);
    return true;
  }
  return false;
}

// The player scaled the window by dragging its edge: "標準サイズ" is offered once.
void CheckWindowScale(Engine& engine) {
  Display& display = engine.state.display;
  if (display.windowMode != 0) return;
  const double scale = engine.platform.GetWindowScale();
  // Window sizes are whole pixels: a scale this close to the last one is the same scale.
  if (std::abs(scale - display.windowExtendRate) < 1e-3) return;
  if (std::abs(scale - 1.0) >= 1e-3 && display.restoreSizeItemShown == 0) {
    AddWindowMenuEntry(engine, kMenuStandardSize);
    display.restoreSizeItemShown = 1;
  }
  display.windowExtendRate = scale;
}

}  // namespace

// [SECTION] InputStep

bool InputStep(Engine& engine) {
  GameState& state = engine.state;
  InputState& input = state.input;
  Platform& platform = engine.platform;

  if (platform.DroppedFileCount() > 0) {
    StartDroppedScript(engine, platform.GetDroppedFile(0));
    platform.ClearDroppedFiles();
    return true;
  }
  if (!platform.WindowIsActive()) return false;
  if (MenuPicks(engine)) return true;
  CheckWindowScale(engine);

  // The mouse position in game pixels; a move goes to the hover of whoever owns the screen.
  // While the keyboard or a gamepad steers the pointer it stays where the focus put it, until
  // the mouse itself moves.
  int x = 0;
  int y = 0;
  platform.GetMousePosition(&x, &y);
  const bool systemMoved = x != input.systemMouseX || y != input.systemMouseY;
  input.systemMouseX = x;
  input.systemMouseY = y;
  // A mouse button pressed where the mouse rests is the mouse's too.
  const bool systemPressed = (platform.GetMouseButtons() & ~input.mouseButtons) != 0;
  if (systemMoved || systemPressed) input.focusDrivesPointer = false;
  if (!input.focusDrivesPointer) {
    x -= state.display.originX;
    y -= state.display.originY;
    const bool moved = x != input.mouseX || y != input.mouseY;
    input.mouseX = x;
    input.mouseY = y;
    if (moved) HoverHandler(engine);
  }
  FocusStep(engine);

  // Buttons: the bits that went down, then those that went up, since the last frame.
  const int buttons = platform.GetMouseButtons();
  S(engine, 5) = buttons;
  const int pressed = buttons & ~input.mouseButtons;
  const int released = input.mouseButtons & ~buttons;
  input.mouseButtons = buttons;
  if (pressed != 0 && PressHandler(engine, pressed)) return true;
  if (released != 0 && ReleaseHandler(engine, released)) return true;

  input.wheelDelta = platform.GetWheelNotches();
  if (input.wheelDelta != 0 && WheelHandler(engine)) return true;

  // Keys: the two key-state arrays alternate, so an edge is a difference between them.
  input.currentKeyState ^= 1;
  auto& now = input.keyStates[input.currentKeyState];
  const auto& before = input.keyStates[input.currentKeyState ^ 1];
  platform.GetKeyStates(now.data());
  input.shiftHeld = ((now[key::kLShift] | now[key::kRShift]) & 0x80) ? 1 : 0;
  input.ctrlHeld = ((now[key::kLControl] | now[key::kRControl]) & 0x80) ? 1 : 0;
  for (int code = 0; code < 256; ++code) {
    const bool down = (now[code] & 0x80) != 0;
    const bool wasDown = (before[code] & 0x80) != 0;
    if (down && !wasDown && KeyDown(engine, code)) return true;
    if (!down && wasDown && KeyUp(engine, code)) return true;
  }
  return PadStep(engine);
}

void PointerMoved(Engine& engine) { HoverHandler(engine); }

bool PressButtons(Engine& engine, int pressedButtons) {
  return PressHandler(engine, pressedButtons);
}

// [SECTION] ReturnToScript and FlushPictures

void ReturnToScript(Engine& engine) {
  GameState& state = engine.state;
  Modes& modes = state.modes;
  const EngineRoutes& routes = state.routes;

  // 1. The overlay screen closes (the settings screen as cancelled).
  if (modes.screenOverlay >= kOverlayBacklog && modes.screenOverlay <= kOverlayStatus) {
    Call(OverlayRoute(engine)->close, engine);
  }
  if (modes.screenOverlay != kOverlayPanic) modes.screenOverlay = kOverlayNone;

  // 2. The scene's people, face and sounds go; the message window returns to its first mode.
  ClearSprite(engine, -1);
  ClearObject(engine, -1);
  ShowFace(engine, "", 0);
  Call(routes.stopSceneSounds, engine);
  S(engine, 15) = 0;
  S(engine, 20) = 0;
  S(engine, 14) = 0;
  S(engine, 803) = -1;
  SetTextWindowMode(engine, 0);
  if (S(engine, 1) == 2) {
    Call(routes.closeViewer, engine);
    S(engine, 1) = 0;
  }

  // 3. The mode's own screen closes.
  switch (modes.gameMode) {
    case kModeChoice:
      EndChoice(engine);
      modes.gameMode = kModeScript;
      break;
    case kModeClickMap:
      EndClickMap(engine);
      modes.gameMode = kModeScript;
      break;
    case kModePick:
      Call(ModeRoute(engine)->close, engine);
      modes.gameMode = kModeScript;
      break;
    case kModeGallery:
      Call(routes.closeViewer, engine);
      modes.gameMode = kModeScript;
      break;
    case kModeStaffRoll:
      // The roll ends with the script it paced: what comes next (a load, the title) is no
      // roll.
      Call(ModeRoute(engine)->close, engine);
      modes.gameMode = kModeScript;
      break;
    default:
      break;
  }
  modes.waitState = kWaitNone;
  ClearThePage(engine);
}

void FlushPictures(Engine& engine, bool full) {
  GameState& state = engine.state;
  LoadPicture(engine, "");
  if (!full) return;
  engine.platform.DeleteAllMemoryImages();
  InitWindowParts(engine);
  CreateLogWindows(engine);
  Transition& transition = state.graphics.transition;
  if (!transition.rulePictureName.empty()) {
    transition.ruleMemoryImage =
        LoadPictureEntry(state.archives, engine.platform, transition.rulePictureName);
  }
}

bool DispatchWheel(Engine& engine, int notches) {
  engine.state.input.wheelDelta = notches;
  return notches != 0 && WheelHandler(engine);
}

bool DispatchKeyDown(Engine& engine, int scanCode) { return KeyDown(engine, scanCode); }

bool DispatchKeyUp(Engine& engine, int scanCode) { return KeyUp(engine, scanCode); }

}  // namespace koru
