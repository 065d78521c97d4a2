// The script's sound commands as the interpreter runs them: operands read from the record, the
// voice kept for replay and the backlog, skip mode, and the waits for a voice or an effect.
#include "sound/sound_commands.h"

#include <gtest/gtest.h>

#include "script/interpreter.h"
#include "script/operations.h"
#include "sound_fixture.h"

namespace koru {
namespace {

using testing::SoundScene;

// A record of `operands` in slot 0, whose text table holds `texts`.
struct TestRecord {
  std::vector<uint8_t> code;
  Record record;
  TestRecord(SoundScene& scene, std::vector<uint8_t> operands,
             const std::vector<std::string>& texts = {}) {
    code = std::move(operands);
    scene.engine.state.slots[0].texts = texts;
    record.code = code.data();
    record.start = 0;
    record.pos = 0;
    record.end = code.size();
  }
};

TEST(SoundCommandTest, VoiceKeepsItsNameForReplayAndThePage) {
  SoundScene scene({{"V1", 200}}, {});
  scene.S(1) = 1;
  TestRecord cv(scene, {0, 0}, {"V1"});
  OpVoice(scene.engine, cv.record);
  EXPECT_TRUE(IsVoicePlaying(scene.engine));
  EXPECT_EQ(LastVoice(scene.engine), "V1");
  EXPECT_EQ(scene.engine.state.message.pageVoices, "V1");
  // The replay route plays the last voice again.
  StopVoice(scene.engine);
  EXPECT_FALSE(IsVoicePlaying(scene.engine));
  scene.engine.state.routes.replayLastVoice(scene.engine);
  EXPECT_TRUE(IsVoicePlaying(scene.engine));
  // Skipping: no voice, but the name is still kept.
  StopVoice(scene.engine);
  scene.engine.state.modes.skipMode = 1;
  TestRecord again(scene, {0, 0}, {"V1"});
  OpVoice(scene.engine, again.record);
  EXPECT_FALSE(IsVoicePlaying(scene.engine));
  // A record cut short stops the script instead of reading past it.
  TestRecord cut(scene, {0}, {"V1"});
  OpVoice(scene.engine, cut.record);
  EXPECT_EQ(scene.engine.state.modes.gameMode, kModeIdle);
}

TEST(SoundCommandTest, UntilWaitsForTheVoiceOrTheEffect) {
  SoundScene scene({{"V", 100}}, {{"E", 300}});
  PlayVoice(scene.engine, "V");
  PlayEffect(scene.engine, "E");
  TestRecord untilVoice(scene, {1});
  OpUntil(scene.engine, untilVoice.record);
  EXPECT_EQ(scene.engine.state.modes.waitState, kWaitVoice);
  int frames = 0;
  while (scene.engine.state.modes.waitState != kWaitNone && frames < 100) {
    RunScriptFrame(scene.engine);
    scene.Frame();
    ++frames;
  }
  EXPECT_NEAR(frames, 100 / 16 + 1, 1);
  EXPECT_TRUE(IsEffectPlaying(scene.engine));
  TestRecord untilAny(scene, {0});
  OpUntil(scene.engine, untilAny.record);
  EXPECT_EQ(scene.engine.state.modes.waitState, kWaitVoiceAndEffect);
}

TEST(SoundCommandTest, MusicNegativeFadesAndEffectCommands) {
  SoundScene scene({}, {{"LOOP", 500}, {"E", 500}});
  scene.WriteMusic({{"BGM01", testing::ToneOgg(500), 0}}, "kr_ogm.kru");
  TestRecord music(scene, {1, 0});
  OpMusic(scene.engine, music.record);
  EXPECT_EQ(scene.S(808), 1);
  TestRecord fade(scene, {0xE2, 0xFF});  // -30
  OpMusic(scene.engine, fade.record);
  EXPECT_EQ(scene.S(808), 0);
  EXPECT_EQ(scene.sound().musicFadeLevel, 3000);
  EXPECT_EQ(scene.sound().musicFadeStep, 30);
  TestRecord loop(scene, {0, 0}, {"LOOP"});
  OpLoopEffect(scene.engine, loop.record);
  TestRecord effect(scene, {0, 0}, {"E"});
  OpEffect(scene.engine, effect.record);
  EXPECT_NE(scene.sound().loopEffect, -1);
  TestRecord off(scene, {});
  OpEffectsOff(scene.engine, off.record);
  EXPECT_EQ(scene.sound().loopEffect, -1);
  EXPECT_EQ(scene.sound().effect, -1);
}

}  // namespace
}  // namespace koru
