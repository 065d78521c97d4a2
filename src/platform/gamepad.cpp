/*
 * Translates gamepad buttons and axes to and from their game-controller names. Two name tables are
 * indexed by the enum's numeric value, so their order must match the PadButton and PadAxis
 * declarations. Lookups by name scan a table linearly and cast the matching index back to the
 * enum.
 */
#include "platform/gamepad.h"

namespace koru {
namespace {

constexpr const char* kButtonNames[kPadButtonCount] = {
    "a",
    "b",
    "x",
    "y",
    "back",
    "guide",
    "start",
    "leftstick",
    "rightstick",
    "leftshoulder",
    "rightshoulder",
    "dpup",
    "dpdown",
    "dpleft",
    "dpright",
};
constexpr const char* kAxisNames[kPadAxisCount] = {"leftx",  "lefty",       "rightx",
                                                   "righty", "triggerleft", "triggerright"};

}  // namespace

bool PadButtonFromName(const std::string& name, PadButton* button) {
  for (int i = 0; i < kPadButtonCount; ++i) {
    if (name == kButtonNames[i]) {
      *button = static_cast<PadButton>(i);
      return true;
    }
  }
  return false;
}

bool PadAxisFromName(const std::string& name, PadAxis* axis) {
  for (int i = 0; i < kPadAxisCount; ++i) {
    if (name == kAxisNames[i]) {
      *axis = static_cast<PadAxis>(i);
      return true;
    }
  }
  // Checked only after the table. This way "lefttrigger" and "righttrigger" reach the same axes as
  // "triggerleft" and "triggerright", while PadAxisName still returns only the table's spelling.
  if (name == "lefttrigger") {
    *axis = PadAxis::kTriggerLeft;
    return true;
  }
  if (name == "righttrigger") {
    *axis = PadAxis::kTriggerRight;
    return true;
  }
  return false;
}

const char* PadButtonName(PadButton button) {
  const size_t i = static_cast<size_t>(button);
  return i < static_cast<size_t>(kPadButtonCount) ? kButtonNames[i] : "";
}

const char* PadAxisName(PadAxis axis) {
  const size_t i = static_cast<size_t>(axis);
  return i < static_cast<size_t>(kPadAxisCount) ? kAxisNames[i] : "";
}

}  // namespace koru
