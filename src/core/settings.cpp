/*
 * Loads the engine settings in a fixed order: it finds and parses the game directory's
 * configuration file, fills the display size and identity from it, then reads the player's machine
 * settings and the gamepad mapping from the registry under a key and section that the
 * configuration chose. Any failure before the configuration is parsed returns false with a reason,
 * and `state` is left unchanged. The final steps write default values of a few global variables.
 */
#include "core/settings.h"

#include <cstdio>
#include <vector>

#include "core/pad_input.h"
#include "platform/files.h"

namespace koru {

// For example, with a configured step of 10, FONT_ADJ 1 gives 12 and FONT_ADJ 2 gives 8.
int FontStepFor(int fontAdjust, int fontSizeStep) {
  switch (fontAdjust) {
    case 0:
      return fontSizeStep;
    case 1:
      return fontSizeStep + 2;
    case 2:
      return fontSizeStep - 2;
    default:
      return 0;
  }
}

// Counts whole units of 16 in `elapsed`: 40 gives 2 and 15 gives 0, while 200 would give 12, which
// is above 8, so it returns 0.
int LateFramesFor(int32_t elapsed) {
  if (elapsed < 16) return 0;
  int late = elapsed / 16;
  return late > 8 ? 0 : late;
}

// `error` may be null; the reason is then dropped, but the result is still false.
bool LoadSettings(GameState& state, const Registry& registry, std::string* error) {
  std::string path = FindFileNoCase(state.paths.gameDirectory, "_CONFIG.KRU");
  if (path.empty()) {
    if (error) *error = "no _CONFIG.KRU in " + state.paths.gameDirectory;
    return false;
  }
  std::vector<uint8_t> data;
  std::string why;
  if (!ReadWholeFile(path, &data, &why, 1u << 20)) {
    if (error) *error = "cannot read the configuration: " + why;
    return false;
  }
  GameConfig config;
  if (!ParseGameConfig(data.data(), data.size(), &config, &why)) {
    if (error) *error = path + ": " + why;
    return false;
  }
  // Stored only after parsing succeeds, so a failed load keeps the previous configuration.
  state.config = config;

  Display& display = state.display;
  display.gameWidth = config.gameWidth;
  display.gameHeight = config.gameHeight;
  // The window starts at the game's own size.
  display.windowWidth = config.gameWidth;
  display.windowHeight = config.gameHeight;

  Identity& id = state.identity;
  id.windowTitle = config.windowTitle;
  // An empty registry key name or section in the configuration falls back to the fallback key name
  // or to the window title.
  id.registryKeyName =
      config.registryKeyName.empty() ? config.fallbackKeyName : config.registryKeyName;
  id.registrySection = config.registrySection.empty() ? config.windowTitle : config.registrySection;

  // The second section: the player's machine settings.
  const std::string key = "Software\\" + id.registryKeyName;
  const std::string& section = id.registrySection;
  MachineSettings& m = state.machine;
  // Every registry read has a default, so missing values never fail the load; FS_X and FS_Y
  // default to the game size.
  state.paths.installSourceDirectory = registry.ReadString(key, section, "CDDir", "");
  display.windowMode = registry.ReadInt(key, section, "CFG_SCR", 0);
  m.soundGlobal = registry.ReadInt(key, section, "SOUND_GLOBAL", 0);
  m.fullScreenWidth = registry.ReadInt(key, section, "FS_X", config.gameWidth);
  m.fullScreenHeight = registry.ReadInt(key, section, "FS_Y", config.gameHeight);
  m.fontPrimitive = registry.ReadInt(key, section, "FONT_PRIMITIVE", 0);
  // Cleared before the loop, so a reload reflects only the names read now; any one of the four
  // names that differs from its default sets it.
  id.nameChanged = 0;
  for (int i = 0; i < 4; ++i) {
    m.names[i] =
        registry.ReadString(key, section, "NAME" + std::to_string(i), config.defaultNames[i]);
    if (m.names[i] != config.defaultNames[i]) id.nameChanged = 1;
  }
  m.fontName = registry.ReadString(key, section, "FONT_NAME", "");
  m.fontAdjust = registry.ReadInt(key, section, "FONT_ADJ", 0);
  // Needs FONT_ADJ first; the result comes from FontStepFor's table.
  m.fontStep = FontStepFor(m.fontAdjust, config.FontSizeStep());

  // The gamepad's mapping, from the engine's own section; what cannot be used is said once.
  state.pad.mappingReports.clear();
  // The reports were cleared above, so only this load's problems are printed.
  state.pad.mapping = ReadPadMapping(registry, &state.pad.mappingReports);
  for (const std::string& report : state.pad.mappingReports) {
    std::fprintf(stderr, "koru: %s\n", report.c_str());
  }

  // Defaults of the settings that the global save file replaces when it exists.
  state.vars.g[53] = m.fontAdjust;
  state.vars.g[67] = config.Entry(166);
  state.vars.g[69] = 127;
  state.vars.g[58] = 100;
  return true;
}

}  // namespace koru
