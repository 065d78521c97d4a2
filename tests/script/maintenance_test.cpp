// MAINTENANCE from a running script: in the developer configuration it compiles the game's
// sources and repacks the script archive, which the engine then reads again; in the release
// configuration it does nothing.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "archive/archive_file.h"
#include "core/engine.h"
#include "core/game_config.h"
#include "platform/files.h"
#include "platform/headless/headless_backend.h"
#include "script/build_tool.h"

namespace koru {
namespace {

struct Game {
  std::string root, game, settings;
  Game() {
    char pattern[] = "/tmp/koru-maint-XXXXXX";
    root = mkdtemp(pattern);
    game = root + "/game";
    settings = root + "/settings";
    MakeDirectories(game);
    GameConfig config;
    auto record = WriteGameConfig(config);
    WriteFileAtomically(game + "/_CONFIG.KRU", record.data(), record.size());
    std::vector<uint8_t> pictures;
    BuildArchive(ArchiveFamily::kPictures, {}, &pictures, nullptr);
    WriteFileAtomically(game + "/kr_gra.kru", pictures.data(), pictures.size());
    Write("_start.S", "@MAINTENANCE 3\n");
    ErrorReporter reporter;
    reporter.developer = true;
    reporter.echo = false;
    EXPECT_TRUE(RunScriptBuild(game, 3, reporter, {}).packed);
  }
  ~Game() { std::system(("rm -rf '" + root + "'").c_str()); }
  void Write(const std::string& name, const std::string& text) {
    WriteFileAtomically(game + "/" + name, text.data(), text.size());
  }
};

TEST(MaintenanceTest, DeveloperBuildRepacksAndRereadsTheScriptArchive) {
  for (bool developer : {true, false}) {
    Game g;
    g.Write("EXTRA.S", "!V1=5\n");  // a script that exists only as a source so far
    Platform platform(std::make_unique<HeadlessBackend>(HeadlessOptions{}));
    EngineOptions options;
    options.gameDirectory = g.game;
    options.settingsDirectory = g.settings;
    options.developer = developer;
    options.maxFrames = 3;
    Engine engine(platform, options);
    engine.reporter.echo = false;
    ASSERT_EQ(engine.RunEngine(), kExitOk) << engine.StartUpError();
    EXPECT_EQ(engine.state.archives.scripts[0].Find("EXTRA") >= 0, developer)
        << (developer ? "developer" : "release");
    EXPECT_EQ(FileExists(g.game + "/EXTRA.CMP"), developer);
  }
}

}  // namespace
}  // namespace koru
