// Live reload: an edited line of the page on screen is shown again at once from the rebuilt
// script archive; every place the story holds (the page, an open choice or click map, a call's
// return, an open case block's end) is followed through lines inserted above it, so nothing runs
// twice and the picked case is the right one; a place that cannot be followed, a source with
// errors, or a folder without scripts leaves the archive and the running game as they were.
// Also the start-up side: the watched folder is checked, and `--start` begins at a script and
// label.
#include "author/live_reload.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "../present/choice_fixture.h"
#include "core/game_config.h"
#include "platform/text_encoding.h"
#include "script/build_tool.h"

namespace koru {
namespace {

namespace fs = std::filesystem;

// A small game whose scripts are built from a watched folder of sources.
class Watched {
 public:
  Watched() : game({}, {{"MAIN", Holding()}}) {
    char pattern[] = "/tmp/koru-live-XXXXXX";
    src = mkdtemp(pattern);
    live.sourceDirectory = src;
    Source("_start", "@JMP MAIN\n");
  }
  ~Watched() { fs::remove_all(src); }

  static script_test::ScriptBuilder Holding() {
    script_test::ScriptBuilder b;
    b.Add(kOpWhipper);
    return b;
  }
  void Source(const std::string& name, const std::string& text) {
    std::ofstream(src + "/" + name + ".S") << text;
  }
  // Builds the game's script archive from the sources, then starts MAIN.
  void BuildAndStart(const std::string& main) {
    Source("MAIN", main);
    ASSERT_TRUE(ReloadScripts(game.engine, live));
    game.Start();
  }
  bool Reload() { return ReloadScripts(game.engine, live); }
  bool PlayUntil(const std::function<bool()>& reached, int frames = 20) {
    for (int i = 0; i < frames && !reached(); ++i) game.Frame();
    return reached();
  }
  std::string Pending() const { return Cp932ToUtf8(game.engine.state.script.pendingText); }
  bool Showing(const std::string& text) const {
    return Pending() == text && game.engine.state.modes.waitState == kWaitPageClick;
  }
  int Mode() const { return game.engine.state.modes.gameMode; }
  std::vector<uint8_t> Archive() const {
    std::vector<uint8_t> bytes;
    ReadWholeFile(game.engine.state.archives.scripts[0].path, &bytes, nullptr);
    return bytes;
  }
  void Pick(int item) {
    game.engine.state.choice.hoveredItem = item;
    ASSERT_TRUE(PickItem(game.engine));
  }

  choice_test::ChoiceGame game;
  LiveReloadState live;
  std::string src;
};

class LiveReloadTest : public ::testing::Test, public Watched {};

TEST_F(LiveReloadTest, AnEditedLineOfThePageShowsAtOnceAndErrorsChangeNothing) {
  BuildAndStart("「いち」\n「に」\n「さん」\n");
  game.Frames(2);
  EXPECT_EQ(Pending(), "「いち」");
  game.Click(100, 100);  // the next page
  game.Frames(2);
  EXPECT_EQ(Pending(), "「に」");
  EXPECT_EQ(game.engine.state.modes.waitState, kWaitPageClick);

  Source("MAIN", "「いち」\n「にばん」\n「さん」\n");
  ASSERT_TRUE(Reload());
  EXPECT_EQ(live.lastMessage, "reloaded 2 scripts, resumed at MAIN(2)");
  EXPECT_EQ(game.engine.state.modes.waitState, kWaitNone);
  game.Frames(2);
  EXPECT_EQ(Pending(), "「にばん」");
  EXPECT_EQ(game.engine.state.script.line[0], 2);  // the page wait after line 1

  const std::vector<uint8_t> before = Archive();
  Source("MAIN", "「いち」\n@NOSUCHCOMMAND\n");
  EXPECT_FALSE(Reload());
  EXPECT_EQ(Archive(), before);
  EXPECT_EQ(Pending(), "「にばん」");
  EXPECT_EQ(game.engine.state.slots[0].name, "MAIN");
}

// Three comment lines are inserted at the top of a script while the story stands somewhere in
// it. The command above that place (V5 := V5 + 1) must not run again, and the story must go on
// from the same statement: V1 says which case ran, V2 that the story left the block through its
// end. A place that cannot be followed keeps the old scripts, and the old game still plays.
TEST(LiveReloadPlaceTest, ThePlaceOfTheStoryIsFollowedThroughLinesInsertedAboveIt) {
  const std::string kInserted = ";; one\n;; two\n;; three\n";
  const std::string kChoice =
      "!V5=V5+1\n「どちら？」\n@SELECT\n{\n<いち\n!V1=1\n<に\n!V1=2\n}\n!V2=7\n=\n";
  const std::string kMap = "!V5=V5+1\n@CLICKMAP PARK\n{\n<橋\n!V1=1\n<森\n!V1=2\n}\n!V2=7\n=\n";
  const std::string kInCase =
      "!V5=V5+1\n@SELECT\n{\n<いち\n!V1=1\n「いちを選んだ」\n<に\n!V1=2\n}\n!V2=7\n=\n";
  const std::string kCall = "!V5=V5+1\n@CALL SUB\n!V2=7\n=\n";
  const std::string kPages = "!V5=V5+1\n「いち」\n!V1=1\n「に」\n!V2=7\n=\n";
  using Step = std::function<void(Watched&)>;
  using Reached = std::function<bool(Watched&)>;
  // The choice is open and its transition has ended, so a pick lets the story go on at once.
  const Reached choiceOpen = [](Watched& w) {
    return w.Mode() == kModeChoice && w.game.engine.state.modes.busyState == 0;
  };
  const Reached mapOpen = [](Watched& w) { return w.Mode() == kModeClickMap; };
  auto showing = [](const char* text) -> Reached {
    return [text](Watched& w) { return w.Showing(text); };
  };
  const Reached firstCasePage = [](Watched& w) {
    if (w.Mode() == kModeChoice) w.Pick(1);
    return w.Showing("「いちを選んだ」");
  };
  const Step pickSecond = [](Watched& w) { w.Pick(2); };
  const Step click = [](Watched& w) { w.game.Click(100, 100); };
  const struct Case {
    const char* what;
    std::string main;
    Reached reached;
    std::string edited;
    const char* resumed;  // the end of the reload's line; nullptr: the reload is refused
    Step then;
    int v1, v2;
  } cases[] = {
      {"a page", kPages, showing("「いち」"), kInserted + kPages, "resumed at MAIN(5)", click, 1, 0},
      {"an open choice, item 2 picked", kChoice, choiceOpen, kInserted + kChoice,
       "resumed at MAIN(6)", pickSecond, 2, 7},
      {"an open click map, region 2 picked", kMap, mapOpen, kInserted + kMap, "resumed at MAIN(5)",
       pickSecond, 2, 7},
      {"a page inside the case picked", kInCase, firstCasePage, kInserted + kInCase,
       "resumed at MAIN(9)", click, 1, 7},
      {"a page of a called script", kCall, showing("「サブ」"), kInserted + kCall,
       "resumed at SUB(1)", click, 0, 7},
      {"a choice whose block was removed", kChoice, choiceOpen,
       "!V5=V5+1\n「どちら？」\n!V2=7\n=\n", nullptr, pickSecond, 2, 7},
      {"a page now inside a new block", kPages, showing("「いち」"),
       "!V5=V5+1\n@IF V5=1\n{\n「いち」\n}\n!V1=1\n「に」\n!V2=7\n=\n", nullptr, click, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Watched w;
    w.Source("SUB", "「サブ」\n@RETURN\n");
    w.Source("_MAP", "#RULE_MAP_OLD\n:PARK\n*,0,0,100,100\n*,100,0,200,100\n");
    w.BuildAndStart(c.main);
    ASSERT_TRUE(w.PlayUntil([&] { return c.reached(w); }));
    EXPECT_EQ(w.game.V(5), 1);

    const std::vector<uint8_t> before = w.Archive();
    w.Source("MAIN", c.edited);
    if (c.resumed) {
      ASSERT_TRUE(w.Reload());
      EXPECT_NE(w.live.lastMessage.find(c.resumed), std::string::npos) << w.live.lastMessage;
    } else {
      ASSERT_FALSE(w.Reload());
      EXPECT_EQ(w.Archive(), before);
      EXPECT_TRUE(w.game.Reported("cannot be followed into the new source"));
      EXPECT_TRUE(w.game.Reported("the old scripts are kept"));
    }
    w.PlayUntil([&] { return w.game.engine.state.modes.busyState == 0; });
    w.game.Frames(2);
    c.then(w);
    w.game.Frames(30);
    EXPECT_EQ(w.game.V(5), 1) << "a command above the place ran again";
    EXPECT_EQ(w.game.V(1), c.v1);
    EXPECT_EQ(w.game.V(2), c.v2);
    EXPECT_EQ(w.game.engine.state.script.blockDepth, 0);
  }
}

TEST_F(LiveReloadTest, WhatCannotMakeAGameChangesNothing) {
  BuildAndStart("「いち」\n");
  game.Frames(2);
  const std::vector<uint8_t> before = Archive();
  const struct {
    const char* what;
    std::vector<std::string> remove;
    const char* report;
  } cases[] = {
      {"no _start", {"_start"}, "has no _start.S"},
      {"no scripts at all", {"_start", "MAIN"}, "holds no script sources (*.S)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& name : c.remove) fs::remove(src + "/" + name + ".S");
    EXPECT_FALSE(Reload());
    EXPECT_TRUE(game.Reported(c.report));
    EXPECT_EQ(Archive(), before);
    EXPECT_EQ(Pending(), "「いち」");
  }
}

TEST_F(LiveReloadTest, AScriptNotBuiltFromTheWatchedSourcesIsNotGuessedAt) {
  game.Start();  // MAIN as the fixture packed it, not from any source
  game.Frames(2);
  const std::vector<uint8_t> before = Archive();
  Source("MAIN", ";; a note\n「いち」\n");
  EXPECT_FALSE(Reload());
  EXPECT_TRUE(game.Reported("was not built from the watched source"));
  EXPECT_EQ(Archive(), before);
}

TEST_F(LiveReloadTest, TheWatchNoticesAChangedSource) {
  BuildAndStart("「いち」\n");
  LiveReloadStep(game.engine, live);  // the first look only takes the stamps
  EXPECT_EQ(live.reloads, 0);
  Source("MAIN", "「いちばん」\n");
  std::filesystem::last_write_time(
      src + "/MAIN.S", std::filesystem::file_time_type::clock::now() + std::chrono::seconds(2));
  for (int i = 0; i < 31; ++i) LiveReloadStep(game.engine, live);
  EXPECT_EQ(live.reloads, 1);
  game.Frames(2);
  EXPECT_EQ(Pending(), "「いちばん」");
}

// A game folder with a configuration, the script archive built from `scripts/` and an empty
// picture archive; the engine is started on it with a start point and a watched folder.
class StartGame {
 public:
  StartGame() {
    char pattern[] = "/tmp/koru-start-XXXXXX";
    root = mkdtemp(pattern);
    game = root + "/game";
    sources = root + "/src/scripts";
    fs::create_directories(game);
    fs::create_directories(sources);
    GameConfig config;
    EXPECT_TRUE(
        GameConfigFromText("title = T\nregistry_key = K\nsize_preset = 0\n", &config, nullptr));
    const std::vector<uint8_t> record = WriteGameConfig(config);
    WriteFileAtomically(game + "/_CONFIG.KRU", record.data(), record.size());
    std::vector<uint8_t> pictures;
    EXPECT_TRUE(BuildArchive(ArchiveFamily::kPictures, {}, &pictures, nullptr));
    WriteFileAtomically(game + "/kr_gra.kru", pictures.data(), pictures.size());

    const std::vector<std::pair<std::string, std::string>> scripts = {
        {"_start", "!V9=1\n=\n"}, {"SCENE", "!V1=1\n:HERE\n!V2=1\n=\n"}};
    std::vector<PackedScript> packed;
    for (const auto& [name, text] : scripts) {
      std::ofstream(sources + "/" + name + ".S") << text;
      CompileOptions options;
      packed.push_back({name, CompileScriptSource(reinterpret_cast<const uint8_t*>(text.data()),
                                                  text.size(), options)
                                  .entry});
    }
    std::vector<uint8_t> archive;
    std::string error;
    EXPECT_TRUE(BuildScriptArchive(packed, &archive, &error)) << error;
    WriteFileAtomically(game + "/kr_scr.kru", archive.data(), archive.size());
  }
  ~StartGame() { fs::remove_all(root); }

  std::string root, game, sources;
};

TEST(StartUpTest, StartPointsAndWatchedFolders) {
  const struct {
    const char* start;
    const char* watch;    // under the game's root; nullptr: no watch
    const char* failure;  // nullptr: starts
  } cases[] = {
      {"scene:HERE", "src/scripts", nullptr},
      {"SCENE", nullptr, nullptr},
      {"SCENE:NOWHERE", nullptr, "--start SCENE:NOWHERE: SCENE has no label NOWHERE"},
      {"NOSUCH:HERE", nullptr, "--start NOSUCH:HERE: the script archive has no script NOSUCH"},
      {"", "missing", "missing does not exist"},
      {"", "src", "scripts holds 2 scripts: watch that folder"},
      {"", "game", "holds no script sources"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start + std::string(" ") + (c.watch ? c.watch : "-"));
    StartGame dir;
    Platform platform(std::make_unique<HeadlessBackend>(HeadlessOptions{}));
    EngineOptions options;
    options.gameDirectory = dir.game;
    options.settingsDirectory = dir.root + "/settings";
    options.maxFrames = 5;
    options.developer = true;
    options.startTarget = c.start;
    if (c.watch) options.watchDirectory = dir.root + "/" + c.watch;
    Engine engine(platform, options);
    engine.reporter.echo = false;
    if (c.failure) {
      EXPECT_EQ(engine.RunEngine(), kExitStartUpFailed);
      EXPECT_NE(engine.StartUpError().find(c.failure), std::string::npos) << engine.StartUpError();
      EXPECT_EQ(engine.StartUpError().find('\n'), std::string::npos) << "one line";
      continue;
    }
    ASSERT_EQ(engine.RunEngine(), kExitOk) << engine.StartUpError();
    const Variables& vars = engine.state.vars;
    EXPECT_EQ(engine.state.slots[0].name, "SCENE");
    EXPECT_EQ(vars.v[9], 0) << "the start script did not run";
    EXPECT_EQ(vars.v[1], std::string(c.start).find(':') == std::string::npos ? 1 : 0);
    EXPECT_EQ(vars.v[2], 1);
    EXPECT_EQ(vars.s[1], 1);
  }
}

}  // namespace
}  // namespace koru
