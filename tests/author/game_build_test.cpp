// The game builder: a small source tree becomes a game folder the engine reads; a second build
// encodes and writes nothing; a broken picture and a broken script are both listed and nothing
// is written.
#include "author/game_build.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "archive/archive_file.h"
#include "platform/files.h"
#include "platform/png_file.h"

namespace koru {
namespace {

namespace fs = std::filesystem;

class GameBuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/koru-gamebuild-XXXXXX";
    root = mkdtemp(pattern);
    src = root + "/src";
    out = root + "/out";
    fs::create_directories(src + "/scripts");
    fs::create_directories(src + "/pictures");
    fs::create_directories(src + "/voice");
    Write("config.ini", "title = T\nregistry_key = K\nsize_preset = 0\n");
    Write("scripts/_start.S", "@BG BG01\n「はじめまして」\n@END\n");
    const std::vector<uint32_t> pixels(16 * 8, 0xFF336699u);
    ASSERT_TRUE(WritePng(src + "/pictures/BG01.png", pixels.data(), 16, 8, false, nullptr));
    ASSERT_TRUE(WritePng(src + "/pictures/sys_tw.png", pixels.data(), 16, 8, true, nullptr));
    Write("voice/A01.ogg", "not really a voice");
  }
  void TearDown() override { fs::remove_all(root); }

  void Write(const std::string& name, const std::string& text) {
    std::ofstream(src + "/" + name, std::ios::binary) << text;
  }
  GameBuildResult Build() {
    GameBuildResult result;
    BuildGame(src, out, GameBuildOptions{}, &result);
    return result;
  }
  std::string root, src, out;
};

TEST_F(GameBuildTest, BuildsAGameAndASecondBuildChangesNothing) {
  GameBuildResult first = Build();
  ASSERT_TRUE(first.errors.empty()) << first.errors.front();
  EXPECT_EQ(first.encoded, 2);
  for (const char* file : {"_CONFIG.KRU", "kr_scr.kru", "kr_gra.kru", "kr_cv/A01.ogg"}) {
    EXPECT_TRUE(FileExists(out + "/" + file)) << file;
  }
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(ReadWholeFile(out + "/kr_gra.kru", &bytes, nullptr));
  std::vector<ArchiveEntry> entries;
  ASSERT_TRUE(
      ParseArchive(ArchiveFamily::kPictures, bytes.data(), bytes.size(), &entries, nullptr));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "BG01");
  EXPECT_EQ(entries[1].name, "SYS_TW");

  const auto before = fs::last_write_time(out + "/kr_gra.kru");
  GameBuildResult second = Build();
  EXPECT_TRUE(second.errors.empty());
  EXPECT_EQ(second.encoded, 0);
  EXPECT_TRUE(second.written.empty()) << second.written.front();
  EXPECT_EQ(fs::last_write_time(out + "/kr_gra.kru"), before);

  // One picture changed: only it is encoded again; a voice removed leaves the game.
  const std::vector<uint32_t> red(16 * 8, 0xFFFF0000u);
  ASSERT_TRUE(WritePng(src + "/pictures/BG01.png", red.data(), 16, 8, false, nullptr));
  fs::remove(src + "/voice/A01.ogg");
  GameBuildResult third = Build();
  EXPECT_EQ(third.encoded, 1);
  EXPECT_EQ(third.written, std::vector<std::string>{"kr_gra.kru"});
  EXPECT_FALSE(FileExists(out + "/kr_cv/A01.ogg"));
}

TEST_F(GameBuildTest, EveryFaultIsListedAndNothingIsWritten) {
  Write("pictures/BROKEN.png", "this is no PNG");
  Write("scripts/BAD.S", "@NOSUCHCOMMAND 1\n");
  GameBuildResult result = Build();
  ASSERT_EQ(result.errors.size(), 2u);
  EXPECT_NE(result.errors[0].find("BAD"), std::string::npos) << result.errors[0];
  EXPECT_NE(result.errors[1].find("pictures/BROKEN.png"), std::string::npos) << result.errors[1];
  EXPECT_TRUE(result.written.empty());
  EXPECT_FALSE(FileExists(out + "/_CONFIG.KRU"));
  EXPECT_FALSE(FileExists(out + "/kr_scr.kru"));
}

}  // namespace
}  // namespace koru
