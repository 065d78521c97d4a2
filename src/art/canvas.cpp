/*
 * Carries out the Canvas drawing. Smoothed shapes give Fill a test for whether a point is inside
 * them, and Fill blends each pixel by its sampled coverage. Hard-edged shapes set or blend whole
 * pixels.
 */
#include "art/canvas.h"

#include <cmath>

#include "platform/png_file.h"

namespace koru::art {

void Canvas::Blend(int x, int y, uint32_t argb, double a) {
  if (x < 0 || y < 0 || x >= w || y >= h || a <= 0) return;
  uint32_t& d = px[size_t(y) * w + x];
  // Source alpha is scaled by coverage. For example, alpha 255 at a = 0.5 over a clear pixel gives
  // sa 0.5 and oa 0.5, keeps the colour unchanged and gives alpha lround(127.5) = 128.
  const double sa = ((argb >> 24) & 255) / 255.0 * std::min(a, 1.0);
  const double da = ((d >> 24) & 255) / 255.0;
  const double oa = sa + da * (1 - sa);
  auto ch = [&](int shift) {
    const double s = (argb >> shift) & 255, dc = (d >> shift) & 255;
    // When both alphas are zero, the result is a clear black pixel instead of a division by zero.
    return oa > 0 ? (s * sa + dc * da * (1 - sa)) / oa : 0.0;
  };
  const uint32_t r = uint32_t(std::lround(ch(16))), g = uint32_t(std::lround(ch(8))),
                 b = uint32_t(std::lround(ch(0))), al = uint32_t(std::lround(oa * 255));
  d = (al << 24) | (r << 16) | (g << 8) | b;
}

void Canvas::Mix(int x, int y, uint32_t rgb, double a) {
  if (x < 0 || y < 0 || x >= w || y >= h || a <= 0) return;
  a = std::min(a, 1.0);
  uint32_t& d = px[size_t(y) * w + x];
  // Destination alpha is ignored, and each colour channel moves t + (s - t) * a. For example, 0
  // moving towards 200 at 0.25 gives 50.
  uint32_t out = 0xFF000000U;
  for (int shift = 0; shift < 24; shift += 8) {
    const double s = (rgb >> shift) & 255, t = (d >> shift) & 255;
    out |= uint32_t(std::lround(t + (s - t) * a)) << shift;
  }
  d = out;
}

void Canvas::Ellipse(double cx, double cy, double rx, double ry, uint32_t argb) {
  Fill(int(cx - rx) - 1, int(cy - ry) - 1, int(cx + rx) + 2, int(cy + ry) + 2, argb,
       [&](double x, double y) {
         const double dx = (x - cx) / rx, dy = (y - cy) / ry;
         return dx * dx + dy * dy <= 1.0;
       });
}

void Canvas::RoundRect(double x0, double y0, double x1, double y1, double r, uint32_t argb) {
  Fill(int(x0) - 1, int(y0) - 1, int(x1) + 2, int(y1) + 2, argb, [&](double x, double y) {
    if (x < x0 || x > x1 || y < y0 || y > y1) return false;
    // This is the nearest point of the rectangle inset by r; the sample is inside when it lies
    // within r of that point, which rounds only the corners.
    const double cx = std::clamp(x, x0 + r, x1 - r), cy = std::clamp(y, y0 + r, y1 - r);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
  });
}

void Canvas::VerticalGradient(uint32_t top, uint32_t bottom) {
  for (int y = 0; y < h; ++y) {
    // t runs from 0 at the top row to 1 at the bottom. With h = 3, row 1 gets the midpoint; a
    // one-row canvas gets `top`.
    const double t = h > 1 ? double(y) / (h - 1) : 0;
    uint32_t c = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      const double a = (top >> shift) & 255, b = (bottom >> shift) & 255;
      c |= uint32_t(std::lround(a + (b - a) * t)) << shift;
    }
    std::fill(px.begin() + size_t(y) * w, px.begin() + size_t(y + 1) * w, c);
  }
}

void Canvas::Rect(int x0, int y0, int x1, int y1, uint32_t argb, bool blend) {
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) blend ? Blend(x, y, argb, 1.0) : Put(x, y, argb);
  }
}

void Canvas::Frame(int x0, int y0, int x1, int y1, int t, uint32_t argb) {
  Rect(x0, y0, x1, y0 + t, argb, true);
  Rect(x0, y1 - t, x1, y1, argb, true);
  // The side bands run between the top and bottom bands, so no corner pixel is blended twice.
  Rect(x0, y0 + t, x0 + t, y1 - t, argb, true);
  Rect(x1 - t, y0 + t, x1, y1 - t, argb, true);
}

void Canvas::Disc(double cx, double cy, double r, uint32_t argb) {
  for (int y = int(cy - r) - 1; y <= int(cy + r) + 1; ++y) {
    for (int x = int(cx - r) - 1; x <= int(cx + r) + 1; ++x) {
      const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
      if (dx * dx + dy * dy <= r * r) Blend(x, y, argb, 1.0);
    }
  }
}

bool WritePng(const Canvas& canvas, const std::string& path, bool alpha, std::string* error) {
  return koru::WritePng(path, canvas.px.data(), canvas.w, canvas.h, alpha, error);
}

uint32_t Hash(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

}  // namespace koru::art
