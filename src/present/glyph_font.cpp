/*
 * Builds a table of 16 x 16 coverage cells by rendering each character of the listed single- and
 * double-byte ranges from one face into the cell at GlyphIndex(code), then draws text by copying
 * those cells into a memory image on a grid of 8-pixel columns. BuildGlyphFont must run before
 * DrawGlyphText, which draws nothing while the table is shorter than kGlyphCount cells. A failed
 * build still leaves a full table of zero cells, which draw nothing. One Coverage buffer is reused
 * for every character rendered.
 */
#include "present/glyph_font.h"

#include <algorithm>

#include "platform/text_encoding.h"
#include "present/font_render.h"
#include "present/font_set.h"

namespace koru {
namespace {

constexpr int kCellBytes = kGlyphFontCell * kGlyphFontCell;
constexpr int kColumnPixels = 8;

// A character the face cannot render leaves its cell zero. Each coverage row and column outside
// the cell is clipped on its own, so an overhanging glyph keeps its visible part. With a descent
// of 3 and coverage.top 11, row is 16 - 3 - 11 = 2, so the bitmap's first row lands on cell row 2.
void RenderCell(FontFace& face, int code, Coverage& coverage, uint8_t* cell) {
  if (!face.Render(code, RenderMode::kOutline, false, &coverage)) return;
  // The line's top at row 0 with the line exactly one em high, so descenders keep their
  // lowest row (the face's own ascent and descent add up to more than the em).
  const int row = kGlyphFontCell - face.Descent() - coverage.top;
  for (int i = 0; i < coverage.rows; ++i) {
    const int r = row + i;
    if (r < 0 || r >= kGlyphFontCell) continue;
    for (int j = 0; j < coverage.width; ++j) {
      const int k = coverage.left + j;
      if (k < 0 || k >= kGlyphFontCell) continue;
      cell[r * kGlyphFontCell + k] = coverage.pixels[static_cast<size_t>(i) * coverage.width + j];
    }
  }
}

// Target coordinates are widened to 64 bits so that x or y near the int limits cannot overflow.
// Multiplying g by 0x01010101 copies the byte into all four bytes, so colour 0xFFFFFFFF with g =
// 0x80 writes 0x80808080.
void DrawCell(const uint8_t* cell, int x, int y, MemoryImage& image, uint32_t colour) {
  for (int r = 0; r < kGlyphFontCell; ++r) {
    const int64_t ty = int64_t{y} + r;
    if (ty < 0 || ty >= image.height) continue;
    for (int j = 0; j < kGlyphFontCell; ++j) {
      const int64_t tx = int64_t{x} + j;
      const uint32_t g = cell[r * kGlyphFontCell + j];
      if (g == 0 || tx < 0 || tx >= image.width) continue;
      image.pixels[ty * image.width + tx] = colour & (g * 0x01010101u);
    }
  }
}

}  // namespace

bool BuildGlyphFont(GlyphFont& font, std::string* error) {
  // The table is sized and zeroed before the face opens, so every early return still leaves a
  // complete blank table.
  font.cells.assign(static_cast<size_t>(kGlyphCount) * kCellBytes, 0);
  FontFace face;
  if (!face.Open(kGothicFaceName, error)) return false;
  if (!face.SetPixelSize(kGlyphFontCell)) {
    if (error) *error = "the system glyph font refuses its size";
    return false;
  }
  Coverage coverage;
  auto render = [&](int code) {
    RenderCell(face, code, coverage,
               font.cells.data() + static_cast<size_t>(GlyphIndex(code)) * kCellBytes);
  };
  for (int c = 0x20; c <= 0x7E; ++c) render(c);
  for (int c = 0xA1; c <= 0xDF; ++c) render(c);
  for (int lead = 0x81; lead <= 0xEF; ++lead) {
    // Lead bytes 0xA0..0xDF are skipped, because 0xA1..0xDF were already rendered as single-byte
    // codes.
    if (lead > 0x9F && lead < 0xE0) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail != 0x7F) render(lead << 8 | trail);
    }
  }
  return true;
}

void DrawGlyphText(const GlyphFont& font, std::string_view text, int x, int y, MemoryImage& image,
                   uint32_t colour, int width) {
  if (font.cells.size() < static_cast<size_t>(kGlyphCount) * kCellBytes || image.width <= 0 ||
      image.height <= 0 || image.pixels.size() < static_cast<size_t>(image.width) * image.height) {
    return;
  }
  // With width 160 the limit is 160 / 8 - 2 = 18 bytes; any width below 24 gives 0 or less, and
  // nothing is drawn.
  const int64_t limit = int64_t{width} / kColumnPixels - 2;
  int64_t column = 0;
  size_t i = 0;
  int code = 0;
  // Only characters that start within the first `limit` bytes are drawn.
  while (static_cast<int64_t>(i) < limit && NextCp932Char(text, &i, &code)) {
    const int index = GlyphIndex(code);
    const int64_t at = x + column * kColumnPixels;
    // Letting `at` go down to -15 draws the visible columns of a cell that starts left of the
    // image.
    if (index >= 0 && at > -kGlyphFontCell && at < image.width) {
      DrawCell(font.cells.data() + static_cast<size_t>(index) * kCellBytes, static_cast<int>(at), y,
               image, colour);
    }
    column += code >= 0x8140 ? 2 : 1;
  }
}

}  // namespace koru
