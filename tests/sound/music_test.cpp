// The music stream: one-second segments refilled behind the play cursor, the loop jump with the
// header's decoder values, one-shot tracks, S17, fades, pause and the refusal of bad entries.
#include "sound/music.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "debug/error_report.h"
#include "platform/files.h"
#include "sound/mixer.h"

namespace koru {
namespace {

constexpr uint64_t kOffset = 100;  // the entry sits behind some other bytes, as in an archive

class MusicTest : public ::testing::Test {
 protected:
  MusicTest() {
    char pattern[] = "/tmp/koru-music-XXXXXX";
    dir_ = mkdtemp(pattern);
    reporter.echo = false;
    reporter.developer = true;
  }
  ~MusicTest() override { std::filesystem::remove_all(dir_); }

  // Writes an archive-like file with the entry at kOffset and returns its path.
  std::string WriteEntry(const WadyHeader& h, const std::vector<uint8_t>& data,
                         const std::string& name = "music.kru") {
    std::vector<uint8_t> bytes(kOffset, 0xEE);
    uint8_t head[kWadyHeaderBytes];
    WriteWadyHeader(h, head);
    bytes.insert(bytes.end(), head, head + kWadyHeaderBytes);
    bytes.insert(bytes.end(), data.begin(), data.end());
    const std::string path = dir_ + "/" + name;
    EXPECT_TRUE(WriteFileAtomically(path, bytes.data(), bytes.size()));
    return path;
  }

  // Plays `seconds` of frames of 16 ms: the device mixes 705 or 706 frames, then the step runs.
  // Returns everything mixed (stereo).
  std::vector<int16_t> Play(double seconds, bool playOnce = false) {
    std::vector<int16_t> all;
    const int frames = int(seconds * 1000 / 16);
    for (int f = 0; f < frames; ++f) {
      const uint64_t due = uint64_t(clock_ + 16) * kAudioRate / 1000;
      const uint64_t done = uint64_t(clock_) * kAudioRate / 1000;
      clock_ += 16;
      std::vector<int16_t> chunk(size_t(due - done) * 2);
      mixer.Mix(chunk.data(), int(due - done));
      all.insert(all.end(), chunk.begin(), chunk.end());
      StreamStep(stream, mixer, playOnce);
    }
    return all;
  }

  static WadyHeader Header(int channels, uint32_t rate, uint32_t length, uint32_t loop) {
    WadyHeader h;
    h.channels = uint16_t(channels);
    h.rate = rate;
    h.dataLength = length;
    h.loopStart = loop;
    h.scale = 1;
    return h;
  }

  std::string dir_;
  uint32_t clock_ = 0;
  Mixer mixer;
  MusicStream stream;
  ErrorReporter reporter;
};

TEST_F(MusicTest, LoopStartZeroRepeatsWithTheHeaderValues) {
  // Five seconds of mono at 44100 Hz, every code +2; after the end the value restarts at the
  // header's loop value 1000.
  WadyHeader h = Header(1, 44100, 5 * 44100, 0);
  h.loopLeft = 1000;
  std::vector<uint8_t> data(h.dataLength, 1);
  const std::string path = WriteEntry(h, data);
  ASSERT_TRUE(PlayWadyEntry(stream, mixer, path, kOffset, reporter));
  mixer.SetStreamCentibels(0);
  EXPECT_FALSE(stream.oneShot);
  std::vector<int16_t> out = Play(11.0);
  ASSERT_GT(out.size(), size_t(2 * 44100 * 10));
  auto at = [&](size_t frame) { return out[2 * frame]; };
  EXPECT_EQ(at(0), 2);
  EXPECT_EQ(at(220499), int16_t(2 * 220500));
  EXPECT_EQ(at(220500), 1002);           // the loop, with the header's value
  EXPECT_EQ(at(441000), 1002);           // and again
  EXPECT_EQ(out[2 * 220500 + 1], 1002);  // mono plays on both sides
  EXPECT_EQ(stream.musicPlayState, kMusicPlaying);
}

TEST_F(MusicTest, PlayOnceSilencesStereoAfterItsLoopButNotMono) {
  for (int channels : {1, 2}) {
    WadyHeader h = Header(channels, 44100, uint32_t(5 * 44100 * channels), uint32_t(channels));
    h.loopLeft = h.loopRight = 16384;
    std::vector<uint8_t> data(h.dataLength, 0);                 // code 0: the value stays
    for (int c = 0; c < channels; ++c) data[size_t(c)] = 0xA0;  // absolute 16384
    const std::string path = WriteEntry(h, data, "m" + std::to_string(channels) + ".kru");
    clock_ = 0;
    ASSERT_TRUE(PlayWadyEntry(stream, mixer, path, kOffset, reporter));
    mixer.SetStreamCentibels(0);
    std::vector<int16_t> out = Play(9.0, true);
    EXPECT_EQ(out[2 * 44100], 16384) << channels;
    EXPECT_EQ(out[2 * 8 * 44100], channels == 2 ? 0 : 16384) << channels;
    StopWady(stream, mixer);
  }
}

TEST_F(MusicTest, AShortStereoTrackPlaysOnce) {
  // Three seconds of stereo at 22050 Hz: shorter than the four-second buffer.
  WadyHeader h = Header(2, 22050, 132300, 0);
  std::vector<uint8_t> data(h.dataLength, 0);
  data[0] = data[1] = 0xA0;
  const std::string path = WriteEntry(h, data);
  ASSERT_TRUE(PlayWadyEntry(stream, mixer, path, kOffset, reporter));
  EXPECT_TRUE(stream.oneShot);
  Play(3.0);
  EXPECT_TRUE(mixer.StreamPlaying());
  Play(1.5);
  EXPECT_FALSE(mixer.StreamPlaying());  // the buffer played once and stopped
}

TEST_F(MusicTest, FadePauseAndVolume) {
  WadyHeader h = Header(1, 44100, 5 * 44100, 0);
  const std::string path = WriteEntry(h, std::vector<uint8_t>(h.dataLength, 0));
  ASSERT_TRUE(PlayWadyEntry(stream, mixer, path, kOffset, reporter));
  EXPECT_EQ(WadyCentibels(stream, 255, 255, false), -2);
  EXPECT_EQ(WadyCentibels(stream, 255, 255, true), -9999);
  PauseWady(stream, mixer);
  EXPECT_EQ(stream.musicPlayState, kMusicPaused);
  const size_t cursor = mixer.StreamCursor();
  Play(0.5);
  EXPECT_EQ(mixer.StreamCursor(), cursor);
  ResumeWady(stream, mixer);
  EXPECT_EQ(stream.musicPlayState, kMusicPlaying);
  FadeWady(stream, 100);
  EXPECT_EQ(WadyCentibels(stream, 120, 120, false), -(4220 + 422));
  Play(0.2);  // 12 frames: 100 + 12 x 100 passes 1000
  EXPECT_FALSE(stream.open);
  EXPECT_EQ(stream.musicPlayState, kMusicStopped);
  EXPECT_EQ(stream.fadeLevel, 0);
}

TEST_F(MusicTest, BadEntriesAreRefusedAndTheTrackPlayingKeepsItsState) {
  WadyHeader good = Header(1, 44100, 5 * 44100, 0);
  const std::string path = WriteEntry(good, std::vector<uint8_t>(good.dataLength, 0));
  ASSERT_TRUE(PlayWadyEntry(stream, mixer, path, kOffset, reporter));
  // The data length runs past the file's end.
  WadyHeader longer = Header(1, 44100, 5 * 44100 + 1, 0);
  const std::string cut = WriteEntry(longer, std::vector<uint8_t>(5 * 44100, 0), "cut.kru");
  EXPECT_FALSE(PlayWadyEntry(stream, mixer, cut, kOffset, reporter));
  EXPECT_FALSE(PlayWadyEntry(stream, mixer, dir_ + "/none.kru", 0, reporter));
  EXPECT_FALSE(PlayWadyEntry(stream, mixer, path, 0, reporter));  // no magic there
  EXPECT_TRUE(stream.open);
  EXPECT_EQ(stream.path, path);
  EXPECT_TRUE(mixer.StreamPlaying());
  EXPECT_EQ(reporter.ErrorLog().size(), 3u);
}

}  // namespace
}  // namespace koru
