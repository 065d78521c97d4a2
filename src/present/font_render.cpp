/*
 * Converts cp932 character codes to Unicode and renders them with FreeType as one-byte-per-pixel
 * coverage, finding face files through fontconfig on the desktop or among packaged files in a
 * browser build. FontFace::Open locates a face with FindFace and keeps a FreeType library and face
 * together in Handles. SetPixelSize must succeed before Ascent, Descent or Render give anything
 * but 0 or false. Render maps the code through a table of all cp932 characters, built on first
 * use, then loads, optionally emboldens and rasterises the glyph. CopyBitmap turns whatever bitmap
 * FreeType produced into 0–255 coverage.
 */
#include "present/font_render.h"

#ifndef __EMSCRIPTEN__
#include <fontconfig/fontconfig.h>
#endif
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/text_encoding.h"
#include "present/font_set.h"
#ifdef __EMSCRIPTEN__
#include "platform/web/browser.h"
#endif

namespace koru {
namespace {

// Decodes `text` as UTF-8 when it is exactly one code point; 0 otherwise.
uint32_t SingleCodePoint(const std::string& text) {
  if (text.empty()) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  size_t length = 0;
  uint32_t cp = 0;
  if (p[0] < 0x80) {
    length = 1, cp = p[0];
  } else if ((p[0] & 0xE0) == 0xC0) {
    length = 2, cp = p[0] & 0x1F;
  } else if ((p[0] & 0xF0) == 0xE0) {
    length = 3, cp = p[0] & 0x0F;
  } else if ((p[0] & 0xF8) == 0xF0) {
    length = 4, cp = p[0] & 0x07;
  } else {
    return 0;
  }
  // The string must be exactly one sequence of the length its lead byte announces. For example, E3
  // 81 82 gives 3 << 6 | 1 = 193, then 193 << 6 | 2 = 0x3042.
  if (text.size() != length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (p[i] & 0x3F);
  }
  // A replacement character from the converter counts as no character, so unconvertible codes map
  // to 0.
  return cp == 0xFFFD ? 0 : cp;
}

// Trail bytes span 0x40 to 0xFC, excluding 0x7F.
bool IsTrailByte(int b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

// All of cp932 converted in one pass: the characters are joined with line feeds (no trail
// byte is a line feed, so a character the converter rejects cannot spill into the next one).
const std::vector<uint32_t>& UnicodeTable() {
  static const std::vector<uint32_t> table = [] {
    std::vector<int> codes;
    std::string joined;
    auto add = [&](int code) {
      codes.push_back(code);
      if (code > 0xFF) joined.push_back(static_cast<char>(code >> 8));
      joined.push_back(static_cast<char>(code & 0xFF));
      joined.push_back('\n');
    };
    // Single-byte codes run from 0x20 to 0xDF, excluding lead bytes, 0x7F, 0x80 and 0xA0.
    for (int c = 0x20; c <= 0xDF; ++c) {
      if (!IsCp932LeadByte(static_cast<unsigned char>(c)) && c != 0x7F && c != 0x80 && c != 0xA0) {
        add(c);
      }
    }
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
      if (!IsCp932LeadByte(static_cast<unsigned char>(lead))) continue;
      for (int trail = 0x40; trail <= 0xFC; ++trail) {
        if (IsTrailByte(trail)) add(lead << 8 | trail);
      }
    }
    // Codes never added, and those that fail to convert, stay 0, the value meaning "no character".
    std::vector<uint32_t> result(0x10000, 0);
    std::string utf8 = Cp932ToUtf8(joined);
    size_t start = 0;
    for (int code : codes) {
      size_t end = utf8.find('\n', start);
      // If the converted text has fewer lines than there are codes, the remaining codes keep 0.
      if (end == std::string::npos) break;
      result[code] = SingleCodePoint(utf8.substr(start, end - start));
      start = end + 1;
    }
    return result;
  }();
  return table;
}

#ifndef __EMSCRIPTEN__
bool StartFontconfig() {
  static std::once_flag once;
  static bool started = false;
  // std::call_once makes initialisation thread-safe and runs it only once. A failed FcInit is not
  // retried, and every later call returns false.
  std::call_once(once, [] {
    started = FcInit() == FcTrue;
    // fontconfig keeps its configuration until told otherwise; releasing it at exit keeps leak
    // checkers quiet about memory that was never lost.
    if (started) std::atexit(FcFini);
  });
  return started;
}
#endif

// Coverage 0..255 of an FT bitmap, whatever its pixel mode.
bool CopyBitmap(FT_Library library, const FT_Bitmap& source, Coverage* out) {
  out->width = static_cast<int>(source.width);
  out->rows = static_cast<int>(source.rows);
  // The output is sized and zeroed first, so an empty glyph such as a space succeeds with no
  // pixels.
  out->pixels.assign(static_cast<size_t>(out->width) * out->rows, 0);
  if (out->width == 0 || out->rows == 0) return true;
  FT_Bitmap converted;
  FT_Bitmap_Init(&converted);
  const FT_Bitmap* bitmap = &source;
  if (source.pixel_mode != FT_PIXEL_MODE_MONO && source.pixel_mode != FT_PIXEL_MODE_GRAY) {
    // Modes other than 1-bit and 8-bit grey are converted to one byte per pixel with alignment 1.
    // The converted values keep the source's level count, which num_grays reports.
    if (FT_Bitmap_Convert(library, &source, &converted, 1) != 0) {
      FT_Bitmap_Done(library, &converted);
      return false;
    }
    bitmap = &converted;
  }
  const int pitch = bitmap->pitch;
  const int grays =
      bitmap->pixel_mode == FT_PIXEL_MODE_GRAY ? std::max(2, int(bitmap->num_grays)) : 2;
  for (int r = 0; r < out->rows; ++r) {
    const unsigned char* row =
        pitch >= 0 ? bitmap->buffer + static_cast<ptrdiff_t>(r) * pitch
                   : bitmap->buffer + static_cast<ptrdiff_t>(out->rows - 1 - r) * -pitch;
    uint8_t* dst = out->pixels.data() + static_cast<size_t>(r) * out->width;
    if (bitmap->pixel_mode == FT_PIXEL_MODE_MONO) {
      // In a 1-bit row, bit 7 of each byte is the leftmost of its eight pixels.
      for (int c = 0; c < out->width; ++c) dst[c] = (row[c >> 3] & (0x80 >> (c & 7))) ? 255 : 0;
    } else if (grays == 256) {
      std::copy(row, row + out->width, dst);
    } else {
      for (int c = 0; c < out->width; ++c) {
        // Fewer grey levels are stretched to 255. For example, with 4 levels a value of 3 becomes
        // 255 and 1 becomes 85.
        dst[c] = static_cast<uint8_t>(std::min(255, row[c] * 255 / (grays - 1)));
      }
    }
  }
  // The converted bitmap was initialised empty, so releasing it is harmless when no conversion
  // ran.
  FT_Bitmap_Done(library, &converted);
  return true;
}

}  // namespace

uint32_t Cp932CodeToUnicode(int code) {
  // Codes outside 16 bits have no table entry and return 0.
  if (code < 0 || code > 0xFFFF) return 0;
  return UnicodeTable()[code];
}

#ifdef __EMSCRIPTEN__
// A browser page has no fontconfig: it packages a gothic face and a mincho one (the faces the
// desktop's fontconfig gave `koru-tool web` for the two default names).
bool MinchoPackaged() {
  // The mincho file counts as packaged only if it can be opened.
  FILE* file = std::fopen(kBrowserMinchoFontFile, "rb");
  if (file) std::fclose(file);
  return file != nullptr;
}

std::vector<std::string> ListJapaneseFontNames() {
  std::vector<std::string> names = {kGothicFaceName};
  if (MinchoPackaged()) names.push_back(kMinchoFaceName);
  return names;
}

bool FindFace(const std::string& nameCp932, FaceLocation* location) {
  const std::string name = Cp932ToUtf8(nameCp932);
  // The name is matched in UTF-8, so both kana and kanji spellings are recognised. "incho" catches
  // Mincho and mincho alike.
  const bool mincho = name.find("明朝") != std::string::npos ||
                      name.find("ミンチョウ") != std::string::npos ||
                      name.find("incho") != std::string::npos;
  // Without a packaged mincho file, every name falls back to the gothic face. Even so, this
  // version returns true for any name.
  const bool useMincho = mincho && MinchoPackaged();
  location->file = useMincho ? kBrowserMinchoFontFile : kBrowserFontFile;
  location->index = 0;
  location->family = useMincho ? "mincho" : "gothic";
  return true;
}
#else
std::vector<std::string> ListJapaneseFontNames() {
  std::vector<std::string> names;
  if (!StartFontconfig()) return names;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  if (fonts == nullptr) return names;
  for (int i = 0; i < fonts->nfont; ++i) {
    FcChar8* family = nullptr;
    // Each font may carry several family names, such as localised ones. Every one is considered.
    for (int n = 0; FcPatternGetString(fonts->fonts[i], FC_FAMILY, n, &family) == FcResultMatch;
         ++n) {
      std::string cp932;
      // Families beginning with '@', and those that cannot be written in cp932, are left out.
      if (family[0] == '@' || !Utf8ToCp932(reinterpret_cast<const char*>(family), &cp932)) {
        continue;
      }
      // Only names containing a double-byte character are kept, so purely ASCII family names are
      // dropped.
      bool doubleByte = false;
      for (size_t k = 0; k < cp932.size(); ++k) {
        if (IsCp932LeadByte(static_cast<unsigned char>(cp932[k]))) {
          doubleByte = true;
          break;
        }
      }
      if (doubleByte) names.push_back(cp932);
    }
  }
  FcFontSetDestroy(fonts);
  // The same family can come from several files, so the list is sorted and duplicates are removed.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

bool FindFace(const std::string& nameCp932, FaceLocation* location) {
  if (!StartFontconfig()) return false;
  FcPattern* pattern = FcPatternCreate();
  const std::string utf8 = Cp932ToUtf8(nameCp932);
  // An empty name leaves only the Japanese language in the pattern, so the match picks a default
  // Japanese face.
  if (!utf8.empty()) {
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(utf8.c_str()));
  }
  FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
  // fontconfig expects configuration and default substitution before matching. FcFontMatch then
  // returns the closest installed face, so an unknown name can still find one.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (match == nullptr) return false;
  FcChar8* file = nullptr;
  FcChar8* family = nullptr;
  // The file and family strings belong to `match`. They are copied into `location` before it is
  // destroyed.
  bool found = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch;
  if (found) {
    location->file = reinterpret_cast<const char*>(file);
    location->index = 0;
    FcPatternGetInteger(match, FC_INDEX, 0, &location->index);
    location->family.clear();
    if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch) {
      location->family = reinterpret_cast<const char*>(family);
    }
  }
  FcPatternDestroy(match);
  return found;
}
#endif

// The destructor releases the face before the library it was created in. On any failure part-way
// through, the partly filled Handles cleans itself up.
struct FontFace::Handles {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  ~Handles() {
    if (face != nullptr) FT_Done_Face(face);
    if (library != nullptr) FT_Done_FreeType(library);
  }
};

FontFace::FontFace() = default;
FontFace::~FontFace() = default;

bool FontFace::Open(const std::string& nameCp932, std::string* error) {
  // The previous face is dropped first, so a failed Open leaves the object closed with no pixel
  // size.
  handles_.reset();
  pixelSize_ = 0;
  if (!FindFace(nameCp932, &location_)) {
    if (error) *error = "no installed font for \"" + Cp932ToUtf8(nameCp932) + "\"";
    return false;
  }
  // The handles are built locally and moved in only after both FreeType calls succeed.
  auto handles = std::make_unique<Handles>();
  if (FT_Init_FreeType(&handles->library) != 0) {
    handles->library = nullptr;
    if (error) *error = "FreeType could not start";
    return false;
  }
  if (FT_New_Face(handles->library, location_.file.c_str(), location_.index, &handles->face) != 0) {
    handles->face = nullptr;
    if (error) *error = "cannot open the font file " + location_.file;
    return false;
  }
  handles_ = std::move(handles);
  return true;
}

bool FontFace::IsOpen() const { return handles_ != nullptr; }

bool FontFace::SetPixelSize(int pixels) {
  // Sizes run from 1 to 512 pixels. Asking for the current size again does no FreeType work.
  if (!handles_ || pixels < 1 || pixels > 512) return false;
  if (pixels == pixelSize_) return true;
  if (FT_Set_Pixel_Sizes(handles_->face, 0, static_cast<FT_UInt>(pixels)) != 0) {
    // After a failure the size reads 0, so metrics return 0 and Render fails until a size is set
    // again.
    pixelSize_ = 0;
    return false;
  }
  pixelSize_ = pixels;
  return true;
}

int FontFace::Ascent() const {
  if (!handles_ || pixelSize_ == 0) return 0;
  // The metrics are 26.6 fixed point, rounded up to whole pixels. For example, an ascender of 1000
  // (15.625 pixels) gives (1000 + 63) >> 6 = 16. The descender is negative, hence the negation.
  return static_cast<int>((handles_->face->size->metrics.ascender + 63) >> 6);
}

int FontFace::Descent() const {
  if (!handles_ || pixelSize_ == 0) return 0;
  return static_cast<int>((-handles_->face->size->metrics.descender + 63) >> 6);
}

bool FontFace::Render(int code, RenderMode mode, bool bold, Coverage* out) {
  // The output is reset first, so every failure returns an empty coverage.
  out->width = out->rows = out->left = out->top = 0;
  out->pixels.clear();
  if (!handles_ || pixelSize_ == 0) return false;
  const uint32_t cp = Cp932CodeToUnicode(code);
  if (cp == 0) return false;
  FT_Face face = handles_->face;
  const FT_UInt index = FT_Get_Char_Index(face, cp);
  // Glyph index 0 means the face lacks the character; it fails instead of drawing the face's
  // missing-glyph box.
  if (index == 0) return false;
  const FT_Int32 flags =
      mode == RenderMode::kPlain ? FT_LOAD_TARGET_MONO : FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING;
  if (FT_Load_Glyph(face, index, flags) != 0) return false;
  FT_GlyphSlot slot = face->glyph;
  // Emboldening happens on the loaded slot before rasterising, so it widens the outline or bitmap
  // itself.
  if (bold) FT_GlyphSlot_Embolden(slot);
  // A glyph already in bitmap form, such as an embedded bitmap, is copied without rendering.
  if (slot->format != FT_GLYPH_FORMAT_BITMAP &&
      FT_Render_Glyph(
          slot, mode == RenderMode::kPlain ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0) {
    return false;
  }
  if (!CopyBitmap(handles_->library, slot->bitmap, out)) {
    out->width = out->rows = 0;
    out->pixels.clear();
    return false;
  }
  // left and top give the bitmap's offset from the pen position, with top measured upward from the
  // baseline.
  out->left = slot->bitmap_left;
  out->top = slot->bitmap_top;
  return true;
}

}  // namespace koru
