// The author's picture exports of the sprite-set and background-set lists, and the composition
// of one background set into a still picture (the exports use it; so does the gallery).
//
// Reads the sprite-set and background-set lists and loads pictures through the picture cache
// (which may evict older pictures); writes only the bitmap files it is asked for, each through a
// temporary file. Reports missing pictures and sets, malformed part lines and failed writes
// through the engine's reporter; an export always goes on with the next set.
#pragma once

#include <string>

#include "core/engine.h"

namespace koru {

// Composes background `name` (upper-cased first) into a new memory image of the game screen's
// size, transparent black where nothing is drawn: a plain picture at (0, 0), or a "#" set of the
// background-set list: its base picture (the whole line is the name) at (0, 0) and up to four
// part lines "NAME,X,Y" over it (a line without "," at (0, 0)). A missing picture is reported
// and left out. A set that is not in the list is reported ("GRA:" + name + " がない") and gives
// -1. The caller releases the image.
int ComposeBackgroundSet(Engine& engine, const std::string& name);

struct SetExportResult {
  int written = 0;  // bitmap files written
  int failed = 0;   // sets that could not be written (reported)
};

// Writes every set of the sprite-set list into `directory` (made when missing) as a bitmap of
// the game screen's size named after the set's "#" line ("#NAME.BMP"), on white: the set's first
// picture stands centred on the bottom edge and every part line "NAME,X,Y" is placed from that
// anchor. Part lines before the first "#" line form a set named after the list's first line.
SetExportResult ExportSpriteSets(Engine& engine, const std::string& directory);
// Writes every set of the background-set list into `directory` (made when missing), composed by
// ComposeBackgroundSet, as "#NAME.BMP".
SetExportResult ExportBackgroundSets(Engine& engine, const std::string& directory);

// The directory the MAINTENANCE exports write to: "BMP" in the game directory.
std::string SetExportDirectory(const Engine& engine);

}  // namespace koru
