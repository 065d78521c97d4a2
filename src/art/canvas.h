// The drawing kit the tools draw their pictures with: the demo's art generator and the
// placeholder art of `koru-tool new`. A `Canvas` holds straight-alpha 0xAARRGGBB pixels and
// draws shapes whose edges are smoothed by 4 x 4 samples, gradients, hard-edged discs and
// rectangles; `Lettering` (lettering.h) letters it. Everything is computed in doubles in a fixed
// order, so the same build draws the same pixels on every run; the demo's pictures depend on it
// byte for byte. Nothing here touches the engine's state: a canvas is written out as PNG and
// enters a game through `koru-tool build`.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace koru::art {

struct Canvas {
  int w, h;
  std::vector<uint32_t> px;  // row by row, w * h

  Canvas(int width, int height, uint32_t fill = 0)
      : w(width), h(height), px(size_t(width) * height, fill) {}

  // Sets one pixel; nothing outside the canvas.
  void Put(int x, int y, uint32_t argb) {
    if (x >= 0 && y >= 0 && x < w && y < h) px[size_t(y) * w + x] = argb;
  }
  // Straight-alpha "over" of colour `argb` at coverage `a` (0..1); nothing outside the canvas
  // or at no coverage.
  void Blend(int x, int y, uint32_t argb, double a);
  // Moves an opaque pixel towards the colour `rgb` by `a` (0..1); the result stays opaque.
  void Mix(int x, int y, uint32_t rgb, double a);

  // How much of pixel (x, y) the shape `inside(x, y)` covers: 0..1 in sixteenths, from a 4 x 4
  // grid of samples at the centres of the sub-pixels.
  template <typename F>
  static double Coverage(int x, int y, F inside) {
    int hits = 0;
    for (int sy = 0; sy < 4; ++sy) {
      for (int sx = 0; sx < 4; ++sx) hits += inside(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4);
    }
    return hits / 16.0;
  }
  // Fills the shape `inside(x, y)` within the box x0..x1, y0..y1 (the canvas clips it), blending
  // each pixel by its coverage.
  template <typename F>
  void Fill(int x0, int y0, int x1, int y1, uint32_t argb, F inside) {
    for (int y = std::max(0, y0); y < std::min(h, y1); ++y) {
      for (int x = std::max(0, x0); x < std::min(w, x1); ++x) {
        const double a = Coverage(x, y, inside);
        if (a > 0) Blend(x, y, argb, a);
      }
    }
  }

  void Ellipse(double cx, double cy, double rx, double ry, uint32_t argb);
  // A rectangle with corners rounded to radius r.
  void RoundRect(double x0, double y0, double x1, double y1, double r, uint32_t argb);
  // The whole canvas from `top` to `bottom`, every channel (alpha too) interpolated.
  void VerticalGradient(uint32_t top, uint32_t bottom);

  // Hard-edged shapes: a rectangle set (or, with `blend`, laid over at full coverage), a frame
  // `t` pixels thick inside the box, and a disc of the pixels whose centres fall inside it.
  void Rect(int x0, int y0, int x1, int y1, uint32_t argb, bool blend = false);
  void Frame(int x0, int y0, int x1, int y1, int t, uint32_t argb);
  void Disc(double cx, double cy, double r, uint32_t argb);
};

// Writes the canvas as a PNG file (without `alpha`, an RGB file). False with `error` set.
bool WritePng(const Canvas& canvas, const std::string& path, bool alpha, std::string* error);

// A small deterministic noise, for texture and for placing things without a random source.
uint32_t Hash(uint32_t x);

}  // namespace koru::art
