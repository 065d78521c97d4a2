// The game builder behind `koru-tool build`: turns an author's source tree into a game folder.
//
//   SRC/config.ini          -> OUT/_CONFIG.KRU   (the readable configuration, UTF-8)
//   SRC/scripts/*.S         -> OUT/kr_scr.kru    (UTF-8 or cp932; scripts.lst orders them)
//   SRC/pictures/*.png      -> OUT/kr_gra.kru    (entry names: the file names, upper-cased)
//   SRC/music/*.wav         -> OUT/kr_bgm.kru    (M01.wav is music 1; M01.loop holds the loop
//                                                 start in sample frames)
//   SRC/movies/*.mpg        -> OUT/kr_anim.kru
//   SRC/voice/*.ogg         -> OUT/kr_cv/        SRC/effects/*.ogg -> OUT/kr_se/
//
// Encoded pictures and music are kept in OUT/.koru-build, keyed by each source's size and a
// hash of its bytes, so a second build encodes only what changed; an output whose bytes would not
// change is not written again. Every fault of every input is collected first (besides inputs
// that cannot be read: voices, effects and movies the engine's decoders refuse, music not named
// as the engine asks for it, loop files without a number, no "_start", a configuration key given
// twice, files of those folders the build would not read); with any fault nothing is written at
// all, and each output is otherwise replaced whole (temporary file and rename).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace koru {

struct GameBuildOptions {
  int jobs = 2;  // threads that encode pictures and music
  // Called as encoding goes on: what is being done, items done, items in all.
  std::function<void(const std::string& stage, int done, int total)> progress;
};

struct GameBuildResult {
  std::vector<std::string> errors;   // "pictures/BG01.png: ..." and so on, UTF-8
  std::vector<std::string> written;  // the outputs (re)written, relative to OUT
  int encoded = 0;                   // pictures and music encoded (not taken from the cache)
};

// False when any error was found; then nothing in OUT was written.
bool BuildGame(const std::string& sourceDirectory, const std::string& outDirectory,
               const GameBuildOptions& options, GameBuildResult* result);

}  // namespace koru
