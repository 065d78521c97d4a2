// The system glyph font: the small built-in lettering of the save/load screen's captions, the
// system menu's pop-up, the settings screen's font chooser and the developer's log windows.
// A table of 16 x 16 cells, one coverage byte per pixel, for every character that has a record
// in the font set (same numbering), placed on a grid of 8-pixel columns when drawn.
//
// Owns GlyphFont (kept for the whole run, built once at start-up). Touches no other state.
//
// The cells are rendered from the face that "ＭＳ ゴシック" leads to (a Japanese Gothic face),
// at an em of 16 pixels: half-width characters then fill one 8-pixel column and full-width
// ones two. FreeType renders the outline anti-aliased without hinting; each character is
// drawn with its pen at column 0 and its baseline at the cell's height less the face's descent,
// as plain text output at the cell's top-left places a line one em high. Coverage is kept at full
// 0..255 precision.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace koru {

constexpr int kGlyphFontCell = 16;

struct GlyphFont {
  // kGlyphCount cells of 16 x 16 bytes, row by row; empty until built.
  std::vector<uint8_t> cells;
};

// Renders every single-byte code 0x20..0x7E and 0xA1..0xDF and every double-byte code with a
// lead byte 0x81..0x9F or 0xE0..0xEF and a trail byte 0x40..0xFC other than 0x7F. Characters
// the face lacks stay blank. False, with the table blank and `error` set, when no face opens.
bool BuildGlyphFont(GlyphFont& font, std::string* error);

// Draws `text` with its first column at (x, y). Characters are walked byte by byte (a lead byte
// takes the next byte with it) and only those whose first byte lies within the first
// width / 8 - 2 bytes are drawn; a single-byte character advances one 8-pixel column, a code
// of 0x8140 and above two. Codes without a cell draw nothing. Every glyph pixel with coverage
// g > 0 inside the image becomes colour & (g x 0x01010101); pixels of coverage 0 are left alone.
void DrawGlyphText(const GlyphFont& font, std::string_view text, int x, int y, MemoryImage& image,
                   uint32_t colour, int width);

}  // namespace koru
