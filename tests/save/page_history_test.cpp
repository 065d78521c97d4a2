// The history of pages: a return from the page replay or the backlog screen resumes the page as
// its save would (scene, music, speaker, call stack, variables), a choice can be taken again,
// the global data stays, the bound holds, and the rules that refuse a return.
#include "save/page_history.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <map>

#include "archive/archive_file.h"
#include "archive/picture_codec.h"
#include "core/engine.h"
#include "core/game_config.h"
#include "platform/files.h"
#include "platform/headless/headless_backend.h"
#include "platform/text_encoding.h"
#include "present/backlog.h"
#include "present/choices.h"
#include "save/save_data.h"
#include "screens/system_menu.h"
#include "screens/system_menu_state.h"
#include "script/compiler.h"

namespace koru {
namespace {

// Two pages, a call whose page is read inside it, a music change, a speaker, a choice with two
// routes and a page after it on each. V9 and V20 are set by the first route only.
const char kStory[] =
    "!S1=1\n!V9=5\n@BG RED,0\n@MUSIC 1\n>アキ\n一ページ目\n@CALL SUB\n@MUSIC 2\n@BG BLUE,0\n"
    ">ハル\n三ページ目\n@SELECT\n{\n<川へ\n!V20=1\n!V9=6\n<丘へ\n!V20=2\n}\n"
    "四ページ目\n五ページ目\n@WHIPPER\n";
// Called from kStory, so page "二" is shown one call deep, and its RETURN leads back into the
// caller.
const char kSub[] = "二ページ目\n@RETURN\n";

// Builds a complete game directory under a fresh temporary directory and runs the engine on it
// with the headless backend. The directory holds the demo configuration, a picture archive with
// RED and BLUE, and a script archive compiled from the given sources. Tests advance it only
// through Frame and the input helpers below.
class HistoryGame {
 public:
  using Sources = std::map<std::string, std::string>;
  explicit HistoryGame(const Sources& sources = {{"_start", kStory}, {"SUB", kSub}}) {
    char pattern[] = "/tmp/koru-history-XXXXXX";
    // mkdtemp fills in the XXXXXX in place, so the pattern must be a writable array rather than a
    // string literal.
    root_ = mkdtemp(pattern);
    game_ = root_ + "/game";
    MakeDirectories(game_);
    std::vector<uint8_t> ini;
    EXPECT_TRUE(ReadWholeFile(std::string(KORU_SOURCE_DIR) + "/demo/config.ini", &ini, nullptr));
    GameConfig config;
    // The demo config.ini is parsed and written back into the game directory as _CONFIG.KRU.
    EXPECT_TRUE(GameConfigFromText(std::string(ini.begin(), ini.end()), &config, nullptr));
    Write("_CONFIG.KRU", WriteGameConfig(config));
    std::vector<ArchiveWriteEntry> pictures;
    const std::pair<const char*, uint32_t> colours[] = {{"RED", 0xFFC03030u},
                                                         {"BLUE", 0xFF3030C0u}};
    for (const auto& [name, colour] : colours) {
      const std::vector<uint32_t> pixels(size_t(1280) * 720, colour);
      pictures.push_back({name, EncodePicture(pixels.data(), 1280, 720), 0});
    }
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(BuildArchive(ArchiveFamily::kPictures, pictures, &bytes, nullptr));
    Write("kr_gra.kru", bytes);
    std::vector<ArchiveWriteEntry> scripts;
    for (const auto& [name, source] : sources) {
      CompileOptions options;
      CompileResult compiled = CompileScriptSource(
          reinterpret_cast<const uint8_t*>(source.data()), source.size(), options);
      EXPECT_TRUE(compiled.ok) << name;
      scripts.push_back({name, compiled.entry, 0});
    }
    std::string why;
    // Base indexes are computed over all compiled scripts before the script archive is built. On
    // failure, why holds the reason, which is printed with the expectation.
    EXPECT_TRUE(ComputeScriptBaseIndexes(&scripts, &why)) << why;
    EXPECT_TRUE(BuildArchive(ArchiveFamily::kScripts, scripts, &bytes, nullptr));
    Write("kr_scr.kru", bytes);

    platform_ = std::make_unique<Platform>(std::make_unique<HeadlessBackend>(HeadlessOptions{}));
    EngineOptions o;
    o.gameDirectory = game_;
    o.settingsDirectory = root_ + "/settings";
    o.saveDirectory = root_ + "/save";
    o.maxFrames = 0;
    engine_ = std::make_unique<Engine>(*platform_, o);
    engine_->reporter.echo = false;
    // RunEngine must report kExitOk and StartUp must succeed before any Frame; StartUpError is
    // printed otherwise.
    EXPECT_EQ(engine_->RunEngine(), kExitOk) << engine_->StartUpError();
    EXPECT_TRUE(engine_->StartUp());
    // The pointer rests at (100, 100), away from the panel button that Yes() aims at; Yes() puts
    // it back here.
    Input().mouseX = 100;
    Input().mouseY = 100;
  }
  ~HistoryGame() {
    // The engine was built on a reference to *platform_, so it is destroyed first, and the
    // directory is removed last.
    engine_.reset();
    platform_.reset();
    std::filesystem::remove_all(root_);
  }

  Engine& engine() { return *engine_; }
  GameState& state() { return engine_->state; }
  const GameState& state() const { return engine_->state; }
  InputDevice& Input() { return platform_->Input(); }

  void Frame() {
    // frameStart is taken from the platform clock before each FrameStep, then window messages are
    // processed and the back buffer is shown.
    state().timing.frameStart = static_cast<int32_t>(platform_->CurrentMilliseconds());
    engine_->FrameStep();
    platform_->ProcessWindowMessages();
    platform_->ShowBackBuffer();
  }
  void Press(int buttons) {
    // The button is held for one frame and released for the next, so the engine sees both the
    // press and the release.
    Input().mouseButtons = buttons;
    Frame();
    Input().mouseButtons = 0;
    Frame();
  }
  void Key(int code) {
    // 0x80 in the key's slot marks it down for one frame, and the slot is cleared for the next.
    Input().keys[size_t(code)] = 0x80;
    Frame();
    Input().keys[size_t(code)] = 0;
    Frame();
  }
  void Wheel(int notches) {
    Input().wheelNotches = notches;
    Frame();
  }

  // Runs until the page `text` waits for its click or a choice waits over it; with "", until a
  // choice waits.
  void ReadTo(const std::string& text) {
    // Page lines hold the game's CP932 text, so the wanted UTF-8 line is converted before
    // comparing.
    const std::string want = Cp932(text);
    for (int i = 0; i < 10000; ++i) {
      const auto& lines = state().message.pageLines;
      const bool onPage = !lines.empty() && lines.back() == want;
      // The page counts as reached only when it is the last line, a wait is pending, typing has
      // finished and no transition holds busyState.
      if (onPage && state().modes.waitState != 0 && state().modes.typingState == 0 &&
          state().modes.busyState == 0) {
        return;
      }
      // A choice ends the run. When a text was given, that page must already be on screen, or the
      // test fails.
      if (state().modes.gameMode == kModeChoice) {
        ASSERT_TRUE(text.empty() || onPage) << "a choice came before " << text;
        return;
      }
      // Waits on other pages are clicked through. Anything else, such as typing or a transition,
      // just gets another frame.
      if (state().modes.waitState != 0 && !onPage) {
        Press(kMouseLeft);
      } else {
        Frame();
      }
    }
    FAIL() << "never reached " << text;
  }
  void Pick(int item) {
    ASSERT_EQ(state().modes.gameMode, kModeChoice);
    state().choice.hoveredItem = item;
    PickItem(*engine_);
    // After PickItem, the mode is set back to kModeScript here so that the following frames run
    // the script.
    state().modes.gameMode = kModeScript;
  }
  // The page replay stepped back `pages` pages, J, and the panel's Yes.
  void ReturnThroughReplay(int pages) {
    // The first notch opens the page replay on the newest earlier page, and each further notch
    // steps one page older, so pages = 2 reaches two pages back. J then asks for the return.
    Wheel(1);
    ASSERT_EQ(state().modes.screenOverlay, kOverlayPageReplay);
    for (int i = 1; i < pages; ++i) Wheel(1);
    Key(key::kJ);
    ASSERT_EQ(state().modes.confirmOpen, kPanelReturnToPage);
    Yes();
  }
  void Yes() {
    const PanelState& panel = state().menu.panel;
    // Aims 2 pixels inside the panel's first button and runs a frame so the button is hovered
    // before the click.
    Input().mouseX = panel.buttonX[0] + 2;
    Input().mouseY = panel.buttonY[0] + 2;
    Frame();
    Press(kMouseLeft);
    Input().mouseX = 100;
    Input().mouseY = 100;
    Frame();
  }
  static std::string Cp932(const std::string& utf8) { return Cp932Text(utf8.c_str()); }
  // Copies the whole screen, width times height pixels, so that two moments can be compared.
  std::vector<uint32_t> Screen() const {
    const uint32_t* pixels = platform_->ScreenPixels();
    return std::vector<uint32_t>(
        pixels, pixels + size_t(platform_->ScreenWidth()) * size_t(platform_->ScreenHeight()));
  }

 private:
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    WriteFileAtomically(game_ + "/" + name, bytes.data(), bytes.size());
  }
  std::string root_, game_;
  std::unique_ptr<Platform> platform_;
  std::unique_ptr<Engine> engine_;
};

// Page "三" is captured before the choice, and item 1 sets V20 to 1 and V9 to 6. Returning one page
// from "四" brings back the values from before the choice and the same pixels. Item 2 then sets V20
// to 2 and leaves V9 at 5.
TEST(PageHistory, ReturnAcrossAChoiceAndTakeTheOtherItem) {
  HistoryGame game;
  GameState& state = game.state();
  game.ReadTo("三ページ目");
  const std::vector<uint32_t> before = game.Screen();
  game.ReadTo("");
  game.Pick(1);
  game.ReadTo("四ページ目");
  EXPECT_EQ(state.vars.v[20], 1);
  EXPECT_EQ(state.vars.v[9], 6);

  // Page "四" is on screen; the replay's first page is "三", the page before the choice.
  game.ReturnThroughReplay(1);
  EXPECT_EQ(state.modes.screenOverlay, kOverlayNone);
  EXPECT_EQ(state.vars.v[20], 0) << "the first route's variables as they were before it";
  EXPECT_EQ(state.vars.v[9], 5);
  EXPECT_EQ(state.message.pageLines, std::vector<std::string>{game.Cp932("三ページ目")});
  EXPECT_EQ(state.message.nameString, game.Cp932("ハル"));
  EXPECT_EQ(state.graphics.background.name, "BLUE");
  EXPECT_EQ(state.vars.s[808], 2) << "the music of the page";
  game.ReadTo("三ページ目");
  EXPECT_EQ(game.Screen(), before) << "the page looks as it did when it was first read";

  game.ReadTo("");
  game.Pick(2);
  game.ReadTo("四ページ目");
  EXPECT_EQ(state.vars.v[20], 2);
  EXPECT_EQ(state.vars.v[9], 5);
  // The read flags are the player's: they were not taken back.
  EXPECT_NE(state.vars.s[809], 0) << "page four was read on the first route";
}

// At "三" the call has returned and the second music plays. One page back is "二", inside SUB, where
// the call stack and S808 1 come back, and reading on runs RETURN and MUSIC 2 again. Two pages
// back is "一", before the call.
TEST(PageHistory, ReturnAcrossACallAndAMusicChange) {
  HistoryGame game;
  GameState& state = game.state();
  game.ReadTo("三ページ目");
  EXPECT_EQ(state.script.callDepth, 0);
  EXPECT_EQ(state.vars.s[808], 2);

  // Back to "二", read inside SUB: the call stack and the first music come back.
  game.ReturnThroughReplay(1);
  EXPECT_EQ(state.message.pageLines, std::vector<std::string>{game.Cp932("二ページ目")});
  EXPECT_EQ(state.script.callDepth, 1);
  // The caller is recorded as _START although its source was registered as _start.
  EXPECT_EQ(state.script.callStack[0].scriptName, "_START");
  EXPECT_EQ(state.vars.s[808], 1);
  EXPECT_EQ(state.graphics.background.name, "RED");
  // The RETURN still leads back into the caller, which goes on to the next page.
  game.ReadTo("三ページ目");
  EXPECT_EQ(state.script.callDepth, 0);
  EXPECT_EQ(state.vars.s[808], 2);

  // The page replay steps two pages back: "一", before the call.
  game.ReturnThroughReplay(2);
  EXPECT_EQ(state.message.pageLines, std::vector<std::string>{game.Cp932("一ページ目")});
  EXPECT_EQ(state.script.callDepth, 0);
}

// The name entered at @SETNAME belongs to the page state: returning to "一" puts names[0] back to
// its value from before the entry.
TEST(PageHistory, ReturnAcrossTheHeroNameEntry) {
  HistoryGame game(
      HistoryGame::Sources{{"_start", "!S1=1\n一ページ目\n@SETNAME\n二ページ目\n@WHIPPER\n"}});
  GameState& state = game.state();
  game.ReadTo("一ページ目");
  const std::string firstName = state.machine.names[0];
  game.Press(kMouseLeft);
  // The name panel opens some frames after the click; up to 50 frames are allowed for it.
  for (int i = 0; i < 50 && state.modes.confirmOpen != kPanelHeroName; ++i) game.Frame();
  ASSERT_EQ(state.modes.confirmOpen, kPanelHeroName);
  ASSERT_TRUE(AcceptHeroName(game.engine(), game.Cp932("ミナト")));
  ClosePanel(game.engine());
  game.ReadTo("二ページ目");
  ASSERT_EQ(state.machine.names[0], game.Cp932("ミナト"));
  game.ReturnThroughReplay(1);
  EXPECT_EQ(state.machine.names[0], firstName);
  EXPECT_EQ(state.message.pageLines, std::vector<std::string>{game.Cp932("一ページ目")});
}

TEST(PageHistory, BacklogScreenReturnsToTheTopLineOrTheHoveredOne) {
  HistoryGame game;
  GameState& state = game.state();
  game.ReadTo("三ページ目");
  game.Key(key::kBack);  // the backlog screen
  ASSERT_EQ(state.modes.screenOverlay, kOverlayBacklog);
  // The pointer is away from the text: the topmost line shown, the page "一".
  game.Input().mouseX = 0;
  game.Input().mouseY = 0;
  game.Frame();
  EXPECT_EQ(PointedBacklogPage(game.engine()), 0);
  BacklogClick(game.engine(), kMouseMiddle);
  ASSERT_EQ(state.modes.confirmOpen, kPanelReturnToPage);
  game.Press(kMouseRight);  // No: the backlog stays open, nothing changed
  EXPECT_EQ(state.modes.confirmOpen, 0);
  EXPECT_EQ(state.modes.screenOverlay, kOverlayBacklog);
  EXPECT_EQ(state.message.pageLines.back(), game.Cp932("三ページ目"));
  game.Key(key::kJ);
  game.Yes();
  EXPECT_EQ(state.message.pageLines, std::vector<std::string>{game.Cp932("一ページ目")});
}

TEST(PageHistory, RefusedWhenLoadingIsBarredOrDuringARecollection) {
  // Each pair is S0 and S1: S0 2 or 3 with S1 1, or S1 2, must each refuse the return.
  const std::pair<int, int> refused[] = {{2, 1}, {3, 1}, {0, 2}};  // S0, S1
  for (const auto& [s0, s1] : refused) {
    HistoryGame game;
    GameState& state = game.state();
    game.ReadTo("三ページ目");
    ASSERT_FALSE(state.pageHistory.entries.empty());
    state.vars.s[0] = s0;
    state.vars.s[1] = s1;
    game.Wheel(1);
    // Neither J nor a middle click opens the panel, the replay stays open, and a direct
    // ReturnToPage also fails.
    game.Key(key::kJ);
    game.Press(kMouseMiddle);
    EXPECT_EQ(state.modes.confirmOpen, 0) << "S0 " << s0 << " S1 " << s1;
    EXPECT_EQ(state.modes.screenOverlay, kOverlayPageReplay);
    EXPECT_FALSE(ReturnToPage(game.engine(), state.pageHistory.entries.front().page));
  }
  // A quick load ban alone (S0 1) still lets the player go back.
  HistoryGame game;
  game.ReadTo("三ページ目");
  game.state().vars.s[0] = 1;
  game.ReturnThroughReplay(1);
  EXPECT_EQ(game.state().message.pageLines.back(), game.Cp932("二ページ目"));
}

// Three entries are kept at "三", and returning one page drops the page after "二". The save holds
// that returned state. Loading it empties the history, and reading on to "三" adds one new entry.
TEST(PageHistory, StartsAnewAfterALoadAndTheSaveHoldsTheReturnedState) {
  HistoryGame game;
  GameState& state = game.state();
  game.ReadTo("三ページ目");
  ASSERT_EQ(state.pageHistory.entries.size(), 3u);
  game.ReturnThroughReplay(1);
  ASSERT_EQ(state.pageHistory.entries.size(), 2u) << "the pages after the one returned to go";
  for (int i = 0; i < 60; ++i) game.Frame();
  ASSERT_TRUE(WriteSaveFile(game.engine(), 5));
  game.ReadTo("三ページ目");
  ASSERT_TRUE(ReadSaveFile(game.engine(), 5));
  EXPECT_TRUE(state.pageHistory.entries.empty());
  EXPECT_EQ(state.message.pageLines.back(), game.Cp932("二ページ目")) << "the returned-to page";
  game.ReadTo("三ページ目");
  EXPECT_EQ(state.pageHistory.entries.size(), 1u);
}

TEST(PageHistory, KeepsTheNewestHundredPagesWithinTheBound) {
  // Page i is followed by V(100 + i) = i + 1, so the variables show which pages were passed: V129
  // = 30 is set after page 29, and V130 = 31 only after page 30.
  std::string story = "!S1=1\n";
  for (int i = 0; i < 130; ++i) story += "ページ" + std::to_string(i) + "\n!V" +
                                         std::to_string(100 + i) + "=" + std::to_string(i + 1) +
                                         "\n";
  story += "@WHIPPER\n";
  HistoryGame game(HistoryGame::Sources{{"_start", story}});
  GameState& state = game.state();
  game.ReadTo("ページ129");
  const PageHistory& history = state.pageHistory;
  // Of the 130 pages 0 to 129, the newest kPageHistoryPages are kept, from 30 to 129, which makes
  // 100.
  ASSERT_EQ(history.entries.size(), kPageHistoryPages);
  EXPECT_EQ(history.entries.front().page, 30);
  EXPECT_EQ(history.entries.back().page, 129);
  size_t bytes = 0;
  for (const PageHistoryEntry& entry : history.entries) {
    // history.bytes must equal the sum over the entries of each packed record's capacity plus
    // sizeof(PageHistoryEntry), and it must stay under kPageHistoryBytes.
    bytes += entry.game.packed.capacity() + sizeof(PageHistoryEntry);
  }
  EXPECT_EQ(history.bytes, bytes);
  EXPECT_LT(history.bytes, kPageHistoryBytes);
  // The oldest kept page is reached through the replay: 100 pages back from the newest.
  EXPECT_EQ(EntryForBacklogPage(game.engine(), 29), nullptr);
  ASSERT_NE(EntryForBacklogPage(game.engine(), 30), nullptr);
  ASSERT_TRUE(ReturnToPage(game.engine(), 30));
  EXPECT_EQ(state.message.pageLines.back(), game.Cp932("ページ30"));
  EXPECT_EQ(state.vars.v[129], 30);
  EXPECT_EQ(state.vars.v[130], 0);
}

TEST(PageHistory, ZeroRunsPackAndUnpack) {
  // A 100018-byte record of zeros with a mark every 997 bytes and a final 7; each mark is the low
  // byte of its index, so the one at index 0 is zero. Each buffer, including the empty and the
  // all-zero one, must come back unchanged.
  std::vector<uint8_t> record(100018, 0);
  for (size_t i = 0; i < record.size(); i += 997) record[i] = uint8_t(i);
  record.back() = 7;
  for (const std::vector<uint8_t>& bytes :
       {record, std::vector<uint8_t>{}, std::vector<uint8_t>(50, 0), std::vector<uint8_t>{1, 0, 2}}) {
    std::vector<uint8_t> back;
    ASSERT_TRUE(UnpackZeroRuns(PackZeroRuns(bytes), &back));
    EXPECT_EQ(back, bytes);
  }
  // The long zero runs must pack this record into fewer than 1000 bytes.
  EXPECT_LT(PackZeroRuns(record).size(), 1000u);
  // Cut or lying input is refused.
  std::vector<uint8_t> packed = PackZeroRuns(record);
  std::vector<uint8_t> back;
  // Dropping the last packed byte must make unpacking fail.
  packed.pop_back();
  EXPECT_FALSE(UnpackZeroRuns(packed, &back));
  EXPECT_FALSE(UnpackZeroRuns({0x05, 0x09, 1, 2}, &back));  // 9 literals, 2 given
  EXPECT_FALSE(UnpackZeroRuns({0x02, 0x00, 0x09}, &back));  // 9 zeros into 2 bytes
}

}  // namespace
}  // namespace koru
