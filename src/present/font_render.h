// The system's fonts as the engine's lettering sees them: the installed-font list (through
// fontconfig), a face found by its configured name, and the coverage bitmap of one cp932
// character rendered from it (through FreeType). Touches no GameState; the font set and the
// system glyph font place and convert what comes out of here.
//
// Face names are cp932 like all engine text. Games name Windows faces ("ＭＳ 明朝",
// "ＭＳ ゴシック", "メイリオ"); fontconfig knows none of them, and without lang=ja in the
// pattern it falls back to a face that has no Japanese glyphs at all. Every lookup therefore
// asks for Japanese coverage, which maps the Mincho name to a Mincho face and the other two to
// a Gothic face when such faces are installed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace koru {

// The Unicode code point of the cp932 character `code` (the byte itself for a single-byte
// character, lead byte x 256 + trail byte for a double-byte one); 0 when the code is not a
// cp932 character.
uint32_t Cp932CodeToUnicode(int code);

// The installed faces that cover Japanese: every family name of theirs that holds at least one
// double-byte character in cp932, vertical variants ("@" names) left out, converted to cp932,
// without duplicates and sorted by their bytes (fontconfig's own order changes with its cache).
std::vector<std::string> ListJapaneseFontNames();

// Where a face name leads: the font file and the face inside it.
struct FaceLocation {
  std::string file;
  int index = 0;
  std::string family;  // UTF-8, the family fontconfig matched
};

// Finds the face to use for `nameCp932`, asking for Japanese coverage. False when fontconfig
// has no face at all.
bool FindFace(const std::string& nameCp932, FaceLocation* location);

// How a character is turned into coverage.
enum class RenderMode {
  kOutline,  // anti-aliased from the unhinted outline, embedded bitmaps ignored
  kPlain,    // one bit per pixel, hinted by the face's own instructions, embedded bitmaps used
};

// A rendered character: `width` x `rows` coverage values 0..255, row by row; `left` and `top`
// place the bitmap's top-left relative to the pen on the baseline (top counts upward).
struct Coverage {
  int width = 0;
  int rows = 0;
  int left = 0;
  int top = 0;
  std::vector<uint8_t> pixels;
};

// One opened face. Not copyable; the font set keeps it behind a shared pointer.
class FontFace {
 public:
  FontFace();
  ~FontFace();
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;

  // Opens the face that `nameCp932` leads to. On failure `error` says why.
  bool Open(const std::string& nameCp932, std::string* error);
  bool IsOpen() const;
  const FaceLocation& location() const { return location_; }

  // Sets the em size in pixels (1..512). False when the face refuses it.
  bool SetPixelSize(int pixels);
  int pixelSize() const { return pixelSize_; }
  // The ascent and descent at the current size, in whole pixels (both positive).
  int Ascent() const;
  int Descent() const;

  // Renders `code` (cp932). False, with `out` emptied, when the code is not a character, the
  // face has no glyph for it (the face's "missing" box is never drawn) or rendering fails.
  // `bold` thickens the glyph by a twenty-fourth of the em, the same way every time.
  bool Render(int code, RenderMode mode, bool bold, Coverage* out);

 private:
  struct Handles;
  std::unique_ptr<Handles> handles_;
  FaceLocation location_;
  int pixelSize_ = 0;
};

}  // namespace koru
