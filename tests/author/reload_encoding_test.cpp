// The live reload reads each source in the encoding it is written in, as the tools do: cp932
// and UTF-8 (with or without a byte-order mark) show the same line; bytes that are neither are
// reported at their line and change nothing.
#include <gtest/gtest.h>

#include <fstream>

#include "../present/choice_fixture.h"
#include "author/live_reload.h"
#include "platform/text_encoding.h"

namespace koru {
namespace {

class ReloadEncodingTest : public ::testing::Test {
 protected:
  ReloadEncodingTest() : game({}, {{"MAIN", Holding()}}) {
    char pattern[] = "/tmp/koru-reload-encoding-XXXXXX";
    src = mkdtemp(pattern);
    live.sourceDirectory = src;
    std::ofstream(src + "/_start.S", std::ios::binary) << "@JMP MAIN\n";
  }
  ~ReloadEncodingTest() override { std::filesystem::remove_all(src); }

  static script_test::ScriptBuilder Holding() {
    script_test::ScriptBuilder b;
    b.Add(kOpWhipper);
    return b;
  }
  void Source(const std::string& bytes) {
    std::ofstream(src + "/MAIN.S", std::ios::binary) << bytes;
  }
  std::string Pending() const { return Cp932ToUtf8(game.engine.state.script.pendingText); }

  choice_test::ChoiceGame game;
  LiveReloadState live;
  std::string src;
};

TEST_F(ReloadEncodingTest, EachSourceIsReadInItsOwnEncoding) {
  game.engine.reporter.developer = true;
  const std::string utf8 = "「いち」";
  const std::string cp932 = Cp932Text(utf8);
  // The game is built from a cp932 source, then the same line comes back in each encoding.
  Source(cp932 + "\n");
  ASSERT_TRUE(ReloadScripts(game.engine, live));
  game.Start();
  game.Frames(2);
  EXPECT_EQ(Pending(), utf8);
  for (const std::string& text : {utf8, "\xEF\xBB\xBF" + utf8, cp932}) {
    Source(text + "\n");
    ASSERT_TRUE(ReloadScripts(game.engine, live));
    game.Frames(2);
    EXPECT_EQ(Pending(), utf8);
  }

  Source(cp932 + "\n\xFF\n");
  EXPECT_FALSE(ReloadScripts(game.engine, live));
  const std::vector<ErrorLogEntry>& log = game.engine.reporter.ErrorEntries();
  ASSERT_GE(log.size(), 2u);
  const ErrorLogEntry& error = log[log.size() - 2];  // then "the game goes on unchanged"
  EXPECT_EQ(error.kind, kCompileError);
  EXPECT_EQ(error.place.script, "MAIN");
  EXPECT_EQ(error.place.line, 1);
  EXPECT_EQ(Cp932ToUtf8(error.message), "UTF-8でもcp932でもないバイト 0xFF");
  EXPECT_EQ(game.engine.reporter.ErrorLog()[log.size() - 2],
            "MAIN(1):(COMPILE) " + error.message);  // the log keeps its lines from 0
}

}  // namespace
}  // namespace koru
