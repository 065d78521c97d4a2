// The staff roll: a mode of the script (gameMode 7) in which the script's text lines become
// lines that rise from the lower part of the screen and fade out near the top, its background
// commands cross-fade a background of the roll, and its empty lines leave gaps. The script is
// paced by the roll: the frame step runs one record whenever the roll asks for the next line.
// ROLLMODE 0 fades the whole roll out and hands the screen back to the script. Once the game
// has been cleared (E999), a click makes the roll run thirty times as fast.
//
// Owns GameState::roll. Writes gameMode (7 while the roll runs, 1 when it has faded out), S17
// (1 while the roll runs: the music plays once), lateFrames (cleared after the roll used it)
// and, at the end of the roll, waitState. Reads S16 (the display's rate), E999, configuration
// entry 17 (the text cell pitch) and the message font. Drawing goes through the composition's
// drawRoll hook; input and the frame step through routes.modes[7]; the interpreter reaches the
// roll through routes.addRollLine and routes.setRollBackground.
#pragma once

#include <string>

#include "script/interpreter.h"

namespace koru {

class Engine;

// Lines start this far down the screen, whatever the game's height.
constexpr int kRollLineStartY = 600;
// Steps per frame once a click has sped the roll up.
constexpr int kRollFastSteps = 30;

// Enters the roll: the settings stored (the interval in tenths of a millisecond; a line height
// of 0 counts as 40), every line and background empty, the first record requested, gameMode 7,
// S17 1. A roll already running is dropped first.
void StartRoll(Engine& engine, int centreX, int intervalMs, int lineHeight);
// The next line: the ring moves on one slot and the text is lettered into it, centred on the
// roll's centre, starting at y 600 and opacity 1. An empty text leaves the slot empty, a gap of
// one interval. The request for a record is answered either way. A line too wide for an image
// is reported and left out.
void AddRollLine(Engine& engine, const std::string& text);
// A background command during the roll: the other slot takes the picture at opacity 0 and
// becomes the one fading in. A missing picture is reported; its slot stays empty, so the other
// background still fades out. The request for a record stays open.
void SetRollBackground(Engine& engine, const std::string& name);
// ROLLMODE 0: the lines stop and lose their memory images, the backgrounds forget their
// names, and the fade-out starts. Outside the roll it does nothing.
void EndRoll(Engine& engine);
// The frame's movement: 30 steps once sped up, else 1 + lateFrames (which is then cleared).
// Each step rises every line by one pixel and fades it in, or out below y 128, releasing it at
// y 0; moves the cross-fade of the backgrounds on by one; and asks for the next record once
// the interval has passed. Nothing moves during the fade-out.
void UpdateRoll(Engine& engine);
// Draws the backgrounds and the lines under the fade-out's master opacity; when the fade-out
// has run its 256 frames the roll ends (FinishRoll).
void DrawRoll(Engine& engine);
// A press during the roll: once the game has been cleared (E999) the roll runs fast until its
// end.
void ClickRoll(Engine& engine);
// The end of the fade-out: every image of the roll released, the picture cache emptied and
// the drawable images rebuilt, gameMode 1, S17 0. Waits set by records during the roll are
// dropped: the roll took every click, so nothing could have ended them.
void FinishRoll(Engine& engine);
// Leaves the roll at once, without a fade (a return to the script, a load): every image of the
// roll released, S17 0. gameMode is left to the caller.
void DropRoll(Engine& engine);

// The script's side: ROLLMODE (on, centre x, interval, line height): the voice stops, then
// StartRoll or EndRoll. BLANK: an empty line of the roll during the roll, nothing otherwise.
bool OpRollMode(Engine& engine, Record& record);
bool OpBlankLine(Engine& engine, Record& record);

// routes.modes[7] (press, step, close), routes.addRollLine, routes.setRollBackground, and the
// composition's drawRoll and image-rebuild hooks.
void InstallStaffRoll(Engine& engine);

}  // namespace koru
