// End-to-end checks of koru-tool's music commands, run as the built program.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cmath>
#include <filesystem>

#include "platform/files.h"
#include "sound/wady.h"
#include "sound/wav_file.h"

namespace koru {
namespace {

class ToolMusicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tool_ = KORU_BINARY_DIR "/koru-tool";
    if (!FileExists(tool_)) GTEST_SKIP() << "koru-tool is not built";
    char pattern[] = "/tmp/koru-tool-music-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  std::string P(const std::string& name) const { return dir_ + "/" + name; }
  // Runs the tool through the shell. stdout is read back into out when asked, while stderr stays
  // in its file; the exit code is -1 if the process did not exit normally.
  int Tool(const std::string& args, std::string* out = nullptr) {
    const std::string command = tool_ + " " + args + " >" + P("stdout") + " 2>" + P("stderr");
    const int status = std::system(command.c_str());
    std::vector<uint8_t> b;
    ReadWholeFile(P("stdout"), &b, nullptr);
    if (out) *out = std::string(b.begin(), b.end());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string tool_, dir_;
};

TEST_F(ToolMusicTest, EncodeDecodeAndInfo) {
  // Half a second of stereo at 32000 Hz.
  std::vector<int16_t> samples;
  // 16000 frames at 32000 Hz is the half second. Left and right use different sine steps, so
  // swapped channels would not pass.
  for (int i = 0; i < 16000; ++i) {
    samples.push_back(int16_t(std::lround(std::sin(i * 0.05) * 10000)));
    samples.push_back(int16_t(std::lround(std::sin(i * 0.03) * 8000)));
  }
  // MakeWav is given the total count of interleaved samples, 32000, not the 16000 frames.
  const std::vector<uint8_t> wav = MakeWav(samples.data(), samples.size(), 2, 32000);
  ASSERT_TRUE(WriteFileAtomically(P("in.wav"), wav.data(), wav.size()));
  std::string out;
  ASSERT_EQ(Tool("music encode " + P("in.wav") + " " + P("m.wady") + " --loop-start 1000", &out),
            0);
  EXPECT_NE(out.find("signal-to-noise"), std::string::npos);
  ASSERT_EQ(Tool("music info " + P("m.wady"), &out), 0);
  EXPECT_NE(out.find("channels = 2"), std::string::npos);
  EXPECT_NE(out.find("rate = 32000"), std::string::npos);
  EXPECT_NE(out.find("loop_start = 2000"), std::string::npos);  // frames x channels
  ASSERT_EQ(Tool("music decode " + P("m.wady") + " " + P("out.wav")), 0);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(ReadWholeFile(P("out.wav"), &bytes, nullptr));
  WavData decoded;
  ASSERT_TRUE(ParseWav(bytes.data(), bytes.size(), &decoded, nullptr));
  EXPECT_EQ(decoded.rate, 32000u);
  ASSERT_EQ(decoded.samples.size(), samples.size());
  double worst = 0;
  for (size_t i = 0; i < samples.size(); ++i) {
    worst = std::max(worst, std::fabs(double(decoded.samples[i]) - samples[i]));
  }
  // worst is the largest absolute difference over every sample of both channels. The coding is
  // lossy, so the test checks a bound instead of equality.
  EXPECT_LT(worst, 600);
  // From an archive.
  ASSERT_EQ(Tool("pack --family plain " + P("kr_bgm.kru") + " " + P("m.wady")), 0);
  // The entry is named M after m.wady, and decoding it from the archive must give the very same
  // WAV bytes as decoding the file.
  ASSERT_EQ(Tool("music decode --from " + P("kr_bgm.kru") + ":m " + P("again.wav")), 0);
  std::vector<uint8_t> again;
  ASSERT_TRUE(ReadWholeFile(P("again.wav"), &again, nullptr));
  EXPECT_EQ(again, bytes);
}

TEST_F(ToolMusicTest, BadInputIsRefusedAndWritesNothing) {
  const std::vector<uint8_t> junk(100, 7);
  ASSERT_TRUE(WriteFileAtomically(P("junk"), junk.data(), junk.size()));
  // The junk input is 100 bytes of 7, which is neither a music entry nor a WAV.
  EXPECT_EQ(Tool("music decode " + P("junk") + " " + P("out.wav")), 1);
  EXPECT_FALSE(FileExists(P("out.wav")));
  EXPECT_EQ(Tool("music info " + P("junk")), 1);
  EXPECT_EQ(Tool("music encode " + P("junk") + " " + P("x")), 1);
  EXPECT_FALSE(FileExists(P("x")));
  // The bad --scale value gives the usage code 2 even though the input is junk, so the option is
  // refused before the file is read.
  EXPECT_EQ(Tool("music encode " + P("junk") + " " + P("x") + " --scale 0"), 2);
  EXPECT_EQ(Tool("music frobnicate"), 2);
}

}  // namespace
}  // namespace koru
