// The demo's staff roll art (art_roll.cpp), written by koru-demo-art beside the other pictures.
#pragma once

#include <string>

// Writes ROLL_DUSK.png and ROLL_NIGHT.png into `outDir`. False with a message on stderr when
// a file cannot be written.
bool DrawRollArt(const std::string& outDir);
