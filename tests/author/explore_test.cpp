// The route explorer: on the demo it takes every branch of every choice, click map and pick
// screen, reaches both endings and every label, and finds nothing wrong, resuming from saved
// games as replaying from the start; in a fixture game it finds a missing picture with its line
// and route, a loop without a wait and a wait that nothing ends as stuck runs.
#include "author/explore.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "debug/error_report.h"
#include "platform/files.h"
#include "script/build_tool.h"

namespace koru {
namespace {

namespace fs = std::filesystem;

const std::string kDemoGame = std::string(KORU_BINARY_DIR) + "/demo-game";

class ExploreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!FileExists(kDemoGame + "/_CONFIG.KRU")) GTEST_SKIP() << "the demo game is not built";
  }
};

std::vector<std::string> Routes(const ExploreReport& report) {
  std::vector<std::string> routes;
  for (const ExploreRun& run : report.runs) {
    routes.push_back(FormatRoute(report, run.route) + " => " + RunEndName(run.end));
  }
  return routes;
}

TEST_F(ExploreTest, TheDemoIsExploredWholeAndSnapshotsFindWhatReplaysFind) {
  ExploreReport resumed, replayed;
  std::string error;
  ExploreOptions options;
  ASSERT_TRUE(ExploreGame(kDemoGame, options, &resumed, &error)) << error;
  // Replayed with a picture at each branch point: those runs draw every frame, while the
  // first ones, without pictures to write, drew nothing at all.
  options.snapshots = false;
  char shots[] = "/tmp/koru-explore-shots-XXXXXX";
  ASSERT_NE(mkdtemp(shots), nullptr);
  options.shotDirectory = shots;
  ASSERT_TRUE(ExploreGame(kDemoGame, options, &replayed, &error)) << error;
  for (const ExploreBranchPoint& p : replayed.points) EXPECT_TRUE(FileExists(p.shot)) << p.shot;
  fs::remove_all(shots);
  // The runs' files were written without fsync; the process's writes are durable again.
  EXPECT_TRUE(DurableWrites());

  const ExploreReport& r = resumed;
  // TALK's choice and click map, the two pick screens (the town map offers one more place when
  // the friend picked on the select screen allows it), the album and the ending.
  std::set<std::string> kinds;
  for (const ExploreBranchPoint& p : r.points) {
    kinds.insert(p.script + ":" + BranchKindName(p.kind) + ":" + std::to_string(p.items));
  }
  EXPECT_EQ(kinds,
            (std::set<std::string>{"TALK:choice:2", "TALK:clickmap:2", "PICK:pick:6", "PICK:pick:5",
                                   "PICK:pick:4", "GALLERY:choice:2", "ENDING:choice:2"}));
  EXPECT_EQ(r.BranchesTaken(), r.BranchesTotal());
  EXPECT_FALSE(r.budgetExhausted);
  EXPECT_EQ(r.LabelsReached(), static_cast<int>(r.labels.size()));
  EXPECT_GT(r.labels.size(), 5u);
  for (const ExploreFinding& f : r.findings) ADD_FAILURE() << f.message;
  EXPECT_FALSE(r.FoundProblems()) << r.divergence;
  std::set<std::string> endings;
  for (const ExploreRun& run : r.runs) endings.insert(RunEndName(run.end));
  EXPECT_EQ(endings, (std::set<std::string>{"GAMECLR", "EXITGAME"}));

  // The same routes either way, with pixels or without; resuming plays fewer frames.
  EXPECT_EQ(Routes(resumed), Routes(replayed));
  EXPECT_TRUE(replayed.divergence.empty()) << replayed.divergence;
  EXPECT_LT(resumed.framesPlayed, replayed.framesPlayed);

  // The summary lists every run; the JSON holds them too.
  const std::string summary = FormatExploreSummary(r);
  for (const std::string& route : Routes(r)) {
    EXPECT_NE(summary.find(route.substr(0, route.find(" => "))), std::string::npos) << route;
  }
  const std::string json = ExploreReportToJson(r);
  EXPECT_NE(json.find("\"branches_taken\": " + std::to_string(r.BranchesTaken())),
            std::string::npos);
  EXPECT_NE(json.find("\"end\": \"GAMECLR\""), std::string::npos);
}

// A copy of the demo game whose start script is replaced by `start` (UTF-8 source).
class FixtureGame {
 public:
  explicit FixtureGame(const std::string& start) {
    char pattern[] = "/tmp/koru-explore-test-XXXXXX";
    root_ = mkdtemp(pattern);
    game = root_ + "/game";
    fs::copy(kDemoGame, game, fs::copy_options::recursive);
    const std::string src = root_ + "/src";
    fs::copy(std::string(KORU_SOURCE_DIR) + "/demo/scripts", src);
    std::ofstream(src + "/_start.S") << start;
    ErrorReporter reporter;
    reporter.developer = true;
    reporter.echo = false;
    ScriptBuildSettings settings;
    settings.sourceDirectory = src;
    report = RunScriptBuild(game, 3, reporter, settings);
  }
  ~FixtureGame() { fs::remove_all(root_); }

  std::string game;
  ScriptBuildReport report;

 private:
  std::string root_;
};

TEST_F(ExploreTest, AMissingPictureALoopWithoutAWaitAndAnEndlessWaitAreFound) {
  FixtureGame fixture(
      "!S1=1\n"           // 1
      "「どちらへ？」\n"  // 2
      "@SELECT\n"         // 3
      "{\n"               // 4
      "<絵のない道\n"     // 5
      "@BG NOPE01,5\n"    // 6
      "「ここは？」\n"    // 7
      "<回り続ける道\n"   // 8
      ":SPIN\n"           // 9
      "!V1=V1+1\n"        // 10
      "@GO SPIN\n"        // 11
      "<設定を開く道\n"   // 12
      "@CONFIG\n"         // 13: a screen the story opens is looked at and left
      "<止まる道\n"       // 14
      "@SLEEP 30000\n"    // 15: a wait far longer than the budget
      "}\n"               // 16
      "「おわり」\n"      // 17
      "@EXITGAME\n");     // 18
  ASSERT_TRUE(fixture.report.packed) << fixture.report.failed << " scripts failed";
  ExploreOptions options;
  options.stuckFrames = 300;  // the loop is found by its spinning frames well before
  ExploreReport r;
  std::string error;
  ASSERT_TRUE(ExploreGame(fixture.game, options, &r, &error)) << error;

  ASSERT_EQ(r.points.size(), 1u);
  EXPECT_EQ(r.points[0].script, "_START");
  EXPECT_EQ(r.points[0].items, 4);
  EXPECT_EQ(r.BranchesTaken(), 4);
  ASSERT_EQ(r.runs.size(), 4u);
  EXPECT_EQ(r.runs[0].end, RunEnd::kExitGame);
  EXPECT_EQ(r.runs[1].end, RunEnd::kStuckLoop);
  EXPECT_EQ(r.runs[2].end, RunEnd::kExitGame) << "the settings screen is left";
  EXPECT_EQ(r.runs[3].end, RunEnd::kStuckWait);
  EXPECT_EQ(r.runs[3].line, 15);
  EXPECT_GE(r.runs[3].frames, options.stuckFrames);
  EXPECT_EQ(r.runs[1].script, "_START");
  EXPECT_GE(r.runs[1].line, 9);
  EXPECT_LE(r.runs[1].line, 11);
  ASSERT_EQ(r.runs[1].route.size(), 1u);
  EXPECT_EQ(r.runs[1].route[0].item, 1);

  const ExploreFinding* picture = nullptr;
  for (const ExploreFinding& f : r.findings) {
    if (f.message.find("NOPE01") != std::string::npos) picture = &f;
  }
  ASSERT_NE(picture, nullptr) << FormatExploreSummary(r);
  EXPECT_EQ(picture->script, "_START");
  EXPECT_EQ(picture->line, 6);
  ASSERT_EQ(picture->route.size(), 1u);
  EXPECT_EQ(picture->route[0].item, 0);
  EXPECT_TRUE(r.FoundProblems());
  // The label of the loop was reached.
  ASSERT_FALSE(r.labels.empty());
  for (const ExploreLabel& l : r.labels) {
    if (l.script == "_START") {
      EXPECT_TRUE(l.reached) << l.name;
    }
  }
}

TEST_F(ExploreTest, BudgetsStopTheExplorationAndAFolderThatIsNoGameIsAnError) {
  ExploreOptions options;
  options.maxRuns = 2;
  ExploreReport r;
  std::string error;
  ASSERT_TRUE(ExploreGame(kDemoGame, options, &r, &error)) << error;
  EXPECT_EQ(r.runs.size(), 2u);
  EXPECT_TRUE(r.budgetExhausted);
  EXPECT_LT(r.BranchesTaken(), r.BranchesTotal());

  options.maxRuns = 1;
  options.maxFramesPerRun = 300;
  ASSERT_TRUE(ExploreGame(kDemoGame, options, &r, &error)) << error;
  ASSERT_EQ(r.runs.size(), 1u);
  EXPECT_EQ(r.runs[0].end, RunEnd::kFrameLimit);
  EXPECT_EQ(r.runs[0].frames, 300);

  EXPECT_FALSE(ExploreGame("/nonexistent-koru-game", ExploreOptions{}, &r, &error));
  EXPECT_NE(error.find("not a game folder"), std::string::npos);
}

}  // namespace
}  // namespace koru
