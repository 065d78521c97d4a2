// The game reset (GAMEINIT and start-up) and the developer commands DBG_MODE and WATCH.
#include "core/engine.h"
#include "present/message_text.h"
#include "script/operations.h"
#include "script/variables.h"

namespace koru {
namespace {

// Horizontal sprite centres S70..S84 for arrangements of 1..5 sprites around the screen's middle
// m: one table for 800-pixel-wide games, one for every other width.
constexpr int kSpriteOffsets800[15] = {0,   -150, 150,  -250, 0, 250, -250, -100,
                                       100, 250,  -300, -150, 0, 150, 300};
constexpr int kSpriteOffsetsOther[15] = {0,   -200, 200,  -320, 0, 320, -450, -150,
                                         150, 450,  -500, -250, 0, 250, 500};

}  // namespace

void GameInit(Engine& engine) {
  GameState& state = engine.state;
  Variables& vars = state.vars;
  ClearGameVariables(vars);
  state.save.captionText.clear();  // the caption text of saves (TITLE)
  vars.s[6] = state.identity.nameChanged;

  const int width = state.display.gameWidth;
  const int* offsets = width == 800 ? kSpriteOffsets800 : kSpriteOffsetsOther;
  for (int i = 0; i < 15; ++i) vars.s[70 + i] = width / 2 + offsets[i];

  // The message window's framed geometry from the configuration.
  const GameConfig& config = state.config;
  vars.s[192] = config.Entry(17);
  vars.s[193] = config.Entry(18);
  vars.s[190] = config.Entry(19);
  vars.s[191] = config.Entry(20);
  vars.s[184] = config.Entry(23);
  vars.s[185] = config.Entry(24);
  vars.s[188] = config.Entry(25);
  vars.s[189] = config.Entry(26);
  vars.s[186] = config.Entry(27);
  vars.s[187] = config.Entry(28);
  vars.s[194] = config.Entry(45);
  vars.s[195] = config.Entry(46);

  const int rate = engine.platform.RefreshRate();
  vars.s[16] = rate > 0 ? rate : 60;

  // The four game options of the settings screen live in script variables the configuration
  // names.
  for (int j = 0; j < 4; ++j) {
    WriteVar(vars, config.settingsGroupVariable[j], vars.g[86 + j], engine.reporter);
  }
  // The text speed from the player's settings, and an empty backlog.
  ResetMessageText(engine);
}

bool OpGameInit(Engine& engine, Record& record) {
  GameInit(engine);
  return EndRecord(engine, record);
}

bool OpDbgMode(Engine& engine, Record& record) {
  const uint8_t off = record.U8();
  if (record.bad) return RefuseShortRecord(engine, record);
  engine.reporter.errorReportsOff = off;
  return EndRecord(engine, record);
}

bool OpWatch(Engine& engine, Record& record) {
  constexpr uint8_t kWatchOn = 255, kWatchOff = 254;  // no effect at run time
  const uint8_t index = record.U8();
  if (record.bad) return RefuseShortRecord(engine, record);
  if (index == kWatchOn || index == kWatchOff) return EndRecord(engine, record);
  const uint16_t ref = record.U16();
  if (record.bad) return RefuseShortRecord(engine, record);
  engine.reporter.SetWatch(index, ref);
  return EndRecord(engine, record);
}

}  // namespace koru
