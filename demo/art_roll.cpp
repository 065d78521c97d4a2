// The staff roll's two backgrounds: a dusk sky over dark hills, and the night that follows it,
// between which the roll cross-fades. Computed here like the rest of the demo's art; kept dark
// in the middle so that the white lines of the roll read well over them.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "art/canvas.h"
#include "demo_art.h"

namespace {

using koru::art::Canvas;
using koru::art::Hash;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// An opaque sky, drawn by mixing colours into it.
struct Sky : Canvas {
  Sky() : Canvas(kWidth, kHeight, 0xFF000000U) {}

  // An ellipse with 4 x 4 supersampled edges; `glow` > 0 adds a soft halo that wide around it.
  // A cut (a circle at cutX, cutY of radius cutR, when cutR > 0) is left out of the shape.
  void Ellipse(double cx, double cy, double rx, double ry, uint32_t argb, double glow = 0,
               double cutX = 0, double cutY = 0, double cutR = 0) {
    const int x0 = std::max(0, int(cx - rx - glow) - 1);
    const int x1 = std::min(kWidth, int(cx + rx + glow) + 2);
    const int y0 = std::max(0, int(cy - ry - glow) - 1);
    const int y1 = std::min(kHeight, int(cy + ry + glow) + 2);
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        double a = Coverage(x, y, [&](double px, double py) {
          const double dx = (px - cx) / rx, dy = (py - cy) / ry;
          const bool cut = cutR > 0 && std::hypot(px - cutX, py - cutY) < cutR;
          return dx * dx + dy * dy <= 1.0 && !cut;
        });
        const double outside = std::hypot((x - cx) / rx, (y - cy) / ry) - 1.0;
        if (glow > 0 && outside > 0) {
          a = std::max(a, 0.35 * std::exp(-outside * std::min(rx, ry) / glow * 3));
        }
        Mix(x, y, argb, a);
      }
    }
  }
};

void Stars(Sky& sky, int count, int maxY, uint32_t seed) {
  for (int i = 0; i < count; ++i) {
    const double x = Hash(seed + uint32_t(i) * 3) % kWidth;
    const double y = Hash(seed + uint32_t(i) * 3 + 1) % uint32_t(maxY);
    const double r = 0.8 + (Hash(seed + uint32_t(i) * 3 + 2) % 10) / 10.0;
    sky.Ellipse(x, y, r, r, 0xFFFFF8E8U);
  }
}

void Hills(Sky& sky, uint32_t far, uint32_t near) {
  sky.Ellipse(300, 900, 700, 300, far);
  sky.Ellipse(1050, 930, 650, 320, far);
  sky.Ellipse(640, 1010, 1000, 330, near);
}

Sky Dusk() {
  Sky sky;
  sky.VerticalGradient(0xFF1E1838U, 0xFFC9745CU);
  Stars(sky, 40, 220, 11);
  sky.Ellipse(930, 600, 56, 56, 0xFFFFD9A0U, 40);  // the setting sun
  Hills(sky, 0xFF3A2A3EU, 0xFF1E1826U);
  return sky;
}

Sky Night() {
  Sky sky;
  sky.VerticalGradient(0xFF070B1EU, 0xFF232A52U);
  Stars(sky, 160, 560, 97);
  sky.Ellipse(1020, 150, 46, 46, 0xFFF4F0D8U, 30, 1044, 136, 42);  // a crescent moon
  Hills(sky, 0xFF141A30U, 0xFF0A0D18U);
  return sky;
}

}  // namespace

bool DrawRollArt(const std::string& outDir) {
  const struct {
    const char* name;
    Sky sky;
  } pictures[] = {{"ROLL_DUSK", Dusk()}, {"ROLL_NIGHT", Night()}};
  for (const auto& picture : pictures) {
    if (!SavePicture(outDir, picture.name, picture.sky, false)) return false;
  }
  return true;
}
