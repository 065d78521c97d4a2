// The gamepad group of GameState: the mapping of the pad's buttons and sticks to the player's
// actions (read from the settings file), and what the pad held at the last reading, so that
// input dispatch sees edges and repeats.
//
// Written by the pad input unit (core/pad_input.h) and the settings reader.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gamepad.h"

namespace koru {

// What a pad button does. Each stands for a mouse or key action of the engine.
enum class PadAction : uint8_t {
  kNone,
  kSelect,       // a left click on the focused item, else a left click (reads on)
  kCancel,       // a right click: the popup or the right-click setting
  kHide,         // Space: hides the message window (J in the backlog: back to that page)
  kBacklog,      // Backspace: the backlog
  kMenu,         // the command bar
  kAuto,         // A key: auto mode
  kPageBack,     // the wheel away from the player
  kPageForward,  // the wheel towards the player
  kSkip,         // held like Ctrl: skips read text
  kUp,           // the focus moves
  kDown,
  kLeft,
  kRight,
  kVoice,      // R key: the last voice again
  kQuickSave,  // S key
  kQuickLoad,  // L key
};
constexpr int kPadActionCount = 17;

// What a stick does: moves the focus like the D-pad, scrolls like the wheel, or nothing.
enum class StickUse : uint8_t { kNone, kMove, kScroll };

struct PadMapping {
  std::array<PadAction, kPadButtonCount> buttons{};
  PadAction triggerLeft = PadAction::kNone;
  PadAction triggerRight = PadAction::kSkip;
  StickUse leftStick = StickUse::kMove;
  StickUse rightStick = StickUse::kScroll;
  // A stick nearer to rest than this counts as at rest.
  int deadZone = 8000;
};

// A = select, B = cancel, X = hide, Y = backlog, Start = the command bar, Back = auto, LB / RB
// = page back / forward, the D-pad moves the focus, RT held skips, the left stick moves the
// focus and the right stick scrolls.
PadMapping DefaultPadMapping();

// The four directions the focus moves in, from the D-pad and a moving stick.
constexpr int kPadDirections = 4;  // up, down, left, right

struct PadState {
  PadMapping mapping = DefaultPadMapping();
  // What was wrong in the settings file's mapping, one line each (said on stderr at start-up).
  std::vector<std::string> mappingReports;
  bool mappingKept = false;  // the mapping in force has been written into the settings file

  bool connected = false;
  int connections = 0;                             // the device's count at the last reading
  std::array<uint8_t, kPadButtonCount> buttons{};  // held at the last reading
  bool triggerLeftHeld = false;
  bool triggerRightHeld = false;
  // Frames each direction has been held (0: not held), for the repeat of a held direction.
  std::array<int, kPadDirections> directionFrames{};
  int scrollFrames = 0;  // frames since the scrolling stick last turned the wheel
  int scrollSign = 0;    // the way it was pushed then: -1 up, 1 down
};

}  // namespace koru
