#include "screens/staff_roll.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>

#include "archive/archive_file.h"
#include "core/engine.h"
#include "core/input.h"
#include "graphics/movement.h"
#include "graphics/picture_cache.h"
#include "present/compose.h"
#include "present/font_set.h"
#include "present/message_text.h"
#include "script/variables.h"

namespace koru {
namespace {

// Lines fade out over the top 128 pixels of their road: opacity 2 x y there.
constexpr int kRollFadeOutY = 128;
// The fade-out of the whole roll: the master opacity falls from 256 by one a frame.
constexpr int kRollMasterOpacity = 256;

StaffRollState& Roll(Engine& engine) { return engine.state.roll; }

void ReleaseLine(Platform& platform, RollLine& line) {
  if (line.memoryImage != -1) platform.DeleteMemoryImage(line.memoryImage);
  line.memoryImage = -1;
  ReleaseImage(platform, &line.image);
  line.opacity = 0;
}

bool Occupied(const RollLine& line) { return line.image != -1 || line.memoryImage != -1; }

// Every image of the roll released and its slots emptied; the settings stay.
void EmptyRoll(Engine& engine) {
  StaffRollState& roll = Roll(engine);
  for (RollLine& line : roll.lines) ReleaseLine(engine.platform, line);
  for (RollBackground& background : roll.backgrounds) {
    ReleaseImage(engine.platform, &background.image);
    background.name.clear();
    background.opacity = 0;
  }
}

// The display's rate paces the roll; a rate the system did not give (or a script spoiled)
// counts as 60 Hz.
int RefreshRate(const Engine& engine) {
  const int32_t rate = engine.state.vars.s[16];
  return rate > 0 ? rate : 60;
}

void StepRoll(Engine& engine) {
  StaffRollState& roll = Roll(engine);
  roll.gathered += 10000 / RefreshRate(engine);
  if (roll.fadeStep == 0) {
    for (RollLine& line : roll.lines) {
      if (!Occupied(line)) continue;
      line.y -= 1;
      if (line.opacity < 255) line.opacity = std::min(255, line.opacity + 2);
      if (line.y < kRollFadeOutY) line.opacity = std::max(0, 2 * line.y);
      if (line.y <= 0) ReleaseLine(engine.platform, line);
    }
  }
  RollBackground& current = roll.backgrounds[size_t(roll.currentBackground)];
  RollBackground& other = roll.backgrounds[size_t(1 - roll.currentBackground)];
  if (current.opacity < 255) {
    ++current.opacity;
    other.opacity = std::max(0, other.opacity - 1);
  }
  if (roll.gathered > roll.interval) {
    if (roll.fadeStep == 0) roll.rollReady = true;
    roll.gathered = 0;
  }
}

// The frame step of the roll's mode: the script's next record when the roll asked for it, then
// the movement.
void RollFrameStep(Engine& engine) {
  if (Roll(engine).rollReady) RunInterpreter(engine, 0);
  if (engine.state.modes.gameMode == kModeStaffRoll) UpdateRoll(engine);
}

// Once every drawable image was released: the roll's images are made again while it runs (a
// new screen mode mid-roll). Lines that lost their memory images to the fade-out, and the
// backgrounds it made forget their names, stay dark for the rest of the fade.
void RebuildRollImages(Engine& engine) {
  StaffRollState& roll = Roll(engine);
  Platform& platform = engine.platform;
  const bool running = engine.state.modes.gameMode == kModeStaffRoll;
  for (RollLine& line : roll.lines) {
    line.image = -1;
    if (running && line.memoryImage != -1) {
      line.image = platform.ImageFromMemoryImage(line.memoryImage);
    }
  }
  for (RollBackground& background : roll.backgrounds) {
    background.image = -1;
    if (!running || background.name.empty()) continue;
    const int picture = LoadPicture(engine, background.name);
    if (picture != -1) background.image = platform.ImageFromMemoryImage(picture);
  }
}

}  // namespace

void StartRoll(Engine& engine, int centreX, int intervalMs, int lineHeight) {
  GameState& state = engine.state;
  StaffRollState& roll = state.roll;
  EmptyRoll(engine);
  roll.centreX = centreX;
  roll.interval = intervalMs * 10;
  roll.lineHeight = lineHeight > 0 ? lineHeight : 40;
  roll.lines.assign(size_t(std::max(0, state.display.gameHeight) / roll.lineHeight + 10),
                    RollLine{});
  roll.ringPosition = 0;
  roll.currentBackground = 0;
  roll.rollReady = true;
  roll.gathered = 0;
  roll.fast = false;
  roll.fadeStep = 0;
  state.modes.gameMode = kModeStaffRoll;
  state.vars.s[17] = 1;
}

void AddRollLine(Engine& engine, const std::string& text) {
  StaffRollState& roll = Roll(engine);
  Platform& platform = engine.platform;
  roll.rollReady = false;
  if (roll.lines.empty()) return;
  roll.ringPosition = (roll.ringPosition + 1) % static_cast<int>(roll.lines.size());
  RollLine& line = roll.lines[size_t(roll.ringPosition)];
  ReleaseLine(platform, line);
  if (text.empty()) return;  // a gap of one interval

  const int pitch = engine.state.config.Entry(17);
  const int64_t width = static_cast<int64_t>(text.size()) * pitch / 2 + 20;
  const int memory = width > 0 && width <= INT_MAX
                         ? platform.MakeMemoryImage(static_cast<int>(width), roll.lineHeight)
                         : -1;
  MemoryImage* lettering = platform.GetMemoryImage(memory);
  if (lettering == nullptr) {
    engine.reporter.ScriptError(kRunTimeError, "a staff roll line " + std::to_string(width) +
                                                   " pixels wide cannot be made; line left out");
    return;
  }
  DrawString(MessageFont(engine), text, 0, 0, *lettering, pitch - 2);
  line.memoryImage = memory;
  line.image = platform.ImageFromMemoryImage(memory);
  // The lines start at the same height in every game: low on a 640 x 480 screen they begin
  // below its edge and rise into view.
  line.y = kRollLineStartY;
  line.x = roll.centreX - static_cast<int>(width / 2);
  line.opacity = 1;
}

void SetRollBackground(Engine& engine, const std::string& name) {
  StaffRollState& roll = Roll(engine);
  Platform& platform = engine.platform;
  roll.currentBackground = 1 - roll.currentBackground;
  RollBackground& background = roll.backgrounds[size_t(roll.currentBackground)];
  ReleaseImage(platform, &background.image);
  background.name.clear();
  background.opacity = 0;
  // The empty name would empty the picture cache; it names no picture.
  const std::string upper = UpperCaseCp932(name);
  const int picture = upper.empty() ? -1 : LoadPicture(engine, upper);
  if (picture == -1) {
    engine.reporter.ScriptError(kRunTimeError,
                                "the staff roll's background " + name + " cannot be loaded");
    return;
  }
  background.name = upper;
  background.image = platform.ImageFromMemoryImage(picture);
}

void EndRoll(Engine& engine) {
  StaffRollState& roll = Roll(engine);
  if (engine.state.modes.gameMode != kModeStaffRoll || roll.fadeStep != 0) return;
  for (RollBackground& background : roll.backgrounds) background.name.clear();
  // The lines' drawable images stay and fade out with the rest.
  for (RollLine& line : roll.lines) {
    if (line.memoryImage != -1) engine.platform.DeleteMemoryImage(line.memoryImage);
    line.memoryImage = -1;
  }
  roll.rollReady = false;
  roll.fadeStep = 1;
}

void UpdateRoll(Engine& engine) {
  StaffRollState& roll = Roll(engine);
  int32_t& late = engine.state.timing.lateFrames;
  int steps = kRollFastSteps;
  if (!roll.fast || roll.fadeStep != 0) {
    steps = 1 + std::clamp(late, 0, 8);
    late = 0;
  }
  for (int i = 0; i < steps; ++i) StepRoll(engine);
}

void DrawRoll(Engine& engine) {
  GameState& state = engine.state;
  StaffRollState& roll = state.roll;
  Platform& platform = engine.platform;
  const int master = roll.fadeStep != 0 ? kRollMasterOpacity - roll.fadeStep : kRollMasterOpacity;
  if (master > 0) {
    const int ox = state.display.originX;
    const int oy = state.display.originY;
    auto draw = [&](int image, int x, int y, int opacity, bool transparent) {
      const int alpha = master * opacity / 256;
      if (image == -1 || alpha <= 0) return;
      platform.SetDrawBlend(kBlendAlpha, alpha);
      platform.DrawImage(x, y, image, transparent);
    };
    const RollBackground& first = roll.backgrounds[0];
    const RollBackground& second = roll.backgrounds[1];
    draw(first.image, ox, oy, first.opacity, false);
    draw(second.image, ox, oy, second.opacity, true);
    for (const RollLine& line : roll.lines) {
      draw(line.image, ox + line.x, oy + line.y, line.opacity, true);
    }
    platform.SetDrawBlend(kBlendAlpha, 255);
  }
  // The window menu reaches its screens and questions in every mode: what it opens during the
  // roll is drawn over it, as over the game screen (the roll has no screen transition).
  DrawOverlayScreens(engine, false);
  if (roll.fadeStep == 0) return;
  ++roll.fadeStep;
  if (master <= 0) FinishRoll(engine);
}

void ClickRoll(Engine& engine) {
  if (TestFlagE(engine.state.vars, 999)) Roll(engine).fast = true;
}

void FinishRoll(Engine& engine) {
  GameState& state = engine.state;
  EmptyRoll(engine);
  state.roll.fadeStep = 0;
  state.roll.rollReady = false;
  FlushPictures(engine, false);
  RestoreImages(engine, 0);
  state.modes.gameMode = kModeScript;
  state.modes.waitState = kWaitNone;
  state.vars.s[17] = 0;
}

void DropRoll(Engine& engine) {
  StaffRollState& roll = Roll(engine);
  EmptyRoll(engine);
  roll.fadeStep = 0;
  roll.rollReady = false;
  roll.fast = false;
  engine.state.vars.s[17] = 0;
}

bool OpRollMode(Engine& engine, Record& record) {
  const int on = record.U8();
  const int centreX = record.I16();
  const int interval = record.I16();
  const int lineHeight = record.U8();
  if (record.bad) return RefuseShortRecord(engine, record);
  Call(engine.state.routes.stopVoice, engine);
  if (on != 0) {
    StartRoll(engine, centreX, interval, lineHeight == 0 ? 40 : lineHeight);
  } else {
    EndRoll(engine);
  }
  return EndRecord(engine, record);
}

bool OpBlankLine(Engine& engine, Record& record) {
  if (engine.state.modes.gameMode == kModeStaffRoll) AddRollLine(engine, "");
  record.pos = record.end;
  return EndRecord(engine, record);
}

void InstallStaffRoll(Engine& engine) {
  EngineRoutes& routes = engine.state.routes;
  ScreenRoute& route = routes.modes[kModeStaffRoll];
  route.press = [](Engine& e, int) { ClickRoll(e); };
  route.step = RollFrameStep;
  route.close = DropRoll;
  routes.addRollLine = [](Engine& e, const std::string& text) {
    AddRollLine(e, SubstituteNames(e, text));
  };
  routes.setRollBackground = SetRollBackground;

  SceneHooks& hooks = engine.state.graphics.hooks;
  hooks.drawRoll = DrawRoll;
  hooks.forgetImages.push_back([](Engine& e) { RebuildRollImages(e); });
}

}  // namespace koru
