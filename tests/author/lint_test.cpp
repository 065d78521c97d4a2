// The game checker: the demo game is clean, from its archive as from its sources; each kind of
// fault planted in a copy of its sources (sets and text tags included) is found at its line; a
// folder that is not a game is an error, not a finding.
#include "author/lint.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <tuple>

#include "debug/error_report.h"
#include "platform/files.h"

namespace koru {
namespace {

namespace fs = std::filesystem;

// The built demo game folder, and the script sources it was built from.
const std::string kDemoGame = std::string(KORU_BINARY_DIR) + "/demo-game";
const std::string kDemoSources = std::string(KORU_SOURCE_DIR) + "/demo/scripts";

class LintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!FileExists(kDemoGame + "/_CONFIG.KRU")) GTEST_SKIP() << "the demo game is not built";
  }
};

// An empty sources path lints the scripts held in the game's archive; the demo's own sources
// folder is the second pass. In both passes every finding counts as a test failure.
TEST_F(LintTest, TheDemoGameIsClean) {
  for (const std::string& sources : {std::string(), kDemoSources}) {
    std::vector<LintFinding> findings;
    std::string error;
    ASSERT_TRUE(LintGame(kDemoGame, LintOptions{sources}, &findings, &error)) << error;
    for (const LintFinding& f : findings) ADD_FAILURE() << FormatLintFinding(f);
  }
}

TEST_F(LintTest, EachPlantedFaultIsFoundAtItsLine) {
  char pattern[] = "/tmp/koru-lint-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  fs::copy(kDemoSources, dir);
  {
    std::ofstream script(dir + "/BROKEN.S");
    script << "@BG NOPE01\n"                        // 1
              "@SPR CHR01,NOBODY\n"                 // 2
              "@FACE #NO_SET\n"                     // 3
              "@CV VOICE_X\n"                       // 4
              "@SE SE_NOPE\n"                       // 5
              "@MUSIC 7\n"                          // 6
              "@ANIM ENDING\n"                      // 7
              "@JMP NOWHERE\n"                      // 8
              "@CALL TALK:NOLABEL\n"                // 9
              ":UNUSED\n"                           // 10
              "#UNKNOWNは来た。\n"                  // 11
              "ここで#NOBODYが言った。\n"           // 12
           << std::string(3 * 40 * 3, 'a') << "\n"  // 13: 360 half-width cells, 9 lines
           << "@CLICKMAP NOMAP\n"                   // 14
              "{\n"
              "<a\n"
              "}\n"
              ":USED\n"                        // 18
              "@GO USED\n"                     // 19
              "@MUSIC 1\n"                     // 20: held by the music archive
              "@MUSIC -20\n"                   // 21: a fade, no number to find
              "[WW 500]声\n"                   // 22: no such tag
              "[CV V001声\n"                   // 23: no closing ]
              "[cv NOVOICE]声[se CHIME]。\n";  // 24: a tag's voice nothing holds
  }
  // Sets whose pictures no archive holds, appended after the demo's own sets.
  std::ofstream(dir + "/_sprset.S", std::ios::app) << "#BROKEN_SET\nCHR01\nNOPART,10,20\n";
  std::ofstream(dir + "/_bgset.S", std::ios::app) << "#BROKEN_BG\nNOBASE\n";
  // Both set files are counted after the append, so their last line is the one holding the missing
  // picture (NOPART, NOBASE); the expected findings use these counts as line numbers.
  int sprsetLines = 0, bgsetLines = 0;
  for (auto [file, count] : {std::pair{"/_sprset.S", &sprsetLines}, {"/_bgset.S", &bgsetLines}}) {
    std::ifstream in(dir + file);
    for (std::string line; std::getline(in, line);) ++*count;
  }
  std::vector<LintFinding> findings;
  std::string error;
  // `LintOptions{dir}` points the checker at the planted sources instead of the archive's scripts.
  ASSERT_TRUE(LintGame(kDemoGame, LintOptions{dir}, &findings, &error)) << error;
  std::vector<std::tuple<std::string, int, std::string>> got;
  // Comparing (script, line, kind) tuples as vectors checks the count, the order and every field
  // at once.
  for (const LintFinding& f : findings) got.emplace_back(f.script, f.line, f.kind);
  const std::vector<std::tuple<std::string, int, std::string>> want = {
      {"BROKEN", 1, "picture"},
      {"BROKEN", 2, "picture"},
      {"BROKEN", 3, "set"},
      {"BROKEN", 4, "voice"},
      {"BROKEN", 5, "effect"},
      {"BROKEN", 6, "music"},
      {"BROKEN", 7, "movie"},
      {"BROKEN", 8, "script"},
      {"BROKEN", 9, "label"},
      {"BROKEN", 10, "unreached-label"},
      {"BROKEN", 11, "definition"},
      {"BROKEN", 12, "definition"},
      {"BROKEN", 13, "text-length"},
      {"BROKEN", 14, "click-map"},
      {"BROKEN", 22, "text-tag"},
      {"BROKEN", 23, "text-tag"},
      {"BROKEN", 24, "voice"},
      {"_BGSET", bgsetLines, "picture"},
      {"_SPRSET", sprsetLines, "picture"},
  };
  EXPECT_EQ(got, want);
  for (const LintFinding& f : findings) {
    if (f.line == 2) {
      EXPECT_NE(f.message.find("NOBODY"), std::string::npos) << f.message;
    }
    if (f.line == 12) {
      EXPECT_NE(f.message.find("#NOBODY"), std::string::npos) << f.message;
    }
    if (f.script == "_SPRSET") {
      EXPECT_EQ(f.message, "sprite set #BROKEN_SET: picture NOPART: no picture archive holds it");
    }
  }
  const std::string json = LintFindingsToJson(findings);
  // The JSON writes the keys of each finding in the order script, line, kind.
  EXPECT_NE(json.find("{\"script\": \"BROKEN\", \"line\": 1, \"kind\": \"picture\""),
            std::string::npos)
      << json;
  fs::remove_all(dir);
}

TEST_F(LintTest, FindingsNameTheirLineAsEveryToolDoes) {
  EXPECT_EQ(FormatLintFinding({"SCENE2", 9, "picture", "m"}), "SCENE2(9): m");
  EXPECT_EQ(FormatLintFinding({"SCENE2", 0, "script", "m"}), "SCENE2: m");
  EXPECT_EQ(FormatLintFinding({"", 0, "picture", "m"}), "m");
  EXPECT_EQ(FormatScriptLine("SCENE2", 8), "SCENE2(9)");
}

TEST_F(LintTest, AFolderThatIsNoGameIsAnError) {
  std::vector<LintFinding> findings;
  std::string error;
  // A missing folder fails with an error naming _CONFIG.KRU. A real game with a missing sources
  // folder also fails, and then it reports no findings.
  EXPECT_FALSE(LintGame("/nonexistent-koru-game", LintOptions{}, &findings, &error));
  EXPECT_NE(error.find("_CONFIG.KRU"), std::string::npos) << error;
  EXPECT_FALSE(LintGame(kDemoGame, LintOptions{"/nonexistent-koru-src"}, &findings, &error));
  EXPECT_TRUE(findings.empty());
}

}  // namespace
}  // namespace koru
