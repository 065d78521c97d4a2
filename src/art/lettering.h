// Lettering for the drawing kit: text drawn onto a `Canvas` through FreeType with a Japanese
// face that fontconfig finds. Without such a face nothing is lettered (the pictures stay
// usable, only unlabelled), so a machine without Japanese fonts still draws every picture.
#pragma once

#include <string>

#include "art/canvas.h"

typedef struct FT_LibraryRec_* FT_Library;
typedef struct FT_FaceRec_* FT_Face;

namespace koru::art {

// Fontconfig patterns of the two faces the art uses.
inline constexpr const char* kMincho = "IPAMincho:lang=ja";
inline constexpr const char* kGothic = "IPAGothic:lang=ja";

class Lettering {
 public:
  explicit Lettering(const char* pattern = kMincho);
  ~Lettering();
  Lettering(const Lettering&) = delete;
  Lettering& operator=(const Lettering&) = delete;

  // True when a face was found and opened.
  bool ok() const { return ok_; }
  // Draws UTF-32 text with its baseline at (x, y), `size` pixels high; returns the advance.
  int Draw(Canvas& c, int x, int y, const std::u32string& text, int size, uint32_t argb);
  // The advance of the text at `size`, without drawing.
  int Measure(const std::u32string& text, int size);
  // Draws the text centred between x0 and x1, its baseline at y.
  void Centred(Canvas& c, int x0, int x1, int y, const std::u32string& text, int size,
               uint32_t argb) {
    Draw(c, (x0 + x1 - Measure(text, size)) / 2, y, text, size, argb);
  }

 private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
  bool ok_ = false;
};

}  // namespace koru::art
