// The settings screen (screenOverlay 4): one picture with up to 82 controls whose rectangles
// come from the configuration (choices, switches, sliders with a knob and optional step
// buttons, buttons), a lit version that shows what is selected and a hover version. Every
// setting is a G variable (G52..G98, kept in the global save file); the window mode is the
// settings value "CFG_SCR". Changes act at once (volumes, sound switches, window mode); cancel
// puts G55..G99 and the window mode back. The font chooser inside the screen lists the
// installed Japanese faces and rebuilds the message font set, showing a progress bar meanwhile.
//
// Owns GameState::settingsScreen. Reads the settings rectangles, the step-button geometry
// (settings extras 0..5), the four script variables bound to G86..G89, the default volumes
// (entries 167..171) and window opacity (entry 166); writes the G bank, screenOverlay,
// textSpeed, the message font set and machine.fontName/fontStep; switches window modes and
// writes "CFG_SCR"; writes the global save file on closing.
#pragma once

#include "script/interpreter.h"

namespace koru {

class Engine;

// Opens the screen over the current scene. Does nothing while another overlay screen is open.
void OpenSettingsScreen(Engine& engine);
// The pointer moved to (mouseX, mouseY); with the left button held a hovered slider follows it.
void UpdateSettingsHover(Engine& engine);
// A press: the left button acts on the hovered control, the right one cancels the screen (or
// the font chooser while it is open).
void ClickSettingsScreen(Engine& engine, int pressedButtons);
void DrawSettingsScreen(Engine& engine);
// Closes, keeping the settings (`keep`) or putting the backup back; then the four game options
// go to their script variables, the text speed is derived and the global file is written.
void CloseSettingsScreen(Engine& engine, bool keep);
// Remakes the drawable copies of the screen's pictures; closes the font chooser if open.
void RemakeSettingsImages(Engine& engine);
// Every setting to its default (G59 and the window mode stay); the message font too.
void RestoreDefaultSettings(Engine& engine);
// The frame's step while the screen is open: counts the input lock down.
void SettingsScreenStep(Engine& engine);

// The script's CONFIG: opens the screen; ends the frame.
bool OpConfig(Engine& engine, Record& record);

// The routes (openSettingsScreen, overlay 4) and the composition's drawing and rebuild hooks.
void InstallSettingsScreen(Engine& engine);

}  // namespace koru
