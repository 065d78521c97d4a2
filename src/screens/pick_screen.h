// The pick screens (gameMode 4), opened by the script's MAP command: the heroine select screen
// and two maps on which the player picks a target with the mouse. Their layout is the game's
// own: picture names, positions and the flags and variables they read are fixed here; what a
// map offers comes from the game's data script "mapctrl".
//
// "mapctrl" holds one section per screen: a line ":NAME", a line "MODE:d" (d the screen: 0 the
// select screen, 1 the town map, 2 the resort map), then for the maps one line per location,
// "NUMBER,ICON,GROUP,TARGET". Location n (1..199) is shown while V(800 + n) is not 0; shown
// locations take the icon slots of their group in order of their numbers.
//
// Regions are found with a colour map: an invisible picture of the same layout in which each
// clickable region is painted in its own colour.
//
// Owns GameState::pick. Reads V31, V800..V999, F26, F27, F29, F101..F107; writes V32 (the
// heroine picked), gameMode, skipMode, slot 1 (the data script) and save slot 81 (the automatic
// save made when a screen opens). A pick calls its target as a script (Jump), so the map's
// script goes on once the target returns.
#pragma once

#include <string>
#include <vector>

#include "script/interpreter.h"

namespace koru {

class Engine;

// Opens the screen whose "mapctrl" section is `name` (any letter case). Without "mapctrl",
// without the section or without its "MODE:" line nothing happens; damaged lines are reported
// and passed over.
void OpenPickScreen(Engine& engine, const std::string& name);
// Every frame in gameMode 4: the base, then the hovered heroine or the map's buttons and icons.
void DrawPickScreen(Engine& engine);
// The pointer moved to (mouseX, mouseY).
void UpdatePickHover(Engine& engine);
// A press: a left click picks what is hovered.
void ClickPickScreen(Engine& engine, int pressedButtons);
// Releases the screen's pictures and returns to the script (gameMode 1), the scene shown again.
void ClosePickScreen(Engine& engine);
// Makes the drawable copies anew from the memory images.
void RemakePickImages(Engine& engine);
// Scene capture in gameMode 4: the base picture copied onto `capture` at (0, 0), alpha included.
void CapturePickScreen(Engine& engine, int capture);

// For the engine's autoplay: one point of the game screen for every item the player could pick
// now (the status button left out), each a point where the pointer hovers that item.
struct PickPoint {
  int item = 0;
  int x = 0;
  int y = 0;
};
std::vector<PickPoint> PickScreenPoints(Engine& engine);

// MAP [name]: OpenPickScreen(name); ends the frame.
bool OpMap(Engine& engine, Record& record);

// Fills routes.modes[4] and the composition's drawing, capture and image-rebuild hooks.
void InstallPickScreen(Engine& engine);

}  // namespace koru
