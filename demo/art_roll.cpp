// The staff roll's two backgrounds: a dusk sky over dark hills, and the night that follows it,
// between which the roll cross-fades. Computed here like the rest of the demo's art; kept dark
// in the middle so that the white lines of the roll read well over them.
#include "art_roll.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/files.h"
#include "platform/png_file.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

struct Sky {
  std::vector<uint32_t> px = std::vector<uint32_t>(size_t(kWidth) * kHeight, 0xFF000000U);

  // Opaque colour `argb` laid over pixel (x, y) with coverage `a` (0..1).
  void Blend(int x, int y, uint32_t argb, double a) {
    if (x < 0 || y < 0 || x >= kWidth || y >= kHeight || a <= 0) return;
    a = std::min(a, 1.0);
    uint32_t& d = px[size_t(y) * kWidth + x];
    uint32_t out = 0xFF000000U;
    for (int shift = 0; shift < 24; shift += 8) {
      const double s = (argb >> shift) & 255, t = (d >> shift) & 255;
      out |= uint32_t(std::lround(t + (s - t) * a)) << shift;
    }
    d = out;
  }
  void Gradient(uint32_t top, uint32_t bottom) {
    for (int y = 0; y < kHeight; ++y) {
      const double t = double(y) / (kHeight - 1);
      uint32_t c = 0xFF000000U;
      for (int shift = 0; shift < 24; shift += 8) {
        const double a = (top >> shift) & 255, b = (bottom >> shift) & 255;
        c |= uint32_t(std::lround(a + (b - a) * t)) << shift;
      }
      std::fill(px.begin() + size_t(y) * kWidth, px.begin() + size_t(y + 1) * kWidth, c);
    }
  }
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
        int hits = 0;
        for (int sy = 0; sy < 4; ++sy) {
          for (int sx = 0; sx < 4; ++sx) {
            const double px = x + (sx + 0.5) / 4, py = y + (sy + 0.5) / 4;
            const double dx = (px - cx) / rx, dy = (py - cy) / ry;
            const bool cut = cutR > 0 && std::hypot(px - cutX, py - cutY) < cutR;
            hits += dx * dx + dy * dy <= 1.0 && !cut;
          }
        }
        double a = hits / 16.0;
        const double outside = std::hypot((x - cx) / rx, (y - cy) / ry) - 1.0;
        if (glow > 0 && outside > 0) {
          a = std::max(a, 0.35 * std::exp(-outside * std::min(rx, ry) / glow * 3));
        }
        Blend(x, y, argb, a);
      }
    }
  }
};

uint32_t Hash(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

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
  sky.Gradient(0xFF1E1838U, 0xFFC9745CU);
  Stars(sky, 40, 220, 11);
  sky.Ellipse(930, 600, 56, 56, 0xFFFFD9A0U, 40);  // the setting sun
  Hills(sky, 0xFF3A2A3EU, 0xFF1E1826U);
  return sky;
}

Sky Night() {
  Sky sky;
  sky.Gradient(0xFF070B1EU, 0xFF232A52U);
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
    std::string error;
    const std::string path = koru::JoinPath(outDir, std::string(picture.name) + ".png");
    if (!koru::WritePng(path, picture.sky.px.data(), kWidth, kHeight, false, &error)) {
      std::fprintf(stderr, "koru-demo-art: %s\n", error.c_str());
      return false;
    }
  }
  return true;
}
