/*
 * Tests of the engine's start-up, frame loop, timing, settings and headless input. Each test
 * builds a throwaway game directory with GameDir, wraps a HeadlessBackend in a Platform, and
 * either lets RunEngine run a set number of frames or runs it with zero frames, calls StartUp
 * again and then drives FrameStep, ProcessWindowMessages and ShowBackBuffer by hand, in that
 * order. Settings live in a registry under the directory's settings folder, keyed by the
 * configuration's key and title. Scripted input lines name the frame whose events they carry.
 */
#include "core/engine.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "archive/archive_file.h"
#include "core/settings.h"
#include "platform/files.h"
#include "platform/headless/headless_backend.h"
#include "save/save_files.h"

namespace koru {
namespace {

// A game directory with a configuration and the two archives the engine needs.
class GameDir {
 public:
  // The default keys give registry key K and title T, which later tests use as "Software\\K" and
  // section "T" when they seed or read the registry.
  explicit GameDir(
      const std::string& configText = "title = T\nregistry_key = K\nsize_preset = 0\n") {
    char pattern[] = "/tmp/koru-engine-XXXXXX";
    // mkdtemp fills in the X's of the pattern in place, so each GameDir gets its own directory and
    // tests do not share files.
    root_ = mkdtemp(pattern);
    game = JoinPath(root_, "game");
    settings = JoinPath(root_, "settings");
    MakeDirectories(game);
    GameConfig config;
    EXPECT_TRUE(GameConfigFromText(configText, &config, nullptr));
    // The text is parsed into a GameConfig and stored as the written record, the form the engine
    // reads from _CONFIG.KRU.
    auto record = WriteGameConfig(config);
    WriteFileAtomically(JoinPath(game, "_CONFIG.KRU"), record.data(), record.size());
    // The start script: one click wait, so the story waits while the frames run.
    const std::vector<uint8_t> start = {5, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0,
                                        0, 1, 0, 0, 0, 0, 0, 1, 4, 0};
    std::vector<uint8_t> scripts;
    // The scripts archive holds a single entry named "_start".
    EXPECT_TRUE(BuildArchive(ArchiveFamily::kScripts, {{"_start", start, 0}}, &scripts, nullptr));
    WriteFileAtomically(JoinPath(game, "kr_scr.kru"), scripts.data(), scripts.size());
    WriteArchive("KR_GRA.KRU", ArchiveFamily::kPictures);  // found without regard to case
  }
  // Removes the whole temporary tree, settings and save folder included.
  ~GameDir() { std::system(("rm -rf '" + root_ + "'").c_str()); }

  // Builds an archive of the given family with no entries; the ASSERT returns from this method
  // early if building fails.
  void WriteArchive(const std::string& name, ArchiveFamily family) {
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(BuildArchive(family, {}, &bytes, nullptr));
    WriteFileAtomically(JoinPath(game, name), bytes.data(), bytes.size());
  }
  // Frames go straight into maxFrames: a positive count stops the loop after that many frames, 0
  // only starts up so a test can step frames itself, and -1 leaves the end to a window close.
  EngineOptions Options(int frames) const {
    EngineOptions o;
    o.gameDirectory = game;
    o.settingsDirectory = settings;
    o.maxFrames = frames;
    return o;
  }

  std::string game, settings;

 private:
  std::string root_;
};

Platform MakePlatform(HeadlessOptions options = {}) {
  return Platform(std::make_unique<HeadlessBackend>(std::move(options)));
}

// Whole 16 ms periods are counted: 15 gives 0, 16 gives 1, 40 gives 2, 143 gives 8, while 144 and
// above give 0 instead of growing.
TEST(LateFramesTest, CountsWholePeriodsUpToEight) {
  struct Case {
    int elapsed, late;
  } cases[] = {{0, 0}, {15, 0}, {16, 1}, {40, 2}, {143, 8}, {144, 0}, {150, 0}};
  for (const Case& c : cases) EXPECT_EQ(LateFramesFor(c.elapsed), c.late) << c.elapsed;
}

// Adjustment 0 keeps the base step, 1 adds 2, 2 takes 2 away, and 3 gives 0, whatever the base.
TEST(SettingsTest, FontStepFromFontAdj) {
  EXPECT_EQ(FontStepFor(0, 4), 4);
  EXPECT_EQ(FontStepFor(1, 4), 6);
  EXPECT_EQ(FontStepFor(2, 4), 2);
  EXPECT_EQ(FontStepFor(3, 4), 0);
}

// The configuration sets no registry_key, so the key name falls back to FALLBACK and the section
// is the title.
TEST(SettingsTest, RegistryNamesFallBackAndNamesChangedFlag) {
  GameDir dir("fallback_key = FALLBACK\ntitle = Window\nname.1 = Aoi\nentry.166 = 77\n");
  Registry registry(dir.settings);
  // A stored name equal to its default does not count as changed.
  registry.WriteString("Software\\FALLBACK", "Window", "NAME1", "Aoi");
  registry.WriteInt("Software\\FALLBACK", "Window", "FONT_ADJ", 1);
  GameState state;
  state.paths.gameDirectory = dir.game;
  ASSERT_TRUE(LoadSettings(state, registry, nullptr));
  EXPECT_EQ(state.identity.registryKeyName, "FALLBACK");
  EXPECT_EQ(state.identity.registrySection, "Window");
  EXPECT_EQ(state.machine.names[1], "Aoi");
  EXPECT_EQ(state.identity.nameChanged, 0);
  EXPECT_EQ(state.machine.fontStep, 2);  // FontSizeStep 0 + 2
  EXPECT_EQ(state.machine.fullScreenWidth, 640);
  // entry.166 from the configuration text shows up in g[67].
  EXPECT_EQ(state.vars.g[67], 77);
  EXPECT_EQ(state.vars.g[69], 127);
  EXPECT_EQ(state.vars.g[58], 100);

  // Reusing the same state shows that nameChanged is worked out again on each load rather than
  // kept.
  registry.WriteString("Software\\FALLBACK", "Window", "NAME2", "Someone");
  ASSERT_TRUE(LoadSettings(state, registry, nullptr));
  EXPECT_EQ(state.identity.nameChanged, 1);
}

// Each case deletes one file by its exact name; the two archives differ in case, so the lower-case
// and upper-case names must match what GameDir wrote.
TEST(EngineTest, StartUpFailuresExitWithStatusOneAndAReason) {
  struct Case {
    const char* remove;
    const char* reasonPart;
  } cases[] = {
      {"_CONFIG.KRU", "_CONFIG.KRU"}, {"kr_scr.kru", "archives"}, {"KR_GRA.KRU", "archives"}};
  for (const Case& c : cases) {
    GameDir dir;
    ::unlink(JoinPath(dir.game, c.remove).c_str());
    auto backend = std::make_unique<HeadlessBackend>(HeadlessOptions{});
    // The raw pointer is taken before the backend moves into the Platform, so the test can still
    // count presented frames afterwards.
    HeadlessBackend* headless = backend.get();
    Platform platform(std::move(backend));
    Engine engine(platform, dir.Options(10));
    EXPECT_EQ(engine.RunEngine(), kExitStartUpFailed) << c.remove;
    EXPECT_NE(engine.StartUpError().find(c.reasonPart), std::string::npos) << engine.StartUpError();
    EXPECT_EQ(headless->FramesPresented(), 0) << "no frame may be shown when start-up fails";
  }
}

// A configuration made from a few keys has a message window without a text layer: in the
// developer configuration that is said once at start-up, and the absent optional set scripts
// are not reported at all.
TEST(EngineTest, AGameThatCanShowNoTextSaysWhy) {
  for (bool developer : {true, false}) {
    GameDir dir;
    Platform platform = MakePlatform();
    EngineOptions options = dir.Options(2);
    options.developer = developer;
    Engine engine(platform, options);
    ASSERT_EQ(engine.RunEngine(), kExitOk) << engine.StartUpError();
    const std::vector<std::string>& log = engine.reporter.ErrorLog();
    // Counts the log lines that contain the given text, so a message said twice would fail the
    // count of 1.
    const auto mentions = [&](const std::string& part) {
      return std::count_if(log.begin(), log.end(), [&](const std::string& line) {
        return line.find(part) != std::string::npos;
      });
    };
    EXPECT_EQ(mentions("no text layer"), developer ? 1 : 0);
    EXPECT_EQ(mentions("_SPRSET"), 0);
    EXPECT_EQ(mentions("_BGSET"), 0);
  }
}

TEST(EngineTest, RunsTheFrameLoopAndWritesShots) {
  GameDir dir;
  // The shot goes into the settings folder so it is removed with the temporary tree.
  std::string shot = JoinPath(dir.settings, "f3.png");
  HeadlessOptions options;
  // A shot is asked for at frame 3 of a five-frame run.
  options.shots.push_back(HeadlessShot{3, shot});
  auto backend = std::make_unique<HeadlessBackend>(options);
  HeadlessBackend* headless = backend.get();
  Platform platform(std::move(backend));
  Engine engine(platform, dir.Options(5));
  ASSERT_EQ(engine.RunEngine(), kExitOk) << engine.StartUpError();
  EXPECT_EQ(engine.state.timing.frameCount, 5);
  EXPECT_EQ(headless->FramesPresented(), 5);
  EXPECT_EQ(engine.state.modes.gameMode, kModeScript);
  EXPECT_EQ(engine.state.display.gameWidth, 640);
  EXPECT_EQ(headless->Title(), "T");
  EXPECT_TRUE(FileExists(shot));
  // The save folder is created inside the game directory during the run.
  EXPECT_TRUE(DirectoryExists(JoinPath(dir.game, "save")));
}

TEST(EngineTest, ClosingTheWindowEndsTheLoop) {
  GameDir dir;
  HeadlessOptions options;
  std::string error;
  ASSERT_TRUE(ParseInputScript("4 close\n", &options.events, &error)) << error;
  Platform platform = MakePlatform(options);
  // With -1 frames only the scripted close can end this run.
  Engine engine(platform, dir.Options(-1));
  ASSERT_EQ(engine.RunEngine(), kExitOk);
  EXPECT_EQ(engine.state.timing.frameCount, 3);  // frame 3's messages carry the close
}

TEST(EngineTest, LateFramesFollowTheTimeAFrameTook) {
  GameDir dir;
  HeadlessOptions options;
  // Frame 2 takes 40 ms longer, which is two whole 16 ms periods, hence the 2 in the expected
  // list.
  ASSERT_TRUE(ParseInputScript("2 lag 40\n", &options.events, nullptr));
  Platform platform = MakePlatform(options);
  Engine engine(platform, dir.Options(0));
  ASSERT_EQ(engine.RunEngine(), kExitOk);
  ASSERT_TRUE(engine.StartUp());  // a second start on the same platform keeps the window
  std::vector<int> late;
  for (int frame = 0; frame < 4; ++frame) {
    // The frame start is stamped before each step because the elapsed time below is measured from
    // it.
    engine.state.timing.frameStart = static_cast<int32_t>(platform.CurrentMilliseconds());
    engine.FrameStep();
    platform.ProcessWindowMessages();
    int32_t elapsed =
        static_cast<int32_t>(platform.CurrentMilliseconds()) - engine.state.timing.frameStart;
    late.push_back(LateFramesFor(elapsed));
    platform.ShowBackBuffer();
  }
  EXPECT_EQ(late, (std::vector<int>{0, 0, 2, 0}));
}

TEST(EngineTest, WaitTimerCountsDownSixteenMillisecondsAFrame) {
  GameDir dir;
  Platform platform = MakePlatform();
  Engine engine(platform, dir.Options(0));
  ASSERT_EQ(engine.RunEngine(), kExitOk);
  // 100 drops by 16 each frame (84, 68, 52, 36, 20, 4) and the last step stops at 0 rather than
  // going negative.
  engine.state.modes.waitTimer = 100;
  std::vector<int> seen;
  while (engine.state.modes.waitTimer != 0 && seen.size() < 20) {
    engine.FrameStep();
    seen.push_back(engine.state.modes.waitTimer);
  }
  EXPECT_EQ(seen, (std::vector<int>{84, 68, 52, 36, 20, 4, 0}));
  // A late frame catches up: two extra periods take 48 ms.
  engine.state.modes.waitTimer = 100;
  // Two late frames plus the frame itself take three periods: 100 - 3 * 16 = 52.
  engine.state.timing.lateFrames = 2;
  engine.FrameStep();
  EXPECT_EQ(engine.state.modes.waitTimer, 52);
}

TEST(EngineTest, SecondCopyIsRefusedWhileTheFirstHoldsTheLock) {
  GameDir dir;
  InstanceLock first;
  // The lock is taken under the same settings folder and name the engine uses, so the engine finds
  // it held.
  ASSERT_TRUE(first.Acquire(dir.settings, "KORU_EXEC", nullptr));
  Platform platform = MakePlatform();
  Engine engine(platform, dir.Options(3));
  EXPECT_EQ(engine.RunEngine(), kExitStartUpFailed);
  EXPECT_NE(engine.StartUpError().find("already running"), std::string::npos);
  // Once released, a fresh engine on a fresh platform starts normally.
  first.Release();
  Platform again = MakePlatform();
  Engine second(again, dir.Options(3));
  EXPECT_EQ(second.RunEngine(), kExitOk);
}

TEST(EngineTest, QuittingInWindowModeOneStoresItForTheNextStart) {
  GameDir dir;
  Registry registry(dir.settings);
  // CFG_SCR is seeded as 1; after the run the stored value is still 1 though the display ends in
  // mode 0.
  registry.WriteInt("Software\\K", "T", "CFG_SCR", 1);
  Platform platform = MakePlatform();
  Engine engine(platform, dir.Options(2));
  ASSERT_EQ(engine.RunEngine(), kExitOk);
  Registry after(dir.settings);
  ASSERT_TRUE(after.Load());
  EXPECT_EQ(after.ReadInt("Software\\K", "T", "CFG_SCR", -1), 1);
  EXPECT_EQ(engine.state.display.windowMode, 0);
}

// The global save file cannot be written as the program ends (the disk refuses it): stderr says
// so in the release configuration too. When the game ended itself the window still stands, so
// the panel says it as well and the engine waits for its OK before closing; after the window's
// close box it closes at once.
TEST(EngineTest, AGlobalFileTheDiskRefusesAtTheEndIsToldBeforeClosing) {
  const struct {
    const char* input;
    bool quitByGame;  // the game asks to end in frame 3 (a confirmed ゲーム終了)
    int frames;       // frames presented in all
  } cases[] = {
      {"10 click 380 285\n", true, 11},  // the panel's OK (the built-in panel's second place)
      {"4 close\n", false, 3},
  };
  for (const auto& c : cases) {
    GameDir dir;
    HeadlessOptions options;
    ASSERT_TRUE(ParseInputScript(c.input, &options.events, nullptr));
    auto backend = std::make_unique<HeadlessBackend>(options);
    HeadlessBackend* headless = backend.get();
    Platform platform(std::move(backend));
    EngineOptions engineOptions = dir.Options(-1);
    if (c.quitByGame) {
      // The hook asks the game to quit once frame 3 is reached, as the game's own end would.
      engineOptions.frameHook = [](Engine& e) {
        if (e.state.timing.frameCount == 3) e.state.timing.quitRequested = 1;
        return true;
      };
    }
    Engine engine(platform, engineOptions);
    // The fault is installed after the engine is built and before it runs; only writes to
    // save00.sav fail, with ENOSPC, and all other files are written normally.
    SetSaveWriteFaultForTests([](const std::string& path) {
      return path.find("save00.sav") != std::string::npos ? ENOSPC : 0;
    });
    // Stderr is captured so the test can check the message printed when the write fails.
    testing::internal::CaptureStderr();
    const int status = engine.RunEngine();
    const std::string said = testing::internal::GetCapturedStderr();
    // The fault is removed straight after the run so later tests write save files normally.
    SetSaveWriteFaultForTests(nullptr);
    ASSERT_EQ(status, kExitOk) << engine.StartUpError();
    EXPECT_NE(said.find("global save file cannot be written"), std::string::npos) << said;
    EXPECT_NE(said.find(std::strerror(ENOSPC)), std::string::npos) << said;
    // With the panel open the run goes on until the scripted click at frame 10, so 11 frames are
    // shown; the close box case stops after 3.
    EXPECT_EQ(headless->FramesPresented(), c.frames) << c.input;
    EXPECT_EQ(engine.state.modes.confirmOpen, 0) << c.input;
    // The refused write leaves no global save file behind.
    EXPECT_FALSE(FileExists(JoinPath(JoinPath(dir.game, "save"), "save00.sav")));
  }
}

TEST(EngineTest, HoldingShiftAtStartUpForcesWindowModeZero) {
  GameDir dir;
  Registry registry(dir.settings);
  // The stored mode is 2, yet Shift held from frame 0 makes the display start in mode 0.
  registry.WriteInt("Software\\K", "T", "CFG_SCR", 2);
  HeadlessOptions options;
  ASSERT_TRUE(ParseInputScript("0 keydown LSHIFT\n", &options.events, nullptr));
  Platform platform = MakePlatform(options);
  Engine engine(platform, dir.Options(1));
  ASSERT_EQ(engine.RunEngine(), kExitOk);
  EXPECT_EQ(engine.state.display.windowMode, 0);
}

TEST(InputScriptTest, RefusesMalformedLinesWithTheirNumber) {
  const char* bad[] = {"x move 1 2",      "1 fly",    "1 move 1", "1 press thumb",
                       "1 keydown NOKEY", "1 lag -5", "-1 close"};
  for (const char* text : bad) {
    std::vector<ScriptedEvent> events;
    std::string error;
    EXPECT_FALSE(ParseInputScript(std::string("# comment\n") + text, &events, &error)) << text;
    // rfind starting at position 0 only matches at the very start, so this checks the error begins
    // with the line number.
    EXPECT_EQ(error.rfind("line 2:", 0), 0u) << error;
  }
}

TEST(InputScriptTest, DeliversEventsInTheirFrame) {
  HeadlessOptions options;
  ASSERT_TRUE(
      ParseInputScript("0 move 10 20\n1 click 30 40\n1 key RETURN\n2 wheel -2\n"
                       "2 menu 7\n2 drop /tmp/a b.txt\n",
                       &options.events, nullptr));
  Platform platform = MakePlatform(options);
  // A small screen is set and the library started before any input is read; InitLibrary returns 0
  // on success.
  platform.SetScreenMode(64, 48, 32, 60);
  ASSERT_EQ(platform.InitLibrary(), 0);
  int x, y;
  // Frame 0's move is seen before any messages are processed.
  platform.GetMousePosition(&x, &y);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(platform.GetMouseButtons(), 0);
  platform.ProcessWindowMessages();  // end of frame 0: frame 1's events
  platform.ShowBackBuffer();
  platform.GetMousePosition(&x, &y);
  EXPECT_EQ(x, 30);
  EXPECT_EQ(platform.GetMouseButtons(), kMouseLeft);
  EXPECT_TRUE(platform.KeyDown(key::kReturn));
  // A click and a key last one frame: the next processing releases them.
  platform.ProcessWindowMessages();  // frame 2: the click and key are released
  platform.ShowBackBuffer();
  EXPECT_EQ(platform.GetMouseButtons(), 0);
  EXPECT_FALSE(platform.KeyDown(key::kReturn));
  EXPECT_EQ(platform.GetWheelNotches(), -2);
  EXPECT_TRUE(platform.WindowMenuItemSelected(7));
  // A menu selection is reported once; asking again gives false.
  EXPECT_FALSE(platform.WindowMenuItemSelected(7));
  // The drop keeps the rest of the line, space included, as one path.
  EXPECT_EQ(platform.GetDroppedFile(0), "/tmp/a b.txt");
}

}  // namespace
}  // namespace koru
