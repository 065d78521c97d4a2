// The developer's log windows: one memory image per log list, redrawn when its list changed, and
// shown over the game screen while F12 has them on (developer configuration only). The windows
// stack from the top-left corner: the error log first, then every other list that holds lines.
//
// Touches the platform's memory and drawable images and the ErrorReporter's window state; reads
// the current line of the script slot numbered like each list, to highlight it.
#pragma once

namespace koru {

class Engine;

// (Re)creates the five log window images from each window's width and height; lines per window
// := height / 16. Called again after the library's images were released.
void CreateLogWindows(Engine& engine);

// Toggles the log windows when F12 went down this frame (developer configuration only).
void ToggleLogWindowsOnKey(Engine& engine);

// Redraws changed windows (while the log view state is below 2) and draws the shown windows on
// the screen. Does nothing in the release configuration or while the windows are off.
void DrawLogWindows(Engine& engine);

}  // namespace koru
