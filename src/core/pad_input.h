// The gamepad: its buttons and sticks turned into the engine's own actions, once per frame from
// input dispatch. A button acts as the mouse button or key the engine already understands (A
// a left click on the focused item, B a right click, X Space, Y Backspace, Back the A key, LB /
// RB the wheel, RT held Ctrl), the D-pad and the left stick move the focus, and the right stick
// scrolls where there is something to scroll. The hero-name entry takes the pad for its kana
// grid. Which button does what is the player's: the mapping is kept in the settings file.
//
// Touches GameState: the pad group (core/pad_state.h), the popup's kind (Start opens and closes
// the command bar), and whatever the mouse and key handlers touch.
#pragma once

#include <string>
#include <vector>

#include "core/engine.h"
#include "core/pad_state.h"
#include "platform/registry.h"

namespace koru {

// Where the mapping lives in the settings file: the engine's own section, so one mapping serves
// every game.
inline constexpr char kPadSettingsKey[] = "Software\\Kestrelworks";
inline constexpr char kPadSettingsSection[] = "KORU\\Gamepad";

// Reads the mapping from the settings file. A missing value keeps its default; a value that
// cannot be used keeps its default too, and `reports` gets one line saying what was wrong.
PadMapping ReadPadMapping(const Registry& registry, std::vector<std::string>* reports);
// Writes the values of `mapping` that the settings file lacks (a value the player wrote, good
// or bad, is left as it stands). True when nothing had to be written or the file was written.
bool KeepPadMapping(Registry& registry, const PadMapping& mapping);

// The names used in the settings file.
const char* PadActionName(PadAction action);
const char* StickUseName(StickUse use);

// Reads the pad and acts on what changed since the last frame. True when a handler consumed
// the input. Called by InputStep after the mouse and the keys.
bool PadStep(Engine& engine);

}  // namespace koru
