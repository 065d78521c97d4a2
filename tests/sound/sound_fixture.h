// A headless engine with sound: the scene fixture's temporary game, plus voice and effect
// folders of generated Ogg Vorbis tones, an optional music archive, and the virtual audio
// device open. Frame() runs one frame of sound on the 16 ms virtual clock.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "../graphics/scene_fixture.h"
#include "sound/ogg_encoder.h"
#include "sound/sound.h"
#include "sound/wady.h"

namespace koru::testing {

// A tone of `ms` milliseconds, mono 22050 Hz, as Ogg Vorbis.
inline std::vector<uint8_t> ToneOgg(int ms, double frequency = 440) {
  std::vector<int16_t> samples(size_t(22050) * ms / 1000);
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] = int16_t(std::lround(std::sin(2 * M_PI * frequency * i / 22050.0) * 10000));
  }
  return EncodeOggVorbis(samples, 1, 22050);
}

class SoundScene : public Scene {
 public:
  // `voices` and `effects`: file name (without ".ogg") -> length in ms. `voiceFolder2` names go
  // into the second voice folder instead of the first.
  SoundScene(const std::map<std::string, int>& voices, const std::map<std::string, int>& effects,
             const std::map<std::string, int>& voiceFolder2 = {})
      : Scene(64, 48, {}), root(engine.options.gameDirectory) {
    Write("kr_cv", voices);
    Write("kr_cv2", voiceFolder2);
    Write("kr_se", effects);
    Reindex();
    for (int n = 90; n <= 94; ++n) engine.state.vars.g[n] = 255;
    InitSound(engine);
  }

  void Write(const std::string& folder, const std::map<std::string, int>& files) {
    std::filesystem::create_directories(root + "/" + folder);
    for (const auto& [name, ms] : files) {
      const std::vector<uint8_t> ogg = ToneOgg(ms);
      ASSERT_TRUE(
          WriteFileAtomically(root + "/" + folder + "/" + name + ".ogg", ogg.data(), ogg.size()));
    }
  }
  // Writes a music archive (kr_bgm.kru) holding `entries` and indexes the archives again.
  void WriteMusic(const std::vector<ArchiveWriteEntry>& entries, const char* file = "kr_bgm.kru") {
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(BuildArchive(ArchiveFamily::kPlain, entries, &bytes, nullptr));
    ASSERT_TRUE(WriteFileAtomically(root + "/" + file, bytes.data(), bytes.size()));
    Reindex();
  }
  void Reindex() {
    engine.state.archives = ArchiveSet{};
    ArchivePaths paths{root, "", root + "/"};
    EXPECT_FALSE(OpenArchives(engine.state.archives, paths, engine.reporter));
  }

  SoundSystem& sound() { return *engine.sound; }
  int32_t& G(int n) { return engine.state.vars.g[size_t(n)]; }
  int32_t& S(int n) { return engine.state.vars.s[size_t(n)]; }
  // One frame: the sound step, then 16 ms of the virtual clock (the device mixes them).
  void Frame(int count = 1) {
    for (int i = 0; i < count; ++i) {
      SoundStep(engine);
      platform.ShowBackBuffer();
    }
  }
  // The gain a setting v gives through the curve.
  int32_t GainFor(int v) { return GainFromCentibels(CentibelsFromVolume(SoundCurve(engine, v))); }

  std::string root;
};

}  // namespace koru::testing
