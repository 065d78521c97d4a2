// Engine settings read before the window exists: the install directory from the first registry
// section, the game configuration file, and the player's machine settings from the second.
#pragma once

#include <string>

#include "core/game_state.h"
#include "platform/registry.h"

namespace koru {

// The first registry section: where the engine keeps the install directory.
inline constexpr char kEngineRegistryKey[] = "Software\\Kestrelworks";
inline constexpr char kEngineRegistrySection[] = "KORU";

// Reads the configuration file of `state.paths.gameDirectory` and the second registry section
// into `state`. Returns false with a one-line reason when the configuration file is missing or
// cannot be read (the engine then ends before making its window).
bool LoadSettings(GameState& state, const Registry& registry, std::string* error);

// fontStep from the registry's FONT_ADJ and the configured FontSizeStep: 0 keeps the step, 1 adds
// 2, 2 takes 2; any other value leaves the step at 0.
int FontStepFor(int fontAdjust, int fontSizeStep);

}  // namespace koru
