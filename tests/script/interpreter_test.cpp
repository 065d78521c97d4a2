// The interpreter over hand-built compiled scripts: control flow, case blocks, calls and jumps,
// text lines, waits, pacing, the developer log's formats, and corrupt records.
#include "script/interpreter.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <set>
#include <string_view>

#include "archive/archive_file.h"
#include "core/engine.h"
#include "platform/files.h"
#include "platform/headless/headless_backend.h"
#include "platform/text_encoding.h"
#include "present/transition.h"
#include "script/command_table.h"
#include "script/compiled_script.h"
#include "script/operations.h"
#include "script_builder.h"

namespace koru {
namespace {

using script_test::Bytes;
using script_test::Cat;
using script_test::Num;
using script_test::ScriptBuilder;
using script_test::U16;
using script_test::Var;

std::string Sjis(const std::string& utf8) {
  std::string out;
  EXPECT_TRUE(Utf8ToCp932(utf8, &out));
  return out;
}

Bytes True() { return script_test::AlwaysTrue(); }
Bytes False() { return Cat(Var(0), kTokNotEqual, Var(0), kTokEnd); }
Bytes Set(int v, int value) { return Cat(Var(v), kTokEqual, Num(value), kTokEnd); }
Bytes Inc(int v) { return Cat(Var(v), kTokEqual, Var(v), kTokAdd, Num(1), kTokEnd); }

// An engine in the developer configuration whose script archive holds the scripts a test built.
class InterpreterTest : public ::testing::Test {
 protected:
  InterpreterTest() : platform_(std::make_unique<HeadlessBackend>(HeadlessOptions{})) {
    char pattern[] = "/tmp/koru-interpreter-XXXXXX";
    dir_ = mkdtemp(pattern);
    EngineOptions options;
    options.developer = true;
    options.gameDirectory = dir_;
    engine_ = std::make_unique<Engine>(platform_, options);
    engine_->reporter.echo = false;
  }
  ~InterpreterTest() override { std::filesystem::remove_all(dir_); }

  void Add(const std::string& name, const ScriptBuilder& script) {
    entries_.push_back(ArchiveWriteEntry{name, script.Entry(), 0});
  }
  // Packs the scripts, opens the archives and starts `name` in slot 0.
  void Start(const std::string& name = "MAIN") {
    std::string error;
    ASSERT_TRUE(ComputeScriptBaseIndexes(&entries_, &error)) << error;
    Write("kr_scr.kru", ArchiveFamily::kScripts, entries_);
    Write("kr_gra.kru", ArchiveFamily::kPictures, {});
    ArchivePaths paths{dir_, "", dir_ + "/"};
    ASSERT_FALSE(OpenArchives(state().archives, paths, engine_->reporter));
    Restart(name);
  }
  // A fresh story in the same engine: variables, modes and interpreter state cleared.
  void Restart(const std::string& name) {
    state().script = ScriptState{};
    state().modes = Modes{};
    state().vars = Variables{};
    ASSERT_FALSE(LoadScript(*engine_, name, 0));
    state().modes.gameMode = kModeScript;
  }
  int Frame() {
    state().timing.frameStart = static_cast<int32_t>(platform_.CurrentMilliseconds());
    return RunScriptFrame(*engine_);
  }
  void Frames(int count) {
    for (int i = 0; i < count; ++i) Frame();
  }

  GameState& state() { return engine_->state; }
  int16_t V(int n) { return state().vars.v[n]; }
  const std::vector<std::string>& Log() { return engine_->reporter.ErrorLog(); }

  Platform platform_;
  std::unique_ptr<Engine> engine_;

 private:
  void Write(const std::string& file, ArchiveFamily family,
             const std::vector<ArchiveWriteEntry>& entries) {
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(BuildArchive(family, entries, &bytes, &error)) << error;
    ASSERT_TRUE(WriteFileAtomically(JoinPath(dir_, file), bytes.data(), bytes.size()));
  }

  std::string dir_;
  std::vector<ArchiveWriteEntry> entries_;
};

TEST_F(InterpreterTest, IfAndElsePassOverRecordsAndBlocks) {
  ScriptBuilder b;
  b.Add(kOpIf, False());  // a false one-line IF passes over exactly one record
  b.AddSameLine(kOpAssign, Set(1, 1));
  b.Assign(Set(2, 1));
  b.Add(kOpIf, False());  // a passed-over block lets the ELSE that follows run
  size_t open = b.BlockOpen(kBlockIf);
  b.Assign(Set(3, 1));
  b.BlockClose(kBlockIf, open);
  b.Add(kOpElse);
  open = b.BlockOpen(kBlockIf);
  b.Assign(Set(4, 1));
  b.BlockClose(kBlockIf, open);
  b.Add(kOpIf, True());  // a block that ran makes the ELSE block pass over
  open = b.BlockOpen(kBlockIf);
  b.Assign(Set(5, 1));
  b.BlockClose(kBlockIf, open);
  b.Add(kOpElse);
  open = b.BlockOpen(kBlockIf);
  b.Assign(Set(6, 1));
  b.BlockClose(kBlockIf, open);
  b.Add(kOpIf, False());  // after a one-line IF, an ELSE passes its statement over too
  b.AddSameLine(kOpAssign, Set(7, 1));
  b.Add(kOpElse);
  b.Assign(Set(8, 1));
  b.Assign(Set(9, 1));
  b.Add(kOpStop);
  Add("MAIN", b);
  Start();
  Frame();
  EXPECT_EQ((std::vector<int>{V(1), V(2), V(3), V(4), V(5), V(6), V(7), V(8), V(9)}),
            (std::vector<int>{0, 1, 0, 1, 1, 0, 0, 0, 1}));
  EXPECT_EQ(state().script.blockDepth, 0);
  EXPECT_EQ(state().modes.gameMode, kModeScript);
  EXPECT_TRUE(Log().empty());
}

TEST_F(InterpreterTest, LoopsRepeatAndBreakLeavesTheCaseBlock) {
  ScriptBuilder b;
  size_t loop = b.Add(kOpLoop, Cat(Var(1), kTokLess, Num(3), kTokEnd));
  size_t loopOpen = b.BlockOpen(kBlockLoop);
  b.Assign(Inc(1));
  b.CaseBlock(kOpSwitch, {}, 2);
  size_t caseOpen = b.BlockOpen(kBlockCase);
  b.Case(0, "", Cat(Var(1), kTokEqual, Num(2), kTokEnd));
  b.Assign(Inc(2));
  b.Add(kOpBreak);
  b.Assign(Set(3, 99));
  b.Case(1, "", Cat(kTokEnd));  // "()": offered, never taken by SWITCH
  b.Assign(Set(3, 98));
  b.EndCases(2);
  b.BlockClose(kBlockCase, caseOpen);
  b.Assign(Inc(4));
  b.BlockClose(kBlockLoop, loopOpen, loop);
  size_t never = b.Add(kOpLoop, False());
  size_t neverOpen = b.BlockOpen(kBlockLoop);
  b.Assign(Set(5, 1));
  b.BlockClose(kBlockLoop, neverOpen, never);
  b.Add(kOpStop);
  Add("MAIN", b);
  Start();
  Frame();
  EXPECT_EQ((std::vector<int>{V(1), V(2), V(3), V(4), V(5)}), (std::vector<int>{3, 1, 0, 3, 0}));
  EXPECT_EQ(state().script.blockDepth, 0);
  EXPECT_TRUE(Log().empty());
}

TEST_F(InterpreterTest, SwitchRunsOnlyTheFirstCaseThatHolds) {
  ScriptBuilder b;
  b.CaseBlock(kOpSwitch, {}, 3);
  size_t open = b.BlockOpen(kBlockCase);
  b.Case(0, "", True());
  b.Assign(Set(1, 1));
  b.Case(1, "", True());
  b.Assign(Set(2, 1));
  b.Case(2, "", Cat(kTokEnd));
  b.Assign(Set(3, 1));
  b.EndCases(3);
  b.BlockClose(kBlockCase, open);
  b.Assign(Set(4, 1));
  b.CaseBlock(kOpSwitch, {}, 1);  // no case holds: on at the closing brace
  open = b.BlockOpen(kBlockCase);
  b.Case(0, "", False());
  b.Assign(Set(5, 1));
  b.EndCases(1);
  b.BlockClose(kBlockCase, open);
  b.Assign(Set(6, 1));
  b.Add(kOpStop);
  Add("MAIN", b);
  Start();
  Frame();
  EXPECT_EQ((std::vector<int>{V(1), V(2), V(3), V(4), V(5), V(6)}),
            (std::vector<int>{1, 0, 0, 1, 0, 1}));
  EXPECT_EQ(state().script.blockDepth, 0);
}

TEST_F(InterpreterTest, SelectTakesItsPresetOrWaitsForAChoice) {
  ScriptBuilder b;
  b.CaseBlock(kOpSelect, U16(9), 3);  // preset: the value of V9
  size_t open = b.BlockOpen(kBlockCase);
  const char* texts[] = {"北へ", "西へ", "南へ"};
  for (int i = 0; i < 3; ++i) {
    b.Case(i, Sjis(texts[i]), i == 1 ? False() : True());
    b.Assign(Set(1, i + 1));
  }
  b.EndCases(3);
  b.BlockClose(kBlockCase, open);
  b.Add(kOpStop);
  Add("MAIN", b);
  Start();

  struct Case {
    int preset;
    int mode;     // after the first frame
    int v1;       // after the preset run or the pick of visible choice 1
    bool report;  // a preset beyond the cases is refused
  } cases[] = {{2, kModeScript, 2, false},
               {0, kModeChoice, 3, false},
               {4, kModeChoice, 3, true},
               {-1, kModeChoice, 3, true}};
  for (const Case& c : cases) {
    Restart("MAIN");
    size_t reports = Log().size();
    state().vars.v[9] = static_cast<int16_t>(c.preset);
    Frame();
    EXPECT_EQ(state().modes.gameMode, c.mode) << c.preset;
    if (c.mode == kModeChoice) {
      EXPECT_EQ(state().script.blockDepth, 1);
      ASSERT_EQ(state().script.choiceCount[1], 2);
      EXPECT_EQ(state().script.choiceTexts[1][0], Sjis("北へ"));
      EXPECT_EQ(state().script.choiceTexts[1][1], Sjis("南へ"));
      EXPECT_EQ(state().script.caseEnabled[1], 0);
      CutTransition(*engine_);  // the bars' fade-in holds the script until it ends
      EXPECT_FALSE(PickChoice(*engine_, 2));
      ASSERT_TRUE(PickChoice(*engine_, 1));
      Frame();
    }
    EXPECT_EQ(V(1), c.v1) << c.preset;
    EXPECT_EQ(state().script.blockDepth, 0) << c.preset;
    bool refused = false;
    for (size_t i = reports; i < Log().size(); ++i) {
      refused |= Log()[i].find("SELECT preset") != std::string::npos;
    }
    EXPECT_EQ(refused, c.report) << c.preset;
  }
}

TEST_F(InterpreterTest, CallsNestTenDeepAndTheEleventhIsRefused) {
  ScriptBuilder sub;  // calls itself until the engine refuses
  sub.Assign(Inc(1));
  sub.Jump(kOpCall, "SUB");
  sub.Assign(Inc(2));
  sub.Add(kOpEnd);
  ScriptBuilder main;
  main.Jump(kOpCall, "sub");
  main.Assign(Set(3, 1));
  main.Add(kOpEnd);  // a RETURN with nothing to return to stops the script
  Add("SUB", sub);
  Add("MAIN", main);
  Start();
  for (int i = 0; i < 100 && state().modes.gameMode == kModeScript; ++i) Frame();
  EXPECT_EQ(V(1), 10);
  EXPECT_EQ(V(2), 10);
  EXPECT_EQ(V(3), 1);
  EXPECT_EQ(state().script.callDepth, 0);
  EXPECT_EQ(state().vars.s[800], 0);
  EXPECT_EQ(state().modes.gameMode, kModeIdle);
  ASSERT_EQ(Log().size(), 2u);
  EXPECT_EQ(Log()[0].rfind("SUB.S(1): CALL SUB refused", 0), 0u) << Log()[0];
  EXPECT_EQ(Log()[1], "MAIN.S(2): " + Sjis("ネストエラーでリターンできない"));
}

TEST_F(InterpreterTest, JumpToAMissingScriptLogsTwiceAndGoesOn) {
  ScriptBuilder b;
  b.SetLine(10);
  b.Add(kOpIf, True());
  size_t open = b.BlockOpen(kBlockIf);
  b.Jump(kOpJmp, "nosuch");  // line 12
  b.BlockClose(kBlockIf, open);
  b.Assign(Set(1, 1));
  b.Add(kOpStop);
  Add("MAIN", b);
  Start();
  Frame();
  EXPECT_EQ(Log(), (std::vector<std::string>{"MAIN.S(12): " + Sjis("スクリプトNOSUCHがない"),
                                             "MAIN.S(12): " + Sjis("スクリプト(NOSUCH)がない")}));
  // The failed jump keeps the caller's depths, so its block closes normally.
  EXPECT_EQ(V(1), 1);
  EXPECT_EQ(state().modes.gameMode, kModeScript);
  EXPECT_EQ(state().slots[0].name, "MAIN");
}

TEST_F(InterpreterTest, MissingLabelsAreReportedWhereTheJumpWasMade) {
  ScriptBuilder other;
  other.Assign(Set(5, 1));
  other.Label("HERE");
  other.Assign(Set(6, 1));
  other.Add(kOpStop);
  ScriptBuilder b;
  b.Add(kOpGo, U16(b.Text("NOWHERE")));  // line 0: reported, on after the GO
  b.Assign(Set(7, 1));
  b.Add(kOpIf, True());
  size_t open = b.BlockOpen(kBlockIf);
  b.Add(kOpGo, U16(b.Text("out")));  // leaves the block: the depth goes back
  b.BlockClose(kBlockIf, open);
  b.Label("OUT");
  b.Jump(kOpJmp, "OTHER:NOPE");  // line 7: reported, OTHER starts at its beginning
  ScriptBuilder labelled;
  labelled.Jump(kOpJmp, "other:here");
  Add("OTHER", other);
  Add("MAIN", b);
  Add("LABELLED", labelled);
  Start();
  Frame();
  EXPECT_EQ(Log(), (std::vector<std::string>{"MAIN.S(0): " + Sjis("ラベル:") + "NOWHERE",
                                             "MAIN.S(7): " + Sjis("ラベル:") + "NOPE"}));
  EXPECT_EQ((std::vector<int>{V(5), V(6), V(7)}), (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(state().script.blockDepth, 0);

  Restart("LABELLED");
  Frame();
  EXPECT_EQ(V(5), 0);
  EXPECT_EQ(V(6), 1);
  EXPECT_EQ(Log().size(), 2u);
}

TEST_F(InterpreterTest, DbgModeSwitchesReportsOffAndOn) {
  const Bytes outOfRange = Cat(Var(1), kTokEqual, Var(kAddrQEnd), kTokEnd);
  ScriptBuilder b;
  b.Assign(outOfRange);
  b.Add(kOpDbgMode, {1});
  b.Assign(outOfRange);
  b.Add(kOpDbgMode, {0});
  b.Assign(outOfRange);
  b.Add(kOpStop);
  Add("MAIN", b);
  Start();
  Frame();
  const std::string error = Sjis("変数範囲外エラー");
  EXPECT_EQ(Log(), (std::vector<std::string>{"MAIN.S(0): " + error, "MAIN.S(4): " + error}));
}

TEST_F(InterpreterTest, CorruptRecordsStopTheScriptWithAReport) {
  struct Case {
    const char* what;
    Bytes code;
  } cases[] = {
      {"payload past the end of the code", {0, 0, 10, kOpAssign, 0, 0}},
      {"empty payload", {0, 0, 0, kOpNop}},
      {"nothing but the final zero byte", {}},
      {"JMP without its text operand", {0, 0, 1, kOpJmp}},
      {"SELECT with fewer addresses than cases", Cat(0, 0, 6, kOpSelect, U16(0xFFFF), 5, 0, 0)},
      {"case address pointing at a non-case record",
       Cat(0, 0, 6, kOpSwitch, 1, U16(0), U16(0), 0, 0, 1, kOpStop)},
      {"block end address past the code", Cat(0, 0, 7, kOpIf, Var(0), kTokNotEqual, Var(0), kTokEnd,
                                              0, 0, 4, kOpBlockOpen, 1, U16(0xFFFF))},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    ScriptBuilder b;
    b.code() = cases[i].code;
    Add("C" + std::to_string(i), b);
  }
  Start("C0");
  for (size_t i = 0; i < std::size(cases); ++i) {
    Restart("C" + std::to_string(i));
    size_t reports = Log().size();
    Frame();
    EXPECT_EQ(state().modes.gameMode, kModeIdle) << cases[i].what;
    EXPECT_GT(Log().size(), reports) << cases[i].what;
    EXPECT_EQ(Frame(), 0) << "a stopped script is not stepped: " << cases[i].what;
  }
}

TEST_F(InterpreterTest, TextLinesHandOnTheirTextAndTrackReading) {
  ScriptBuilder first;  // three lines in front of MAIN: MAIN's read flags start at 3
  first.Add(kOpNop);
  first.Add(kOpNop);
  first.Add(kOpNop);
  ScriptBuilder b;
  b.Label("AGAIN");
  b.TextLine(Sjis("春の朝。"));  // line 1
  b.Add(kOpPageWait);
  b.Add(kOpGo, U16(b.Text("AGAIN")));
  Add("FIRST", first);
  Add("MAIN", b);
  Start();
  EXPECT_EQ(state().script.readFlagBase, 3);
  state().modes.skipMode = 1;  // skipping stops at unread text (G65 0)
  Frame();
  EXPECT_EQ(state().script.pendingText, Sjis("春の朝。"));
  EXPECT_EQ(state().vars.s[809], 0);
  EXPECT_EQ(state().modes.skipMode, 0);
  EXPECT_TRUE(TestReadFlag(state().vars, 3 + 1));
  EXPECT_FALSE(TestReadFlag(state().vars, 1));
  EXPECT_EQ(state().modes.waitState, kWaitNone);
  Frame();
  EXPECT_EQ(state().modes.waitState, kWaitPageClick);
  Frame();
  EXPECT_EQ(state().modes.waitState, kWaitPageClick) << "nothing but a click ends the wait";

  // Read before: skipping goes on and the page wait runs in the same frame.
  state().modes.waitState = kWaitNone;
  state().modes.skipMode = 1;
  Frame();
  EXPECT_EQ(state().script.pendingTextSerial, 2u);
  EXPECT_EQ(state().vars.s[809], 1);
  EXPECT_EQ(state().modes.skipMode, 1);
  EXPECT_EQ(state().modes.waitState, kWaitPageClick);
  Frame();  // skip mode ends the page wait by itself
  EXPECT_EQ(state().script.pendingTextSerial, 3u);
}

TEST_F(InterpreterTest, WaitsHoldTheScript) {
  ScriptBuilder b;
  b.Add(kOpSleep, U16(100));
  b.Add(kOpClickWait);
  b.Add(kOpUntil, {0});  // nothing plays: no wait, but the frame ends
  b.Add(kOpSleep, U16(100));
  b.Add(kOpStop);
  Add("MAIN", b);
  Start();
  Frame();
  EXPECT_EQ(state().modes.waitTimer, 100);
  state().modes.waitTimer = 0;  // the frame loop counts it down
  state().modes.autoMode = 1;
  Frame();
  EXPECT_EQ(state().modes.waitState, kWaitClick);
  EXPECT_EQ(state().modes.autoCountdown, 12);  // (20 / 15 + 5) x (autoMode + 1)
  int frames = 0;
  while (state().modes.waitState != kWaitNone && frames < 100) {
    Frame();
    ++frames;
  }
  EXPECT_EQ(frames, 12);
  EXPECT_EQ(Frame(), 1);  // UNTIL
  EXPECT_EQ(state().modes.waitState, kWaitNone);
  state().modes.skipMode = 1;  // skipping passes the sleep by
  Frame();
  EXPECT_EQ(state().modes.waitTimer, 0);
}

TEST_F(InterpreterTest, PacingLimitsWhatOneFrameRuns) {
  ScriptBuilder endless;
  size_t loop = endless.Add(kOpLoop, True());
  size_t open = endless.BlockOpen(kBlockLoop);
  endless.Assign(Inc(1));
  endless.BlockClose(kBlockLoop, open, loop);
  ScriptBuilder steps;
  steps.Assign(Inc(2));
  steps.Assign(Inc(2));
  steps.Assign(Inc(2));
  steps.Add(kOpStop);
  Add("ENDLESS", endless);
  Add("STEPS", steps);
  Start("ENDLESS");
  // The headless clock stands still, so the record limit ends the frame.
  EXPECT_EQ(Frame(), kMaxRecordsPerFrame);
  EXPECT_EQ(V(1), kMaxRecordsPerFrame / 4);
  Restart("STEPS");
  state().vars.s[10] = 1;  // one operation per frame
  Frames(2);
  EXPECT_EQ(V(2), 2);
}

// The whole command set: every keyword compiles to an operation the interpreter carries out;
// only the commands that do nothing by design share the do-nothing handler. A code that is no
// operation at all is passed over without a word.
TEST_F(InterpreterTest, EveryCommandReachesItsOperation) {
  const std::set<std::string_view> noEffectByDesign = {"XFADE ", "SPECIAL", "KEYSET", "UNLOCK"};
  for (size_t i = 0; i < kCommandCount; ++i) {
    const CommandDef& command = kCommandTable[i];
    const Operation& operation = kOperationTable[size_t(command.opcode)];
    ASSERT_NE(operation.handler, nullptr) << command.keyword;
    EXPECT_EQ(operation.handler == OpNothing, noEffectByDesign.count(command.keyword) == 1)
        << command.keyword;
  }
  for (const Operation& operation : kOperationTable) {
    if (operation.name) {
      EXPECT_NE(operation.handler, nullptr) << operation.name;
    }
  }
  ScriptBuilder b;
  b.Add(kOpSpecial, {3});
  b.Add(200, {1, 2, 3});
  b.Assign(Set(1, 1));
  b.Add(kOpStop);
  Add("MAIN", b);
  Start();
  Frame();
  EXPECT_EQ(V(1), 1);
  EXPECT_TRUE(Log().empty());
}

TEST_F(InterpreterTest, SeekLineAndTextOfStayInsideTheScript) {
  ScriptBuilder b;
  for (int line : {0, 2, 4, 4, 7}) {
    b.SetLine(line);
    b.Add(kOpNop);
  }
  b.Text("only");
  Add("MAIN", b);
  Start();
  EXPECT_TRUE(SeekLine(*engine_, 5));
  EXPECT_EQ(state().script.position[0], 4 * 4);
  EXPECT_FALSE(SeekLine(*engine_, 8));
  EXPECT_EQ(state().script.position[0], 5 * 4);  // the final zero byte
  EXPECT_EQ(Log().size(), 1u);
  EXPECT_EQ(TextOf(*engine_, 0, 0), "only");
  EXPECT_EQ(TextOf(*engine_, 0, -1), "");
  EXPECT_EQ(TextOf(*engine_, 0, 1), "");
  EXPECT_EQ(Log().size(), 2u);
  // A failed load leaves the slot as it was.
  EXPECT_TRUE(LoadScript(*engine_, "NOSUCH", 0));
  EXPECT_EQ(state().slots[0].name, "MAIN");
  EXPECT_EQ(TextOf(*engine_, 0, 0), "only");
}

TEST_F(InterpreterTest, WatchAndGameInit) {
  ScriptBuilder b;
  b.Add(kOpWatch, Cat(21, U16(5)));
  b.Add(kOpWatch, Cat(22, U16(5)));  // refused
  b.Add(kOpWatch, {255});            // "ON": no operand, no effect
  b.Assign(Set(10, 7));
  b.Add(kOpGameInit);
  b.Add(kOpStop);
  Add("MAIN", b);
  Start();
  state().display.gameWidth = 640;
  state().config.settingsGroupVariable = {11, 12, 13, kAddrD + 4};
  for (int j = 0; j < 4; ++j) state().vars.g[86 + j] = j + 1;
  state().identity.nameChanged = 1;
  Frame();
  EXPECT_EQ(engine_->reporter.Watch(21), 6);
  EXPECT_EQ(engine_->reporter.Watch(22), 0);
  ASSERT_EQ(Log().size(), 1u);
  EXPECT_NE(Log()[0].find("WATCH 22 refused"), std::string::npos);
  const Variables& vars = state().vars;
  EXPECT_EQ(vars.v[10], 0);
  EXPECT_EQ(vars.s[6], 1);
  EXPECT_EQ((std::vector<int>{vars.s[70], vars.s[71], vars.s[72], vars.s[80], vars.s[84]}),
            (std::vector<int>{320, 120, 520, -180, 820}));
  EXPECT_EQ((std::vector<int>{vars.v[11], vars.v[12], vars.v[13], vars.d[4]}),
            (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(vars.s[16], 60);
}

}  // namespace
}  // namespace koru
