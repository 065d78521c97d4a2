// Saves of a running engine: a slot written and restored with its scene, script position and
// variables; the rings; the global file across runs; damaged files; saves the disk refuses;
// saves made during a choice and before a script was rebuilt; the save commands.
#include "save/save_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>

#include "../present/choice_fixture.h"
#include "graphics/layers.h"
#include "platform/text_encoding.h"
#include "present/message_window.h"
#include "present/message_text.h"
#include "save/save_files.h"
#include "save/save_format.h"
#include "screens/system_menu.h"

namespace koru {
namespace {

using choice_test::ChoiceGame;
using choice_test::Picture;
using choice_test::Set;
using choice_test::Solid;
using script_test::ScriptBuilder;

constexpr int kThumbW = 8, kThumbH = 6;

class SaveDir {
 public:
  SaveDir() {
    char pattern[] = "/tmp/koru-saves-XXXXXX";
    path = mkdtemp(pattern);
  }
  ~SaveDir() { std::filesystem::remove_all(path); }
  std::string path;
};

// A game whose saves go to `dir`, playing as a game in progress (S1 = 1).
void Prepare(ChoiceGame& game, const std::string& dir) {
  GameState& state = game.engine.state;
  state.paths.saveDirectory = dir;
  state.config.entries[120] = kThumbW;
  state.config.entries[121] = kThumbH;
  state.config.entries[166] = 200;  // default window opacity
  InstallSaveRoutes(game.engine);
  state.vars.s[1] = 1;
}

std::vector<Picture> Pictures() {
  return {Solid("BG_ROOM", 640, 480, 0xFF336699u), Solid("BG_HALL", 640, 480, 0xFF996633u),
          Solid("thm1_BG_HALL", 16, 12, 0xFF00FF00u), Solid("sys_sel", 500, 40, 0xFF808080u)};
}

// Frames until the load's transition has ended and the script runs again.
void Settle(ChoiceGame& game) {
  for (int i = 0; i < 1000 && game.engine.state.graphics.transition.transitionType != 0; ++i) {
    game.Frame();
  }
  game.Frames(2);
}

// V1 := 1, a record that holds the script, V2 := 9, and a second hold.
ScriptBuilder HoldingScript() {
  ScriptBuilder b;
  b.SetLine(1);
  b.Assign(Set(1, 1));
  b.Add(kOpWhipper);
  b.Assign(Set(2, 9));
  b.Add(kOpWhipper);
  return b;
}

TEST(SaveData, SlotRestoresSceneScriptAndVariables) {
  SaveDir dir;
  ChoiceGame game(Pictures(), {{"MAIN", HoldingScript()}});
  Prepare(game, dir.path);
  GameState& state = game.engine.state;
  game.Start();
  game.Frame();
  ASSERT_EQ(game.V(1), 1);
  ShowBackground(game.engine, "BG_ROOM", -1);
  state.vars.v[50] = 1234;
  state.vars.d[3] = -5;
  state.vars.b[20001] = 3;
  state.message.pageLines = {"first line", "second line"};
  state.message.nameString = "Aki";
  state.message.backlog.texts = {"old page", "new page"};
  state.message.backlog.scenes = {"BG_ROOM", "BG_ROOM"};
  state.message.backlog.voices = {"", "Aki,V01"};
  state.save.captionText = "Chapter 1";
  ASSERT_TRUE(WriteSaveFile(game.engine, 1)) << state.save.lastError;
  EXPECT_TRUE(state.save.slotExists[1]);
  EXPECT_NE(state.save.slotCaptions[1].find("\nChapter 1"), std::string::npos);
  EXPECT_TRUE(FileExists(SaveFilePath(dir.path, 0)));

  // Play on: another scene, other values, further in the script.
  ShowBackground(game.engine, "BG_HALL", -1);
  state.vars.v[50] = 1;
  state.vars.d[3] = 0;
  state.vars.b[20001] = 77;  // the player's own bytes: a load leaves them
  state.message.backlog = BacklogLists{};
  state.script.position[0] = 0;

  ASSERT_TRUE(ReadSaveFile(game.engine, 1)) << state.save.lastError;
  EXPECT_EQ(state.graphics.background.name, "BG_ROOM");
  EXPECT_EQ(state.vars.v[50], 1234);
  EXPECT_EQ(state.vars.d[3], -5);
  EXPECT_EQ(state.vars.b[20001], 77);
  EXPECT_EQ(state.message.pageLines, (std::vector<std::string>{"first line", "second line"}));
  EXPECT_EQ(state.message.nameString, "Aki");
  EXPECT_EQ(state.message.backlog.texts, (std::vector<std::string>{"old page", "new page"}));
  EXPECT_EQ(state.message.backlog.voices[1], "Aki,V01");
  EXPECT_EQ(state.save.captionText, "Chapter 1");
  EXPECT_EQ(state.modes.gameMode, kModeScript);
  // The script resumes on the record it held at: it holds again, V2 still unset.
  state.vars.v[2] = 0;
  Settle(game);
  EXPECT_EQ(game.V(2), 0);
  EXPECT_EQ(state.slots[0].name, "MAIN");
  EXPECT_EQ(game.Pixel(320, 100), 0x336699u);
}

// A save made in one run and loaded in another draws the same frame.
TEST(SaveData, LoadInAnotherRunDrawsTheSameFrame) {
  SaveDir dir;
  const std::vector<Picture> pictures = {
      Solid("BG_ROOM", 640, 480, 0xFF336699u), Solid("GIRL", 120, 300, 0xFFE0A080u),
      Solid("STAR", 30, 30, 0x80FFFF00u), Solid("sys_sel", 500, 40, 0xFF808080u)};
  std::vector<uint32_t> before;
  {
    ChoiceGame first(pictures, {{"MAIN", HoldingScript()}});
    Prepare(first, dir.path);
    first.Start();
    first.Frame();
    ShowBackground(first.engine, "BG_ROOM", -1);
    StageSprites(first.engine, {"GIRL"});
    ShowSprites(first.engine, -1);
    SetObject(first.engine, 3, "STAR", 100, 60);
    first.engine.state.vars.s[200 + 8 * 3] = 2;
    Settle(first);
    before.assign(first.platform.ScreenPixels(), first.platform.ScreenPixels() + 640 * 480);
    ASSERT_TRUE(WriteSaveFile(first.engine, 7));
  }
  ChoiceGame second(pictures, {{"MAIN", HoldingScript()}});
  Prepare(second, dir.path);
  second.Start();
  second.Frame();
  ASSERT_TRUE(ReadSaveFile(second.engine, 7));
  Settle(second);
  std::vector<uint32_t> after(second.platform.ScreenPixels(),
                              second.platform.ScreenPixels() + 640 * 480);
  EXPECT_EQ(second.engine.state.graphics.sprites[0].stagedName, "GIRL");
  EXPECT_EQ(second.engine.state.graphics.objects[3].name, "STAR");
  EXPECT_TRUE(before == after);
  EXPECT_EQ(before[size_t(60 + 5) * 640 + 105], after[size_t(60 + 5) * 640 + 105]);
}

// The page a load brings back was shown when the game was saved: it counts as read even if it
// was new then (Ctrl skips it, the popup offers skipping), and when it ends the backlog records
// it with the speaker it shows, not with one left over from before the load.
TEST(SaveData, TheLoadedPageIsReadAndKeepsItsSpeaker) {
  const struct {
    const char* speaker;
    const char* voiceLine;
  } cases[] = {{"Hina", "Hina,"}, {"", ","}};
  for (const auto& c : cases) {
    SaveDir dir;
    ChoiceGame game(Pictures(), {{"MAIN", HoldingScript()}});
    Prepare(game, dir.path);
    Engine& engine = game.engine;
    GameState& state = engine.state;
    game.Start();
    game.Frame();
    state.message.pageLines = {"the page"};
    if (*c.speaker != 0) SetSpeakerName(engine, c.speaker, 0xFFFFFF);
    state.message.speakerName = c.speaker;
    state.vars.s[809] = 0;  // new when it was shown
    ASSERT_TRUE(WriteSaveFile(engine, 1)) << state.save.lastError;

    // Play on to another page with another speaker, then load.
    state.message.pageLines = {"a later page"};
    state.message.speakerName = "Other";
    ASSERT_TRUE(ReadSaveFile(engine, 1)) << state.save.lastError;
    EXPECT_EQ(state.vars.s[809], 1) << c.speaker;
    game.Key(key::kLControl, true);
    EXPECT_TRUE(InputStep(engine));
    EXPECT_EQ(state.modes.skipMode, 1) << c.speaker;
    game.Key(key::kLControl, false);
    InputStep(engine);
    OpenPopup(engine, kPopupMenu);
    EXPECT_TRUE(state.menu.popup.enabled[1]) << "スキップ";
    ClosePopup(engine);

    const size_t before = state.message.backlog.texts.size();
    ClearPage(engine);
    ASSERT_EQ(state.message.backlog.texts.size(), before + 1) << c.speaker;
    EXPECT_EQ(state.message.backlog.texts.back(), "the page");
    EXPECT_EQ(state.message.backlog.voices.back(), c.voiceLine);
  }
}

TEST(SaveData, ThumbnailFromPreparedPictureOrSceneCapture) {
  SaveDir dir;
  ChoiceGame game(Pictures(), {{"MAIN", HoldingScript()}});
  Prepare(game, dir.path);
  game.Start();
  game.Frame();
  ShowBackground(game.engine, "BG_HALL", -1);  // has thm1_BG_HALL
  ASSERT_TRUE(WriteSaveFile(game.engine, 2));
  ShowBackground(game.engine, "BG_ROOM", -1);  // captured
  game.Frames(20);
  ASSERT_TRUE(WriteSaveFile(game.engine, 3));

  GameState& state = game.engine.state;
  ASSERT_TRUE(ReadSlotThumbnail(game.engine, 2));
  const MemoryImage* thumb = game.platform.GetMemoryImage(state.save.thumbnailImage);
  ASSERT_NE(thumb, nullptr);
  ASSERT_EQ(thumb->width, kThumbW);
  EXPECT_EQ(thumb->pixels[0], 0xFF00FF00u);
  ASSERT_TRUE(ReadSlotThumbnail(game.engine, 3));
  // The capture's blend may round a channel down by one.
  const uint32_t captured = thumb->pixels[kThumbW * kThumbH - 1];
  EXPECT_NEAR(int(captured >> 16 & 0xFF), 0x33, 1);
  EXPECT_NEAR(int(captured >> 8 & 0xFF), 0x66, 1);
  EXPECT_NEAR(int(captured & 0xFF), 0x99, 1);
  EXPECT_EQ(thumb->pixels[0] >> 24, 0xFFu);
  // A missing slot clears the thumbnail; slot 0 leaves it alone.
  EXPECT_FALSE(ReadSlotThumbnail(game.engine, 4));
  EXPECT_EQ(thumb->pixels[0], 0u);
  EXPECT_FALSE(ReadSlotThumbnail(game.engine, 0));
}

TEST(SaveData, SavesOnlyWhileAGameIsInProgressAndAllowed) {
  SaveDir dir;
  ChoiceGame game(Pictures(), {{"MAIN", HoldingScript()}});
  Prepare(game, dir.path);
  game.Start();
  game.Frame();
  auto& s = game.engine.state.vars.s;
  s[1] = 0;
  EXPECT_FALSE(WriteSaveFile(game.engine, 5));
  EXPECT_FALSE(QuickSave(game.engine));
  EXPECT_FALSE(AutoSave(game.engine));
  EXPECT_FALSE(FileExists(SaveFilePath(dir.path, 0)));
  s[1] = 1;
  s[0] = 1;  // saving barred: quick save refuses, the automatic save too
  EXPECT_FALSE(QuickSave(game.engine));
  EXPECT_FALSE(AutoSave(game.engine));
  s[0] = 0;
  EXPECT_TRUE(QuickSave(game.engine));
  EXPECT_TRUE(QuickSave(game.engine));
  EXPECT_TRUE(AutoSave(game.engine));
  EXPECT_TRUE(FileExists(SaveFilePath(dir.path, 72)));
  EXPECT_TRUE(game.engine.state.save.slotExists[81]);
  EXPECT_FALSE(game.engine.state.save.slotExists[73]);
  // A thumbnail size no slot file could hold is refused, nothing written.
  game.engine.state.config.entries[120] = 32767;
  game.engine.state.config.entries[121] = 32767;
  EXPECT_FALSE(WriteSaveFile(game.engine, 6));
  EXPECT_FALSE(FileExists(SaveFilePath(dir.path, 6)));
  EXPECT_NE(game.engine.state.save.lastError.find("too large"), std::string::npos);
  // Global only, whatever S1 says.
  s[1] = 0;
  EXPECT_TRUE(WriteSaveFile(game.engine, 0));
}

// The disk refuses every write while one of these lives (tests only: the file layer's stand-in).
class RefusingDisk {
 public:
  explicit RefusingDisk(int code) {
    SetSaveWriteFaultForTests([code](const std::string&) { return code; });
  }
  ~RefusingDisk() { SetSaveWriteFaultForTests(nullptr); }
};

std::vector<std::string> FolderEntries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A save the disk refuses tells the player so, with the reason in a word, and never says
// "セーブしました"; the saves made before stay whole and nothing half-written is left.
TEST(SaveData, AFailedSaveTellsThePlayerWhyAndNeverTheSavedNotice) {
  const struct {
    const char* what;
    int code;  // 0: the disk takes the write
    const char* shown;
    int panel;
  } cases[] = {
      {"quick save", 0, "セーブしました", kPanelSavedNotice},
      {"quick save", ENOSPC, "セーブできませんでした\n容量不足", kPanelNoSavePage},
      {"quick save", EACCES, "セーブできませんでした\n書き込み権限がありません", kPanelNoSavePage},
      {"automatic save", ENOSPC, "セーブできませんでした\n容量不足", kPanelNoSavePage},
      {"automatic save", EPERM, "セーブできませんでした\n書き込み権限がありません",
       kPanelNoSavePage},
      {"global file", ENOSPC, "セーブできませんでした\n容量不足", kPanelNoSavePage},
      {"global file", EIO, "セーブできませんでした\n書き込みエラー", kPanelNoSavePage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.code));
    SaveDir dir;
    ChoiceGame game(Pictures(), {{"MAIN", HoldingScript()}});
    Prepare(game, dir.path);
    Engine& engine = game.engine;
    GameState& state = engine.state;
    game.Start();
    game.Frame();
    ASSERT_TRUE(QuickSave(engine));
    ASSERT_TRUE(AutoSave(engine));
    const std::vector<std::string> before = FolderEntries(dir.path);
    std::vector<uint8_t> quick, global;
    ASSERT_TRUE(ReadWholeFile(SaveFilePath(dir.path, 71), &quick, nullptr));
    ASSERT_TRUE(ReadWholeFile(SaveFilePath(dir.path, 0), &global, nullptr));
    state.vars.g[58] += 1;  // a setting changed: the global file has something new to keep
    {
      std::unique_ptr<RefusingDisk> disk;
      if (c.code != 0) disk = std::make_unique<RefusingDisk>(c.code);
      if (std::string(c.what) == "quick save") {
        ButtonAction(engine, 5);  // the S key, the quick button and the popup's "Ｑセーブ"
      } else if (std::string(c.what) == "automatic save") {
        state.choice.links.autoSave(engine);  // the save made as a choice is shown
      } else {
        state.routes.writeGlobalFile(engine);  // closing the settings screen
      }
    }
    EXPECT_EQ(state.modes.confirmOpen, c.panel);
    EXPECT_EQ(state.menu.panel.text, Cp932Text(c.shown));
    if (c.code == 0) continue;
    EXPECT_FALSE(state.save.lastError.empty());
    EXPECT_EQ(FolderEntries(dir.path), before);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadWholeFile(SaveFilePath(dir.path, 71), &bytes, nullptr));
    EXPECT_EQ(bytes, quick);
    ASSERT_TRUE(ReadWholeFile(SaveFilePath(dir.path, 0), &bytes, nullptr));
    EXPECT_EQ(bytes, global);
  }
}

TEST(SaveData, DamagedSlotIsReportedAndChangesNothing) {
  SaveDir dir;
  ChoiceGame game(Pictures(), {{"MAIN", HoldingScript()}});
  Prepare(game, dir.path);
  GameState& state = game.engine.state;
  game.Start();
  game.Frame();
  ShowBackground(game.engine, "BG_ROOM", -1);
  ASSERT_TRUE(WriteSaveFile(game.engine, 1));
  // The same save read by a game with another thumbnail size, then a cut-off file.
  state.config.entries[120] = kThumbW + 1;
  state.vars.v[50] = 42;
  const int32_t position = state.script.position[0];
  EXPECT_FALSE(ReadSaveFile(game.engine, 1));
  EXPECT_NE(state.save.lastError.find("damaged"), std::string::npos);
  state.config.entries[120] = kThumbW;
  std::filesystem::resize_file(SaveFilePath(dir.path, 1), 50000);
  EXPECT_FALSE(ReadSaveFile(game.engine, 1));
  EXPECT_EQ(state.vars.v[50], 42);
  EXPECT_EQ(state.script.position[0], position);
  EXPECT_EQ(state.graphics.background.name, "BG_ROOM");
  EXPECT_EQ(state.timing.quitRequested, 0);
  EXPECT_EQ(state.vars.s[1], 1);
  // A missing slot changes nothing either.
  EXPECT_FALSE(ReadSaveFile(game.engine, 9));
  EXPECT_EQ(state.vars.v[50], 42);
}

TEST(SaveData, GlobalFileAcrossRuns) {
  SaveDir dir;
  {
    ChoiceGame first(Pictures(), {{"MAIN", HoldingScript()}});
    Prepare(first, dir.path);
    // No file yet: the defaults.
    ASSERT_TRUE(ReadSaveFile(first.engine, 0));
    EXPECT_EQ(first.engine.state.vars.g[67], 200);
    EXPECT_EQ(first.engine.state.vars.g[69], 127);
    EXPECT_EQ(first.engine.state.vars.g[58], 100);
    SetReadFlag(first.engine.state.vars, 12345);
    SetFlagE(first.engine.state.vars, 3);
    first.engine.state.vars.b[25000] = 9;
    ASSERT_TRUE(WriteSaveFile(first.engine, 0));
  }
  {
    // A run that never set the flag still keeps it when it saves.
    ChoiceGame second(Pictures(), {{"MAIN", HoldingScript()}});
    Prepare(second, dir.path);
    ASSERT_TRUE(WriteSaveFile(second.engine, 0));
  }
  ChoiceGame third(Pictures(), {{"MAIN", HoldingScript()}});
  Prepare(third, dir.path);
  Variables& vars = third.engine.state.vars;
  ASSERT_TRUE(ReadSaveFile(third.engine, 0));
  EXPECT_TRUE(TestReadFlag(vars, 12345));
  EXPECT_TRUE(TestFlagE(vars, 3));
  EXPECT_EQ(vars.b[25000], 0);  // the second run wrote its own (zero) bytes

  // A damaged file: kept beside it, and the global data reset.
  const std::string path = SaveFilePath(dir.path, 0);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(ReadWholeFile(path, &bytes, nullptr));
  bytes[kGlobalGOffset] ^= 0x40;
  ASSERT_TRUE(WriteSaveBytes(path, bytes, nullptr));
  vars.g[10] = 5;
  ASSERT_TRUE(ReadSaveFile(third.engine, 0));
  EXPECT_FALSE(TestReadFlag(vars, 12345));
  EXPECT_EQ(vars.g[10], 0);
  EXPECT_EQ(vars.g[67], 0);  // no defaults for a damaged file
  std::vector<uint8_t> kept;
  ASSERT_TRUE(ReadWholeFile(path + ".damaged", &kept, nullptr));
  EXPECT_EQ(kept, bytes);
}

TEST(SaveData, SaveDuringAChoiceResumesAtTheChoice) {
  SaveDir dir;
  ChoiceGame game({Solid("sys_sel", 500, 40, 0xFF808080u)},
                  {{"MAIN", choice_test::CaseBlockScript(kOpSelect, {{}, {}})}});
  Prepare(game, dir.path);
  GameState& state = game.engine.state;
  game.Start();
  game.Frame();
  ASSERT_EQ(state.modes.gameMode, kModeChoice);
  // The choice saved automatically before it showed.
  EXPECT_TRUE(state.save.slotExists[81]);
  const int depth = state.script.blockDepth;
  ASSERT_TRUE(WriteSaveFile(game.engine, 1));
  SlotData slot;
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(ReadWholeFile(SaveFilePath(dir.path, 1), &bytes, nullptr));
  ASSERT_TRUE(ParseSlotFile(bytes.data(), bytes.size(), kThumbW, kThumbH, &slot, nullptr));
  EXPECT_EQ(slot.vars.s[801], depth - 1);

  // Pick, play on, then load: the choice shows again at the same depth.
  game.Frames(20);
  state.choice.hoveredItem = 1;
  ASSERT_TRUE(PickItem(game.engine));
  game.Frames(3);
  ASSERT_NE(state.modes.gameMode, kModeChoice);
  ASSERT_TRUE(ReadSaveFile(game.engine, 1));
  EXPECT_EQ(state.modes.gameMode, kModeScript);
  Settle(game);
  EXPECT_EQ(state.modes.gameMode, kModeChoice);
  EXPECT_EQ(state.script.blockDepth, depth);
}

TEST(SaveData, SaveFromBeforeAScriptRebuildResumesAtTheNextLine) {
  SaveDir dir;
  {
    ChoiceGame before(Pictures(), {{"MAIN", HoldingScript()}});
    Prepare(before, dir.path);
    before.Start();
    before.Frame();  // holds on line 2
    ASSERT_TRUE(WriteSaveFile(before.engine, 1));
  }
  // The rebuilt script: a longer first record moves every offset.
  ScriptBuilder rebuilt;
  rebuilt.SetLine(1);
  rebuilt.Assign(Set(3, 30000));
  rebuilt.Assign(Set(1, 1));
  rebuilt.Assign(Set(2, 9));
  rebuilt.Add(kOpWhipper);
  ChoiceGame after(Pictures(), {{"MAIN", rebuilt}});
  Prepare(after, dir.path);
  ASSERT_TRUE(ReadSaveFile(after.engine, 1));
  Settle(after);             // the load's transition, then the script
  EXPECT_EQ(after.V(2), 9);  // line 3 ran
  EXPECT_EQ(after.V(3), 0);  // line 1 did not
}

TEST(SaveCommands, TitleGameClearAndLoad) {
  SaveDir dir;
  ScriptBuilder b;
  b.Add(kOpTitle, script_test::U16(b.Text("The caption")));
  b.Add(kOpWhipper);
  b.Add(kOpGameClr);
  ChoiceGame game(Pictures(), {{"MAIN", b}});
  Prepare(game, dir.path);
  GameState& state = game.engine.state;
  game.Start();
  game.Frame();
  EXPECT_EQ(state.save.captionText, "The caption");
  ASSERT_TRUE(WriteSaveFile(game.engine, 4));
  EXPECT_NE(state.save.slotCaptions[4].find("\nThe caption"), std::string::npos);

  // GAMECLR: E999, the global file, and the record runs again every frame.
  state.script.position[0] += 4;  // past the hold
  game.Frame();
  EXPECT_TRUE(TestFlagE(state.vars, 999));
  const int32_t at = state.script.position[0];
  // One pass a frame (each pass resets the scene, which stops its sounds once).
  int resets = 0;
  state.routes.stopSceneSounds = [&resets](Engine&) { ++resets; };
  game.Frames(3);
  EXPECT_EQ(state.script.position[0], at);
  EXPECT_EQ(resets, 3);
  std::vector<uint8_t> global;
  ASSERT_TRUE(ReadWholeFile(SaveFilePath(dir.path, 0), &global, nullptr));
  EXPECT_EQ(global[kGlobalEOffset + 124] & 0x80, 0x80);

  // LOAD 4 from a script.
  ScriptBuilder loader;
  loader.Add(kOpLoad, {4});
  ChoiceGame other(Pictures(), {{"MAIN", b}, {"LOADER", loader}});
  Prepare(other, dir.path);
  other.Start("LOADER");
  other.Frame();
  EXPECT_EQ(other.engine.state.slots[0].name, "MAIN");
  EXPECT_EQ(other.engine.state.save.captionText, "The caption");
}

}  // namespace
}  // namespace koru
