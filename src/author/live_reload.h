// Live reload of the scripts (`koru --developer --watch SRC_DIR`, and F5 in the window): when a
// script source changes, every script is compiled again; with errors they go to the error log
// and stderr and the running game is left as it was; otherwise the script archive is replaced
// whole (temporary file and rename), its index read again, and the running script reloaded at
// the same source line, with the scene kept. A page being shown is typed again from its first
// line, so an edited line shows at once.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace koru {

class Engine;

struct LiveReloadState {
  std::string sourceDirectory;                                // empty: not watching
  std::map<std::string, std::pair<int64_t, int64_t>> stamps;  // source -> size, time
  int framesToCheck = 0;
  bool f5Held = false;
  int reloads = 0;  // successful reloads, for tests and the log
};

// One frame's look at the sources (every half second) and at the F5 key.
void LiveReloadStep(Engine& engine, LiveReloadState& live);

// Compiles the sources of `sourceDirectory`, replaces the game's first script archive and
// reloads the running script. False (with the errors reported) when nothing changed.
bool ReloadScripts(Engine& engine, const std::string& sourceDirectory);

}  // namespace koru
