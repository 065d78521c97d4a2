/*
 * Handlers for SAVECTRL, SETNAME, EXITGAME and WEB. Each reads its operands from the record and
 * refuses a record that is too short. SAVECTRL then ends only its record. The other three end the
 * frame after asking a panel or handing an address to the desktop, so the script goes on in a
 * later frame. EXITGAME writes the global file before it puts its question.
 */
#include "screens/screen_commands.h"

#include "core/engine.h"
#include "platform/text_encoding.h"
#include "screens/system_menu.h"
#include "screens/window_modes.h"
#include "script/compiled_script.h"

namespace koru {

bool OpSaveControl(Engine& engine, Record& record) {
  const int level = record.U8();
  if (record.bad) return RefuseShortRecord(engine, record);
  engine.state.vars.s[0] = level;
  RefreshWindowMenu(engine, 0);
  return EndRecord(engine, record);
}

bool OpSetName(Engine& engine, Record& record) {
  AskPanel(engine, PanelText(kPanelHeroName), kPanelHeroName);
  return EndFrame(engine, record);
}

bool OpExitGame(Engine& engine, Record& record) {
  Call(engine.state.routes.writeGlobalFile, engine);
  AskPanel(engine, PanelText(kPanelQuit), kPanelQuit);
  return EndFrame(engine, record);
}

bool OpWeb(Engine& engine, Record& record) {
  const int index = record.Text();
  if (record.bad) return RefuseShortRecord(engine, record);
  const std::string& stored = TextOf(engine.state.slots[record.slot], index, engine.reporter);
  // The desktop's browser opens beside the game: a game covering the screen becomes a window
  // first.
  if (engine.state.display.windowMode != 0) SetWindowMode(engine, 0);
  // An address the platform refuses is reported as a run-time script error. The frame still ends
  // as usual, so the script goes on past WEB.
  if (!engine.platform.OpenAddress(Cp932ToUtf8(stored))) {
    engine.reporter.ScriptError(kRunTimeError, "WEB: \"" + stored +
                                                   "\" is not an http:, https: or mailto: "
                                                   "address and was not opened");
  }
  return EndFrame(engine, record);
}

}  // namespace koru
