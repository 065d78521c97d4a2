// [SECTION] Handlers
// [SECTION] InputStep

#include "core/input.h"

#include "present/choices.h"
#include "present/transition.h"

namespace koru {
namespace {

// [SECTION] Handlers

void Run(Engine& engine, const std::function<void(Engine&)>& link) {
  if (link) link(engine);
}

bool ClickButton(Engine& engine) {
  const auto& link = engine.state.choice.links.clickButton;
  return link && link(engine);
}

void HoverHandler(Engine& engine) {
  GameState& state = engine.state;
  if (state.modes.confirmOpen != 0) return;
  const int overlay = state.modes.screenOverlay;
  if (overlay == 2 || overlay == 4 || overlay == 5) return;
  switch (state.modes.gameMode) {
    case kModeScript:
      Run(engine, state.choice.links.updateButtonHover);
      break;
    case kModeChoice:  // the quick buttons stay usable under a choice
      Run(engine, state.choice.links.updateButtonHover);
      UpdateItemHover(engine);
      break;
    case kModeClickMap:
      UpdateItemHover(engine);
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
      Run(engine, engine.state.choice.links.completeLine);
      return true;
    case kWaitPageClick:
      Run(engine, engine.state.choice.links.clearPage);
      modes.waitState = kWaitNone;
      return true;
    case kWaitClick:
      modes.waitState = kWaitNone;
      return true;
    default:
      return false;
  }
}

// Newly pressed mouse buttons (or the left button for Enter). True when consumed.
bool PressHandler(Engine& engine, int pressed) {
  GameState& state = engine.state;
  Modes& modes = state.modes;
  const InputState& input = state.input;
  if (input.mouseY < 0) return false;  // in the window menu strip above the game

  if (modes.busyState == 1) return false;  // a movie or a shake: the click does not reach the game
  if (modes.busyState == 2) {
    CutTransition(engine);
    return true;
  }
  modes.waitTimer = 0;

  switch (modes.screenOverlay) {
    case 0:
      break;
    case 1:
      // The window hidden by the player comes back, unless it is still fading.
      if (modes.windowOpenStep != 0 || modes.windowCloseStep != 0) return false;
      modes.windowOpenStep = 1;
      modes.screenOverlay = 0;
      return true;
    case 7: {
      modes.screenOverlay = 0;
      int& panic = state.graphics.window.panicImage;
      if (panic != -1) engine.platform.DeleteImage(panic);
      panic = -1;
      return true;
    }
    default:
      return false;
  }

  if (state.vars.s[20] != 0) return false;
  const bool left = (pressed & kMouseLeft) != 0;
  switch (modes.gameMode) {
    case kModeScript:
      if (input.mouseX >= state.display.gameWidth || input.mouseY >= state.display.gameHeight) {
        return false;
      }
      // A click while skipping or reading automatically only stops that.
      if (modes.skipMode != 0) {
        modes.skipMode = 0;
        modes.skipResume = 0;
        Run(engine, state.choice.links.updateButtonHover);
        return true;
      }
      if (modes.autoMode != 0) {
        modes.autoMode = 0;
        Run(engine, state.choice.links.updateButtonHover);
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
    case kModeIdle:
      return ScriptClick(engine, pressed);
    default:
      return false;
  }
}

bool KeyDown(Engine& engine, int code) {
  GameState& state = engine.state;
  switch (code) {
    case key::kReturn:
      PressHandler(engine, kMouseLeft);
      return true;
    case key::kLControl:
    case key::kRControl:
      // Skipping while Ctrl is held: text read before, or everything with skip policy 2. The
      // key is taken either way.
      if (state.vars.s[809] != 0 || state.vars.g[65] == 2) state.modes.skipMode = 1;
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

}  // namespace

// [SECTION] InputStep

bool InputStep(Engine& engine) {
  GameState& state = engine.state;
  InputState& input = state.input;
  Platform& platform = engine.platform;
  if (!platform.WindowIsActive()) return false;

  // The mouse position in game pixels; a move goes to the hover of whoever owns the screen.
  int x = 0;
  int y = 0;
  platform.GetMousePosition(&x, &y);
  x -= state.display.originX;
  y -= state.display.originY;
  const bool moved = x != input.mouseX || y != input.mouseY;
  input.mouseX = x;
  input.mouseY = y;
  if (moved) HoverHandler(engine);

  // Buttons: the bits that went down since the last frame. No released button is handled yet.
  const int buttons = platform.GetMouseButtons();
  state.vars.s[5] = buttons;
  const int pressed = buttons & ~input.mouseButtons;
  input.mouseButtons = buttons;
  if (pressed != 0 && PressHandler(engine, pressed)) return true;

  input.wheelDelta = platform.GetWheelNotches();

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
  return false;
}

}  // namespace koru
