// A small engine for scene tests: a headless screen of the game's size and a picture archive in
// a temporary directory, built from solid-colour (or hand-made) pictures. Nothing else of the
// engine is started.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive_file.h"
#include "archive/archives.h"
#include "archive/picture_codec.h"
#include "core/engine.h"
#include "platform/files.h"
#include "platform/headless/headless_backend.h"

namespace koru::testing {

// One picture for the test archive: a solid rectangle of `colour`, or `pixels` row by row when
// given, which must then hold width × height values.
struct TestPicture {
  std::string name;
  int width = 1;
  int height = 1;
  uint32_t colour = 0xFFFFFFFFu;
  std::vector<uint32_t> pixels;  // when not empty, used instead of `colour`
};

inline TestPicture Solid(std::string name, int width, int height, uint32_t colour) {
  return TestPicture{std::move(name), width, height, colour, {}};
}

// Owns a temporary game directory, a headless platform and an engine on that platform. Tests read
// frames, screen pixels and reports through it.
class Scene {
 public:
  // Members start in declaration order: root_, then platform, then engine. This way the directory
  // exists before Options reads it, and the platform exists before the engine takes it. Reordering
  // those fields would break this.
  Scene(int width, int height, const std::vector<TestPicture>& pictures)
      : root_(MakeRoot()),
        platform(std::make_unique<HeadlessBackend>(HeadlessOptions{})),
        engine(platform, Options(root_)) {
    engine.reporter.developer = true;
    engine.reporter.echo = false;
    engine.state.display.gameWidth = width;
    engine.state.display.gameHeight = height;
    // Both calls are expected to succeed before any picture is written.
    EXPECT_EQ(platform.SetScreenMode(width, height, 32, 60), 0);
    EXPECT_EQ(platform.InitLibrary(), 0);
    engine.state.modes.gameMode = kModeScript;
    engine.state.vars.g[67] = 255;
    WritePictures(pictures);
  }
  ~Scene() { std::filesystem::remove_all(root_); }

  // Indexes the headless screen row by row at the game width and drops alpha; on an 80-wide
  // screen, (7, 5) is element 5 × 80 + 7 = 407.
  uint32_t Pixel(int x, int y) const {
    return platform.ScreenPixels()[size_t(y) * engine.state.display.gameWidth + x] & 0xFFFFFFu;
  }
  HeadlessBackend& Backend() { return static_cast<HeadlessBackend&>(platform.backend()); }
  const std::vector<std::string>& Reports() const { return engine.reporter.ErrorLog(); }

  // Replaces the picture archive (the archives are indexed anew); `jpegNames` go into the JPEG
  // archive, whose entries the engine never decodes.
  void WritePictures(const std::vector<TestPicture>& pictures,
                     const std::vector<std::string>& jpegNames = {}) {
    std::vector<ArchiveWriteEntry> entries;
    for (const TestPicture& p : pictures) {
      std::vector<uint32_t> pixels = p.pixels;
      if (pixels.empty()) pixels.assign(size_t(p.width) * p.height, p.colour);
      entries.push_back({p.name, EncodePicture(pixels.data(), p.width, p.height), 0});
    }
    // An empty script archive is written beside the pictures on every call.
    WriteArchive("kr_gra.kru", ArchiveFamily::kPictures, entries);
    WriteArchive("kr_scr.kru", ArchiveFamily::kScripts, {});
    if (!jpegNames.empty()) {
      std::vector<ArchiveWriteEntry> jpegs;
      // JPEG entries hold three bytes, never a decodable picture.
      for (const std::string& name : jpegNames) jpegs.push_back({name, {1, 2, 3}, 0});
      WriteArchive("kr_jpg.kru", ArchiveFamily::kPictures, jpegs);
    }
    // The archive set is reset before reopening, so a second call drops the earlier indexes.
    engine.state.archives = ArchiveSet{};
    ArchivePaths paths{root_, "", root_ + "/"};
    EXPECT_FALSE(OpenArchives(engine.state.archives, paths, engine.reporter));
  }

 private:
  static std::string MakeRoot() {
    char pattern[] = "/tmp/koru-scene-XXXXXX";
    return mkdtemp(pattern);
  }
  // Game and settings directories both point at the temporary root, so the destructor removes
  // everything the engine wrote there.
  static EngineOptions Options(const std::string& root) {
    EngineOptions options;
    options.gameDirectory = root;
    options.settingsDirectory = root;
    return options;
  }
  void WriteArchive(const std::string& name, ArchiveFamily family,
                    const std::vector<ArchiveWriteEntry>& entries) {
    std::vector<uint8_t> bytes;
    // A failed ASSERT leaves only this helper; the caller goes on running.
    ASSERT_TRUE(BuildArchive(family, entries, &bytes, nullptr));
    ASSERT_TRUE(WriteFileAtomically(root_ + "/" + name, bytes.data(), bytes.size()));
  }

  std::string root_;

 public:
  Platform platform;
  Engine engine;
};

}  // namespace koru::testing
