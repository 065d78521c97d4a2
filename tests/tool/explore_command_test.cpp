// koru-tool explore run as the built program: the demo's summary ends with a table of every run,
// --json holds the same runs and --shots a picture per branch point; usage errors are 2 and a
// folder that is no game is 1.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "platform/files.h"

namespace koru {
namespace {

namespace fs = std::filesystem;

const std::string kDemoGame = std::string(KORU_BINARY_DIR) + "/demo-game";

class ToolExploreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tool_ = KORU_BINARY_DIR "/koru-tool";
    if (!FileExists(tool_) || !FileExists(kDemoGame + "/_CONFIG.KRU")) {
      GTEST_SKIP() << "koru-tool or the demo game is not built";
    }
    char pattern[] = "/tmp/koru-tool-explore-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  std::string P(const std::string& name) const { return dir_ + "/" + name; }

  std::string Text(const std::string& name) {
    std::vector<uint8_t> b;
    EXPECT_TRUE(ReadWholeFile(P(name), &b, nullptr)) << name;
    return std::string(b.begin(), b.end());
  }

  int Tool(const std::string& args) {
    const std::string command = tool_ + " " + args + " >" + P("stdout") + " 2>" + P("stderr");
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string tool_, dir_;
};

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST_F(ToolExploreTest, TheDemoEndsWithATableOfEveryRun) {
  ASSERT_EQ(Tool("explore --json " + P("report.json") + " --shots " + P("shots") + " " + kDemoGame),
            0)
      << Text("stderr");
  const std::string out = Text("stdout");
  const std::string json = Text("report.json");
  const size_t runs = Count(json, "\"end\": ");
  ASSERT_GT(runs, 1u);
  // The table: a heading, then one line per run, each with its route.
  const size_t table = out.find("\nruns:\n");
  ASSERT_NE(table, std::string::npos);
  std::istringstream lines(out.substr(table + 7));
  std::string line;
  std::getline(lines, line);  // the heading
  size_t rows = 0;
  while (std::getline(lines, line)) {
    if (line.find("TALK(") != std::string::npos) ++rows;
  }
  EXPECT_EQ(rows, runs);
  EXPECT_NE(out.find("GAMECLR"), std::string::npos);
  EXPECT_NE(out.find("EXITGAME"), std::string::npos);
  // Every branch taken; a picture for each branch point.
  int taken = 0, total = 0;
  const size_t branches = out.find("branches ");
  ASSERT_NE(branches, std::string::npos);
  ASSERT_EQ(std::sscanf(out.c_str() + branches, "branches %d/%d", &taken, &total), 2);
  EXPECT_EQ(taken, total);
  const size_t points = Count(json, "\"kind\": ");
  size_t shots = 0;
  for (const auto& entry : fs::directory_iterator(P("shots"))) shots += entry.is_regular_file();
  EXPECT_EQ(shots, points);
  EXPECT_NE(Text("stderr").find("0 branches open"), std::string::npos);
}

TEST_F(ToolExploreTest, UsageErrorsAndAFolderThatIsNoGame) {
  EXPECT_EQ(Tool("explore"), 2);
  EXPECT_EQ(Tool("explore --runs 0 " + kDemoGame), 2);
  EXPECT_EQ(Tool("explore --frobnicate " + kDemoGame), 2);
  EXPECT_EQ(Tool("explore " + P("nothing-here")), 1);
  EXPECT_NE(Text("stderr").find("not a game folder"), std::string::npos);
  EXPECT_EQ(Tool("explore --help"), 0);
}

}  // namespace
}  // namespace koru
