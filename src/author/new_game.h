// The generator behind `koru-tool new`: a source tree that `koru-tool build` turns into a game
// that plays at once.
//
//   DIR/config.ini     every key of the configuration record under its one-line note, laid out
//                      for the chosen size (the configuration template, plus the settings
//                      screen's controls and a character name)
//   DIR/scripts/*.S    UTF-8 sources: _start (it shows the title screen), STITLE (the title's
//                      menu), _DEF, _sprset, _bgset and a short scene with a speaker, a choice
//                      and waits
//   DIR/pictures/*.png placeholder art drawn with the drawing kit at the chosen size: the
//                      title picture, a background, a figure, the message window's frame, parts, name plate and
//                      click-wait cursor, the choice bars, and every picture of the save/load
//                      screen, the backlog, the settings screen and the confirmation panel,
//                      placed where the configuration puts their controls
//   DIR/README.md      what each file is and how to build and play the game
//
// The tree is written into a temporary folder beside DIR and renamed to DIR at the end, so a
// failure leaves nothing behind, and a DIR that is not empty is never touched.
#pragma once

#include <string>

namespace koru {

// The size preset (0..3) of "640x480", "800x600", "1024x768" or "1280x720"; -1 for any other.
int NewGameSizePreset(const std::string& size);

// Writes the new game's source tree to `directory` (which must not exist or be empty) for size
// preset 0..3; its title and settings name come from the folder's name. False with a one-line
// reason, and nothing written, when the folder is not empty or a file cannot be written.
bool MakeNewGame(const std::string& directory, int sizePreset, std::string* error);

}  // namespace koru
