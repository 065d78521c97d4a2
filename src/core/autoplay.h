// Autoplay: the engine plays itself for demos and long headless runs. It acts only through the
// input devices, as a player would: whenever the story waits for a click it clicks (after a
// pause, so each page can be seen), and at a choice or a click map it moves the pointer onto an
// item picked by its own seeded generator and clicks there. Same seed, same road.
#pragma once

#include <cstdint>

namespace koru {

class Engine;

struct AutoplayState {
  bool enabled = false;
  uint64_t random = 0;  // the generator's state, from the seed
  int waited = 0;       // frames spent in the current wait
  int target = 0;       // the 1-based item chosen at the current choice or map, 0 none yet
  bool releaseNext = false;
};

// Seeds the generator. Called once when the engine starts with autoplay.
void StartAutoplay(AutoplayState& autoplay, uint32_t seed);

// One frame of autoplay, before the frame's input is read.
void AutoplayStep(Engine& engine, AutoplayState& autoplay);

}  // namespace koru
