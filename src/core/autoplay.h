// Autoplay: the engine plays itself for demos and long headless runs. It acts only through the
// input devices, as a player would: whenever the story waits for a click it clicks (after a
// pause, so each page can be seen), and at a choice or a click map it moves the pointer onto an
// item picked by its own seeded generator and clicks there. Same seed, same road.
#pragma once

#include <cstdint>
#include <functional>

namespace koru {

class Engine;

// What autoplay is choosing among: the bars of a choice, the regions of a click map, the items a
// pick screen offers.
enum class AutoplayBranch { kChoice, kClickMap, kPick };

// Chooses the 0-based item to take among `count` (a tool that steers autoplay, such as the route
// explorer). A value outside 0..count-1 leaves the choice to the seeded generator.
using AutoplayChooser = std::function<int(Engine&, AutoplayBranch kind, int count)>;

struct AutoplayState {
  bool enabled = false;
  uint64_t random = 0;  // the generator's state, from the seed
  int waited = 0;       // frames spent in the current wait
  int target = 0;       // the 1-based item chosen at the current choice or map, 0 none yet
  bool releaseNext = false;
  // Empty: the seeded generator chooses; it is then never consulted, so a seed's road stays the
  // same whether or not a tool could have steered it.
  AutoplayChooser chooser;
  // Frames a page stays before the click, the pointer rests on an item before the click, and an
  // ended story stays before the run quits. A player who reads at once (the explorer) sets them
  // to 1; with clickThroughTyping a page being typed is clicked too, which shows it whole.
  int pageFrames = 45;
  int choiceFrames = 20;
  int endFrames = 120;
  bool clickThroughTyping = false;
};

// Seeds the generator. Called once when the engine starts with autoplay.
void StartAutoplay(AutoplayState& autoplay, uint32_t seed);

// One frame of autoplay, before the frame's input is read.
void AutoplayStep(Engine& engine, AutoplayState& autoplay);

}  // namespace koru
