#include "present/font_set.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/files.h"
#include "platform/text_encoding.h"

namespace koru {
namespace {

TEST(FontSetTest, GlyphIndex) {
  const struct {
    int code, index;
  } cases[] = {
      {0x20, 0},      {0x41, 33},     {0xDF, 191},  {0x8140, 192}, {0x81FC, 380}, {0x9FFC, 6050},
      {0xE040, 6051}, {0xEFFC, 9074}, {0x1F, -1},   {0xE0, -1},    {0x813F, -1},  {0x8100, -1},
      {0x81FD, -1},   {0xA040, -1},   {0xDF40, -1}, {0xF040, -1},  {0x10041, -1}, {-1, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(GlyphIndex(c.code), c.index) << std::hex << c.code;
}

// A font set of w x h cells whose every glyph has plane A = `a` at (0, 0) and plane B = `b`
// there; all other bytes zero.
FontSet MarkerFont(int w, int h, uint8_t a, uint8_t b) {
  FontSet font;
  font.width = w;
  font.height = h;
  font.glyphs.assign(font.RecordSize() * kGlyphCount, 0);
  for (int i = 0; i < kGlyphCount; ++i) {
    font.glyphs[i * font.RecordSize()] = a;
    font.glyphs[i * font.RecordSize() + size_t(w) * h] = b;
  }
  return font;
}

MemoryImage Image(int w, int h, uint32_t fill = 0) {
  MemoryImage image;
  image.width = w;
  image.height = h;
  image.pixels.assign(size_t(w) * h, fill);
  return image;
}

// The x of every marked pixel on row `y`.
std::vector<int> MarkedColumns(const MemoryImage& image, int y) {
  std::vector<int> xs;
  for (int x = 0; x < image.width; ++x) {
    if (image.pixels[size_t(y) * image.width + x] != 0) xs.push_back(x);
  }
  return xs;
}

TEST(FontSetTest, DrawGlyphCombinesByOrAndClips) {
  FontSet font;
  font.width = 2;
  font.height = 3;
  font.glyphs.assign(font.RecordSize() * kGlyphCount, 0);
  uint8_t* record = font.glyphs.data() + GlyphIndex('A') * font.RecordSize();
  const uint8_t planeA[6] = {0x0F, 0xF0, 0x00, 0xFF, 0x80, 0x01};
  const uint8_t planeB[6] = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60};
  std::memcpy(record, planeA, 6);
  std::memcpy(record + 6, planeB, 6);

  MemoryImage image = Image(3, 2, 0x01000001);
  DrawGlyph(font, 'A', 0x00FF3C0F, 1, image, 0);
  // (colour & A x 0x010101) | B << 24, ORed into what was there; the third row is below the
  // image and the second column of x = 1 + 1 is the image's last.
  const uint32_t expected[6] = {0x01000001, 0x110F0C0F, 0x21F03001,
                                0x01000001, 0x31000001, 0x41FF3C0F};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(image.pixels[i], expected[i]) << i;

  // The same glyph again changes nothing; another glyph adds its bits.
  DrawGlyph(font, 'A', 0x00FF3C0F, 1, image, 0);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(image.pixels[i], expected[i]) << i;
  DrawGlyph(font, 'A', 0x00FFFFFF, 0, image, -1);
  EXPECT_EQ(image.pixels[0], 0x01000001u | 0x30000000u);  // row 1 of the cell, column 0
  EXPECT_EQ(image.pixels[1], 0x110F0C0Fu | 0x40FFFFFFu);

  // Codes without a glyph and images without pixels draw nothing.
  MemoryImage untouched = Image(3, 2);
  DrawGlyph(font, 0x813F, 0xFFFFFF, 0, untouched, 0);
  DrawGlyph(font, 0xA041, 0xFFFFFF, 0, untouched, 0);
  EXPECT_EQ(MarkedColumns(untouched, 0), std::vector<int>{});
  MemoryImage empty;
  empty.width = 10;
  empty.height = 10;
  DrawGlyph(font, 'A', 0xFFFFFF, 0, empty, 0);
}

// A set loaded lazily reads each record from the cache file when it is first drawn and draws
// exactly what the set read whole draws; a record the file no longer holds draws blank, and a
// render into a record brings the table into memory first.
TEST(FontSetTest, LazyLoadDrawsWhatTheWholeTableDraws) {
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("koru_lazy_font_" + std::to_string(::getpid()) + ".KRU"))
                               .string();
  const int w = 5;
  const int h = 7;
  const size_t record = size_t(2) * w * h;
  std::vector<uint8_t> file(kFontSetHeaderSize + record * kGlyphCount, 0);
  file[0] = w;
  file[1] = h;
  std::memcpy(&file[2], "Face", 4);
  for (size_t i = kFontSetHeaderSize; i < file.size(); ++i) file[i] = uint8_t(i * 7 + i / 13);
  ASSERT_TRUE(WriteFileAtomically(path, file.data(), file.size()));

  auto configured = [&](bool lazy) {
    FontSet font;
    font.width = w;
    font.height = h;
    font.faceName = "Face";
    font.lazyLoad = lazy;
    EXPECT_TRUE(LoadFontSetCache(font, path));
    return font;
  };
  FontSet whole = configured(false);
  FontSet lazy = configured(true);
  EXPECT_EQ(whole.glyphs.size(), record * kGlyphCount);
  EXPECT_TRUE(lazy.glyphs.empty());
  ASSERT_TRUE(lazy.HasTable());
  for (int code : {0x41, 0x82A0, 0x8140, 0xEFFC, 0x82A0, 0x41, 0x1F}) {
    MemoryImage a = Image(12, 9);
    MemoryImage b = Image(12, 9);
    DrawGlyph(whole, code, 0x00C0FFFF, 3, a, 1);
    DrawGlyph(lazy, code, 0x00C0FFFF, 3, b, 1);
    EXPECT_EQ(a.pixels, b.pixels) << std::hex << code;
  }

  // The file cut short under the open set: records not read before draw nothing.
  ASSERT_EQ(::truncate(path.c_str(), kFontSetHeaderSize + 200 * record), 0);
  MemoryImage late = Image(12, 9);
  DrawGlyph(lazy, 0x9F40, 0xFFFFFF, 0, late, 0);
  EXPECT_EQ(late.pixels, Image(12, 9).pixels);
  MemoryImage early = Image(12, 9);
  MemoryImage reference = Image(12, 9);
  DrawGlyph(lazy, 0x82A0, 0xFFFFFF, 0, early, 0);
  DrawGlyph(whole, 0x82A0, 0xFFFFFF, 0, reference, 0);
  EXPECT_EQ(early.pixels, reference.pixels);
  RenderGlyph(lazy, 0x41, 0);  // no face: nothing is rendered, but the table is in memory
  EXPECT_EQ(lazy.glyphs.size(), record * kGlyphCount);
  EXPECT_EQ(lazy.pages, nullptr);
  EXPECT_TRUE(std::equal(lazy.glyphs.begin() + GlyphIndex(0x82A0) * record,
                         lazy.glyphs.begin() + (GlyphIndex(0x82A0) + 1) * record,
                         whole.glyphs.begin() + GlyphIndex(0x82A0) * record));

  // A mismatching header is refused as before, lazily too.
  FontSet other;
  other.width = w + 1;
  other.height = h;
  other.faceName = "Face";
  other.lazyLoad = true;
  EXPECT_FALSE(LoadFontSetCache(other, path));
  EXPECT_FALSE(other.HasTable());
  std::filesystem::remove(path);
}

TEST(FontSetTest, BlurOfOnePixel) {
  constexpr int w = 7, h = 9;
  std::vector<uint8_t> a(w * h, 0), b(w * h, 0), scratch(w * h, 0);
  a[3 * w + 2] = 255;
  BlurGlyphPlane(a.data(), b.data(), scratch.data(), w, h);
  const uint8_t expected[h][w] = {
      {0, 0, 0, 0, 0, 0, 0},       {0, 32, 46, 37, 18, 4, 0},  {0, 68, 97, 79, 38, 10, 0},
      {0, 85, 122, 99, 48, 13, 0}, {0, 68, 97, 79, 38, 10, 0}, {0, 33, 48, 38, 18, 4, 0},
      {0, 9, 13, 10, 4, 1, 0},     {0, 0, 1, 0, 0, 0, 0},      {0, 0, 0, 0, 0, 0, 0},
  };
  for (int r = 0; r < h; ++r) {
    for (int k = 0; k < w; ++k) EXPECT_EQ(b[r * w + k], expected[r][k]) << r << "," << k;
  }
  // A full plane saturates: the product reaches 0x80000 and gives 255, not 254.
  std::fill(a.begin(), a.end(), 255);
  BlurGlyphPlane(a.data(), b.data(), scratch.data(), w, h);
  EXPECT_EQ(b[4 * w + 3], 255);
}

TEST(FontSetTest, StringPositionsAndStops) {
  const FontSet font = MarkerFont(2, 2, 0xFF, 0xFF);
  const std::string hiragana = "\x82\xA0";
  const struct {
    const char* name;
    std::string text;
    int x, pitch, width;
    bool centred;
    std::vector<int> xs;
  } cases[] = {
      {"half and full width", "AB" + hiragana + "C", 3, 10, 100, false, {3, 8, 13, 23}},
      {"stop when the next column would reach the width", "AAAAA", 0, 10, 20, false, {0, 5, 10}},
      {"short double-byte code takes one column",
       "\x81\x20"
       "A",
       0,
       10,
       100,
       false,
       {5}},
      {"zero byte ends the text", std::string("A\0A", 3), 0, 10, 100, false, {0}},
      {"lone lead byte ends the text", "A\x82", 0, 10, 100, false, {0}},
      {"centred", "AAAA", 0, 10, 40, true, {10, 15, 20, 25}},
      {"centred stops two columns early", "AAAA", 0, 10, 30, true, {5, 10, 15}},
      {"centred wider than the image", "AAAAA", 0, 10, 24, true, {}},
      {"centred on odd sizes truncates", "A" + hiragana, 0, 7, 40, true, {15, 18}},
  };
  for (const auto& c : cases) {
    MemoryImage image = Image(c.width, 2);
    if (c.centred) {
      DrawStringCentred(font, c.text, 1, c.pitch, image, 0xFFFFFF);
    } else {
      DrawString(font, c.text, c.x, 1, image, c.pitch);
    }
    EXPECT_EQ(MarkedColumns(image, 1), c.xs) << c.name;
    EXPECT_EQ(MarkedColumns(image, 0), std::vector<int>{}) << c.name;
  }
  MemoryImage image = Image(10, 1);
  DrawStringColoured(font, "A", 0, 0, 0x123456, image, 10);
  EXPECT_EQ(image.pixels[0], 0xFF123456u);
}

// ---- Rendering from the installed fonts ----

class RenderedFontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FaceLocation location;
    if (ListJapaneseFontNames().empty() || !FindFace(kGothicFaceName, &location)) {
      GTEST_SKIP() << "no Japanese font installed";
    }
    dir_ = std::filesystem::temp_directory_path() /
           ("koru_font_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  std::vector<uint8_t> CacheFile() {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(ReadWholeFile((dir_ / kFontSetFileName).string(), &bytes, &error)) << error;
    return bytes;
  }
  bool Start(MachineSettings& machine, FontSet& font, int family = 1) {
    GameConfig config;
    config.entries[14] = family;
    std::string report;
    bool ok = BuildFontList(config, machine, dir_.string(), false, font, &report);
    EXPECT_EQ(report, "");
    return ok;
  }
  std::filesystem::path dir_;
};

TEST_F(RenderedFontTest, CacheFileIsBuiltLoadedAndRebuilt) {
  MachineSettings machine;
  machine.fontStep = 0;
  FontSet font;
  ASSERT_TRUE(Start(machine, font));
  EXPECT_EQ(font.faceName, kGothicFaceName);
  EXPECT_EQ(font.defaultFaceName, kGothicFaceName);
  std::vector<uint8_t> file = CacheFile();
  const size_t table = size_t(kGlyphCount) * 2 * 12 * 20;
  ASSERT_EQ(file.size(), kFontSetHeaderSize + table);
  EXPECT_EQ(file[0], 12);
  EXPECT_EQ(file[1], 20);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&file[2])), kGothicFaceName);
  EXPECT_TRUE(std::all_of(file.begin() + 2 + 13, file.begin() + kFontSetHeaderSize,
                          [](uint8_t v) { return v == 0; }));
  EXPECT_TRUE(std::equal(font.glyphs.begin(), font.glyphs.end(), file.begin() + 128));

  // Rendered glyphs: "あ" has coverage in the 65 levels and a rim wider than itself; the
  // space and a code the face lacks stay blank.
  const size_t record = font.RecordSize();
  auto plane = [&](int code, int which) {
    auto begin = font.glyphs.begin() + GlyphIndex(code) * record + which * record / 2;
    return std::vector<uint8_t>(begin, begin + record / 2);
  };
  auto count = [](const std::vector<uint8_t>& p) {
    return std::count_if(p.begin(), p.end(), [](uint8_t v) { return v != 0; });
  };
  std::vector<uint8_t> a = plane(0x82A0, 0), b = plane(0x82A0, 1);
  EXPECT_GT(count(a), 20);
  EXPECT_GT(count(b), count(a));
  EXPECT_TRUE(std::all_of(a.begin(), a.end(), [](uint8_t v) { return v == 255 || v % 4 == 0; }));
  EXPECT_EQ(count(plane(0x20, 0)) + count(plane(0x20, 1)), 0);
  EXPECT_EQ(count(plane(0x85A0, 0)), 0);  // unassigned in cp932

  // A matching header loads the table as it is, without rendering.
  std::fill(file.begin() + kFontSetHeaderSize, file.end(), 0x5A);
  ASSERT_TRUE(WriteFileAtomically((dir_ / kFontSetFileName).string(), file.data(), file.size()));
  FontSet loaded;
  machine.fontStep = 0;
  ASSERT_TRUE(Start(machine, loaded));
  EXPECT_EQ(loaded.glyphs, std::vector<uint8_t>(table, 0x5A));
  EXPECT_EQ(loaded.face, nullptr);

  // Another face with the same cell size rebuilds and rewrites the file.
  FontSet mincho;
  ASSERT_TRUE(Start(machine, mincho, 0));
  file = CacheFile();
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&file[2])), kMinchoFaceName);
  EXPECT_NE(mincho.glyphs, std::vector<uint8_t>(table, 0x5A));
  EXPECT_NE(mincho.glyphs, font.glyphs);

  // Another cell size rebuilds too; a file cut short counts as missing.
  machine.fontStep = 1;
  FontSet larger;
  ASSERT_TRUE(Start(machine, larger, 0));
  file = CacheFile();
  EXPECT_EQ(file[0], 13);
  EXPECT_EQ(file[1], 21);
  file.resize(file.size() - 1);
  ASSERT_TRUE(WriteFileAtomically((dir_ / kFontSetFileName).string(), file.data(), file.size()));
  FontSet again;
  again.width = 13;
  again.height = 21;
  again.faceName = kMinchoFaceName;
  EXPECT_FALSE(LoadFontSetCache(again, (dir_ / kFontSetFileName).string()));
  EXPECT_TRUE(again.glyphs.empty());
}

TEST_F(RenderedFontTest, BuildIsDeterministic) {
  for (int primitive = 0; primitive <= 1; ++primitive) {
    FontSet first, second;
    ConfigureFontSet(first, kMinchoFaceName, 2, primitive, primitive == 1);
    ConfigureFontSet(second, kMinchoFaceName, 2, primitive, primitive == 1);
    first.cachePath = (dir_ / "first").string();
    second.cachePath = (dir_ / "second").string();
    std::string error;
    ASSERT_TRUE(BuildFontSet(first, &error)) << error;
    ASSERT_TRUE(BuildFontSet(second, &error)) << error;
    std::vector<uint8_t> a, b;
    ASSERT_TRUE(ReadWholeFile(first.cachePath, &a, &error));
    ASSERT_TRUE(ReadWholeFile(second.cachePath, &b, &error));
    EXPECT_TRUE(a == b) << "primitive " << primitive;
    // One glyph rendered again lands on the same bytes.
    const size_t record = first.RecordSize();
    const std::vector<uint8_t> before(first.glyphs.begin() + GlyphIndex(0x8EA6) * record,
                                      first.glyphs.begin() + (GlyphIndex(0x8EA6) + 1) * record);
    ASSERT_TRUE(RenderGlyph(first, 0x8EA6, 0));
    EXPECT_TRUE(std::equal(before.begin(), before.end(),
                           first.glyphs.begin() + GlyphIndex(0x8EA6) * record));
    if (primitive == 1) {
      EXPECT_TRUE(std::all_of(before.begin(), before.begin() + record / 2,
                              [](uint8_t v) { return v == 0 || v == 255; }));
    }
  }
}

TEST_F(RenderedFontTest, MessageFontChoice) {
  // FONT_ADJ 2 (fontStep = FontSizeStep 4 - 2) with "メイリオ": one more step, 15 x 23 cells.
  MachineSettings machine;
  machine.fontStep = 2;
  machine.fontName = kMeiryoFaceName;
  FontSet font;
  ASSERT_TRUE(Start(machine, font));
  EXPECT_EQ(machine.fontStep, 3);
  EXPECT_EQ(font.width, 15);
  EXPECT_EQ(font.height, 23);
  EXPECT_EQ(font.faceName, kMeiryoFaceName);
  EXPECT_EQ(font.defaultFaceName, kGothicFaceName);
  std::vector<uint8_t> file = CacheFile();
  EXPECT_EQ(file[0], 15);
  EXPECT_EQ(file[1], 23);

  // The installed list holds cp932 names with a double-byte character, sorted, no "@" names.
  EXPECT_TRUE(std::is_sorted(font.installedFonts.begin(), font.installedFonts.end()));
  for (const std::string& name : font.installedFonts) {
    EXPECT_NE(name[0], '@');
    EXPECT_TRUE(std::any_of(name.begin(), name.end(), [](char c) {
      return IsCp932LeadByte(static_cast<unsigned char>(c));
    })) << Cp932ToUtf8(name);
  }

  // Every configured name reaches a face that has Japanese glyphs.
  for (const char* name : {kMinchoFaceName, kGothicFaceName, kMeiryoFaceName}) {
    FontFace face;
    ASSERT_TRUE(face.Open(name, nullptr));
    ASSERT_TRUE(face.SetPixelSize(16));
    Coverage coverage;
    EXPECT_TRUE(face.Render(0x82A0, RenderMode::kOutline, false, &coverage))
        << Cp932ToUtf8(name) << " -> " << face.location().family;
  }

  // A ruby glyph lands in the small cell, the set's records untouched.
  const std::vector<uint8_t> glyphs = font.glyphs;
  ASSERT_TRUE(RenderGlyph(font, 0x82A0, 9));
  EXPECT_TRUE(std::any_of(font.smallGlyph.begin(), font.smallGlyph.end(),
                          [](uint8_t v) { return v != 0; }));
  EXPECT_EQ(font.glyphs, glyphs);
  MemoryImage image = Image(20, 20);
  DrawSmallGlyph(font, 0xFFFFFF, 1, image, 1);
  EXPECT_NE(MarkedColumns(image, 8), std::vector<int>{});
  EXPECT_FALSE(RenderGlyph(font, 0x813F, 9));
  EXPECT_TRUE(std::all_of(font.smallGlyph.begin(), font.smallGlyph.end(),
                          [](uint8_t v) { return v == 0; }));
}

}  // namespace
}  // namespace koru
