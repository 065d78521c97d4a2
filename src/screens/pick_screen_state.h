// PickScreenState: the pick screens' group of GameState (gameMode 4): which screen is open, the
// item under the pointer, the locations read from the game's "mapctrl" data script, the
// screen's pictures and, per group, the locations placed in its icon slots.
//
// Written by the pick screens (screens/pick_screen.h). Plain data only.
#pragma once

#include <array>
#include <string>

namespace koru {

// Screens, by the mode digit of their "mapctrl" section.
constexpr int kPickHeroineSelect = 0;
constexpr int kPickTownMap = 1;
constexpr int kPickResortMap = 2;

constexpr int kPickHeroines = 7;
constexpr int kPickLocations = 200;  // location 0 is never shown
constexpr int kPickGroups = 4;
constexpr int kPickGroupSlots = 10;
constexpr int kPickIcons = 15;

// Hovered items on the maps: 1..40 a slot (10 x (group - 1) + slot + 1), then the buttons.
constexpr int kPickHitEventButton = 41;   // icon 13
constexpr int kPickHitResortButton = 42;  // icon 15
constexpr int kPickHitStatusButton = 43;  // icon 14

struct PickLocation {
  int icon = 0;        // 1..15
  int group = 0;       // 1..4; 0 ends the placement wherever such a location is shown
  std::string target;  // "NAME" or "NAME:LABEL"; empty: picking it does nothing
};

// A map icon's normal [0] and hovered [1] picture.
struct PickIconPair {
  std::array<int, 2> images{-1, -1};
};

struct PickScreenState {
  bool open = false;
  int mode = kPickHeroineSelect;
  int hovered = 0;  // 0 nothing; 1..7 a heroine; 1..40 a map slot; 41..43 a button
  std::array<PickLocation, kPickLocations> locations;
  // The base picture (with the clear marks blended in on the select screen) and the colour map
  // the pointer is tested against; the colour map is never drawn.
  int baseMemoryImage = -1;
  int baseImage = -1;
  int colourMemoryImage = -1;
  // Select screen: the hovered-heroine pictures "chara1".."chara7".
  std::array<int, kPickHeroines> heroineMemoryImages{-1, -1, -1, -1, -1, -1, -1};
  std::array<int, kPickHeroines> heroineImages{-1, -1, -1, -1, -1, -1, -1};
  // Maps: the pictures of icons 1..15.
  std::array<PickIconPair, kPickIcons> iconMemoryImages;
  std::array<PickIconPair, kPickIcons> iconImages;
  // The location placed in each slot of each group this frame; 0 none.
  std::array<std::array<int, kPickGroupSlots>, kPickGroups> slotLocations{};
};

}  // namespace koru
