// `koru-tool new`: a new game's tree builds, lints clean and plays from its title screen into
// the scene, showing its first line in the message window exactly as the golden picture has it; every size lays its pictures out to
// fit its configuration; a folder that is not empty is refused and left as it was.
#include "author/new_game.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "author/game_build.h"
#include "author/lint.h"
#include "core/engine.h"
#include "core/game_config.h"
#include "core/routes.h"
#include "platform/files.h"
#include "platform/headless/headless_backend.h"
#include "platform/png_file.h"

namespace koru {
namespace {

namespace fs = std::filesystem;

// The golden run: the game opens on its title screen, はじめから (the first of the menu's bars) is
// clicked, and in kGoldenFrame the first line of the scene is fully typed.
constexpr const char* kTitleInput = "80 move 640 170\n90 click 640 170\n";
constexpr int kGoldenFrame = 180;
// Seeds whose autoplay picks 設定 on the title menu before it starts the game.
constexpr uint32_t kSettingsSeeds[] = {1, 2};
const std::string kGolden = std::string(KORU_SOURCE_DIR) + "/tests/author/new-game-first-line.png";

class NewGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/koru-newgame-XXXXXX";
    root = mkdtemp(pattern);
  }
  void TearDown() override { fs::remove_all(root); }

  static std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static bool PictureSize(const std::string& path, int* w, int* h) {
    std::vector<uint32_t> pixels;
    return ReadPng(path, w, h, &pixels, nullptr);
  }
  // Runs a shell command; its exit status, its stderr in `err`.
  int Run(const std::string& command, std::string* err = nullptr) {
    const std::string errFile = root + "/stderr.txt";
    const int status = std::system((command + " 2>" + errFile).c_str());
    if (err) *err = ReadText(errFile);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string root;
};

TEST_F(NewGameTest, TheNewGameBuildsAndShowsItsFirstLineTyped) {
  const std::string koru = std::string(KORU_BINARY_DIR) + "/koru";
  if (!FileExists(koru)) GTEST_SKIP() << "this build has no engine program";
  const std::string game = root + "/mygame";
  std::string error;
  ASSERT_TRUE(MakeNewGame(game, 3, &error)) << error;
  GameBuildResult built;
  ASSERT_TRUE(BuildGame(game, game + "/out", GameBuildOptions{}, &built))
      << (built.errors.empty() ? "" : built.errors.front());
  std::vector<LintFinding> findings;
  ASSERT_TRUE(LintGame(game + "/out", LintOptions{game + "/scripts"}, &findings, &error)) << error;
  for (const LintFinding& finding : findings) ADD_FAILURE() << FormatLintFinding(finding);

  const std::string shot = root + "/frame.png";
  const std::string input = root + "/title.input";
  std::ofstream(input) << kTitleInput;
  ASSERT_EQ(Run(koru + " --headless --config-dir " + root + "/settings --save-dir " + root +
                "/saves --seed 1 --frames " + std::to_string(kGoldenFrame + 1) + " --input " +
                input + " --shot " + std::to_string(kGoldenFrame) + ":" + shot + " " + game +
                "/out"),
            0);
  if (std::getenv("KORU_WRITE_NEW_GAME_GOLDEN"))
    fs::copy_file(shot, kGolden, fs::copy_options::overwrite_existing);
  int w1, h1, w2, h2;
  std::vector<uint32_t> got, want;
  ASSERT_TRUE(ReadPng(shot, &w1, &h1, &got, &error)) << error;
  ASSERT_TRUE(ReadPng(kGolden, &w2, &h2, &want, &error))
      << error << " (KORU_WRITE_NEW_GAME_GOLDEN=1 writes it; look at the picture)";
  ASSERT_EQ(w1, w2);
  ASSERT_EQ(h1, h2);
  size_t differing = 0;
  for (size_t i = 0; i < got.size(); ++i) differing += got[i] != want[i];
  EXPECT_EQ(differing, 0u) << "pixels differ from " << kGolden;
}

// Seeded autoplay on the title: a seed that picks 設定 looks at the settings screen, leaves it,
// and picks again on the menu until はじめから starts the scene (終了 would end the run instead).
TEST_F(NewGameTest, AutoplayLeavesTheSettingsItPicksOnTheTitleAndPlaysOn) {
  const std::string game = root + "/mygame";
  std::string error;
  ASSERT_TRUE(MakeNewGame(game, 3, &error)) << error;
  GameBuildResult built;
  ASSERT_TRUE(BuildGame(game, game + "/out", GameBuildOptions{}, &built))
      << (built.errors.empty() ? "" : built.errors.front());
  for (uint32_t seed : kSettingsSeeds) {
    SCOPED_TRACE(seed);
    Platform platform(std::make_unique<HeadlessBackend>(HeadlessOptions{}));
    EngineOptions o;
    o.gameDirectory = game + "/out";
    o.settingsDirectory = root + "/settings-" + std::to_string(seed);
    o.maxFrames = 0;
    o.autoplay = true;
    o.autoplaySeed = seed;
    Engine engine(platform, o);
    ASSERT_EQ(engine.RunEngine(), kExitOk) << engine.StartUpError();
    ASSERT_TRUE(engine.StartUp());
    GameState& state = engine.state;
    bool sawSettings = false, firstLine = false;
    for (int frame = 0; frame < 3000 && !firstLine && !state.timing.quitRequested; ++frame) {
      state.timing.frameStart = static_cast<int32_t>(platform.CurrentMilliseconds());
      engine.FrameStep();
      platform.ProcessWindowMessages();
      platform.ShowBackBuffer();
      sawSettings = sawSettings || state.modes.screenOverlay == kOverlaySettings;
      firstLine = TestFlagE(state.vars, 1) && !state.message.pageLines.empty();
    }
    EXPECT_TRUE(sawSettings);
    EXPECT_TRUE(firstLine) << "autoplay did not reach the scene's first line";
  }
}

// At every size the pictures fit the layout the configuration gives: the screens fill the
// screen, the window frame, name plate and slot frames have their configured sizes, every
// settings control lies on the screen, and every key is written under its note.
TEST_F(NewGameTest, EverySizeLaysItsPicturesOutForItsConfiguration) {
  const struct {
    const char* size;
    int w, h;
  } kSizes[] = {{"640x480", 640, 480},
                {"800x600", 800, 600},
                {"1024x768", 1024, 768},
                {"1280x720", 1280, 720}};
  for (const auto& size : kSizes) {
    SCOPED_TRACE(size.size);
    const std::string game = root + "/game-" + size.size;
    std::string error;
    ASSERT_TRUE(MakeNewGame(game, NewGameSizePreset(size.size), &error)) << error;
    const std::string text = ReadText(game + "/config.ini");
    GameConfig config;
    ASSERT_TRUE(GameConfigFromText(text, &config, &error)) << error;
    EXPECT_EQ(config.gameWidth, size.w);
    EXPECT_EQ(config.gameHeight, size.h);
    std::istringstream lines(text);
    std::string previous;
    for (std::string line; std::getline(lines, line); previous = line) {
      if (!line.empty() && line[0] != '#') {
        EXPECT_EQ(previous.rfind("# ", 0), 0u) << line;
      }
    }

    const std::string pictures = game + "/pictures/";
    const struct {
      const char* name;
      int w, h;
    } kExpected[] = {{"TITLE", size.w, size.h},
                     {"BG01", size.w, size.h},
                     {"sys_sv1", size.w, size.h},
                     {"sys_bl_base", size.w, size.h},
                     {"sys_cfg1", size.w, size.h},
                     {"sys_cfg4", size.w, size.h},
                     {"sys_tw", config.Entry(21), config.Entry(22)},
                     {"sys_np", config.Entry(47), config.Entry(48)},
                     {"sys_sv3", config.SlotWidth(), config.SlotHeight()}};
    for (const auto& expected : kExpected) {
      int w = 0, h = 0;
      ASSERT_TRUE(PictureSize(pictures + expected.name + ".png", &w, &h)) << expected.name;
      EXPECT_EQ(w, expected.w) << expected.name;
      EXPECT_EQ(h, expected.h) << expected.name;
    }
    // The message text fits where it is drawn: the rows of a full page (each 12 pixels down in
    // its line, a glyph cell tall) inside the text layer, a full line across it, a glyph cell
    // inside a choice bar at the choice text's y, and inside the name plate below its offset.
    const int cellW = config.FontSizeStep() + 12, cellH = config.FontSizeStep() + 20;
    EXPECT_GE(config.Entry(17), cellW - 4);  // the em: the glyphs do not overlap
    EXPECT_LE((config.Entry(20) - 1) * config.Entry(18) + 12 + cellH, config.Entry(26));
    EXPECT_LE(config.Entry(19) * config.Entry(17), config.Entry(25));
    EXPECT_LE(config.Entry(28) + config.Entry(26), config.Entry(22));
    EXPECT_LE(config.Entry(50) + cellH, config.Entry(48));
    int barW = 0, barH = 0;
    ASSERT_TRUE(PictureSize(pictures + "sys_sel.png", &barW, &barH));
    EXPECT_GE(config.Entry(161), 0);
    EXPECT_LE(config.Entry(161) + cellH, barH);
    int present = 0;
    for (int i = 0; i < kSettingsRectCount; ++i) {
      if (!config.SettingsRectPresent(i)) continue;
      ++present;
      const ConfigRect r = config.settingsRects[i];
      EXPECT_TRUE(r.x1 < r.x2 && r.y1 < r.y2 && r.x2 <= size.w && r.y2 <= size.h) << i;
    }
    EXPECT_GE(present, 20);  // the choices, sliders and buttons of the settings screen
    GameBuildResult built;
    EXPECT_TRUE(BuildGame(game, game + "/out", GameBuildOptions{}, &built))
        << (built.errors.empty() ? "" : built.errors.front());
  }
}

// Pictures a system screen needs that the game lacks are found before the game runs.
TEST_F(NewGameTest, LintNamesTheSystemScreensPicturesTheGameLacks) {
  const std::string game = root + "/lacking";
  std::string error;
  ASSERT_TRUE(MakeNewGame(game, NewGameSizePreset("640x480"), &error)) << error;
  for (const char* name : {"sys_sv2", "sys_ld_on", "sys_cfg3"}) {
    fs::remove(game + "/pictures/" + name + ".png");
  }
  GameBuildResult built;
  ASSERT_TRUE(BuildGame(game, game + "/out", GameBuildOptions{}, &built))
      << (built.errors.empty() ? "" : built.errors.front());
  std::vector<LintFinding> findings;
  ASSERT_TRUE(LintGame(game + "/out", LintOptions{}, &findings, &error)) << error;
  std::vector<std::string> got;
  for (const LintFinding& f : findings) got.push_back(f.kind + ": " + f.message);
  EXPECT_EQ(got, (std::vector<std::string>{
                     "picture: the save/load screen has pictures no archive holds: sys_sv2, "
                     "sys_ld_on",
                     "picture: the settings screen has pictures no archive holds: sys_cfg3"}));
}

TEST_F(NewGameTest, AFolderThatIsNotEmptyIsRefusedAndLeftAsItWas) {
  const std::string game = root + "/taken";
  fs::create_directories(game);
  std::ofstream(game + "/notes.txt") << "mine";
  std::string error;
  EXPECT_FALSE(MakeNewGame(game, 3, &error));
  EXPECT_NE(error.find("not empty"), std::string::npos) << error;
  // Nothing was written, inside or beside it.
  std::vector<std::string> inside, beside;
  for (const auto& entry : fs::directory_iterator(game)) inside.push_back(entry.path().filename());
  for (const auto& entry : fs::directory_iterator(root)) beside.push_back(entry.path().filename());
  EXPECT_EQ(inside, std::vector<std::string>{"notes.txt"});
  EXPECT_EQ(beside, std::vector<std::string>{"taken"});

  // An empty folder is used, and keeps being the same folder.
  const std::string empty = root + "/empty";
  fs::create_directories(empty);
  ASSERT_TRUE(MakeNewGame(empty, 0, &error)) << error;
  EXPECT_TRUE(FileExists(empty + "/config.ini"));
  EXPECT_TRUE(FileExists(empty + "/scripts/_start.S"));
  EXPECT_TRUE(FileExists(empty + "/README.md"));
  // A folder named with a trailing slash is that folder.
  ASSERT_TRUE(MakeNewGame(root + "/slash/", 0, &error)) << error;
  EXPECT_TRUE(FileExists(root + "/slash/config.ini"));

  // The command says so and fails; a bad size is a usage error.
  const std::string tool = std::string(KORU_BINARY_DIR) + "/koru-tool";
  if (!FileExists(tool)) GTEST_SKIP() << "koru-tool is not built";
  std::string err;
  EXPECT_EQ(Run(tool + " new " + game, &err), 1);
  EXPECT_NE(err.find("not empty"), std::string::npos) << err;
  EXPECT_EQ(Run(tool + " new " + root + "/other --size 100x100", &err), 2);
  EXPECT_FALSE(fs::exists(root + "/other"));
}

}  // namespace
}  // namespace koru
