// The script's sound commands: the interpreter's handlers for the records that play voices,
// effects, loop effects, multi sounds, music and movies. Each handler reads its operands, hands
// them to the sound operations (sound/sound.h, sound/movie.h) and ends the record as its command
// does. A record shorter than its operands stops the script with a report.
#pragma once

#include "script/interpreter.h"

namespace koru {

class Engine;

// CV: unless skipping, PlayVoice; lastVoice := the name, and the page's voice while S1 is set.
bool OpVoice(Engine& engine, Record& record);
// SE, SELOOP, SEOFF (the loop effect then the effect, faded), SEFO (the effect faded out).
bool OpEffect(Engine& engine, Record& record);
bool OpLoopEffect(Engine& engine, Record& record);
bool OpEffectsOff(Engine& engine, Record& record);
bool OpEffectFadeOut(Engine& engine, Record& record);
// MULTI: a voice or effect in the first free multi slot.
bool OpMulti(Engine& engine, Record& record);
// MUSIC: n >= 0 plays (0 stops), negative fades out with step -n.
bool OpMusic(Engine& engine, Record& record);
// ANIM: voice and effect stopped, the movie started; ends the frame.
bool OpMovie(Engine& engine, Record& record);

}  // namespace koru
