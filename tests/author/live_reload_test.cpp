// Live reload: an edited line of the page on screen is shown again at once from the rebuilt
// script archive; a source with errors leaves the archive and the running game as they were.
#include "author/live_reload.h"

#include <gtest/gtest.h>

#include <fstream>

#include "../present/choice_fixture.h"
#include "platform/text_encoding.h"

namespace koru {
namespace {

class LiveReloadTest : public ::testing::Test {
 protected:
  LiveReloadTest() : game({}, {{"MAIN", Holding()}}) {
    char pattern[] = "/tmp/koru-live-XXXXXX";
    src = mkdtemp(pattern);
  }
  ~LiveReloadTest() override { std::filesystem::remove_all(src); }

  static script_test::ScriptBuilder Holding() {
    script_test::ScriptBuilder b;
    b.Add(kOpWhipper);
    return b;
  }
  void Source(const std::string& text) { std::ofstream(src + "/MAIN.S") << text; }
  std::string Pending() const { return Cp932ToUtf8(game.engine.state.script.pendingText); }
  std::vector<uint8_t> Archive() const {
    std::vector<uint8_t> bytes;
    ReadWholeFile(game.engine.state.archives.scripts[0].path, &bytes, nullptr);
    return bytes;
  }

  choice_test::ChoiceGame game;
  std::string src;
};

TEST_F(LiveReloadTest, AnEditedLineOfThePageShowsAtOnceAndErrorsChangeNothing) {
  game.Start();
  Source("「いち」\n「に」\n「さん」\n");
  ASSERT_TRUE(ReloadScripts(game.engine, src));
  game.Frames(2);
  EXPECT_EQ(Pending(), "「いち」");
  game.Click(100, 100);  // the next page
  game.Frames(2);
  EXPECT_EQ(Pending(), "「に」");
  EXPECT_EQ(game.engine.state.modes.waitState, kWaitPageClick);

  Source("「いち」\n「にばん」\n「さん」\n");
  ASSERT_TRUE(ReloadScripts(game.engine, src));
  EXPECT_EQ(game.engine.state.modes.waitState, kWaitNone);
  game.Frames(2);
  EXPECT_EQ(Pending(), "「にばん」");
  EXPECT_EQ(game.engine.state.script.line[0], 2);  // the page wait after line 1

  const std::vector<uint8_t> before = Archive();
  Source("「いち」\n@NOSUCHCOMMAND\n");
  EXPECT_FALSE(ReloadScripts(game.engine, src));
  EXPECT_EQ(Archive(), before);
  EXPECT_EQ(Pending(), "「にばん」");
  EXPECT_EQ(game.engine.state.slots[0].name, "MAIN");
}

TEST_F(LiveReloadTest, TheWatchNoticesAChangedSource) {
  game.Start();
  Source("「いち」\n");
  LiveReloadState live;
  live.sourceDirectory = src;
  game.engine.reporter.developer = true;
  LiveReloadStep(game.engine, live);  // the first look only takes the stamps
  EXPECT_EQ(live.reloads, 0);
  Source("「いちばん」\n");
  std::filesystem::last_write_time(
      src + "/MAIN.S", std::filesystem::file_time_type::clock::now() + std::chrono::seconds(2));
  for (int i = 0; i < 31; ++i) LiveReloadStep(game.engine, live);
  EXPECT_EQ(live.reloads, 1);
  game.Frames(2);
  EXPECT_EQ(Pending(), "「いちばん」");
}

}  // namespace
}  // namespace koru
