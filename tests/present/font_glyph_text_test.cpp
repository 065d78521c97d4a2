/*
 * Tests DrawGlyphText, which lays text into a memory image from a font of 16 x 16 coverage cells,
 * and BuildGlyphFont, which fills such a font from an installed gothic face. A marker font with
 * coverage only at each cell's two corners shows, by which columns change, where each glyph
 * started and whether it was clipped.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "present/font_render.h"
#include "present/font_set.h"
#include "present/glyph_font.h"

namespace koru {
namespace {

constexpr uint32_t kBackground = 0x11223344;

// Every cell has coverage 200 at its top-left and 100 at its bottom-right.
GlyphFont MarkerFont() {
  GlyphFont font;
  // Each glyph index gets one 256-byte cell; the 200 at byte 0 and the 100 at byte 255 are its
  // only marks.
  font.cells.assign(size_t(kGlyphCount) * 256, 0);
  for (int i = 0; i < kGlyphCount; ++i) {
    font.cells[i * 256] = 200;
    font.cells[i * 256 + 255] = 100;
  }
  return font;
}

MemoryImage Image(int w, int h) {
  MemoryImage image;
  image.width = w;
  image.height = h;
  image.pixels.assign(size_t(w) * h, kBackground);
  return image;
}

std::vector<int> MarkedColumns(const MemoryImage& image, int y) {
  std::vector<int> xs;
  for (int x = 0; x < image.width; ++x) {
    if (image.pixels[size_t(y) * image.width + x] != kBackground) xs.push_back(x);
  }
  return xs;
}

// Half-width codes advance 8 pixels and full-width 16, e.g. A at 2, the kana at 10, B at 26. With
// x = 2 a width of 48 still admits D at 26 but 47 does not. Codes without a cell still advance one
// or two columns.
TEST(GlyphTextTest, ColumnsLimitsAndCodes) {
  const GlyphFont font = MarkerFont();
  const std::string kana = "\x82\xA0";
  const struct {
    const char* name;
    std::string text;
    int x, width;
    std::vector<int> xs;
  } cases[] = {
      {"half and full width", "A" + kana + "B", 2, 200, {2, 10, 26}},
      {"first byte within width / 8 - 2", "ABC" + kana + "D", 2, 48, {2, 10, 18, 26}},
      {"one byte less", "ABC" + kana + "D", 2, 47, {2, 10, 18}},
      {"too narrow for anything", "A", 2, 23, {}},
      {"control code advances",
       "\x1F"
       "A",
       2,
       200,
       {10}},
      {"double-byte code without a cell takes two columns",
       "\xF0\x40"
       "A",
       2,
       200,
       {18}},
      {"trail byte out of range",
       "\x81\xFD"
       "A",
       2,
       200,
       {18}},
      {"short double-byte code takes one column",
       "\x81\x3F"
       "A",
       2,
       200,
       {10}},
      {"single byte beyond the table",
       "\xFD"
       "A",
       2,
       200,
       {10}},
      {"lone lead byte ends the text", "A\x82", 2, 200, {2}},
      {"left edge clips", "AB", -8, 200, {0}},
  };
  for (const auto& c : cases) {
    MemoryImage image = Image(40, 16);
    DrawGlyphText(font, c.text, c.x, 0, image, 0xFFFFFFFF, c.width);
    EXPECT_EQ(MarkedColumns(image, 0), c.xs) << c.name;
  }

  // Coverage g gives colour & g in all four bytes; coverage 0 leaves the pixel alone.
  MemoryImage image = Image(40, 16);
  // 0xFF808080 ANDed with coverage 200 (0xC8) in each byte gives 0xC8808080. Coverage 100 (0x64)
  // gives 0x64000000.
  DrawGlyphText(font, "A", 0, 0, image, 0xFF808080, 200);
  EXPECT_EQ(image.pixels[0], 0xC8808080u);
  EXPECT_EQ(image.pixels[15 * 40 + 15], 0x64000000u);
  EXPECT_EQ(image.pixels[1], kBackground);
  DrawGlyphText(font, "A", 0, 0, image, 0xFFFFFFFF, 200);
  EXPECT_EQ(image.pixels[0], 0xC8C8C8C8u);

  // Cells hanging over the right and bottom edges draw only what is inside.
  MemoryImage corner = Image(20, 10);
  // A's top-left mark lands at (12, 5), while its bottom-right mark and all of B fall outside the
  // 20 x 10 image, so exactly one pixel changes.
  DrawGlyphText(font, "AB", 12, 5, corner, 0xFFFFFFFF, 200);
  EXPECT_EQ(MarkedColumns(corner, 5), (std::vector<int>{12}));
  EXPECT_EQ(std::count_if(corner.pixels.begin(), corner.pixels.end(),
                          [](uint32_t p) { return p != kBackground; }),
            1);
}

// Skips without a Japanese font. It checks ink counts rather than exact bitmaps, so it holds for
// whichever gothic face is installed.
TEST(GlyphTextTest, BuiltFromTheGothicFace) {
  FaceLocation location;
  if (ListJapaneseFontNames().empty() || !FindFace(kGothicFaceName, &location)) {
    GTEST_SKIP() << "no Japanese font installed";
  }
  GlyphFont font;
  std::string error;
  ASSERT_TRUE(BuildGlyphFont(font, &error)) << error;
  auto ink = [&](int code) {
    auto cell = font.cells.begin() + GlyphIndex(code) * 256;
    return std::count_if(cell, cell + 256, [](uint8_t v) { return v != 0; });
  };
  EXPECT_GT(ink('A'), 10);
  EXPECT_GT(ink(0x8EA6), 30);  // a kanji
  EXPECT_EQ(ink(0x8140), 0);   // the ideographic space
  EXPECT_EQ(ink(0x20), 0);
  // Half-width letters stay within their 8-pixel column; descenders keep their lowest row.
  auto cell = font.cells.begin() + GlyphIndex('M') * 256;
  for (int r = 0; r < 16; ++r) {
    for (int k = 9; k < 16; ++k) EXPECT_EQ(cell[r * 16 + k], 0) << r << "," << k;
  }
  cell = font.cells.begin() + GlyphIndex('g') * 256;
  EXPECT_TRUE(std::any_of(cell + 15 * 16, cell + 256, [](uint8_t v) { return v != 0; }));
}

}  // namespace
}  // namespace koru
