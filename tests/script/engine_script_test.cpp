// The interpreter inside the whole engine: a game directory whose start script runs headless,
// the start-up failure without one, the error log of the two configurations, --trace and the
// developer's log windows.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "archive/archive_file.h"
#include "core/engine.h"
#include "platform/files.h"
#include "platform/headless/headless_backend.h"
#include "platform/text_encoding.h"
#include "script_builder.h"

namespace koru {
namespace {

using script_test::Cat;
using script_test::Num;
using script_test::ScriptBuilder;
using script_test::Var;

// A game directory with a configuration, an empty picture archive and the given scripts.
class ScriptGameDir {
 public:
  // Builds the directory under a fresh mkdtemp folder: a configuration record written from text,
  // the script archive once ComputeScriptBaseIndexes has run over the entries, and an empty
  // picture archive; only the game folder is created, settings stays just a path.
  explicit ScriptGameDir(std::vector<ArchiveWriteEntry> scripts) {
    char pattern[] = "/tmp/koru-engine-script-XXXXXX";
    // mkdtemp replaces the XXXXXX in the writable array and creates the folder.
    root_ = mkdtemp(pattern);
    game = JoinPath(root_, "game");
    settings = JoinPath(root_, "settings");
    MakeDirectories(game);
    GameConfig config;
    EXPECT_TRUE(
        GameConfigFromText("title = T\nregistry_key = K\nsize_preset = 0\n"
                           "entry.17 = 16\nentry.18 = 20\nentry.19 = 30\nentry.20 = 4\n"
                           "entry.25 = 500\nentry.26 = 90\n",
                           &config, nullptr));
    auto record = WriteGameConfig(config);
    WriteFileAtomically(JoinPath(game, "_CONFIG.KRU"), record.data(), record.size());
    EXPECT_TRUE(ComputeScriptBaseIndexes(&scripts, nullptr));
    Write("kr_scr.kru", ArchiveFamily::kScripts, scripts);
    Write("kr_gra.kru", ArchiveFamily::kPictures, {});
  }
  // Removes the whole temporary tree, including anything the engine wrote there, such as
  // ERR_LOG.TXT.
  ~ScriptGameDir() { std::filesystem::remove_all(root_); }

  // maxFrames bounds how long RunEngine runs, so each test picks how far its script gets.
  EngineOptions Options(int frames, bool developer) const {
    EngineOptions o;
    o.gameDirectory = game;
    o.settingsDirectory = settings;
    o.maxFrames = frames;
    o.developer = developer;
    return o;
  }

  std::string game, settings;

 private:
  void Write(const std::string& name, ArchiveFamily family,
             const std::vector<ArchiveWriteEntry>& entries) {
    std::vector<uint8_t> bytes;
    // A failed build fails the test and returns from Write before any file is written.
    ASSERT_TRUE(BuildArchive(family, entries, &bytes, nullptr));
    WriteFileAtomically(JoinPath(game, name), bytes.data(), bytes.size());
  }
  std::string root_;
};

// The start script sets V1 to 5, jumps to the missing script NOSUCH, shows "hello" and waits for a
// page click; the two data scripts hold only text lines, later seen as the sprite and background
// set lists.
std::vector<ArchiveWriteEntry> DemoScripts() {
  ScriptBuilder start;
  start.Assign(Cat(Var(1), kTokEqual, Num(5), kTokEnd));
  start.Jump(kOpJmp, "NOSUCH");  // reported, and the script goes on
  start.TextLine("hello");
  start.Add(kOpPageWait);
  ScriptBuilder sprites, backgrounds;  // data scripts: only their text tables are read
  sprites.Text("#A,X");
  sprites.Text("#B,Y");
  backgrounds.Text("#C,Z");
  return {{"_start", start.Entry(), 0},
          {"_SPRSET", sprites.Entry(), 0},
          {"_bgset", backgrounds.Entry(), 0}};
}

TEST(EngineScriptTest, TheStartScriptRunsHeadlessAndTheLogFollowsTheConfiguration) {
  // Each configuration gets a fresh directory, platform and engine, so one run's error log cannot
  // reach the other.
  for (bool developer : {true, false}) {
    ScriptGameDir dir(DemoScripts());
    HeadlessOptions headless;
    // A single F12 key event from the input script; the log windows open for it only in developer
    // mode.
    ASSERT_TRUE(ParseInputScript("1 key F12\n", &headless.events, nullptr));
    Platform platform(std::make_unique<HeadlessBackend>(headless));
    // Enough frames for the window to fade in with the first line and the page to wait.
    Engine engine(platform, dir.Options(40, developer));
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(engine.RunEngine(), kExitOk) << engine.StartUpError();
    const std::string echoed = ::testing::internal::GetCapturedStderr();
    const GameState& state = engine.state;
    // V1 holds 5 and the page shows "hello" even though the jump between them failed, so the
    // script went on past the report.
    EXPECT_EQ(state.vars.v[1], 5);
    EXPECT_EQ(state.message.pageLines, (std::vector<std::string>{"hello"}));
    EXPECT_EQ(state.modes.waitState, kWaitPageClick);
    EXPECT_EQ(state.modes.gameMode, kModeScript);
    EXPECT_EQ(state.spriteSetList, (std::vector<std::string>{"#A,X", "#B,Y"}));
    EXPECT_EQ(state.backgroundSetList, (std::vector<std::string>{"#C,Z"}));

    // ERR_LOG.TXT in the game directory exists only in developer mode.
    const std::string log = JoinPath(dir.game, "ERR_LOG.TXT");
    EXPECT_EQ(FileExists(log), developer) << "developer " << developer;
    if (developer) {
      std::vector<uint8_t> bytes;
      ASSERT_TRUE(ReadWholeFile(log, &bytes, nullptr));
      std::string expected;
      // The file is cp932 with CRLF line ends; the missing script gives two lines, in the two
      // forms checked here.
      Utf8ToCp932(
          "_START.S(1): スクリプトNOSUCHがない\r\n_START.S(1): スクリプト(NOSUCH)がない\r\n",
          &expected);
      EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);
      // The terminal counts lines from 1, as every tool does; the log keeps its lines from 0.
      EXPECT_NE(echoed.find("koru: _START(2): スクリプトNOSUCHがない\n"
                            "koru: _START(2): スクリプト(NOSUCH)がない\n"),
                std::string::npos)
          << echoed;
      // F12 opened the log windows: the error log's dark red lies over the black screen.
      EXPECT_TRUE(engine.reporter.logWindowsShown);
      // The pixel at row 150, column 300 of the 640-wide screen: its red byte must exceed 32 while
      // green and blue stay 0.
      uint32_t pixel = platform.ScreenPixels()[150 * 640 + 300];
      EXPECT_GT((pixel >> 16) & 0xFF, 32u) << std::hex << pixel;
      EXPECT_EQ(pixel & 0xFFFF, 0u) << std::hex << pixel;
    } else {
      EXPECT_FALSE(engine.reporter.logWindowsShown);
      EXPECT_EQ(echoed.find("NOSUCH"), std::string::npos) << echoed;
    }
  }
}

TEST(EngineScriptTest, StartUpFailsWithoutTheStartScript) {
  std::vector<ArchiveWriteEntry> scripts = DemoScripts();
  // Drops the _start entry, the first one DemoScripts returns.
  scripts.erase(scripts.begin());
  ScriptGameDir dir(scripts);
  auto backend = std::make_unique<HeadlessBackend>(HeadlessOptions{});
  HeadlessBackend* headless = backend.get();
  Platform platform(std::move(backend));
  Engine engine(platform, dir.Options(3, false));
  EXPECT_EQ(engine.RunEngine(), kExitStartUpFailed);
  EXPECT_EQ(engine.StartUpError(),
            "起動に必要なファイルがみつかりません。 (the script archive has no _start script)");
  // Start-up fails before a single frame is presented.
  EXPECT_EQ(headless->FramesPresented(), 0);
}

TEST(EngineScriptTest, TracePrintsOneLinePerExecutedRecord) {
  ScriptGameDir dir(DemoScripts());
  Platform platform(std::make_unique<HeadlessBackend>(HeadlessOptions{}));
  EngineOptions options = dir.Options(1, false);
  options.trace = true;
  Engine engine(platform, options);
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(engine.RunEngine(), kExitOk);
  std::string trace = ::testing::internal::GetCapturedStderr();
  // Each traced record shows its line from 1 and its code offset: the ASSIGN at 0 takes 10 bytes,
  // putting JMP at 10, and JMP takes 6, putting TEXT at 16.
  EXPECT_EQ(trace,
            "trace: _START(1) @0 ASSIGN\n"
            "trace: _START(2) @10 JMP\n"
            "trace: _START(3) @16 TEXT\n");
}

}  // namespace
}  // namespace koru
