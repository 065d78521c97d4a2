// The audio channels: the volume curve, voices and effects with their folders, mute rules and
// reports, the loop effect lowered under a voice, multi slots, fades and the ogg music.
#include <gtest/gtest.h>

#include "sound_fixture.h"

namespace koru {
namespace {

using testing::SoundScene;

const std::string kMissing = " \x82\xaa\x82\xc8\x82\xa2";  // " がない"

TEST(SoundCurveTest, CurveValues) {
  SoundScene scene({}, {});
  struct Case {
    int master, v, want;
  } cases[] = {{255, 128, 20}, {255, 255, 255}, {0, 255, 0},
               {255, 0, 0},    {128, 255, 20},  {200, 255, 70}};
  for (const Case& c : cases) {
    scene.G(90) = c.master;
    EXPECT_EQ(SoundCurve(scene.engine, c.v), c.want) << c.master << " " << c.v;
  }
  // The panic screen and an inactive window silence everything.
  scene.G(90) = 255;
  scene.engine.state.modes.screenOverlay = kOverlayPanic;
  EXPECT_EQ(SoundCurve(scene.engine, 255), 0);
  scene.engine.state.modes.screenOverlay = 0;
  scene.sound().soundActive = 0;
  EXPECT_EQ(SoundCurve(scene.engine, 255), 0);
}

TEST(VolumeMappingTest, VolumesAndDecibelsShareOneGain) {
  EXPECT_EQ(GainFromCentibels(CentibelsFromVolume(255)), 65536);
  EXPECT_EQ(GainFromCentibels(CentibelsFromVolume(0)), 0);
  EXPECT_NEAR(GainFromCentibels(CentibelsFromVolume(128)), 65536 / 2, 200);
  EXPECT_EQ(GainFromCentibels(-10000), 0);
  EXPECT_NEAR(GainFromCentibels(-600), 32845, 10);  // -6 dB
}

TEST(VoiceTest, PlaysOnceFromTheFoldersAndReportsMissingNames) {
  SoundScene scene({{"A01", 100}, {"A02", 100}}, {}, {{"A01", 300}, {"ZZ", 100}});
  // The second folder is searched before the first.
  PlayVoice(scene.engine, "A01");
  ASSERT_NE(scene.sound().voice, -1);
  EXPECT_TRUE(IsVoicePlaying(scene.engine));
  scene.Frame(10);  // 160 ms: the first folder's A01 (100 ms) would be over
  EXPECT_TRUE(IsVoicePlaying(scene.engine));
  scene.Frame(15);
  EXPECT_FALSE(IsVoicePlaying(scene.engine));
  // G59 skips the second folder.
  scene.G(59) = 1;
  PlayVoice(scene.engine, "ZZ");
  EXPECT_EQ(scene.sound().voice, -1);
  ASSERT_FALSE(scene.Reports().empty());
  EXPECT_NE(scene.Reports().back().find("CV: ZZ" + kMissing), std::string::npos);
  // With S6 the name with "X" is tried first, then the name itself.
  scene.S(6) = 1;
  PlayVoice(scene.engine, "A02");
  EXPECT_NE(scene.sound().voice, -1);
  // A name that is not a plain file name finds nothing.
  PlayVoice(scene.engine, "../A02");
  EXPECT_EQ(scene.sound().voice, -1);
}

TEST(VoiceTest, MuteRules) {
  SoundScene scene({{"XAY01", 200}, {"B01", 200}}, {{"KAYE", 200}});
  scene.engine.state.config.voiceCodes[2] = "AY";
  scene.G(72) = 1;  // character 2's voices off
  PlayVoice(scene.engine, "XAY01");
  EXPECT_EQ(scene.sound().voice, -1);
  PlayEffect(scene.engine, "KAYE");  // the marker mutes effects too
  EXPECT_EQ(scene.sound().effect, -1);
  PlayVoice(scene.engine, "B01");
  EXPECT_NE(scene.sound().voice, -1);
  scene.G(96) = 1;  // all voices off: the playing voice stays, nothing new starts
  PlayVoice(scene.engine, "B01");
  EXPECT_TRUE(scene.Reports().empty());
  // A muted name is never reported as missing.
  scene.G(72) = 1;
  PlayMulti(scene.engine, "B01");
  EXPECT_NE(scene.sound().multi[0], -1);  // multi ignores the mute flags
}

TEST(LoopEffectTest, LoweredWhileAVoicePlaysAndKeptByName) {
  SoundScene scene({{"V", 200}}, {{"RIVER", 1000}});
  scene.S(2) = 3;
  scene.G(94) = 200;
  PlayLoopEffect(scene.engine, "RIVER");
  EXPECT_EQ(LoopEffectName(scene.engine), "RIVER");
  const int loop = scene.sound().loopEffect;
  scene.Frame();
  EXPECT_EQ(scene.sound().mixer.SoundGain(loop), scene.GainFor(200));
  PlayVoice(scene.engine, "V");
  scene.Frame();
  EXPECT_EQ(scene.sound().mixer.SoundGain(loop), scene.GainFor(140));  // 0.7 x 200
  scene.Frame(20);
  EXPECT_FALSE(IsVoicePlaying(scene.engine));
  EXPECT_EQ(scene.sound().mixer.SoundGain(loop), scene.GainFor(200));
  // It loops on past its length.
  scene.Frame(70);
  EXPECT_EQ(scene.sound().mixer.SoundPlaying(loop), 1);
  // SEOFF fades it out over 33 ms of the clock and forgets the name.
  const uint32_t before = scene.platform.CurrentMilliseconds();
  StopEffects(scene.engine);
  EXPECT_EQ(scene.platform.CurrentMilliseconds() - before, 33u);
  EXPECT_EQ(scene.sound().loopEffect, -1);
  EXPECT_EQ(LoopEffectName(scene.engine), "");
}

TEST(MultiTest, TheNinthReplacesTheFirstSlotAndFinishedSlotsEmpty) {
  SoundScene scene({{"V", 300}}, {{"E", 300}});
  for (int i = 0; i < 8; ++i) PlayMulti(scene.engine, i % 2 ? "E" : "V");
  const int first = scene.sound().multi[0];
  for (int h : scene.sound().multi) EXPECT_NE(h, -1);
  PlayMulti(scene.engine, "E");
  EXPECT_NE(scene.sound().multi[0], first);
  EXPECT_EQ(scene.sound().mixer.SoundPlaying(first), -1);  // released
  // Found as an effect: the effect curve.
  scene.G(92) = 255, scene.G(93) = 64;
  PlayMulti(scene.engine, "NONE");
  ASSERT_FALSE(scene.Reports().empty());
  EXPECT_NE(scene.Reports().back().find("SE: NONE" + kMissing), std::string::npos);
  scene.Frame(25);
  for (int h : scene.sound().multi) EXPECT_EQ(h, -1);
}

TEST(EffectTest, FadeOutTakesItsTimeFromTheClockAndRestoresTheSetting) {
  SoundScene scene({}, {{"E", 2000}});
  scene.G(93) = 40;
  PlayEffect(scene.engine, "E");
  EXPECT_TRUE(IsEffectPlaying(scene.engine));
  const uint32_t before = scene.platform.CurrentMilliseconds();
  FadeOutEffect(scene.engine);
  EXPECT_EQ(scene.platform.CurrentMilliseconds() - before, 41u * 5 + 1);
  EXPECT_EQ(scene.G(93), 40);
  EXPECT_FALSE(IsEffectPlaying(scene.engine));
  // In skip mode only the stop remains.
  PlayEffect(scene.engine, "E");
  scene.engine.state.modes.skipMode = 1;
  const uint32_t skipStart = scene.platform.CurrentMilliseconds();
  FadeOutEffect(scene.engine);
  EXPECT_EQ(scene.platform.CurrentMilliseconds() - skipStart, 1u);
}

TEST(FocusTest, RegainingTheFocusRampsTheMasterVolume) {
  SoundScene scene({}, {});
  scene.G(90) = 100;
  scene.platform.Input().active = false;
  scene.Frame();
  EXPECT_EQ(scene.sound().soundActive, 0);
  scene.platform.Input().active = true;
  const uint32_t before = scene.platform.CurrentMilliseconds();
  SoundStep(scene.engine);
  EXPECT_EQ(scene.platform.CurrentMilliseconds() - before, 100u);
  EXPECT_EQ(scene.G(90), 100);
  EXPECT_EQ(scene.sound().soundActive, 1);
}

TEST(OggMusicTest, LoopsAndFadesSilentAfterAHundredFrames) {
  SoundScene scene({}, {});
  scene.WriteMusic({{"BGM03", testing::ToneOgg(500), 0}}, "kr_ogm.kru");
  ASSERT_EQ(scene.engine.state.archives.musicFromArchive, 0);
  PlayMusic(scene.engine, 3);
  EXPECT_EQ(scene.S(808), 3);
  const int music = scene.sound().music;
  ASSERT_NE(music, -1);
  EXPECT_FALSE(scene.engine.state.archives.extractedMoviePath.empty());
  const std::string temp = scene.engine.state.archives.extractedMoviePath;
  scene.Frame(40);  // past its 500 ms: it loops
  EXPECT_EQ(scene.sound().mixer.SoundPlaying(music), 1);
  // The number playing does not restart it.
  PlayMusic(scene.engine, 3);
  EXPECT_EQ(scene.sound().music, music);
  FadeOutMusic(scene.engine, 30);
  EXPECT_EQ(scene.S(808), 0);
  scene.Frame(99);
  EXPECT_NE(scene.sound().music, -1);
  scene.Frame();
  EXPECT_EQ(scene.sound().music, -1);
  EXPECT_FALSE(FileExists(temp));  // the temporary file goes with it
  // With S17 the music plays once.
  scene.S(17) = 1;
  PlayMusic(scene.engine, 3);
  scene.Frame(40);
  EXPECT_EQ(scene.sound().mixer.SoundPlaying(scene.sound().music), 0);
}

}  // namespace
}  // namespace koru
