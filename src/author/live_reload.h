// Live reload of the scripts (`koru --developer --watch SRC_DIR`, and F5 in the window): when a
// script source changes, every script is compiled again; with errors they go to the error log
// and stderr and the running game is left as it was; otherwise the script archive is replaced
// whole (temporary file and rename), its index read again, and the running script reloaded with
// the scene kept.
//
// Every place the story holds in a script (the record about to run, the page on screen, an open
// choice or click map, the return positions of the calls and the ends of the open case blocks)
// is a byte offset into the old code. None of them is kept as a number: each is turned into its
// source line (and its place among the records of that line), the line is followed through the
// edit by comparing the old and the new source lines, and the place is looked up again in the
// new code. So lines inserted above the current one run nothing again, and an open choice or
// click map is opened again from the new code. The old source lines are those the running
// scripts were compiled from: read when the watch begins (kept only for the scripts whose
// compiled form equals the archive's) and replaced at every reload. When a place cannot be
// followed (its script is gone, or was not built from the watched sources, or the blocks around
// it changed), the reload says why and changes nothing.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace koru {

class Engine;

struct LiveReloadState {
  std::string sourceDirectory;                                // empty: not watching
  std::map<std::string, std::pair<int64_t, int64_t>> stamps;  // source -> size, time
  // Upper-cased script name -> the source lines (cp932) the running archive was built from.
  std::map<std::string, std::vector<std::string>> builtLines;
  int framesToCheck = 0;
  bool f5Held = false;
  int reloads = 0;          // successful reloads, for tests and the log
  std::string lastMessage;  // the line the last successful reload printed (UTF-8)
};

// Checks the watched folder (it exists, lists scripts, holds `_start`) and reads the source
// lines the game was built from. False with `error` (one line) when the folder cannot be
// watched: the engine does not start then.
bool StartWatching(Engine& engine, LiveReloadState& live, std::string* error);

// One frame's look at the sources (every half second) and at the F5 key.
void LiveReloadStep(Engine& engine, LiveReloadState& live);

// Compiles the sources of `live.sourceDirectory`, replaces the game's first script archive and
// reloads the running script at the place it was on, then prints one line ("reloaded 5 scripts,
// resumed at SCENE1(12)", the source line counted from 1). False (with the reason reported) when
// nothing changed: compile errors, no scripts or no `_start`, or a place of the story that
// cannot be followed into the new code.
bool ReloadScripts(Engine& engine, LiveReloadState& live);

// "SCENE1(12)": a script name (as stored, cp932) and a source line index (from 0), shown counted
// from 1, as every terminal message names a script line (FormatScriptLine, which takes UTF-8).
// Every message of the live reload names places this way.
std::string ReloadPlace(const std::string& script, int lineIndex);

}  // namespace koru
