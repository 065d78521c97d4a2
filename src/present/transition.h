// Screen transitions: the old screen is captured, the script builds the new scene, and each
// frame the old screen is drawn over it, less and less, by the effect of a one-byte code:
// alpha fades (1..3), rule wipes (5..10, 14..16, 19..24), strips (11..13), an iris (17, 18),
// a wipe through a rule picture (126) and a timed fade (127, from codes 128..255).
//
// Owns GraphicsState::transition (type, counters, old screen, rule images). Reads and writes
// S3 (blocking mode), S11 (speed selector), S19 (cut by the player), busyState and
// rerunInterpreter; reads skipMode and lateFrames.
#pragma once

#include <cstdint>
#include <string>

#include "core/engine.h"

namespace koru {

// Starts transition `code`. -1 does nothing, nor does any code in skip mode while S3 is 0.
// Code 4 means none (and ends a held capture). Code 0 captures the screen and holds the capture
// for the next start in the same interpreter run; every other code captures (unless a capture
// is held), sets the effect's counters and busyState := 2 - S3. Codes 25..127 are taken as 4:
// they name no effect (the rule picture and timed fade are reached through their own starts).
void StartTransition(Engine& engine, int code);
// The rule-picture wipe of `durationMs` through picture `name`, over the screen captured
// before. A duration of 0 or less ends at once.
void StartRuleTransition(Engine& engine, int durationMs, const std::string& name);
// Loads picture `name` as the rule for the wipes of types 5..10. The empty name forgets the
// rule picture's name and memory image (the rule image in use stays).
void LoadRulePicture(Engine& engine, const std::string& name);
// Writes rule pattern 0..9 into a new rule image (other numbers give an all-zero rule).
void MakeRulePattern(Engine& engine, int pattern);
// Writes rule pattern `pattern` into width x height rule values (rows follow directly); random
// values are the low bytes of the run-time random generator.
void WriteRulePattern(uint8_t* values, int width, int height, int pattern, Variables& vars);
// The player's click while busyState is 2: the transition ends at once and S19 := 1.
void CutTransition(Engine& engine);
// Draws the old screen for this frame and advances the effect by 1 + lateFrames steps (types
// 126 and 127: 17 ms per drawn frame); the last step ends the transition.
void DrawTransition(Engine& engine);

}  // namespace koru
