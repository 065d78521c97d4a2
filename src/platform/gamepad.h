// The gamepad as the engine sees it: the buttons and axes of a standard game controller (the
// layout SDL's game-controller API maps every known pad to, handheld PCs included), named as
// that API names them. Several pads plugged in at once act as one.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace koru {

enum class PadButton : uint8_t {
  kA,
  kB,
  kX,
  kY,
  kBack,
  kGuide,
  kStart,
  kLeftStick,
  kRightStick,
  kLeftShoulder,
  kRightShoulder,
  kDpadUp,
  kDpadDown,
  kDpadLeft,
  kDpadRight,
};
constexpr int kPadButtonCount = 15;

enum class PadAxis : uint8_t {
  kLeftX,
  kLeftY,
  kRightX,
  kRightY,
  kTriggerLeft,
  kTriggerRight,
};
constexpr int kPadAxisCount = 6;

// Axis values: sticks -32768..32767 (negative left and up), triggers 0..32767.
constexpr int kPadAxisMin = -32768;
constexpr int kPadAxisMax = 32767;

struct GamepadState {
  bool connected = false;
  // Bumped whenever a pad is plugged in, so that a pad unplugged and plugged in again between
  // two readings is still noticed.
  int connections = 0;
  std::array<uint8_t, kPadButtonCount> buttons{};  // 1 while held
  std::array<int16_t, kPadAxisCount> axes{};
  std::string name;  // the pad's own name, UTF-8 (empty headless)

  bool Held(PadButton button) const { return buttons[static_cast<size_t>(button)] != 0; }
  int Axis(PadAxis axis) const { return axes[static_cast<size_t>(axis)]; }
  // Everything let go, as when the pad is unplugged.
  void ReleaseAll() {
    buttons.fill(0);
    axes.fill(0);
  }
};

// The names of the game-controller API ("a", "dpup", "leftshoulder", ...). False for an unknown
// name. Axes accept both spellings of the triggers: "triggerleft" and the mapping strings'
// "lefttrigger".
bool PadButtonFromName(const std::string& name, PadButton* button);
bool PadAxisFromName(const std::string& name, PadAxis* axis);
const char* PadButtonName(PadButton button);
const char* PadAxisName(PadAxis axis);

}  // namespace koru
