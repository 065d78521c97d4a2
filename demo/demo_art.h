// The demo's picture generator, koru-demo-art: each file draws one family of pictures with the
// engine's drawing kit (src/art) and writes them as PNG files into the output folder. Each
// Draw* function returns false, with a message on stderr, when a file cannot be written.
#pragma once

#include <string>

#include "art/canvas.h"

// Writes `canvas` as DIR/NAME.png; false with "koru-demo-art: ..." on stderr on failure.
bool SavePicture(const std::string& dir, const std::string& name, const koru::art::Canvas& canvas,
                 bool alpha = true);

bool DrawRollArt(const std::string& outDir);      // art_roll.cpp: ROLL_DUSK, ROLL_NIGHT
bool DrawPickArt(const std::string& outDir);      // art_pick.cpp: the pick and status screens
bool DrawSettingsArt(const std::string& outDir);  // art_settings.cpp: sys_cfg1..4
bool DrawViewerArt(const std::string& outDir);    // art_viewer.cpp: the gallery viewer
