/*
 * Turns the picture records of a compiled script into calls on the layer, movement, cache and
 * transition code. Each operation that has fields reads all of them first and refuses a short
 * record through RefuseShortRecord before it changes anything. It then finishes through EndRecord,
 * EndFrame or EndAndRerun, which also sets rerunInterpreter. Object commands write the S bank
 * directly: S199 for the object mode, S[200 + 8n + 1..] for object n, and rows of 20 from S400.
 */
#include "graphics/picture_commands.h"

#include <string>
#include <vector>

#include "core/engine.h"
#include "graphics/layers.h"
#include "graphics/movement.h"
#include "graphics/picture_cache.h"
#include "present/compose.h"
#include "present/transition.h"
#include "script/compiled_script.h"
#include "script/opcodes.h"
#include "script/variables.h"

namespace koru {
namespace {

// First variable of the rows operation 64 writes, and the length of a row.
constexpr int kObjectRowBase = 400;
// Row r starts at S[400 + 20r], so row 3 may write S460..S462.
constexpr int kObjectRowLength = 20;
// Operation 58 values: below this the frame loop steps once more; from the reset value up every
// object is emptied.
constexpr int kObjectModeRerunBelow = 2;
constexpr int kObjectModeReset = 4;

// Looks up text `index` in the script slot that the record belongs to.
std::string NameOf(Engine& engine, const Record& record, int index) {
  return TextOf(engine.state.slots[record.slot], index, engine.reporter);
}

// The frame loop runs the interpreter once more even when this record ends the frame.
bool EndAndRerun(Engine& engine, Record& record) {
  engine.state.modes.rerunInterpreter = 1;
  return EndRecord(engine, record);
}

// A new picture takes the speaker's name off the screen (its lettered image stays until the
// next name is set).
void RemoveSpeakerName(Engine& engine) {
  engine.state.graphics.window.nameState = 0;
  engine.state.message.nameString.clear();
}

bool BackgroundRecord(Engine& engine, Record& record, bool removeSprites) {
  const int code = record.U8();
  const int index = record.Text();
  if (record.bad) return RefuseShortRecord(engine, record);
  GameState& state = engine.state;
  const std::string name = NameOf(engine, record, index);
  // In the staff roll, the name goes to the roll's own route. The speaker name, the sprites and
  // the effect setting are left alone, and the frame ends.
  if (state.modes.gameMode == kModeStaffRoll) {
    Call(state.routes.setRollBackground, engine, name);
    return EndFrame(engine, record);
  }
  RemoveSpeakerName(engine);
  // The player's "screen effects off" setting (G62) turns the effect into none, unless the
  // script chose a blocking mode of its own (S3).
  int transition = code;
  // Example: code 7 with G62 set becomes 4 while S3 is 0, and stays 7 while S3 is 2. Code 0 stays
  // 0, and a code turned into 4 still ends through EndFrame.
  if (transition != 0 && state.vars.g[62] != 0 && state.vars.s[3] == 0) transition = 4;
  // Only OpBackground removes sprites, and only while spriteLayoutCount is above 0.
  if (removeSprites && state.graphics.spriteLayoutCount > 0) {
    // Capture the screen with the sprites still on it; the background's transition uses it.
    RemoveSprites(engine, 0);
    if (transition > 1) state.vars.s[14] = 0;
  }
  ShowBackground(engine, name, transition);
  return transition == 0 ? EndRecord(engine, record) : EndFrame(engine, record);
}

}  // namespace

// ---- Background and sprites ----

bool OpBackground(Engine& engine, Record& record) { return BackgroundRecord(engine, record, true); }

bool OpBackgroundKeep(Engine& engine, Record& record) {
  return BackgroundRecord(engine, record, false);
}

bool OpSprites(Engine& engine, Record& record) {
  const int transition = record.U8();
  const int count = record.U8();
  // count is one byte, so at most 255 names are read.
  std::vector<int> indexes(size_t(count), -1);
  for (int& index : indexes) index = record.Text();
  if (record.bad) return RefuseShortRecord(engine, record);
  std::vector<std::string> names;
  names.reserve(indexes.size());
  for (int index : indexes) names.push_back(NameOf(engine, record, index));
  RemoveSpeakerName(engine);
  // All names are staged together before ShowSprites shows them with the record's transition.
  StageSprites(engine, names);
  ShowSprites(engine, transition);
  return EndRecord(engine, record);
}

bool OpRemoveSprites(Engine& engine, Record& record) {
  const int transition = record.U8();
  if (record.bad) return RefuseShortRecord(engine, record);
  RemoveSprites(engine, transition);
  return EndRecord(engine, record);
}

bool OpPlaceSprite(Engine& engine, Record& record) {
  const int slot = record.U8();
  const int index = record.Text();
  const int x = record.I16();
  const int y = record.I16();
  if (record.bad) return RefuseShortRecord(engine, record);
  PlaceSprite(engine, slot, NameOf(engine, record, index), x, y);
  // Placing or clearing one sprite, and setting its position, alpha or zoom, each end with a
  // rerun, unlike OpSprites and OpRemoveSprites.
  return EndAndRerun(engine, record);
}

bool OpClearSprite(Engine& engine, Record& record) {
  const int slot = record.U8();
  if (record.bad) return RefuseShortRecord(engine, record);
  ClearSprite(engine, slot);
  return EndAndRerun(engine, record);
}

bool OpSpritePosition(Engine& engine, Record& record) {
  const int slot = record.U8();
  const int x = record.I16();
  const int y = record.I16();
  record.I16();  // compiled, never used
  if (record.bad) return RefuseShortRecord(engine, record);
  SetSpritePosition(engine, slot, x, y);
  return EndAndRerun(engine, record);
}

bool OpSpriteAlpha(Engine& engine, Record& record) {
  const int slot = record.U8();
  const int alpha = record.U8();
  if (record.bad) return RefuseShortRecord(engine, record);
  SetSpriteAlpha(engine, slot, alpha);
  return EndAndRerun(engine, record);
}

bool OpSpriteZoom(Engine& engine, Record& record) {
  const int slot = record.U8();
  const int zoom = record.I16();
  record.I16();  // compiled, never used
  if (record.bad) return RefuseShortRecord(engine, record);
  SetSpriteZoom(engine, slot, zoom);
  return EndAndRerun(engine, record);
}

bool OpBring(Engine& engine, Record& record) {
  record.U8();  // FAST, normal or SLOW: no difference at run time
  const int count = record.U8();
  std::vector<int> numbers(size_t(count), 0);
  // Each sprite number is one byte, handed to BringSprites as read.
  for (int& number : numbers) number = record.U8();
  if (record.bad) return RefuseShortRecord(engine, record);
  BringSprites(engine, numbers);
  return EndRecord(engine, record);
}

bool OpMoveSprite(Engine& engine, Record& record) {
  const int kind = record.opcode - kOpInSpr;  // IN_SPR, OUT_SPR, MOV_SPR follow each other
  const int slot = record.U8();
  const int duration = record.I16();
  const int x = record.I16();
  const int y = record.I16();
  if (record.bad) return RefuseShortRecord(engine, record);
  MoveSprite(engine, kind, slot, duration, x, y);
  // MoveSprite blocks for the whole movement and checks kind and slot itself. This record then
  // ends the frame, while OpMoveObject ends through EndRecord.
  return EndFrame(engine, record);
}

// ---- Objects ----

bool OpSetObject(Engine& engine, Record& record) {
  const int slot = record.U8();
  const int index = record.Text();
  const int x = record.I16();
  const int y = record.I16();
  record.U8();  // compiled, never used
  if (record.bad) return RefuseShortRecord(engine, record);
  // Setting or clearing an object reruns the interpreter as well.
  SetObject(engine, slot, NameOf(engine, record, index), x, y);
  return EndAndRerun(engine, record);
}

bool OpClearObject(Engine& engine, Record& record) {
  const int slot = record.U8();
  if (record.bad) return RefuseShortRecord(engine, record);
  ClearObject(engine, slot);
  return EndAndRerun(engine, record);
}

bool OpMoveObject(Engine& engine, Record& record) {
  // The kind comes from the record, not from the opcode as it does for sprites; MoveObject checks
  // it.
  const int kind = record.U8();
  const int slot = record.U8();
  const int duration = record.I16();
  const int x = record.I16();
  const int y = record.I16();
  record.I16();  // compiled and handed on by the engine, never used
  if (record.bad) return RefuseShortRecord(engine, record);
  MoveObject(engine, kind, slot, duration, x, y);
  return EndRecord(engine, record);
}

bool OpObjectVariables(Engine& engine, Record& record) {
  const int count = record.U8();
  // refs[0] gives the object; the other count - 1 references are its values, stored from S[200 +
  // 8n + 1] on.
  std::vector<uint16_t> refs(size_t(count), 0);
  for (uint16_t& ref : refs) ref = record.U16();
  if (record.bad) return RefuseShortRecord(engine, record);
  if (count == 0) return EndRecord(engine, record);
  Variables& vars = engine.state.vars;
  const int32_t slot = ReadRef(vars, refs[0], engine.reporter);
  const int64_t first = 200 + 8 * int64_t(slot) + 1;
  // The last index written is first + count - 2, so object 2 with count 4 writes S217..S219. The
  // 64-bit sum keeps a large slot from wrapping, and nothing is written when the record is
  // refused.
  if (slot < 0 || first + count - 2 >= kSBankSize) {
    engine.reporter.ScriptError(kRunTimeError,
                                "OBJ: object " + std::to_string(slot) + " is out of range");
    return EndRecord(engine, record);
  }
  // Each value is read just before it is stored, so a reference may read what the command
  // stored a step earlier.
  for (int i = 1; i < count; ++i) {
    vars.s[size_t(first + i - 1)] = ReadRef(vars, refs[size_t(i)], engine.reporter);
  }
  return EndRecord(engine, record);
}

bool OpObjectMode(Engine& engine, Record& record) {
  const int mode = record.U8();
  if (record.bad) return RefuseShortRecord(engine, record);
  // Modes 0 and 1 store in S199 and rerun, 2 and 3 only store, and 4 and above reset every object
  // and leave S199 as it was.
  if (mode < kObjectModeRerunBelow) engine.state.modes.rerunInterpreter = 1;
  if (mode >= kObjectModeReset) {
    ResetObjects(engine);
  } else {
    engine.state.vars.s[199] = mode;
  }
  return EndRecord(engine, record);
}

bool OpObjectRow(Engine& engine, Record& record) {
  const int row = record.U8();
  const uint16_t first = record.U16();
  const uint16_t second = record.U16();
  if (record.bad) return RefuseShortRecord(engine, record);
  const int base = kObjectRowBase + kObjectRowLength * row;
  // The check comes before anything is written, so a row reaching past the bank stores nothing.
  if (base + 2 >= kSBankSize) {
    engine.reporter.ScriptError(
        kRunTimeError,
        "OP64: row " + std::to_string(row) + " reaches past S" + std::to_string(kSBankSize - 1));
    return EndRecord(engine, record);
  }
  Variables& vars = engine.state.vars;
  // The row's first variable is set to 1 only while it is 0; any other value is kept.
  if (vars.s[size_t(base)] == 0) vars.s[size_t(base)] = 1;
  vars.s[size_t(base) + 1] = ReadRef(vars, first, engine.reporter);
  vars.s[size_t(base) + 2] = ReadRef(vars, second, engine.reporter);
  return EndRecord(engine, record);
}

// ---- Face and overlay ----

bool OpFace(Engine& engine, Record& record) {
  const int transition = record.U8();
  const int index = record.Text();
  if (record.bad) return RefuseShortRecord(engine, record);
  ShowFace(engine, NameOf(engine, record, index), transition);
  // Only a face shown with transition 0 reruns the interpreter; OpOverlay never does.
  if (transition == 0) engine.state.modes.rerunInterpreter = 1;
  return EndRecord(engine, record);
}

bool OpOverlay(Engine& engine, Record& record) {
  const int transition = record.U8();
  const int index = record.Text();
  if (record.bad) return RefuseShortRecord(engine, record);
  ShowOverlay(engine, NameOf(engine, record, index), transition);
  return EndRecord(engine, record);
}

// ---- Shake and transitions ----

bool OpShake(Engine& engine, Record& record) {
  const int kind = record.U8();
  const int amplitude = record.I16();
  const int count = record.I16();
  if (record.bad) return RefuseShortRecord(engine, record);
  StartShake(engine, kind, amplitude, count);
  return EndRecord(engine, record);
}

bool OpUpdate(Engine& engine, Record& record) {
  const int transition = record.U8();
  if (record.bad) return RefuseShortRecord(engine, record);
  StartTransition(engine, transition);
  return EndFrame(engine, record);
}

bool OpMask(Engine& engine, Record& record) {
  const int index = record.Text();
  if (record.bad) return RefuseShortRecord(engine, record);
  LoadRulePicture(engine, NameOf(engine, record, index));
  return EndFrame(engine, record);
}

bool OpMakeMask(Engine& engine, Record& record) {
  const int pattern = record.U8();
  if (record.bad) return RefuseShortRecord(engine, record);
  MakeRulePattern(engine, pattern);
  return EndRecord(engine, record);
}

bool OpRuleFade(Engine& engine, Record& record) {
  const int duration = record.I16();
  const int index = record.Text();
  if (record.bad) return RefuseShortRecord(engine, record);
  // In skip mode the rule fade is dropped without reading its name, and the record ends through
  // EndRecord instead of EndFrame.
  if (engine.state.modes.skipMode != 0) return EndRecord(engine, record);
  StartRuleTransition(engine, duration, NameOf(engine, record, index));
  return EndFrame(engine, record);
}

// ---- Scroll and rebuild ----

bool OpScroll(Engine& engine, Record& record) {
  const int index = record.Text();
  const int direction = record.U8();
  const int speed = record.U8();
  if (record.bad) return RefuseShortRecord(engine, record);
  // ScrollPicture returns when the scroll is over or has been stopped by a mouse button.
  ScrollPicture(engine, NameOf(engine, record, index), direction, speed);
  return EndRecord(engine, record);
}

bool OpMemClr(Engine& engine, Record& record) {
  LoadPicture(engine, "");  // the empty name empties the picture cache
  // With redraw 1 the scene is shown again too. Objects reload through LoadPicture and, with the
  // cache empty, are decoded anew.
  RestoreImages(engine, 1);
  return EndRecord(engine, record);
}

}  // namespace koru
