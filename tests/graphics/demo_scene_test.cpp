// The demo game's scenes as the save files and the author's tools see them: the still picture
// CaptureScene makes of a composite background with sprites, objects, an overlay and a face
// (compared with tests/golden/capture-scene.png; KORU_UPDATE_GOLDEN=1 rewrites it, to be looked
// at before it is committed), and `koru-tool export-sets` on the demo game. Both need the demo
// game of the same build and are skipped without it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>

#include "core/engine.h"
#include "platform/files.h"
#include "platform/headless/headless_backend.h"
#include "platform/png_file.h"
#include "present/compose.h"

namespace koru {
namespace {

// The outer frame after which the objects scene stands complete: the evening set with its
// lamp and cat, rain at depth 1, the tree behind the sprite, the star in front, the face.
constexpr int kCaptureFrame = 635;

const std::string kDemo = std::string(KORU_BINARY_DIR) + "/demo-game";

class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/koru-demo-scene-XXXXXX";
    path = mkdtemp(pattern);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  std::string path;
};

TEST(DemoSceneTest, CaptureSceneMatchesItsGoldenPicture) {
  if (!FileExists(kDemo + "/_CONFIG.KRU")) GTEST_SKIP() << "this build has no demo game";
  TempDir temp;
  Platform platform(std::make_unique<HeadlessBackend>(HeadlessOptions{}));
  EngineOptions options;
  options.gameDirectory = kDemo;
  options.settingsDirectory = temp.path;
  options.saveDirectory = temp.path + "/save";
  options.seedGiven = true;
  options.seed = 1;
  options.maxFrames = kCaptureFrame + 1;
  Engine engine(platform, options);
  ASSERT_EQ(engine.RunEngine(), kExitOk) << engine.StartUpError();
  ASSERT_EQ(engine.state.graphics.background.name, "#HOUSE_EVENING");
  ASSERT_EQ(engine.state.graphics.face.shown, 2);

  CaptureScene(engine);
  const MemoryImage* capture = platform.GetMemoryImage(engine.state.graphics.captureImage);
  ASSERT_NE(capture, nullptr);
  const std::string golden = std::string(KORU_SOURCE_DIR) + "/tests/golden/capture-scene.png";
  std::string error;
  const char* update = std::getenv("KORU_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    // The capture keeps the alpha of the empty picture it was blended onto (0): written opaque.
    ASSERT_TRUE(
        WritePng(golden, capture->pixels.data(), capture->width, capture->height, false, &error))
        << error;
    GTEST_SKIP() << "rewrote " << golden;
  }
  int width = 0;
  int height = 0;
  std::vector<uint32_t> want;
  ASSERT_TRUE(ReadPng(golden, &width, &height, &want, &error)) << error;
  ASSERT_EQ(width, capture->width);
  ASSERT_EQ(height, capture->height);
  size_t differing = 0;
  for (size_t i = 0; i < want.size(); ++i) {
    differing += (want[i] & 0xFFFFFFu) != (capture->pixels[i] & 0xFFFFFFu);
  }
  EXPECT_EQ(differing, 0u);
}

TEST(DemoSceneTest, ExportSetsWritesEverySetOfTheDemo) {
  const std::string tool = std::string(KORU_BINARY_DIR) + "/koru-tool";
  if (!FileExists(kDemo + "/_CONFIG.KRU") || !FileExists(tool)) {
    GTEST_SKIP() << "this build has no demo game or no koru-tool";
  }
  TempDir temp;
  const std::string out = temp.path + "/sets";
  std::string command = tool + " export-sets " + kDemo + " " + out + " > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  for (const char* name : {"#HINATA", "#HINATA_SMILE", "#FACE_HINATA", "#HOUSE_EVENING"}) {
    EXPECT_GT(FileSize(out + "/" + name + ".BMP"), 1280 * 720 * 4) << name;
  }
  EXPECT_EQ(std::system((tool + " export-sets " + kDemo + " 2> /dev/null").c_str()) >> 8, 2);
}

}  // namespace
}  // namespace koru
