// The demo gallery's pictures: the page pictures of the picture, scene and music pages with
// their lit versions, the entries' thumbnails and lock plate, the digit strip of the seen
// count, and the character viewer's selector parts. Everything is computed here; the lettering
// uses an installed Japanese face through fontconfig and FreeType (nothing is lettered without
// one). Deterministic: the same build writes the same pixels.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/png_file.h"

namespace {

struct Picture {
  int w, h;
  std::vector<uint32_t> px;
  Picture(int width, int height, uint32_t fill = 0)
      : w(width), h(height), px(size_t(width) * height, fill) {}

  // Straight-alpha "over" of one colour with coverage `a` (0..1).
  void Blend(int x, int y, uint32_t argb, double a) {
    if (x < 0 || y < 0 || x >= w || y >= h || a <= 0) return;
    uint32_t& d = px[size_t(y) * w + x];
    const double sa = ((argb >> 24) & 255) / 255.0 * std::min(a, 1.0);
    const double da = ((d >> 24) & 255) / 255.0;
    const double oa = sa + da * (1 - sa);
    auto ch = [&](int shift) {
      const double s = (argb >> shift) & 255, dc = (d >> shift) & 255;
      return oa > 0 ? (s * sa + dc * da * (1 - sa)) / oa : 0.0;
    };
    d = (uint32_t(std::lround(oa * 255)) << 24) | (uint32_t(std::lround(ch(16))) << 16) |
        (uint32_t(std::lround(ch(8))) << 8) | uint32_t(std::lround(ch(0)));
  }
  // A rectangle with rounded corners of radius r, 4 x 4 supersampled.
  void Box(double x0, double y0, double x1, double y1, double r, uint32_t argb) {
    for (int y = std::max(0, int(y0) - 1); y < std::min(h, int(y1) + 2); ++y) {
      for (int x = std::max(0, int(x0) - 1); x < std::min(w, int(x1) + 2); ++x) {
        int hits = 0;
        for (int sy = 0; sy < 4; ++sy) {
          for (int sx = 0; sx < 4; ++sx) {
            const double px = x + (sx + 0.5) / 4, py = y + (sy + 0.5) / 4;
            if (px < x0 || px > x1 || py < y0 || py > y1) continue;
            const double cx = std::clamp(px, x0 + r, x1 - r), cy = std::clamp(py, y0 + r, y1 - r);
            hits += (px - cx) * (px - cx) + (py - cy) * (py - cy) <= r * r;
          }
        }
        if (hits) Blend(x, y, argb, hits / 16.0);
      }
    }
  }
  // A triangle pointing left or right inside the box.
  void Arrow(int x0, int y0, int x1, int y1, bool right, uint32_t argb) {
    for (int y = y0; y < y1; ++y) {
      const double t = 1.0 - std::abs((y + 0.5 - (y0 + y1) / 2.0) / ((y1 - y0) / 2.0));
      const int span = int(t * (x1 - x0));
      for (int x = 0; x < span; ++x) Blend(right ? x0 + x : x1 - 1 - x, y, argb, 1.0);
    }
  }
  void Gradient(uint32_t top, uint32_t bottom) {
    for (int y = 0; y < h; ++y) {
      const double t = h > 1 ? double(y) / (h - 1) : 0;
      uint32_t c = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        const double a = (top >> shift) & 255, b = (bottom >> shift) & 255;
        c |= uint32_t(std::lround(a + (b - a) * t)) << shift;
      }
      std::fill(px.begin() + size_t(y) * w, px.begin() + size_t(y + 1) * w, c);
    }
  }
};

class Letters {
 public:
  Letters() {
    FcInit();
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("IPAGothic:lang=ja"));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcChar8* file = nullptr;
    if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
        FT_Init_FreeType(&library_) == 0) {
      ok_ = FT_New_Face(library_, reinterpret_cast<const char*>(file), 0, &face_) == 0;
    }
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
  }
  ~Letters() {
    if (ok_) FT_Done_Face(face_);
    if (library_) FT_Done_FreeType(library_);
  }
  // Draws the text centred in the box (x0..x1) with its baseline at y.
  void Centred(Picture& p, int x0, int x1, int y, const std::u32string& text, int size,
               uint32_t argb) {
    if (!ok_) return;
    FT_Set_Pixel_Sizes(face_, 0, size);
    int width = 0;
    for (char32_t ch : text) {
      if (FT_Load_Char(face_, ch, FT_LOAD_DEFAULT) == 0) width += int(face_->glyph->advance.x >> 6);
    }
    int pen = (x0 + x1 - width) / 2;
    for (char32_t ch : text) {
      if (FT_Load_Char(face_, ch, FT_LOAD_RENDER) != 0) continue;
      const FT_GlyphSlot g = face_->glyph;
      for (unsigned row = 0; row < g->bitmap.rows; ++row) {
        for (unsigned col = 0; col < g->bitmap.width; ++col) {
          const uint8_t v = g->bitmap.buffer[row * g->bitmap.pitch + col];
          p.Blend(pen + g->bitmap_left + int(col), y - g->bitmap_top + int(row), argb, v / 255.0);
        }
      }
      pen += int(g->advance.x >> 6);
    }
  }

 private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
  bool ok_ = false;
};

// The layout the demo's "_view" script gives (game screen 1280 x 720).
constexpr int kTabTop = 24, kTabBottom = 74;
constexpr int kCellWidth = 240, kCellHeight = 135;
const int kCellX[3] = {100, 400, 700};
constexpr int kCellY = 160;

enum class PageKind { kPictures, kScenes, kMusic, kCharacters };

// A button: a rounded box with its label, brighter when lit.
void Button(Picture& p, Letters& letters, int x0, int y0, int x1, int y1,
            const std::u32string& label, bool lit) {
  p.Box(x0, y0, x1, y1, 10, lit ? 0xFFF0C060u : 0xFF3A4A78u);
  letters.Centred(p, x0, x1, (y0 + y1) / 2 + 10, label, 26, lit ? 0xFF201810u : 0xFFE8ECF8u);
}

// The page picture of a kind; `lit` draws every button and cell in its highlighted look.
Picture Page(Letters& letters, PageKind kind, bool lit) {
  Picture p(1280, 720);
  p.Gradient(0xFF141C34u, 0xFF2A2140u);
  const char32_t* tabs[4] = {U"絵", U"回想", U"音楽", U"人物"};
  for (int i = 0; i < 4; ++i) {
    Button(p, letters, 40 + 200 * i, kTabTop, 220 + 200 * i, kTabBottom, tabs[i], lit);
  }
  Button(p, letters, 1120, 640, 1240, 690, U"戻る", lit);
  switch (kind) {
    case PageKind::kPictures:
      for (int x : kCellX) {
        p.Box(x - 6, kCellY - 6, x + kCellWidth + 6, kCellY + kCellHeight + 6, 8,
              lit ? 0xFFF0C060u : 0xFF50608Au);
      }
      letters.Centred(p, 960, 1080, 134, U"達成", 26, 0xFFE8ECF8u);
      letters.Centred(p, 1160, 1200, 134, U"%", 26, 0xFFE8ECF8u);
      break;
    case PageKind::kScenes:
      p.Box(kCellX[0] - 6, kCellY - 6, kCellX[0] + kCellWidth + 6, kCellY + kCellHeight + 6, 8,
            lit ? 0xFFF0C060u : 0xFF50608Au);
      p.Box(94, 330, 800, 380, 8, 0xC0101828u);
      break;
    case PageKind::kMusic: {
      p.Box(kCellX[0] - 6, kCellY - 6, kCellX[0] + kCellWidth + 6, kCellY + kCellHeight + 6, 8,
            lit ? 0xFFF0C060u : 0xFF50608Au);
      p.Box(kCellX[0], kCellY, kCellX[0] + kCellWidth, kCellY + kCellHeight, 4, 0xFF22304Eu);
      letters.Centred(p, kCellX[0], kCellX[0] + kCellWidth, kCellY + 80, U"♪ 01", 40,
                      lit ? 0xFFF0C060u : 0xFFB8C4E8u);
      const char32_t* labels[4] = {U"再生", U"一時停止", U"次", U"前"};
      for (int i = 0; i < 4; ++i) {
        Button(p, letters, 100 + 160 * i, 400, 240 + 160 * i, 450, labels[i], lit);
      }
      break;
    }
    case PageKind::kCharacters:
      break;
  }
  return p;
}

// A thumbnail: sky, sun and hills in the colours of the scene it stands for.
Picture Thumbnail(uint32_t sky, uint32_t ground, uint32_t hill, double sunX) {
  Picture p(kCellWidth, kCellHeight);
  p.Gradient(sky, ground);
  p.Box(sunX - 14, 24, sunX + 14, 52, 14, 0xFFFFE8B0u);
  for (int x = 0; x < kCellWidth; ++x) {
    const int top = int(90 + 14 * std::sin(x * 0.03 + sunX));
    for (int y = top; y < kCellHeight; ++y) p.Blend(x, y, hill, 1.0);
  }
  return p;
}

Picture Plate(Letters& letters) {
  Picture p(kCellWidth, kCellHeight, 0xFF2C2C38u);
  p.Box(100, 50, 140, 95, 6, 0xFF8A8AA0u);
  p.Box(108, 34, 132, 60, 10, 0xFF8A8AA0u);
  p.Box(114, 42, 126, 60, 4, 0xFF2C2C38u);
  letters.Centred(p, 0, kCellWidth, 124, U"未読", 20, 0xFF8A8AA0u);
  return p;
}

// Ten digits stacked from 0 to 9, 24 x 36 each.
Picture Digits(Letters& letters) {
  Picture p(24, 360);
  for (int d = 0; d < 10; ++d) {
    letters.Centred(p, 0, 24, 36 * d + 30, std::u32string(1, U'0' + d), 32, 0xFFFFFFFFu);
  }
  return p;
}

Picture CharPart(Letters& letters, int which, bool on) {
  const uint32_t colour = on ? 0xFFF0C060u : 0xFF3A4A78u;
  switch (which) {
    case 0:
    case 2: {
      Picture p(40, 40);
      p.Arrow(6, 4, 34, 36, which == 2, colour);
      return p;
    }
    case 1: {
      Picture p(250, 40);
      p.Box(0, 0, 250, 40, 10, on ? 0xE0F0C060u : 0xE0202A48u);
      return p;
    }
    default: {
      Picture p(120, 50);
      Button(p, letters, 0, 0, 120, 50, which == 3 ? U"隠す" : U"戻る", on);
      return p;
    }
  }
}

bool Write(const std::string& dir, const std::string& name, const Picture& p) {
  std::string error;
  if (koru::WritePng(koru::JoinPath(dir, name + ".png"), p.px.data(), p.w, p.h, true, &error)) {
    return true;
  }
  std::fprintf(stderr, "koru-demo-art: %s\n", error.c_str());
  return false;
}

}  // namespace

// Writes the gallery's pictures into `outDir`. False when one could not be written.
bool DrawViewerArt(const std::string& outDir) {
  Letters letters;
  bool ok = true;
  const std::pair<const char*, PageKind> pages[] = {{"VIEW_CG", PageKind::kPictures},
                                                    {"VIEW_SCENE", PageKind::kScenes},
                                                    {"VIEW_MUSIC", PageKind::kMusic}};
  for (const auto& [name, kind] : pages) {
    ok &= Write(outDir, name, Page(letters, kind, false));
    ok &= Write(outDir, std::string(name) + "_LIT", Page(letters, kind, true));
  }
  ok &= Write(outDir, "TH_BG01", Thumbnail(0xFF7FB6E8u, 0xFFCFE6F2u, 0xFF5E9A5Au, 60));
  ok &= Write(outDir, "TH_BG02", Thumbnail(0xFFE88A5Au, 0xFF6A4A6Eu, 0xFF3E3450u, 180));
  ok &= Write(outDir, "TH_PANORAMA", Thumbnail(0xFF243B6Bu, 0xFFF2B880u, 0xFF3F5A58u, 190));
  ok &= Write(outDir, "VIEW_PLATE", Plate(letters));
  ok &= Write(outDir, "VIEW_DIGITS", Digits(letters));
  const char* parts[5] = {"charview_left", "charview_item", "charview_right", "charview_hide",
                          "charview_back"};
  for (int i = 0; i < 5; ++i) {
    ok &= Write(outDir, parts[i], CharPart(letters, i, false));
    ok &= Write(outDir, std::string(parts[i]) + "_on", CharPart(letters, i, true));
  }
  return ok;
}
