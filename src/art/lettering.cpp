/*
 * Opens with FreeType the file of fontconfig's best match for the pattern, and ok_ records
 * success; without it, Draw and Measure return 0. Both set the pixel size and then add up each
 * character's advance, skipping characters that fail to load. Draw also blends each glyph's
 * coverage bitmap.
 */
#include "art/lettering.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

namespace koru::art {

Lettering::Lettering(const char* pattern) {
  FcInit();
  FcPattern* wanted = FcNameParse(reinterpret_cast<const FcChar8*>(pattern));
  FcConfigSubstitute(nullptr, wanted, FcMatchPattern);
  FcDefaultSubstitute(wanted);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, wanted, &result);
  FcChar8* file = nullptr;
  if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
      FT_Init_FreeType(&library_) == 0) {
    ok_ = FT_New_Face(library_, reinterpret_cast<const char*>(file), 0, &face_) == 0;
  }
  if (match) FcPatternDestroy(match);
  FcPatternDestroy(wanted);
}

Lettering::~Lettering() {
  if (ok_) FT_Done_Face(face_);
  if (library_) FT_Done_FreeType(library_);
}

int Lettering::Draw(Canvas& c, int x, int y, const std::u32string& text, int size, uint32_t argb) {
  if (!ok_) return 0;
  FT_Set_Pixel_Sizes(face_, 0, size);
  int pen = x;
  for (char32_t ch : text) {
    if (FT_Load_Char(face_, ch, FT_LOAD_RENDER) != 0) continue;
    const FT_GlyphSlot g = face_->glyph;
    for (unsigned row = 0; row < g->bitmap.rows; ++row) {
      for (unsigned col = 0; col < g->bitmap.width; ++col) {
        const uint8_t v = g->bitmap.buffer[row * g->bitmap.pitch + col];
        // The coverage byte 0..255 becomes the blend coverage. bitmap_top lifts the glyph above
        // baseline y, and rows lie pitch bytes apart.
        c.Blend(pen + g->bitmap_left + int(col), y - g->bitmap_top + int(row), argb, v / 255.0);
      }
    }
    // The advance is in 64ths of a pixel, so 640 gives 10 pixels.
    pen += int(g->advance.x >> 6);
  }
  return pen - x;
}

int Lettering::Measure(const std::u32string& text, int size) {
  if (!ok_) return 0;
  FT_Set_Pixel_Sizes(face_, 0, size);
  int w = 0;
  for (char32_t ch : text) {
    if (FT_Load_Char(face_, ch, FT_LOAD_DEFAULT) == 0) w += int(face_->glyph->advance.x >> 6);
  }
  return w;
}

}  // namespace koru::art
