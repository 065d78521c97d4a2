// The status screen (screenOverlay 6): one picture of the player's progress, built when it
// opens: the rank mark by V33, the lit entries by F30..F43, the cleared heroines by
// F101..F107, and the heroine chosen (V32) marked. It opens over the game (the message window's
// status button) or over a map, and a right click closes it.
//
// Owns GameState::status. Reads V32, V33, F30..F43, F101..F107; writes screenOverlay.
#pragma once

namespace koru {

class Engine;

// Builds the picture and opens the overlay; does nothing while another overlay screen is open.
void OpenStatusScreen(Engine& engine);
void DrawStatusScreen(Engine& engine);
// A press: the right button closes the screen, the left one does nothing.
void ClickStatusScreen(Engine& engine, int pressedButtons);
void CloseStatusScreen(Engine& engine);
// Makes the drawable copy anew from the built picture.
void RemakeStatusImage(Engine& engine);

// Fills routes.openStatusScreen, routes.overlays[6] and the composition's hooks.
void InstallStatusScreen(Engine& engine);

}  // namespace koru
