#include "save/save_commands.h"

#include "core/engine.h"
#include "core/input.h"
#include "graphics/movement.h"
#include "graphics/picture_cache.h"
#include "save/save_data.h"
#include "script/compiled_script.h"

namespace koru {

bool OpTitle(Engine& engine, Record& record) {
  const int text = record.Text();
  if (record.bad) return RefuseShortRecord(engine, record);
  engine.state.save.captionText = TextOf(engine.state.slots[record.slot], text, engine.reporter);
  LoadPicture(engine, "");  // the empty name empties the picture cache
  return EndRecord(engine, record);
}

bool OpGameClear(Engine& engine, Record& record) {
  SetFlagE(engine.state.vars, 999);
  WriteSaveFile(engine, 0);
  ReturnToScript(engine);
  LoadPicture(engine, "");
  RestoreImages(engine, 1);
  // The position stays on this record: the cleared game waits here for the player, one pass
  // a frame (the reset may have asked for the interpreter to run again at once).
  engine.state.script.position[record.slot] = static_cast<int32_t>(record.start);
  engine.state.modes.rerunInterpreter = 0;
  return true;
}

bool OpLoad(Engine& engine, Record& record) {
  const int slot = record.U8();
  if (record.bad) return RefuseShortRecord(engine, record);
  // The frame ends after this record; a restored slot then moves the position itself.
  const bool endsFrame = EndFrame(engine, record);
  if (slot != 0) {
    // A restored game starts with its next frame.
    if (ReadSaveFile(engine, slot)) engine.state.modes.rerunInterpreter = 0;
  } else {
    Call(engine.state.routes.openSaveScreen, engine, kSaveScreenLoad);
  }
  return endsFrame;
}

}  // namespace koru
