// The demo gallery's pictures: the page pictures of the picture, scene and music pages with
// their lit versions, the entries' thumbnails and lock plate, the digit strip of the seen
// count, and the character viewer's selector parts. Everything is computed here with the drawing
// kit (lettered in the gothic face; nothing is lettered without one). Deterministic: the same
// build writes the same pixels.
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "art/canvas.h"
#include "art/lettering.h"
#include "demo_art.h"

namespace {

using koru::art::Canvas;
using koru::art::Lettering;

// A triangle pointing left or right inside the box.
void Arrow(Canvas& p, int x0, int y0, int x1, int y1, bool right, uint32_t argb) {
  for (int y = y0; y < y1; ++y) {
    const double t = 1.0 - std::abs((y + 0.5 - (y0 + y1) / 2.0) / ((y1 - y0) / 2.0));
    const int span = int(t * (x1 - x0));
    for (int x = 0; x < span; ++x) p.Blend(right ? x0 + x : x1 - 1 - x, y, argb, 1.0);
  }
}

// The layout the demo's "_view" script gives (game screen 1280 x 720).
constexpr int kTabTop = 24, kTabBottom = 74;
constexpr int kCellWidth = 240, kCellHeight = 135;
const int kCellX[3] = {100, 400, 700};
constexpr int kCellY = 160;

enum class PageKind { kPictures, kScenes, kMusic, kCharacters };

// A button: a rounded box with its label, brighter when lit.
void Button(Canvas& p, Lettering& letters, int x0, int y0, int x1, int y1,
            const std::u32string& label, bool lit) {
  p.RoundRect(x0, y0, x1, y1, 10, lit ? 0xFFF0C060u : 0xFF3A4A78u);
  letters.Centred(p, x0, x1, (y0 + y1) / 2 + 10, label, 26, lit ? 0xFF201810u : 0xFFE8ECF8u);
}

// The page picture of a kind; `lit` draws every button and cell in its highlighted look.
Canvas Page(Lettering& letters, PageKind kind, bool lit) {
  Canvas p(1280, 720);
  p.VerticalGradient(0xFF141C34u, 0xFF2A2140u);
  const char32_t* tabs[4] = {U"絵", U"回想", U"音楽", U"人物"};
  for (int i = 0; i < 4; ++i) {
    Button(p, letters, 40 + 200 * i, kTabTop, 220 + 200 * i, kTabBottom, tabs[i], lit);
  }
  Button(p, letters, 1120, 640, 1240, 690, U"戻る", lit);
  switch (kind) {
    case PageKind::kPictures:
      for (int x : kCellX) {
        p.RoundRect(x - 6, kCellY - 6, x + kCellWidth + 6, kCellY + kCellHeight + 6, 8,
                    lit ? 0xFFF0C060u : 0xFF50608Au);
      }
      letters.Centred(p, 960, 1080, 134, U"達成", 26, 0xFFE8ECF8u);
      letters.Centred(p, 1160, 1200, 134, U"%", 26, 0xFFE8ECF8u);
      break;
    case PageKind::kScenes:
      p.RoundRect(kCellX[0] - 6, kCellY - 6, kCellX[0] + kCellWidth + 6, kCellY + kCellHeight + 6,
                  8, lit ? 0xFFF0C060u : 0xFF50608Au);
      p.RoundRect(94, 330, 800, 380, 8, 0xC0101828u);
      break;
    case PageKind::kMusic: {
      p.RoundRect(kCellX[0] - 6, kCellY - 6, kCellX[0] + kCellWidth + 6, kCellY + kCellHeight + 6,
                  8, lit ? 0xFFF0C060u : 0xFF50608Au);
      p.RoundRect(kCellX[0], kCellY, kCellX[0] + kCellWidth, kCellY + kCellHeight, 4, 0xFF22304Eu);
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
Canvas Thumbnail(uint32_t sky, uint32_t ground, uint32_t hill, double sunX) {
  Canvas p(kCellWidth, kCellHeight);
  p.VerticalGradient(sky, ground);
  p.RoundRect(sunX - 14, 24, sunX + 14, 52, 14, 0xFFFFE8B0u);
  for (int x = 0; x < kCellWidth; ++x) {
    const int top = int(90 + 14 * std::sin(x * 0.03 + sunX));
    for (int y = top; y < kCellHeight; ++y) p.Blend(x, y, hill, 1.0);
  }
  return p;
}

Canvas Plate(Lettering& letters) {
  Canvas p(kCellWidth, kCellHeight, 0xFF2C2C38u);
  p.RoundRect(100, 50, 140, 95, 6, 0xFF8A8AA0u);
  p.RoundRect(108, 34, 132, 60, 10, 0xFF8A8AA0u);
  p.RoundRect(114, 42, 126, 60, 4, 0xFF2C2C38u);
  letters.Centred(p, 0, kCellWidth, 124, U"未読", 20, 0xFF8A8AA0u);
  return p;
}

// Ten digits stacked from 0 to 9, 24 x 36 each.
Canvas Digits(Lettering& letters) {
  Canvas p(24, 360);
  for (int d = 0; d < 10; ++d) {
    letters.Centred(p, 0, 24, 36 * d + 30, std::u32string(1, U'0' + d), 32, 0xFFFFFFFFu);
  }
  return p;
}

// The character viewer's parts. A selector row's label is drawn at the top of its item with the
// message font, whose glyphs fill about the upper two thirds of their 36-pixel cell: an item
// 30 pixels high holds the label centred, and the arrows beside it share its height.
Canvas CharPart(Lettering& letters, int which, bool on) {
  const uint32_t colour = on ? 0xFFF0C060u : 0xFF3A4A78u;
  switch (which) {
    case 0:
    case 2: {
      Canvas p(40, 30);
      Arrow(p, 8, 1, 32, 29, which == 2, colour);
      return p;
    }
    case 1: {
      Canvas p(250, 30);
      p.RoundRect(0, 0, 250, 30, 9, on ? 0xE0F0C060u : 0xE0202A48u);
      return p;
    }
    default: {
      Canvas p(120, 50);
      Button(p, letters, 0, 0, 120, 50, which == 3 ? U"隠す" : U"戻る", on);
      return p;
    }
  }
}

}  // namespace

// Writes the gallery's pictures into `outDir`. False when one could not be written.
bool DrawViewerArt(const std::string& outDir) {
  Lettering letters(koru::art::kGothic);
  bool ok = true;
  const std::pair<const char*, PageKind> pages[] = {{"VIEW_CG", PageKind::kPictures},
                                                    {"VIEW_SCENE", PageKind::kScenes},
                                                    {"VIEW_MUSIC", PageKind::kMusic}};
  for (const auto& [name, kind] : pages) {
    ok &= SavePicture(outDir, name, Page(letters, kind, false));
    ok &= SavePicture(outDir, std::string(name) + "_LIT", Page(letters, kind, true));
  }
  ok &= SavePicture(outDir, "TH_BG01", Thumbnail(0xFF7FB6E8u, 0xFFCFE6F2u, 0xFF5E9A5Au, 60));
  ok &= SavePicture(outDir, "TH_BG02", Thumbnail(0xFFE88A5Au, 0xFF6A4A6Eu, 0xFF3E3450u, 180));
  ok &= SavePicture(outDir, "TH_PANORAMA", Thumbnail(0xFF243B6Bu, 0xFFF2B880u, 0xFF3F5A58u, 190));
  ok &= SavePicture(outDir, "VIEW_PLATE", Plate(letters));
  ok &= SavePicture(outDir, "VIEW_DIGITS", Digits(letters));
  const char* parts[5] = {"charview_left", "charview_item", "charview_right", "charview_hide",
                          "charview_back"};
  for (int i = 0; i < 5; ++i) {
    ok &= SavePicture(outDir, parts[i], CharPart(letters, i, false));
    ok &= SavePicture(outDir, std::string(parts[i]) + "_on", CharPart(letters, i, true));
  }
  return ok;
}
