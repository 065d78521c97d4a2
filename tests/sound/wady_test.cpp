// The compressed music format: the decoder's codes, header checks, and the encoder's round trip.
#include "sound/wady.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace koru {
namespace {

// Decodes one sample per code byte, so out has exactly codes.size() entries. decoder is a by-value
// parameter, so any state DecodeWady leaves in it is dropped with the copy.
std::vector<int16_t> Decode(const std::vector<uint8_t>& codes, int channels, int scale,
                            WadyDecoder decoder = {}) {
  std::vector<int16_t> out(codes.size());
  DecodeWady(decoder, channels, scale, codes.data(), codes.size(), out.data());
  return out;
}

// Each expected value is the code's low seven bits read as signed, times 512, and neither the
// starting value 1234 nor the scale shows in it: 0xBF gives 63 x 512 = 32256, 0xC0 gives -64 x 512
// = -32768, and 0xFF gives -1 x 512.
TEST(WadyDecoderTest, AbsoluteCodesSetTheValue) {
  WadyDecoder from{{1234, 0}};
  EXPECT_EQ(Decode({0x80}, 1, 1, from), std::vector<int16_t>{0});
  EXPECT_EQ(Decode({0xBF}, 1, 1, from), std::vector<int16_t>{32256});
  EXPECT_EQ(Decode({0xC0}, 1, 1, from), std::vector<int16_t>{-32768});
  EXPECT_EQ(Decode({0xFF}, 1, 1, from), std::vector<int16_t>{-512});
}

// Trace of the wrap below: 1000 x 40 = 40000, which is past 32767, so the value becomes 40000 -
// 65536 = -25536.
TEST(WadyDecoderTest, DeltaCodesAddScaledTableValuesAndWrap) {
  // At scale 2, code 1 adds 4 and code 65 takes 4 off, so the value runs 0, 4, 8, 4. The stereo
  // case shows code 1 adding 2 at scale 1 and code 65 taking the same amount off.
  EXPECT_EQ(Decode({1, 1, 65}, 1, 2), (std::vector<int16_t>{4, 8, 4}));
  // Code 63 adds 1000 x m; 16-bit arithmetic wraps round.
  EXPECT_EQ(Decode({63}, 1, 40, WadyDecoder{{0, 0}}), std::vector<int16_t>{-25536});
  // Stereo bytes alternate left, right, each with its own value.
  EXPECT_EQ(Decode({1, 65, 1, 65}, 2, 1), (std::vector<int16_t>{2, -2, 4, -4}));
}

TEST(WadyDecoderTest, SilencedStereoStillAdvancesTheValues) {
  WadyDecoder d;
  std::vector<uint8_t> codes = {1, 1, 1, 1};
  std::vector<int16_t> out(4);
  // The trailing true silences the output: every sample written is 0, yet each channel's value
  // still takes its two +2 steps and ends at 4.
  DecodeWady(d, 2, 1, codes.data(), 4, out.data(), true);
  EXPECT_EQ(out, (std::vector<int16_t>{0, 0, 0, 0}));
  EXPECT_EQ(d.value[0], 4);
  EXPECT_EQ(d.value[1], 4);
}

// Writes a header followed by dataBytes zero bytes, so a case can make the declared length
// disagree with the data actually present.
std::vector<uint8_t> Entry(uint16_t channels, uint32_t rate, uint32_t length, uint32_t loop,
                           size_t dataBytes) {
  WadyHeader h;
  h.channels = channels;
  h.rate = rate;
  h.dataLength = length;
  h.loopStart = loop;
  std::vector<uint8_t> bytes(kWadyHeaderBytes + dataBytes, 0);
  WriteWadyHeader(h, bytes.data());
  return bytes;
}

TEST(WadyHeaderTest, RefusesBadHeaders) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> badMagic = Entry(1, 22050, 100, 0, 100);
  // Only the first byte changes, so the magic is the one thing wrong with an otherwise passing
  // header.
  badMagic[0] = 'X';
  const Case cases[] = {
      {"magic", badMagic},
      {"three channels", Entry(3, 22050, 99, 0, 99)},
      {"no channels", Entry(0, 22050, 100, 0, 100)},
      {"rate 0", Entry(1, 0, 100, 0, 100)},
      {"rate above 44100", Entry(1, 48000, 100, 0, 100)},
      {"data past the end", Entry(1, 22050, 101, 0, 100)},
      {"loop start at the end", Entry(1, 22050, 100, 100, 100)},
      {"odd stereo loop start", Entry(2, 22050, 100, 3, 100)},
      {"short header", std::vector<uint8_t>(20, 0)},
  };
  for (const Case& c : cases) {
    WadyHeader h;
    std::string error;
    // Bytes after the header are what the parser may count as data. A buffer no longer than the
    // header gives 0, as in the 20-byte case, rather than wrapping the unsigned subtraction.
    const uint64_t available =
        c.bytes.size() > kWadyHeaderBytes ? c.bytes.size() - kWadyHeaderBytes : 0;
    EXPECT_FALSE(ParseWadyHeader(c.bytes.data(), c.bytes.size(), available, &h, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
  WadyHeader h;
  // Stereo with loop start 98 passes because 98 is even and below the length of 100, unlike the
  // odd 3 and the equal 100 refused above.
  std::vector<uint8_t> good = Entry(2, 44100, 100, 98, 100);
  EXPECT_TRUE(ParseWadyHeader(good.data(), good.size(), 100, &h, nullptr));
  EXPECT_EQ(h.rate, 44100u);
  // The output format block carries the track's own format.
  EXPECT_EQ(good[32], 1);
  // Byte 34 holds 2, matching this entry's stereo channel count.
  EXPECT_EQ(good[34], 2);
  EXPECT_EQ(good[46], 16);
}

TEST(WadyEncoderTest, RoundTripKeepsTheSignalAndTheLoopValues) {
  const int rate = 22050;
  std::vector<int16_t> samples;
  // One second of interleaved stereo, with left a 440 Hz sine at amplitude 12000 and right a 220
  // Hz sine at 9000, giving 2 x 22050 values before the square edge.
  for (int i = 0; i < rate; ++i) {
    const double t = double(i) / rate;
    samples.push_back(int16_t(std::lround(std::sin(2 * M_PI * 440 * t) * 12000)));
    samples.push_back(int16_t(std::lround(std::sin(2 * M_PI * 220 * t) * 9000)));
  }
  // Jumps too big for any delta (a square edge) need the absolute codes.
  for (int i = 0; i < 200; ++i) samples.push_back(30000), samples.push_back(-30000);
  WadyEncoded encoded;
  std::string error;
  // The loop start of 1000 is given in frames, and scale 0 leaves the choice of scale to the
  // encoder. The header stores the loop start in samples, 1000 x 2 = 2000.
  ASSERT_TRUE(EncodeWady(samples, 2, rate, 1000, 0, &encoded, &error)) << error;
  EXPECT_GT(encoded.signalToNoiseDb, 30.0);
  EXPECT_EQ(encoded.header.loopStart, 2000u);  // frames x channels
  WadyHeader h;
  std::vector<int16_t> decoded;
  ASSERT_TRUE(DecodeWadyEntry(encoded.bytes.data(), encoded.bytes.size(), &h, &decoded, &error));
  ASSERT_EQ(decoded.size(), samples.size());
  // The header keeps the decoder values just before the loop start's frame.
  EXPECT_EQ(h.loopLeft, decoded[2 * 999]);
  EXPECT_EQ(h.loopRight, decoded[2 * 999 + 1]);
  // The 512 tolerance is the absolute codes' step size seen in the first test, which the square
  // edge at -30000 needs.
  EXPECT_NEAR(decoded.back(), -30000, 512);
  // A given scale is used as it is.
  ASSERT_TRUE(EncodeWady(samples, 2, rate, 0, 7, &encoded, &error));
  EXPECT_EQ(encoded.header.scale, 7);
  // With a loop start of 0 there is no frame before it, and loopLeft stays 0.
  EXPECT_EQ(encoded.header.loopLeft, 0);
  // A loop start equal to the sample count is 44500 frames, past the 22250 frames the signal has.
  // Rate 96000 is above the 44100 limit the header check refuses.
  EXPECT_FALSE(EncodeWady(samples, 2, rate, uint32_t(samples.size()), 0, &encoded, &error));
  EXPECT_FALSE(EncodeWady(samples, 2, 96000, 0, 0, &encoded, &error));
}

}  // namespace
}  // namespace koru
