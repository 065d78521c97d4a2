// The script's picture commands: the interpreter's handlers for the records that change the
// scene (background, sprites, objects, face, overlay), shake it, start transitions and rule
// wipes, move sprites and objects, scroll a large picture and rebuild the drawable images. Each
// handler reads its operands from the record, hands them to the graphics operations
// (graphics/layers.h, graphics/movement.h, present/compose.h, present/transition.h) and ends
// the record as its command does: with the common tail, by ending the frame, or by asking the
// frame loop to step once more (rerunInterpreter). A record shorter than its operands stops the
// script with a report.
//
// Touches GameState through those operations, and directly: rerunInterpreter, the speaker
// name (nameState and the message text's nameString), S14 (BG hides the window), S199..S455
// (the object variables) and the slot position.
#pragma once

#include "script/interpreter.h"

namespace koru {

class Engine;

// BG and GRA (background, sprites removed first), BGKEEP (sprites kept).
bool OpBackground(Engine& engine, Record& record);
bool OpBackgroundKeep(Engine& engine, Record& record);
// SPR: stages up to five sprite names and shows them in the arranged layout.
bool OpSprites(Engine& engine, Record& record);
// CLRS and CLRB: removes every sprite with a transition.
bool OpRemoveSprites(Engine& engine, Record& record);
// CHAR, DEL_CHAR, POS_SPR, TRANS_SPR, ZOOM_SPR: one sprite in the free layout; all rerun.
bool OpPlaceSprite(Engine& engine, Record& record);
bool OpClearSprite(Engine& engine, Record& record);
bool OpSpritePosition(Engine& engine, Record& record);
bool OpSpriteAlpha(Engine& engine, Record& record);
bool OpSpriteZoom(Engine& engine, Record& record);
// BRING: the zoom of the arranged sprites.
bool OpBring(Engine& engine, Record& record);
// IN_SPR, OUT_SPR, MOV_SPR: a blocking sprite movement; ends the frame.
bool OpMoveSprite(Engine& engine, Record& record);

// OBJ_SET, OBJ_DEL (both rerun), OBJ_IN/OUT/MOV (blocking), OBJ (object variables from value
// references).
bool OpSetObject(Engine& engine, Record& record);
bool OpClearObject(Engine& engine, Record& record);
bool OpMoveObject(Engine& engine, Record& record);
bool OpObjectVariables(Engine& engine, Record& record);
// Operation 58 (no source form): 0..3 set S199 (0 and 1 also rerun); 4 and up empty every
// object slot and its variables.
bool OpObjectMode(Engine& engine, Record& record);
// Operation 64 (no source form): entry k of the 20-variable rows from S400 is marked used and
// given two values.
bool OpObjectRow(Engine& engine, Record& record);

// FACE (rerun when its transition is 0) and OVR.
bool OpFace(Engine& engine, Record& record);
bool OpOverlay(Engine& engine, Record& record);

// SHAKE; UPDATE (a transition on its own; ends the frame); MASK (a rule picture; ends the
// frame); MAKE_MASK (a generated rule); MFADE (a wipe through a rule picture over the screen
// captured before; ends the frame, nothing in skip mode).
bool OpShake(Engine& engine, Record& record);
bool OpUpdate(Engine& engine, Record& record);
bool OpMask(Engine& engine, Record& record);
bool OpMakeMask(Engine& engine, Record& record);
bool OpRuleFade(Engine& engine, Record& record);

// SCROLL: a picture larger than the screen travels across it in frames of its own.
bool OpScroll(Engine& engine, Record& record);
// MEMCLR: empties the picture cache and rebuilds every drawable image, the scene included.
bool OpMemClr(Engine& engine, Record& record);

}  // namespace koru
