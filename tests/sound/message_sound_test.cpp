// The sound commands inside message text: "[CV name]" and "[SE name]" play as they are typed
// (not while skipping), "[SEOFF]" stops the effect but not the loop effect, and "[U]" waits for
// what still plays.
#include <gtest/gtest.h>

#include <filesystem>

#include "../present/message_fixture.h"
#include "sound/sound.h"
#include "sound_fixture.h"

namespace koru {
namespace {

class MessageSoundTest : public ::testing::Test {
 protected:
  MessageSoundTest() {
    const std::string root = scene.engine.options.gameDirectory;
    for (const char* folder : {"kr_cv", "kr_se"})
      std::filesystem::create_directories(root + "/" + folder);
    auto write = [&](const std::string& path, int ms) {
      const std::vector<uint8_t> ogg = testing::ToneOgg(ms);
      ASSERT_TRUE(WriteFileAtomically(root + "/" + path, ogg.data(), ogg.size()));
    };
    write("kr_cv/V1.ogg", 500);
    write("kr_se/E1.ogg", 500);
    write("kr_se/LOOP.ogg", 500);
    scene.engine.state.archives = ArchiveSet{};
    ArchivePaths paths{root, "", root + "/"};
    EXPECT_FALSE(OpenArchives(scene.engine.state.archives, paths, scene.engine.reporter));
    for (int n = 90; n <= 94; ++n) scene.engine.state.vars.g[size_t(n)] = 255;
    InitSound(scene.engine);
  }
  testing::MessageScene scene;
};

TEST_F(MessageSoundTest, VoiceAndEffectPlayAsTyped) {
  scene.Type("[cv v1]あ[SE E1]い");
  EXPECT_TRUE(IsVoicePlaying(scene.engine));  // the name is upper-cased
  EXPECT_TRUE(IsEffectPlaying(scene.engine));
  PlayLoopEffect(scene.engine, "LOOP");
  scene.Type("う[SEOFF]え");
  EXPECT_FALSE(IsEffectPlaying(scene.engine));
  EXPECT_NE(scene.engine.sound->loopEffect, -1);
  // "[U CV]" waits while the voice plays.
  scene.Type("お[U CV]か");
  EXPECT_EQ(scene.state().modes.waitState, kWaitVoice);
  EXPECT_TRUE(scene.Reports().empty());
}

TEST_F(MessageSoundTest, SkippingPlaysNothingAndDoesNotWait) {
  scene.state().modes.skipMode = 1;
  scene.Type("[CV V1][SE E1]あ[U]い");
  EXPECT_FALSE(IsVoicePlaying(scene.engine));
  EXPECT_FALSE(IsEffectPlaying(scene.engine));
  EXPECT_EQ(scene.state().modes.waitState, kWaitNone);
}

}  // namespace
}  // namespace koru
