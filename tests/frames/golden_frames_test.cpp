// Plays the demo game headless and compares chosen frames with the golden pictures of
// tests/golden/. Needs the engine program and the demo game of the same build.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "platform/files.h"
#include "platform/png_file.h"

namespace koru {
namespace {

struct GoldenFrame {
  std::string name;
  int frame = 0;
  std::string extra;
};

std::vector<GoldenFrame> ReadList() {
  std::vector<GoldenFrame> list;
  std::ifstream in(std::string(KORU_SOURCE_DIR) + "/tests/golden/frames.txt");
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    GoldenFrame g;
    if (!(words >> g.name) || g.name[0] == '#' || !(words >> g.frame)) continue;
    std::getline(words, g.extra);
    // Input scripts of the golden runs are named from the source directory.
    for (size_t at; (at = g.extra.find("@SRC@")) != std::string::npos;) {
      g.extra.replace(at, 5, KORU_SOURCE_DIR);
    }
    list.push_back(g);
  }
  return list;
}

// The frame in `shot` must be tests/golden/NAME.png, pixel for pixel.
void ExpectGolden(const std::string& shot, const std::string& name) {
  int w1, h1, w2, h2;
  std::vector<uint32_t> got, want;
  std::string error;
  ASSERT_TRUE(ReadPng(shot, &w1, &h1, &got, &error)) << error;
  ASSERT_TRUE(ReadPng(std::string(KORU_SOURCE_DIR) + "/tests/golden/" + name + ".png", &w2, &h2,
                      &want, &error))
      << error << " (run `make golden` and look at the picture)";
  ASSERT_EQ(w1, w2) << name;
  ASSERT_EQ(h1, h2) << name;
  size_t differing = 0;
  for (size_t i = 0; i < got.size(); ++i) differing += got[i] != want[i];
  EXPECT_EQ(differing, 0u) << name << ": " << differing << " pixels differ; the frame is in "
                           << shot;
}

TEST(GoldenFramesTest, DemoFramesMatchTheirGoldenPictures) {
  std::string koru = std::string(KORU_BINARY_DIR) + "/koru";
  std::string demo = std::string(KORU_BINARY_DIR) + "/demo-game";
  if (!FileExists(koru) || !FileExists(demo + "/_CONFIG.KRU")) {
    GTEST_SKIP() << "this build has no engine program or demo game";
  }
  char pattern[] = "/tmp/koru-golden-XXXXXX";
  std::string work = mkdtemp(pattern);
  std::vector<GoldenFrame> list = ReadList();
  ASSERT_FALSE(list.empty());
  for (const GoldenFrame& g : list) {
    std::string shot = work + "/" + g.name + ".png";
    std::string command = koru + " --headless --config-dir " + work + " --save-dir " + work +
                          "/saves-" + g.name + " --seed 1 --frames " + std::to_string(g.frame + 1) +
                          " --shot " + std::to_string(g.frame) + ":" + shot + " " + g.extra + " " +
                          demo;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    ExpectGolden(shot, g.name);
  }
}

// A quick save made in one headless run is loaded by the next run, a new process with the same
// save folder, which draws the saved scene: background, speaker and page.
TEST(GoldenFramesTest, AQuickSaveLoadsInTheNextRun) {
  std::string koru = std::string(KORU_BINARY_DIR) + "/koru";
  std::string demo = std::string(KORU_BINARY_DIR) + "/demo-game";
  if (!FileExists(koru) || !FileExists(demo + "/_CONFIG.KRU")) {
    GTEST_SKIP() << "this build has no engine program or demo game";
  }
  char pattern[] = "/tmp/koru-golden-XXXXXX";
  std::string work = mkdtemp(pattern);
  const std::string inputs = std::string(KORU_SOURCE_DIR) + "/tests/golden/";
  const std::string common = koru + " --headless --seed 1 --save-dir " + work + "/saves";
  ASSERT_EQ(
      std::system((common + " --config-dir " + work + "/one --frames 1110 --autoplay=1 --input " +
                   inputs + "quick-save.input " + demo)
                      .c_str()),
      0);
  const std::string shot = work + "/save-loaded.png";
  ASSERT_EQ(std::system((common + " --config-dir " + work + "/two --frames 91 --input " + inputs +
                         "quick-load.input --shot 90:" + shot + " " + demo)
                            .c_str()),
            0);
  ExpectGolden(shot, "save-loaded");
}

}  // namespace
}  // namespace koru
