// Autoplay reads every page and picks at every choice through the input devices, and the same
// seed takes the same road.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <set>

#include "archive/archive_file.h"
#include "core/engine.h"
#include "core/game_config.h"
#include "platform/files.h"
#include "platform/headless/headless_backend.h"
#include "script/compiler.h"

namespace koru {
namespace {

class AutoplayGame {
 public:
  // The second line waits for a click inside it ("[=]"), which holds its typing.
  explicit AutoplayGame(
      const std::string& source =
          "one\ntwo[=]too\n@SELECT\n{\n<left\n!V1=1\n<middle\n!V1=2\n<right\n!V1=3\n}\nthree\n"
          "!V2=9\n") {
    char pattern[] = "/tmp/koru-autoplay-XXXXXX";
    root_ = mkdtemp(pattern);
    game_ = root_ + "/game";
    MakeDirectories(game_);
    std::vector<uint8_t> ini;
    EXPECT_TRUE(ReadWholeFile(std::string(KORU_SOURCE_DIR) + "/demo/config.ini", &ini, nullptr));
    GameConfig config;
    EXPECT_TRUE(GameConfigFromText(std::string(ini.begin(), ini.end()), &config, nullptr));
    Write("_CONFIG.KRU", WriteGameConfig(config));
    std::vector<uint8_t> pictures;
    EXPECT_TRUE(BuildArchive(ArchiveFamily::kPictures, {}, &pictures, nullptr));
    Write("kr_gra.kru", pictures);
    CompileResult compiled = CompileScriptSource(reinterpret_cast<const uint8_t*>(source.data()),
                                                 source.size(), CompileOptions());
    EXPECT_TRUE(compiled.ok);
    std::vector<uint8_t> scripts;
    EXPECT_TRUE(
        BuildArchive(ArchiveFamily::kScripts, {{"_start", compiled.entry, 0}}, &scripts, nullptr));
    Write("kr_scr.kru", scripts);
  }
  ~AutoplayGame() { std::system(("rm -rf '" + root_ + "'").c_str()); }

  // Plays until the end of the script (V2 set) or the frame limit; returns V1 (the choice).
  int Play(uint32_t seed, int* framesUsed) {
    Platform platform(std::make_unique<HeadlessBackend>(HeadlessOptions{}));
    EngineOptions o;
    o.gameDirectory = game_;
    o.settingsDirectory = root_ + "/settings";
    o.maxFrames = 0;
    o.autoplay = true;
    o.autoplaySeed = seed;
    Engine engine(platform, o);
    EXPECT_EQ(engine.RunEngine(), kExitOk) << engine.StartUpError();
    EXPECT_TRUE(engine.StartUp());
    int frames = 0;
    for (; frames < 2000 && engine.state.vars.v[2] != 9; ++frames) {
      engine.state.timing.frameStart = static_cast<int32_t>(platform.CurrentMilliseconds());
      engine.FrameStep();
      platform.ProcessWindowMessages();
      platform.ShowBackBuffer();
    }
    *framesUsed = frames;
    return engine.state.vars.v[1];
  }

  // The whole run under autoplay, at most `maxFrames` frames; returns the frames it took.
  int Run(int maxFrames, bool* cleared) {
    Platform platform(std::make_unique<HeadlessBackend>(HeadlessOptions{}));
    EngineOptions o;
    o.gameDirectory = game_;
    o.settingsDirectory = root_ + "/settings";
    o.maxFrames = maxFrames;
    o.autoplay = true;
    Engine engine(platform, o);
    EXPECT_EQ(engine.RunEngine(), kExitOk) << engine.StartUpError();
    *cleared = TestFlagE(engine.state.vars, 999);
    return engine.state.timing.frameCount;
  }

 private:
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    WriteFileAtomically(game_ + "/" + name, bytes.data(), bytes.size());
  }
  std::string root_, game_;
};

TEST(AutoplayTest, ReadsEveryPageAndPicksTheSameChoiceForTheSameSeed) {
  AutoplayGame game;
  std::set<int> picked;
  for (uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
    int frames = 0, again = 0;
    const int choice = game.Play(seed, &frames);
    ASSERT_LT(frames, 2000) << "autoplay did not reach the end with seed " << seed;
    EXPECT_GE(choice, 1);
    EXPECT_LE(choice, 3);
    EXPECT_EQ(game.Play(seed, &again), choice);
    EXPECT_EQ(again, frames);
    picked.insert(choice);
  }
  EXPECT_GT(picked.size(), 1u) << "the seed should change the road";
}

// A cleared game holds the script on GAMECLR until the player loads or returns to the title:
// for autoplay that is the end of the story, and the run ends by itself.
TEST(AutoplayTest, AGameHeldOnGameClearEndsTheRun) {
  AutoplayGame game("one\n@GAMECLR\n");
  bool cleared = false;
  const int frames = game.Run(2000, &cleared);
  EXPECT_TRUE(cleared);
  EXPECT_LT(frames, 400) << "autoplay kept waiting on the cleared game";
}

}  // namespace
}  // namespace koru
