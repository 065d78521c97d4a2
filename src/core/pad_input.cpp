// [SECTION] The mapping and the settings file
// [SECTION] Actions
// [SECTION] PadStep

#include "core/pad_input.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "core/focus.h"
#include "core/input.h"
#include "screens/kana_grid.h"
#include "screens/system_menu.h"
#include "screens/viewer.h"

namespace koru {

// [SECTION] The mapping and the settings file

PadMapping DefaultPadMapping() {
  PadMapping m;
  m.buttons.fill(PadAction::kNone);
  auto set = [&m](PadButton button, PadAction action) {
    m.buttons[static_cast<size_t>(button)] = action;
  };
  set(PadButton::kA, PadAction::kSelect);
  set(PadButton::kB, PadAction::kCancel);
  set(PadButton::kX, PadAction::kHide);
  set(PadButton::kY, PadAction::kBacklog);
  set(PadButton::kStart, PadAction::kMenu);
  set(PadButton::kBack, PadAction::kAuto);
  set(PadButton::kLeftShoulder, PadAction::kPageBack);
  set(PadButton::kRightShoulder, PadAction::kPageForward);
  set(PadButton::kDpadUp, PadAction::kUp);
  set(PadButton::kDpadDown, PadAction::kDown);
  set(PadButton::kDpadLeft, PadAction::kLeft);
  set(PadButton::kDpadRight, PadAction::kRight);
  m.triggerLeft = PadAction::kNone;
  m.triggerRight = PadAction::kSkip;
  m.leftStick = StickUse::kMove;
  m.rightStick = StickUse::kScroll;
  return m;
}

namespace {

constexpr const char* kActionNames[kPadActionCount] = {
    "none", "select", "cancel", "hide", "backlog", "menu",  "auto",      "pageback",  "pageforward",
    "skip", "up",     "down",   "left", "right",   "voice", "quicksave", "quickload",
};
constexpr const char* kStickNames[] = {"none", "move", "scroll"};

// Names of the settings file beside the buttons' own.
constexpr char kTriggerLeftName[] = "triggerleft";
constexpr char kTriggerRightName[] = "triggerright";
constexpr char kLeftStickName[] = "stick.left";
constexpr char kRightStickName[] = "stick.right";
constexpr char kDeadZoneName[] = "deadzone";
constexpr int kDeadZoneLimit = 30000;

std::string Lower(std::string text) {
  const size_t a = text.find_first_not_of(" \t");
  const size_t b = text.find_last_not_of(" \t");
  text = a == std::string::npos ? std::string() : text.substr(a, b - a + 1);
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string ActionList() {
  std::string list;
  for (const char* name : kActionNames) list += std::string(list.empty() ? "" : ", ") + name;
  return list;
}

bool ActionFromName(const std::string& name, PadAction* action) {
  for (int i = 0; i < kPadActionCount; ++i) {
    if (name == kActionNames[i]) {
      *action = static_cast<PadAction>(i);
      return true;
    }
  }
  return false;
}

bool StickFromName(const std::string& name, StickUse* use) {
  for (int i = 0; i < 3; ++i) {
    if (name == kStickNames[i]) {
      *use = static_cast<StickUse>(i);
      return true;
    }
  }
  return false;
}

// Every name of the section with the value the mapping gives it.
std::vector<std::pair<std::string, std::string>> MappingValues(const PadMapping& mapping) {
  std::vector<std::pair<std::string, std::string>> values;
  for (int i = 0; i < kPadButtonCount; ++i) {
    values.emplace_back(PadButtonName(static_cast<PadButton>(i)),
                        PadActionName(mapping.buttons[static_cast<size_t>(i)]));
  }
  values.emplace_back(kTriggerLeftName, PadActionName(mapping.triggerLeft));
  values.emplace_back(kTriggerRightName, PadActionName(mapping.triggerRight));
  values.emplace_back(kLeftStickName, StickUseName(mapping.leftStick));
  values.emplace_back(kRightStickName, StickUseName(mapping.rightStick));
  values.emplace_back(kDeadZoneName, std::to_string(mapping.deadZone));
  return values;
}

}  // namespace

const char* PadActionName(PadAction action) {
  const size_t i = static_cast<size_t>(action);
  return i < static_cast<size_t>(kPadActionCount) ? kActionNames[i] : "none";
}

const char* StickUseName(StickUse use) {
  const size_t i = static_cast<size_t>(use);
  return i < 3 ? kStickNames[i] : "none";
}

PadMapping ReadPadMapping(const Registry& registry, std::vector<std::string>* reports) {
  PadMapping mapping = DefaultPadMapping();
  const std::string where =
      "settings.ini [" + std::string(kPadSettingsKey) + "\\" + kPadSettingsSection + "]: ";
  auto report = [&](const std::string& line) {
    if (reports) reports->push_back(where + line);
  };
  for (const std::string& name : registry.Names(kPadSettingsKey, kPadSettingsSection)) {
    const std::string raw = registry.ReadString(kPadSettingsKey, kPadSettingsSection, name, "");
    const std::string value = Lower(raw);
    PadButton button;
    PadAction* action = nullptr;
    if (PadButtonFromName(name, &button)) {
      action = &mapping.buttons[static_cast<size_t>(button)];
    } else if (name == kTriggerLeftName) {
      action = &mapping.triggerLeft;
    } else if (name == kTriggerRightName) {
      action = &mapping.triggerRight;
    }
    if (action != nullptr) {
      if (!ActionFromName(value, action)) {
        report(name + " = " + raw + ": not an action (" + ActionList() + "); " + name + " keeps " +
               PadActionName(*action));
      }
      continue;
    }
    if (name == kLeftStickName || name == kRightStickName) {
      StickUse* use = name == kLeftStickName ? &mapping.leftStick : &mapping.rightStick;
      if (!StickFromName(value, use)) {
        report(name + " = " + raw + ": a stick does none, move or scroll; " + name + " keeps " +
               StickUseName(*use));
      }
      continue;
    }
    if (name == kDeadZoneName) {
      char* end = nullptr;
      const long zone = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || zone < 0 || zone > kDeadZoneLimit) {
        report(name + " = " + raw + ": not a number from 0 to " + std::to_string(kDeadZoneLimit) +
               "; " + name + " keeps " + std::to_string(mapping.deadZone));
      } else {
        mapping.deadZone = static_cast<int>(zone);
      }
      continue;
    }
    report(name + ": not a pad button, trigger, stick or the dead zone; left unused");
  }
  return mapping;
}

bool KeepPadMapping(Registry& registry, const PadMapping& mapping) {
  std::vector<std::pair<std::string, std::string>> missing;
  for (auto& [name, value] : MappingValues(mapping)) {
    if (!registry.Has(kPadSettingsKey, kPadSettingsSection, name))
      missing.emplace_back(name, value);
  }
  if (missing.empty()) return true;
  return registry.WriteStrings(kPadSettingsKey, kPadSettingsSection, missing);
}

namespace {

// [SECTION] Actions

// A held direction acts at once, then again after this many frames, then every few frames.
constexpr int kRepeatDelay = 24;
constexpr int kRepeatEvery = 6;
// A moving stick counts as a direction once pushed this far (and beyond the dead zone).
constexpr int kStickDirection = 16384;
// A trigger is pressed past half its travel and let go below a quarter.
constexpr int kTriggerPress = 16384;
constexpr int kTriggerRelease = 8192;
// The scrolling stick turns the wheel a notch every this many frames: slowly just past the dead
// zone, quickly pushed all the way.
constexpr int kScrollSlowest = 12;
constexpr int kScrollFastest = 3;

constexpr PadAction kDirections[kPadDirections] = {PadAction::kUp, PadAction::kDown,
                                                   PadAction::kLeft, PadAction::kRight};
constexpr NavMove kMoves[kPadDirections] = {NavMove::kUp, NavMove::kDown, NavMove::kLeft,
                                            NavMove::kRight};

bool IsDirection(PadAction action) {
  return action == PadAction::kUp || action == PadAction::kDown || action == PadAction::kLeft ||
         action == PadAction::kRight;
}

bool ScrollingOverlay(const Engine& engine) {
  const int overlay = engine.state.modes.screenOverlay;
  return overlay == kOverlayBacklog || overlay == kOverlayPageReplay;
}

// Start: the command bar of the system menu opens (or closes again), in the game modes where
// the pointer at the top edge would open it.
bool ToggleCommandBar(Engine& engine) {
  GameState& state = engine.state;
  const Modes& modes = state.modes;
  if (state.menu.popup.kind == kPopupCommandBar) {
    ClosePopup(engine);
    return true;
  }
  if (modes.confirmOpen != 0 || modes.screenOverlay != kOverlayNone) return false;
  if (modes.gameMode < kModeScript || modes.gameMode > kModeGallery) return false;
  if (state.graphics.movieImage != -1) return false;
  OpenPopup(engine, kPopupCommandBar);
  return true;
}

bool Direction(Engine& engine, int direction) {
  if (KanaGridShown(engine)) {
    KanaGridAction(engine, kDirections[direction]);
    return true;
  }
  if (MoveFocus(engine, kMoves[direction])) return true;
  // Nothing to focus: up and down turn the backlog and the page replay as the wheel.
  if (ScrollingOverlay(engine) && direction < 2) {
    return DispatchWheel(engine, direction == 0 ? 1 : -1);
  }
  return false;
}

bool ActionDown(Engine& engine, PadAction action) {
  if (KanaGridShown(engine)) {
    // The hero-name entry takes the whole pad.
    KanaGridAction(engine, action);
    return true;
  }
  switch (action) {
    case PadAction::kSelect:
      if (ActivateFocus(engine)) return true;
      // The command bar the pad opened waits for an item: A alone does not read on under it.
      if (engine.state.menu.popup.kind == kPopupCommandBar) return true;
      return PressButtons(engine, kMouseLeft);
    case PadAction::kCancel:
      // The command bar opened from the pad closes from it too.
      if (engine.state.menu.popup.kind == kPopupCommandBar) {
        ClosePopup(engine);
        return true;
      }
      return PressButtons(engine, kMouseRight);
    case PadAction::kHide:
      // In the backlog and the page replay, where there is no window to hide, it offers the
      // return to the page shown, as J does.
      return DispatchKeyDown(engine, ScrollingOverlay(engine) ? key::kJ : key::kSpace);
    case PadAction::kBacklog:
      return DispatchKeyDown(engine, key::kBack);
    case PadAction::kMenu:
      return ToggleCommandBar(engine);
    case PadAction::kAuto:
      return DispatchKeyDown(engine, key::kA);
    case PadAction::kPageBack:
      return DispatchWheel(engine, 1);
    case PadAction::kPageForward:
      return DispatchWheel(engine, -1);
    case PadAction::kSkip:
      return DispatchKeyDown(engine, key::kLControl);
    case PadAction::kVoice:
      return DispatchKeyDown(engine, key::kR);
    case PadAction::kQuickSave:
      return DispatchKeyDown(engine, key::kS);
    case PadAction::kQuickLoad:
      return DispatchKeyDown(engine, key::kL);
    default:
      return false;
  }
}

bool ActionUp(Engine& engine, PadAction action) {
  // Skipping lasts while the button is held, as with Ctrl.
  if (action == PadAction::kSkip) return DispatchKeyUp(engine, key::kLControl);
  return false;
}

// The direction (0 up, 1 down, 2 left, 3 right) a moving stick is pushed in, or -1.
int StickDirection(int x, int y, int deadZone) {
  const int threshold = std::max(deadZone, kStickDirection);
  if (std::max(std::abs(x), std::abs(y)) < threshold) return -1;
  if (std::abs(y) >= std::abs(x)) return y < 0 ? 0 : 1;
  return x < 0 ? 2 : 3;
}

// The scrolling stick's vertical push turns the wheel in the backlog and the page replay: up is
// the wheel away from the player (back through the backlog), down towards. In the picture view
// it pans a panning picture.
bool Scroll(Engine& engine, int x, int y) {
  PadState& pad = engine.state.pad;
  const int zone = pad.mapping.deadZone;
  // A panning picture of the gallery's picture view follows the stick every frame.
  if (std::max(std::abs(x), std::abs(y)) > zone && !ScrollingOverlay(engine) &&
      ScrollPictureView(engine, std::abs(x) > zone ? x : 0, std::abs(y) > zone ? y : 0)) {
    return true;
  }
  if (std::abs(y) <= zone || !ScrollingOverlay(engine)) {
    pad.scrollFrames = 0;
    return false;
  }
  // Pushed the other way, it turns at once.
  const int sign = y < 0 ? -1 : 1;
  if (sign != pad.scrollSign) pad.scrollFrames = 0;
  pad.scrollSign = sign;
  const int span = std::max(1, kPadAxisMax - zone);
  const int push = std::min(span, std::abs(y) - zone);
  const int every = kScrollSlowest - (kScrollSlowest - kScrollFastest) * push / span;
  const bool turn = pad.scrollFrames == 0 || pad.scrollFrames >= every;
  pad.scrollFrames = turn ? 1 : pad.scrollFrames + 1;
  return turn && DispatchWheel(engine, y < 0 ? 1 : -1);
}

}  // namespace

// [SECTION] PadStep

bool PadStep(Engine& engine) {
  PadState& pad = engine.state.pad;
  const GamepadState& device = engine.platform.Input().pad;

  // Hot-plugging: a pad plugged in (again) is read from its current state; one unplugged has
  // let go of everything, which the edges below see as releases (skipping stops).
  if (device.connections != pad.connections) {
    pad.connections = device.connections;
    if (device.connected && !pad.mappingKept) {
      // The first pad of the run: the settings file gets the mapping in force, so the player
      // finds every button there to change.
      KeepPadMapping(engine.registry, pad.mapping);
      pad.mappingKept = true;
    }
  }
  pad.connected = device.connected;

  const PadMapping& mapping = pad.mapping;
  bool consumed = false;
  std::array<bool, kPadDirections> held{};

  for (int b = 0; b < kPadButtonCount; ++b) {
    const size_t i = static_cast<size_t>(b);
    const bool now = device.buttons[i] != 0;
    const bool was = pad.buttons[i] != 0;
    pad.buttons[i] = now ? 1 : 0;
    const PadAction action = mapping.buttons[i];
    if (IsDirection(action)) {
      if (now) held[static_cast<size_t>(action) - static_cast<size_t>(PadAction::kUp)] = true;
      continue;
    }
    if (now && !was) consumed |= ActionDown(engine, action);
    if (!now && was) consumed |= ActionUp(engine, action);
  }

  // The triggers act as buttons.
  const struct {
    PadAxis axis;
    PadAction action;
    bool* held;
  } triggers[] = {{PadAxis::kTriggerLeft, mapping.triggerLeft, &pad.triggerLeftHeld},
                  {PadAxis::kTriggerRight, mapping.triggerRight, &pad.triggerRightHeld}};
  for (const auto& trigger : triggers) {
    const int value = device.Axis(trigger.axis);
    const bool was = *trigger.held;
    const bool now = was ? value >= kTriggerRelease : value > kTriggerPress;
    *trigger.held = now;
    if (IsDirection(trigger.action)) {
      if (now)
        held[static_cast<size_t>(trigger.action) - static_cast<size_t>(PadAction::kUp)] = true;
      continue;
    }
    if (now && !was) consumed |= ActionDown(engine, trigger.action);
    if (!now && was) consumed |= ActionUp(engine, trigger.action);
  }

  // The sticks: a moving stick is one more D-pad; a scrolling one turns the wheel.
  const struct {
    StickUse use;
    PadAxis x, y;
  } sticks[] = {{mapping.leftStick, PadAxis::kLeftX, PadAxis::kLeftY},
                {mapping.rightStick, PadAxis::kRightX, PadAxis::kRightY}};
  bool scrolling = false;
  for (const auto& stick : sticks) {
    const int x = device.Axis(stick.x);
    const int y = device.Axis(stick.y);
    if (stick.use == StickUse::kMove) {
      const int direction = StickDirection(x, y, mapping.deadZone);
      if (direction >= 0) held[static_cast<size_t>(direction)] = true;
    } else if (stick.use == StickUse::kScroll && !scrolling) {
      scrolling = true;
      consumed |= Scroll(engine, x, y);
    }
  }
  if (!scrolling) pad.scrollFrames = 0;

  // Directions act when pressed and repeat while held.
  for (int d = 0; d < kPadDirections; ++d) {
    int& frames = pad.directionFrames[static_cast<size_t>(d)];
    if (!held[static_cast<size_t>(d)]) {
      frames = 0;
      continue;
    }
    ++frames;
    if (frames == 1 || (frames > kRepeatDelay && (frames - kRepeatDelay) % kRepeatEvery == 1)) {
      consumed |= Direction(engine, d);
    }
  }
  return consumed;
}

}  // namespace koru
