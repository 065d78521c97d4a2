// The inner loops of the software renderer's picture draws: one row span of a picture put onto
// one row span of the screen, and the runs of a picture's rows that let a draw copy what is
// opaque and skip what is transparent. Pure functions over pixel arrays (0xAARRGGBB).
//
// Every blend rounds exactly as the pixman compositor does for the same operation (x * a / 255
// rounded to nearest, saturating sums), so a draw made here and one made through pixman give
// the same bits: the renderer draws plain blits here and leaves stretches and rule draws to
// pixman, on the same screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace koru {

// A span [start, end) of one row of a picture that is not wholly transparent: every pixel in
// it opaque (copied), one translucent colour throughout (blended as a fill, a window panel),
// or mixed (blended pixel by pixel). What lies between a row's runs is transparent and is
// never drawn.
enum class RunKind : uint8_t { kMixed, kOpaque, kUniform };
struct PixelRun {
  int32_t start;
  int32_t end;
  RunKind kind;
  uint32_t colour;  // kUniform: the run's pixel, as found (premultiplied in the renderer)
};

// The runs of every row of a picture: the runs of row y are runs[rowStart[y]..rowStart[y + 1]).
struct PictureRuns {
  std::vector<PixelRun> runs;
  std::vector<uint32_t> rowStart;
};

// Finds the runs of `height` rows of `width` pixels (only the alpha bytes are read). Short
// transparent gaps and short opaque stretches are folded into mixed runs: a run costs more
// than blending a few pixels.
void FindPictureRuns(const uint32_t* pixels, int width, int height, PictureRuns* out);
// Appends the runs of one row to `out` (as FindPictureRuns does for each row).
void AppendRowRuns(const uint32_t* row, int width, std::vector<PixelRun>* out);

// x * a / 255 rounded to nearest, for bytes x and a.
inline uint32_t MulUn8(uint32_t x, uint32_t a) {
  uint32_t t = x * a + 0x80;
  return (t + (t >> 8)) >> 8;
}

// Source over for `n` premultiplied pixels: d = s + d * (255 - alpha of s) / 255.
void OverSpan(uint32_t* d, const uint32_t* s, size_t n);
// The same with every source pixel first scaled by `alpha` (0..255), all four bytes.
void OverSpanScaled(uint32_t* d, const uint32_t* s, size_t n, uint32_t alpha);
// Opaque colours scaled by `alpha` over the screen: the source's alpha bytes are taken as 255
// (d = s * alpha / 255 + d * (255 - alpha) / 255).
void OpaqueSpanScaled(uint32_t* d, const uint32_t* s, size_t n, uint32_t alpha);
// One premultiplied colour over `n` pixels: d = colour + d * (255 - its alpha) / 255.
void SolidOverSpan(uint32_t* d, uint32_t colour, size_t n);
// Sets `n` pixels to `colour`.
void FillSpan(uint32_t* d, uint32_t colour, size_t n);
// Copies `n` colours with their alpha bytes set to 255.
void OpaqueSpan(uint32_t* d, const uint32_t* s, size_t n);

}  // namespace koru
