#include "archive/picture_codec.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/headless/headless_backend.h"
#include "platform/platform.h"

namespace koru {
namespace {

using Bytes = std::vector<uint8_t>;

// A picture entry around a hand-made stream. `lzSize` is the header's LZ output size (only
// read with the run-length flag).
Bytes Entry(int width, int height, const Bytes& stream, uint8_t flags = 0, uint32_t lzSize = 0,
            uint8_t bytesPerPixel = 4) {
  Bytes e(16, 0);
  e[2] = flags;
  e[3] = bytesPerPixel;
  const uint32_t c = static_cast<uint32_t>(stream.size());
  for (int i = 0; i < 4; ++i) e[4 + i] = static_cast<uint8_t>(c >> (8 * i));
  for (int i = 0; i < 4; ++i) e[8 + i] = static_cast<uint8_t>(lzSize >> (8 * i));
  e[12] = static_cast<uint8_t>(width);
  e[13] = static_cast<uint8_t>(width >> 8);
  e[14] = static_cast<uint8_t>(height);
  e[15] = static_cast<uint8_t>(height >> 8);
  e.insert(e.end(), stream.begin(), stream.end());
  return e;
}

// The picture's bytes in memory order (blue, green, red, alpha per pixel).
Bytes PixelBytes(const DecodedPicture& picture) {
  Bytes b(picture.pixels.size() * 4);
  std::memcpy(b.data(), picture.pixels.data(), b.size());
  return b;
}

Bytes Decode(const Bytes& entry) {
  DecodedPicture picture;
  std::string error;
  EXPECT_TRUE(DecodePictureBytes(entry.data(), entry.size(), &picture, &error)) << error;
  return PixelBytes(picture);
}

Bytes Repeat(uint8_t value, size_t count) { return Bytes(count, value); }

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST(PictureDecodeTest, LiteralsAndLiteralRun) {
  // Control byte 0x00: eight single literals.
  EXPECT_EQ(Decode(Entry(2, 1, {0x00, 1, 2, 3, 4, 5, 6, 7, 8})), Bytes({1, 2, 3, 4, 5, 6, 7, 8}));
  // Token 0x03 copies nine bytes; three single literals follow on the same control byte.
  const Bytes run = {10, 11, 12, 13, 14, 15, 16, 17, 18};
  EXPECT_EQ(Decode(Entry(3, 1, Concat({{0x80, 0x03}, run, {19, 20, 21}}))),
            Concat({run, {19, 20, 21}}));
  // The longest run, 40 bytes (token 0x7F), at the very end of the stream.
  Bytes forty;
  for (int i = 0; i < 40; ++i) forty.push_back(static_cast<uint8_t>(i * 7));
  EXPECT_EQ(Decode(Entry(10, 1, Concat({{0x80, 0x7F}, forty}))), forty);
}

TEST(PictureDecodeTest, MatchTokens) {
  // Short match 0x00 after one byte: distance 1, length 2.
  EXPECT_EQ(Decode(Entry(1, 1, {0x40, 9, 0x00, 7})), Bytes({9, 9, 9, 7}));
  // Short match (2 << 2) | 2: distance 3, length 4, overlapping its own output.
  EXPECT_EQ(Decode(Entry(2, 1, {0x10, 1, 2, 3, 0x0A, 9})), Bytes({1, 2, 3, 1, 2, 3, 1, 9}));
  // Two-byte token: distance 4, length 8 (0x80, (3 << 4) | 5) after four literals.
  EXPECT_EQ(Decode(Entry(3, 1, {0x08, 1, 2, 3, 4, 0x80, 0x35})),
            Bytes({1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4}));
  // Three-byte token with length d + 3: distance 2, length 6.
  EXPECT_EQ(Decode(Entry(2, 1, {0x20, 5, 6, 0xC0, 0x01, 0x03})), Bytes({5, 6, 5, 6, 5, 6, 5, 6}));
  // C0 00 FF after one byte gives 4096 copies of it, FE 1024, FD 256.
  for (const auto& [code, length] : {std::pair{0xFF, 4096}, {0xFE, 1024}, {0xFD, 256}}) {
    const Bytes out = Decode(
        Entry((length + 4) / 4, 1, {0x40, 42, 0xC0, 0x00, static_cast<uint8_t>(code), 1, 2, 3}));
    EXPECT_EQ(out, Concat({Repeat(42, length + 1), {1, 2, 3}})) << "code " << code;
  }
}

TEST(PictureDecodeTest, ControlByteReadOnlyWhenNeeded) {
  // Exactly eight tokens: the stream ends right after them, with no further control byte.
  EXPECT_EQ(Decode(Entry(2, 1, {0x00, 1, 2, 3, 4, 5, 6, 7, 8})).size(), 8u);
  // Nine tokens: the ninth control bit comes from a second control byte after the eighth token.
  EXPECT_EQ(Decode(Entry(3, 1, {0x01, 1, 2, 3, 4, 5, 6, 7, 0x00, 0x00, 8, 9, 10})),
            Bytes({1, 2, 3, 4, 5, 6, 7, 7, 7, 8, 9, 10}));
}

TEST(PictureDecodeTest, RunLengthStage) {
  // 0x81 0x00 v: unit 1, count 257; then a copied block of three bytes.
  EXPECT_EQ(Decode(Entry(65, 1, {0x00, 0x81, 0x00, 7, 0x02, 1, 2, 3}, kPictureFlagRunLength, 7)),
            Concat({Repeat(7, 257), {1, 2, 3}}));
  // The same run with only 256 bytes left is cut to 256.
  EXPECT_EQ(Decode(Entry(64, 1, {0x00, 0x81, 0x00, 7}, kPictureFlagRunLength, 3)), Repeat(7, 256));
  // 0xA0 0x02 a b: unit 2, count 3; then a copied block of two bytes.
  EXPECT_EQ(Decode(Entry(2, 1, {0x00, 0xA0, 0x02, 5, 6, 0x01, 8, 9}, kPictureFlagRunLength, 7)),
            Bytes({5, 6, 5, 6, 5, 6, 8, 9}));
  // Unit 3 with two bytes left: the count is cut to whole units (none), and the copied block
  // that follows fills the rest.
  EXPECT_EQ(Decode(Entry(1, 1, {0x00, 0x01, 1, 2, 0xC0, 0x05, 3, 4, 5, 0x00, 0x01, 6, 7},
                         kPictureFlagRunLength, 11)),
            Bytes({1, 2, 6, 7}));
  // Unit 4, count 8192 (the largest), on a 2048 x 4 picture (32768 bytes).
  EXPECT_EQ(Decode(Entry(2048, 4, {0x00, 0xFF, 0xFF, 1, 2, 3, 4}, kPictureFlagRunLength, 6)), [] {
    Bytes b;
    for (int i = 0; i < 8192; ++i) b.insert(b.end(), {1, 2, 3, 4});
    return b;
  }());
}

TEST(PictureDecodeTest, DeltaStage) {
  // Channel 0 at positions 0, 4, 8: 10, 5, 5 become 10, 15, 20. Channel 1 wraps around.
  EXPECT_EQ(
      Decode(Entry(3, 1, {0x00, 10, 200, 0, 0, 5, 100, 0, 1, 0x00, 5, 1, 0, 1}, kPictureFlagDelta)),
      Bytes({10, 200, 0, 0, 15, 44, 0, 1, 20, 45, 0, 2}));
  // Longer than one vector block: every byte 1 (a literal and a distance-1 match) becomes a
  // count of the pixels so far in every channel.
  const int pixels = 37;
  Bytes expected;
  for (int i = 0; i < pixels * 4; ++i) expected.push_back(static_cast<uint8_t>(i / 4 + 1));
  const Bytes stream = {0x40, 1, 0xC0, 0x00, static_cast<uint8_t>(pixels * 4 - 1 - 3)};
  EXPECT_EQ(Decode(Entry(pixels, 1, stream, kPictureFlagDelta)), expected);
}

// A random but valid LZ stream of `size` output bytes, using every token form, and the bytes it
// expands to, produced one byte at a time exactly as the format defines.
std::pair<Bytes, Bytes> RandomStream(size_t size, uint32_t seed) {
  auto next = [&seed](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  Bytes stream;
  Bytes out;
  size_t controlPos = 0;
  int bits = 0;
  auto bit = [&](bool one) {
    if (bits == 0) {
      controlPos = stream.size();
      stream.push_back(0);
      bits = 8;
    }
    --bits;
    if (one) stream[controlPos] |= static_cast<uint8_t>(1 << bits);
  };
  auto copy = [&](size_t dist, size_t len) {
    for (size_t i = 0; i < len; ++i) out.push_back(out[out.size() - dist]);
  };
  while (out.size() < size) {
    const size_t room = size - out.size();
    const size_t form = next(5);
    size_t dist = 0;
    size_t len = 0;
    if (form == 1) {
      len = 9 + next(32);
      if (len <= room) {
        bit(true);
        stream.push_back(static_cast<uint8_t>(((len - 9) << 2) | 3));
        for (size_t i = 0; i < len; ++i) out.push_back(static_cast<uint8_t>(next(256)));
        stream.insert(stream.end(), out.end() - len, out.end());
        continue;
      }
    } else if (form == 2) {
      dist = 1 + next(32);
      len = 2 + next(3);
      if (dist <= out.size() && len <= room) {
        bit(true);
        stream.push_back(static_cast<uint8_t>(((dist - 1) << 2) | (len - 2)));
        copy(dist, len);
        continue;
      }
    } else if (form == 3) {
      dist = 1 + (next(2) ? next(20) : next(1024));
      len = 3 + next(16);
      if (dist <= out.size() && len <= room) {
        bit(true);
        stream.push_back(static_cast<uint8_t>(0x80 | ((dist - 1) >> 4)));
        stream.push_back(static_cast<uint8_t>((((dist - 1) & 15) << 4) | (len - 3)));
        copy(dist, len);
        continue;
      }
    } else if (form == 4) {
      dist = 1 + (next(2) ? next(20) : next(16384));
      const uint32_t code = next(4) == 0 ? 0xFD + next(3) : next(253);
      len = code == 0xFF ? 4096 : code == 0xFE ? 1024 : code == 0xFD ? 256 : code + 3;
      if (dist <= out.size() && len <= room) {
        bit(true);
        stream.insert(stream.end(),
                      {static_cast<uint8_t>(0xC0 | ((dist - 1) >> 8)),
                       static_cast<uint8_t>((dist - 1) & 0xFF), static_cast<uint8_t>(code)});
        copy(dist, len);
        continue;
      }
    }
    bit(false);
    out.push_back(static_cast<uint8_t>(next(4)));
    stream.push_back(out.back());
  }
  return {stream, out};
}

TEST(PictureDecodeTest, MatchesByteByByteDefinition) {
  // Every distance and length near and far from the end of the output, against the plain
  // definition: overlapping copies repeat the last `distance` bytes.
  for (uint32_t seed = 1; seed <= 30; ++seed) {
    const int width = 1000 + static_cast<int>(seed) * 37;
    const auto [stream, expected] = RandomStream(static_cast<size_t>(width) * 4 * 3, seed);
    EXPECT_EQ(Decode(Entry(width, 3, stream)), expected) << "seed " << seed;
  }
  // Long streams, which the decoder expands in bulk (one room check per control byte) until
  // their last items.
  for (uint32_t seed = 31; seed <= 34; ++seed) {
    const int width = 20000 + static_cast<int>(seed);
    const auto [stream, expected] = RandomStream(static_cast<size_t>(width) * 4 * 4, seed);
    EXPECT_EQ(Decode(Entry(width, 4, stream)), expected) << "seed " << seed;
  }
}

TEST(PictureDecodeTest, CorruptLongStreamsAreRefusedOrDecodedWithinBounds) {
  // Any byte of a long stream changed: the entry decodes or is refused with a reason, and never
  // reads or writes outside its buffers (the sanitizer build checks that).
  const int width = 20000;
  const auto [stream, expected] = RandomStream(static_cast<size_t>(width) * 4 * 2, 5);
  const Bytes entry = Entry(width, 2, stream);
  uint32_t seed = 9;
  for (int i = 0; i < 200; ++i) {
    Bytes corrupt = entry;
    seed = seed * 1664525u + 1013904223u;
    const size_t at = 16 + (seed >> 8) % stream.size();
    corrupt[at] = static_cast<uint8_t>(corrupt[at] ^ (1 + (seed & 0x7F)));
    if (i % 4 == 0) {
      // Cut short instead, with the header saying so.
      corrupt =
          Entry(width, 2, Bytes(stream.begin(), stream.begin() + (seed >> 4) % stream.size()));
    }
    DecodedPicture picture;
    std::string error;
    if (!DecodePictureBytes(corrupt.data(), corrupt.size(), &picture, &error)) {
      EXPECT_FALSE(error.empty()) << "change " << i;
    } else {
      EXPECT_EQ(picture.pixels.size(), static_cast<size_t>(width) * 2) << "change " << i;
    }
  }
}

// Entries that must be refused, each with the reason it is wrong.
struct CorruptCase {
  const char* name;
  Bytes entry;
};

TEST(PictureDecodeTest, RefusesCorruptEntries) {
  Bytes full = Entry(1, 1, {0x00, 1, 2, 3, 4});
  const CorruptCase cases[] = {
      {"shorter than the header", Bytes(full.begin(), full.begin() + 15)},
      {"three bytes per pixel", Entry(1, 1, {0x00, 1, 2, 3, 4}, 0, 0, 3)},
      {"stream longer than the entry", Bytes(full.begin(), full.end() - 1)},
      {"zero width", Entry(0, 1, {0x00, 1, 2, 3, 4})},
      {"zero height", Entry(1, 0, {0x00, 1, 2, 3, 4})},
      {"absurd size", Entry(65535, 65535, Bytes(1000, 0))},
      {"size the stream cannot reach", Entry(1000, 1000, Bytes(100, 0))},
      {"no control byte", Entry(1, 1, {})},
      {"literal past the stream", Entry(1, 1, {0x00, 1, 2, 3})},
      {"second control byte missing", Entry(3, 1, {0x00, 1, 2, 3, 4, 5, 6, 7, 8})},
      {"literal run past the stream", Entry(3, 1, {0x80, 0x03, 1, 2, 3, 4, 5, 6, 7, 8})},
      {"literal run past the picture", Entry(2, 1, Concat({{0x80, 0x03}, Bytes(9, 1)}))},
      {"match before the start", Entry(1, 1, {0x80, 0x00, 1, 2})},
      {"distance one too far", Entry(2, 1, {0x20, 1, 2, 0x08, 1, 2, 3})},
      {"short match past the picture", Entry(1, 1, {0x10, 1, 2, 3, 0x00})},
      {"two-byte match past the picture", Entry(2, 1, {0x08, 1, 2, 3, 4, 0x80, 0x32})},
      {"long match past the picture", Entry(2, 1, {0x40, 1, 0xC0, 0x00, 0xFD})},
      {"two-byte token cut", Entry(2, 1, {0x40, 1, 0x80})},
      {"three-byte token cut", Entry(2, 1, {0x40, 1, 0xC0, 0x00})},
      {"far match before the start", Entry(2, 1, {0x40, 1, 0xFF, 0xFF, 0x00})},
      {"match before the start in a long stream",
       Entry(10000, 1, Concat({{0x40, 1, 0xC0, 0x01, 0x00}, Bytes(400, 0)}))},
      {"run-length data ends", Entry(1, 1, {0x00, 0x02}, kPictureFlagRunLength, 1)},
      {"run-length copy past its input",
       Entry(1, 1, {0x00, 0x03, 1, 2, 3}, kPictureFlagRunLength, 4)},
      {"run-length copy past the picture",
       Entry(1, 1, {0x00, 0x04, 1, 2, 3, 4, 5, 0x00}, kPictureFlagRunLength, 6)},
      {"run count byte missing", Entry(1, 1, {0x00, 0x81}, kPictureFlagRunLength, 1)},
      {"run value cut", Entry(1, 1, {0x00, 0xE0, 0x03, 1, 2}, kPictureFlagRunLength, 4)},
      {"run-length size the data cannot reach",
       Entry(4096, 4096, {0x00, 0x01}, kPictureFlagRunLength, 1)},
      {"LZ size above the limit", Entry(1, 1, Bytes(300000, 0), kPictureFlagRunLength, 0x7FFFFFFF)},
      {"empty LZ output", Entry(1, 1, {}, kPictureFlagRunLength, 0)},
  };
  for (const CorruptCase& c : cases) {
    DecodedPicture picture;
    std::string error;
    EXPECT_FALSE(DecodePictureBytes(c.entry.data(), c.entry.size(), &picture, &error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
    EXPECT_TRUE(picture.pixels.empty()) << c.name;
  }
}

// ---- Encoder ----

uint32_t Next(uint32_t& seed) {
  seed = seed * 1664525u + 1013904223u;
  return seed >> 8;
}

std::vector<uint32_t> Noise(int w, int h, uint32_t seed) {
  std::vector<uint32_t> p(static_cast<size_t>(w) * h);
  for (auto& v : p) v = Next(seed) | (Next(seed) << 24);
  return p;
}

// Gradients, flat areas, a translucent rectangle and some noise, so that every token form
// and both optional stages have something to do.
std::vector<uint32_t> Mixed(int w, int h) {
  std::vector<uint32_t> p(static_cast<size_t>(w) * h);
  uint32_t seed = 7;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint32_t v;
      if (y < h / 3) {
        v = 0xFF000000u | ((x * 255 / w) << 16) | ((y * 3) & 0xFF) << 8 | 0x40;
      } else if (y < 2 * h / 3) {
        v = (x / 16) % 2 ? 0xFF2060A0u : 0x80FFFFFFu;
      } else {
        v = 0xFF000000u | (Next(seed) & 0x0F0F0F);
      }
      if (x > w / 2 && x < w / 2 + 40 && y > 5 && y < h - 5) v = (v & 0x00FFFFFFu) | 0x7F000000u;
      p[static_cast<size_t>(y) * w + x] = v;
    }
  }
  return p;
}

void ExpectRoundTrip(const std::vector<uint32_t>& pixels, int w, int h,
                     const PictureEncodeOptions& options, const std::string& name) {
  const Bytes entry = EncodePicture(pixels.data(), w, h, options);
  ASSERT_GE(entry.size(), 16u) << name;
  EXPECT_EQ(entry[0], 0) << name;
  EXPECT_EQ(entry[1], 0) << name;
  EXPECT_EQ(entry[3], 4) << name;
  if (!options.tryDelta) {
    EXPECT_FALSE(entry[2] & kPictureFlagDelta) << name;
  }
  if (!options.tryRunLength) {
    EXPECT_FALSE(entry[2] & kPictureFlagRunLength) << name;
  }
  DecodedPicture picture;
  std::string error;
  ASSERT_TRUE(DecodePictureBytes(entry.data(), entry.size(), &picture, &error))
      << name << ": " << error;
  EXPECT_EQ(picture.width, w) << name;
  EXPECT_EQ(picture.height, h) << name;
  EXPECT_TRUE(picture.pixels == pixels) << name;
}

TEST(PictureEncodeTest, RoundTripsVariedPictures) {
  struct Picture {
    const char* name;
    int w, h;
    std::vector<uint32_t> pixels;
  };
  std::vector<Picture> pictures = {
      {"1x1", 1, 1, {0x12345678u}},
      {"odd size noise", 97, 53, Noise(97, 53, 1)},
      {"flat", 64, 64, std::vector<uint32_t>(64 * 64, 0xFF336699u)},
      {"flat longer than the longest match", 1500, 7, std::vector<uint32_t>(1500 * 7, 0u)},
      {"mixed with alpha", 301, 90, Mixed(301, 90)},
      {"one column", 1, 333, Mixed(1, 333)},
      {"one row", 2049, 1, Mixed(2049, 1)},
  };
  const PictureEncodeOptions optionSets[] = {{false, false}, {true, false}, {false, true}, {}};
  for (const Picture& p : pictures) {
    for (const PictureEncodeOptions& o : optionSets) {
      ExpectRoundTrip(
          p.pixels, p.w, p.h, o,
          std::string(p.name) + (o.tryRunLength ? " +rle" : "") + (o.tryDelta ? " +delta" : ""));
    }
  }
}

// Walks an LZ stream and counts its token forms: literal, literal run, short match, two-byte
// match, three-byte match with a plain length, three-byte match with a 256/1024/4096 code.
std::array<int, 6> CountTokens(const uint8_t* s, size_t size, size_t outSize) {
  std::array<int, 6> counts{};
  size_t ip = 0;
  size_t produced = 0;
  int bits = 0;
  uint8_t control = 0;
  while (produced < outSize && ip < size) {
    if (bits == 0) {
      control = s[ip++];
      bits = 8;
    }
    const bool token = control & 0x80;
    control <<= 1;
    --bits;
    if (!token) {
      ++counts[0];
      ++ip;
      ++produced;
      continue;
    }
    const uint8_t b = s[ip++];
    if (b < 0x80 && (b & 3) == 3) {
      ++counts[1];
      ip += (b >> 2) + 9;
      produced += (b >> 2) + 9;
    } else if (b < 0x80) {
      ++counts[2];
      produced += (b & 3) + 2;
    } else if (b < 0xC0) {
      ++counts[3];
      produced += (s[ip++] & 0x0F) + 3;
    } else {
      const uint8_t d = s[ip + 1];
      ip += 2;
      ++counts[d >= 0xFD ? 5 : 4];
      produced += d == 0xFF ? 4096 : d == 0xFE ? 1024 : d == 0xFD ? 256 : d + 3;
    }
  }
  return counts;
}

TEST(PictureEncodeTest, UsesEveryTokenForm) {
  const int w = 1500;
  const int h = 40;
  std::vector<uint32_t> pixels = Mixed(w, h);
  const Bytes entry = EncodePicture(pixels.data(), w, h, {false, false});
  ASSERT_GE(entry.size(), 16u);
  const auto counts =
      CountTokens(entry.data() + 16, entry.size() - 16, static_cast<size_t>(w) * h * 4);
  for (int form = 0; form < 6; ++form) EXPECT_GT(counts[form], 0) << "token form " << form;
}

TEST(PictureEncodeTest, PicksSmallestStagesAndRefusesBadSizes) {
  // A smooth gradient is far smaller with the delta stage; a flat picture with runs.
  std::vector<uint32_t> gradient(256 * 64);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 256; ++x) gradient[y * 256 + x] = 0xFF000000u | (x << 16) | (x << 8) | y;
  }
  const Bytes withDelta = EncodePicture(gradient.data(), 256, 64);
  const Bytes without = EncodePicture(gradient.data(), 256, 64, {true, false});
  EXPECT_LE(withDelta.size(), without.size());

  uint32_t one = 0;
  EXPECT_TRUE(EncodePicture(&one, 0, 1).empty());
  EXPECT_TRUE(EncodePicture(&one, 1, 0).empty());
  EXPECT_TRUE(EncodePicture(&one, 65536, 1).empty());
  EXPECT_TRUE(EncodePicture(&one, 65535, 65535).empty());
}

// ---- Into memory images ----

TEST(PictureDecodeTest, DecodePictureMakesMemoryImage) {
  Platform platform(std::make_unique<HeadlessBackend>(HeadlessOptions{}));
  const std::vector<uint32_t> pixels = Mixed(33, 21);
  const Bytes entry = EncodePicture(pixels.data(), 33, 21);
  const int handle = DecodePicture(platform, entry.data(), entry.size());
  ASSERT_GE(handle, 0);
  int w = 0;
  int h = 0;
  ASSERT_EQ(platform.GetMemoryImageSize(handle, &w, &h), 0);
  EXPECT_EQ(w, 33);
  EXPECT_EQ(h, 21);
  EXPECT_EQ(std::memcmp(platform.MemoryImagePixels(handle), pixels.data(), pixels.size() * 4), 0);

  const int before = platform.MemoryImageCount();
  const Bytes bad = Entry(1, 1, {0x80, 0x00, 1, 2});
  EXPECT_EQ(DecodePicture(platform, bad.data(), bad.size()), -1);
  EXPECT_EQ(platform.MemoryImageCount(), before);
}

}  // namespace
}  // namespace koru
