// The movie player: a movie file (extracted from the movie archive) decoded with FFmpeg into the
// movie image that the frame composition draws, its sound into the mixer. Pictures follow the
// engine clock (virtual in headless runs), so a movie shows the same frames on every run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace koru {

class Engine;
class Mixer;
class Platform;

struct MovieDecoder;

struct MoviePlayer {
  MoviePlayer();
  ~MoviePlayer();
  std::unique_ptr<MovieDecoder> decoder;
  int sound = -1;        // the movie's sound in the mixer
  int memoryImage = -1;  // the frame being shown
  uint32_t startClock = 0;
};

// ANIM: stops the voice and the effect; a non-empty name (a leading "#" removed) is extracted
// and played; busyState := 1 while it plays. A movie that cannot be opened is reported, its
// temporary file deleted, and the script goes on.
void PlayMovie(Engine& engine, const std::string& name);
// The movie hook of the frame composition: advances the picture to the clock and answers
// whether the movie still plays (it may replace `graphics.movieImage` with the new frame).
bool MovieStep(Engine& engine);
// Stops the movie playing, if any: image released, sound stopped, temporary file deleted,
// busyState 0. True when one was playing.
bool StopMovie(Engine& engine);

// Opens a movie file as ANIM would and decodes its first picture: false, with the reason, for a
// file the player would refuse (the game builder's check).
bool CheckMovieFile(const std::string& path, std::string* error);

// Reads a whole movie file for tests and tools: frame count, size, sound length (mix frames).
bool ProbeMovie(const std::string& path, int* frames, int* width, int* height, size_t* soundFrames,
                std::string* error);

}  // namespace koru
