// Sound inside the engine: music from the music archive through PlayMusic, movies played into
// the movie image and stopped by a click, and the headless audio file of a demo run compared
// sample for sample with a stored one.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "present/compose.h"
#include "sound/movie.h"
#include "sound/wav_file.h"
#include "sound_fixture.h"

namespace koru {
namespace {

using testing::SoundScene;

std::vector<uint8_t> MusicEntry(int seconds) {
  std::vector<int16_t> samples(size_t(22050) * seconds);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t((i * 37) % 4000);
  WadyEncoded encoded;
  EXPECT_TRUE(EncodeWady(samples, 1, 22050, 0, 4, &encoded, nullptr));
  return encoded.bytes;
}

TEST(MusicCommandTest, ArchiveMusicStartsOnceAndFades) {
  SoundScene scene({}, {});
  std::vector<uint8_t> bad = MusicEntry(5);
  bad[6] = 3;  // three channels: refused
  scene.WriteMusic({{"M01", MusicEntry(5), 0}, {"M02", bad, 0}});
  ASSERT_EQ(scene.engine.state.archives.musicFromArchive, 1);
  PlayMusic(scene.engine, 1);
  EXPECT_EQ(scene.S(808), 1);
  EXPECT_TRUE(scene.sound().stream.open);
  scene.Frame(70);
  const uint64_t readPosition = scene.sound().stream.readPosition;
  EXPECT_GT(readPosition, 0u);
  // The same number does not restart the track.
  PlayMusic(scene.engine, 1);
  EXPECT_EQ(scene.sound().stream.readPosition, readPosition);
  // A refused entry stops the music (the command stops it first) and is reported.
  PlayMusic(scene.engine, 2);
  EXPECT_FALSE(scene.sound().stream.open);
  EXPECT_EQ(scene.S(808), 2);
  ASSERT_FALSE(scene.Reports().empty());
  // The fade: S808 is 0 at once, the track ends once the level passes 1000.
  PlayMusic(scene.engine, 1);
  FadeOutMusic(scene.engine, 100);
  EXPECT_EQ(scene.S(808), 0);
  scene.Frame(9);
  EXPECT_TRUE(scene.sound().stream.open);
  scene.Frame(1);
  EXPECT_FALSE(scene.sound().stream.open);
  // Music off (G95): the number is kept but nothing plays.
  scene.G(95) = 1;
  PlayMusic(scene.engine, 1);
  EXPECT_EQ(scene.S(808), 1);
  EXPECT_FALSE(scene.sound().stream.open);
}

// The demo build's movie archive, copied into the scene's game.
bool CopyDemoMovies(SoundScene& scene) {
  const std::string from = std::string(KORU_BINARY_DIR) + "/demo-game/kr_anim.kru";
  if (!FileExists(from)) return false;
  std::filesystem::copy_file(from, scene.root + "/kr_anim.kru");
  return true;
}

int PlayToEnd(SoundScene& scene, int limit) {
  int frames = 0;
  while (scene.engine.state.graphics.movieImage != -1 && frames < limit) {
    ComposeFrame(scene.engine);
    scene.Frame();
    ++frames;
  }
  return frames;
}

// Whether the movie decoder (libavcodec) is mapped into the process. A sanitizer build keeps
// it loaded once loaded, so there the answer is taken to be no.
bool DecoderLibrariesMapped() {
#if defined(KORU_SANITIZED)
  return false;
#else
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.find("libavcodec.so") != std::string::npos) return true;
  }
  return false;
#endif
}

TEST(MovieTest, PlaysByTheClockAndAClickStopsIt) {
  SoundScene scene({{"V", 1000}}, {});
  if (!CopyDemoMovies(scene)) GTEST_SKIP() << "no demo movie in this build";
  scene.Reindex();
  std::vector<int> menuStates;
  scene.engine.state.graphics.hooks.refreshWindowMenu = [&](Engine&, int s) {
    menuStates.push_back(s);
  };
  PlayVoice(scene.engine, "V");
  PlayMovie(scene.engine, "#opening.mpg");
  EXPECT_FALSE(IsVoicePlaying(scene.engine));  // the movie stops the voice
  EXPECT_EQ(scene.engine.state.modes.busyState, 1);
  const std::string temp = scene.engine.state.archives.extractedMoviePath;
  ASSERT_TRUE(FileExists(temp));
  EXPECT_NE(scene.sound().movie.sound, -1);
  const int frames = PlayToEnd(scene, 400);
  EXPECT_NEAR(frames, 2000 / 16, 4);  // two seconds of pictures
  EXPECT_EQ(scene.engine.state.modes.busyState, 0);
  EXPECT_FALSE(FileExists(temp));
  EXPECT_EQ(scene.sound().movie.sound, -1);
  // The decoder libraries are closed with the last movie (and opened again for the next).
  EXPECT_FALSE(DecoderLibrariesMapped());
  // Stopped by the click route after a few frames.
  PlayMovie(scene.engine, "OPENING");
  PlayToEnd(scene, 10);
  const std::string again = scene.engine.state.archives.extractedMoviePath;
  ASSERT_TRUE(scene.engine.state.routes.stopMovie);
  EXPECT_TRUE(scene.engine.state.routes.stopMovie(scene.engine));
  EXPECT_EQ(scene.engine.state.graphics.movieImage, -1);
  EXPECT_EQ(scene.engine.state.modes.busyState, 0);
  EXPECT_FALSE(FileExists(again));
  EXPECT_FALSE(DecoderLibrariesMapped());
  EXPECT_TRUE(scene.Reports().empty());
  // The window menu is greyed while each movie plays.
  EXPECT_EQ(menuStates, (std::vector<int>{3, 0, 3, 0}));
}

TEST(MovieTest, MissingAndBrokenMoviesAreReportedAndLeaveNoFile) {
  SoundScene scene({}, {});
  std::vector<uint8_t> garbage(4000);
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = uint8_t(i * 31 + 7);
  scene.WriteMusic({{"BROKEN", garbage, 0}}, "kr_anim.kru");
  PlayMovie(scene.engine, "NOTHERE");
  PlayMovie(scene.engine, "BROKEN");
  EXPECT_EQ(scene.engine.state.modes.busyState, 0);
  EXPECT_EQ(scene.engine.state.graphics.movieImage, -1);
  EXPECT_EQ(scene.Reports().size(), 2u);
  EXPECT_FALSE(FileExists(scene.root + "/BROKEN-" + std::to_string(::getpid()) + ".mpg"));
  EXPECT_TRUE(scene.engine.state.archives.extractedMoviePath.empty());
}

// A short demo run: the music's introduction and the river from the start script. Two runs give
// the same bytes, and those are the stored ones.
TEST(AudioOutTest, DemoStartMatchesTheStoredSound) {
  const std::string koru = std::string(KORU_BINARY_DIR) + "/koru";
  const std::string demo = std::string(KORU_BINARY_DIR) + "/demo-game";
  if (!FileExists(koru) || !FileExists(demo + "/kr_bgm.kru")) {
    GTEST_SKIP() << "this build has no engine program or demo game";
  }
  char pattern[] = "/tmp/koru-audio-XXXXXX";
  const std::string work = mkdtemp(pattern);
  std::vector<std::vector<uint8_t>> runs;
  for (int run = 0; run < 2; ++run) {
    const std::string out = work + "/run" + std::to_string(run) + ".wav";
    const std::string command = koru + " --headless --frames 40 --seed 1 --config-dir " + work +
                                " --audio-out " + out + " " + demo;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadWholeFile(out, &bytes, nullptr, 1u << 28));
    runs.push_back(bytes);
  }
  std::filesystem::remove_all(work);
  EXPECT_EQ(runs[0], runs[1]);
  WavData got, want;
  std::string error;
  ASSERT_TRUE(ParseWav(runs[0].data(), runs[0].size(), &got, &error)) << error;
  EXPECT_EQ(got.channels, 2);
  EXPECT_EQ(got.rate, 44100u);
  // 40 frames of 16 ms: 28224 sample frames exactly.
  EXPECT_EQ(got.samples.size(), size_t(40 * 16 * 441 / 10) * 2);
  std::vector<uint8_t> stored;
  const std::string golden = std::string(KORU_SOURCE_DIR) + "/tests/golden/demo-start.wav";
  ASSERT_TRUE(ReadWholeFile(golden, &stored, &error, 1u << 28))
      << error << " (run `make golden` and listen to it)";
  ASSERT_TRUE(ParseWav(stored.data(), stored.size(), &want, &error)) << error;
  ASSERT_EQ(got.samples.size(), want.samples.size());
  size_t differing = 0;
  for (size_t i = 0; i < got.samples.size(); ++i) differing += got.samples[i] != want.samples[i];
  EXPECT_EQ(differing, 0u);
}

}  // namespace
}  // namespace koru
