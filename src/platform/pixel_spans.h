// The inner loops of the software renderer's picture draws: one row span of a picture put onto
// one row span of the screen, and the runs of a picture's rows that let a draw copy what is
// opaque and skip what is transparent. Pure functions over pixel arrays (0xAARRGGBB).
//
// Every blend rounds exactly as the pixman compositor does for the same operation (x * a / 255
// rounded to nearest, saturating sums), so a draw made here and one made through pixman give
// the same bits: the renderer draws plain blits and rule draws here and leaves stretches to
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
// The same for a span shorter than eight pixels where eight pixels from `d` and from `s` lie in
// memory that may be read: those past the span are read and written back as they were (no
// masked access, which at the short soft edge of every sprite row costs more than the blend).
void OverShortSpan(uint32_t* d, const uint32_t* s, size_t n);
// The same with every source pixel first scaled by `alpha` (0..255), all four bytes.
void OverSpanScaled(uint32_t* d, const uint32_t* s, size_t n, uint32_t alpha);
// Opaque colours scaled by `alpha` over the screen: the source's alpha bytes are taken as 255
// (d = s * alpha / 255 + d * (255 - alpha) / 255).
void OpaqueSpanScaled(uint32_t* d, const uint32_t* s, size_t n, uint32_t alpha);
// One premultiplied colour over `n` pixels: d = colour + d * (255 - its alpha) / 255.
void SolidOverSpan(uint32_t* d, uint32_t colour, size_t n);
// Opaque colours put down and a premultiplied colour blended over them, in one pass: the same
// as OpaqueSpan followed by SolidOverSpan.
void TintedOpaqueSpan(uint32_t* d, const uint32_t* s, uint32_t colour, size_t n);
// A premultiplied colour blended over the screen and premultiplied pixels over that, in one
// pass (a message window's panel and the text on it): the same as SolidOverSpan followed by
// OverSpan.
void SolidThenOverSpan(uint32_t* d, uint32_t colour, const uint32_t* s, size_t n);
// A rule draw: how much of the picture shows (0..255) at each value of the rule, the values at
// which none of it shows, and those from which it shows evenly (the top of a wipe, shown fully
// or by the draw's alpha), which the span loop passes over or draws without looking each
// pixel's coverage up.
struct RuleCover {
  uint8_t cover[256];
  int noneUpTo = -1;   // cover[0..noneUpTo] are 0 (-1: cover[0] is not)
  int evenFrom = 255;  // cover[evenFrom..255] all equal evenCover
  uint32_t evenCover = 0;
};
// Sets `noneUpTo`, `evenFrom` and `evenCover` from `cover`.
void PrepareRuleCover(RuleCover* rule);
// Source over through a coverage per pixel, the coverage of the rule's value there: each source
// pixel scaled by it, then over (pixman's OVER through an 8-bit mask).
void RuleOverSpan(uint32_t* d, const uint32_t* s, const uint8_t* values, const RuleCover& rule,
                  size_t n);
// Which loops draw the spans: portable ones (SSE2 where the processor is x86-64), eight pixels at
// a time (AVX2) or sixteen (AVX-512). The widest the processor runs is chosen at start; every
// kind gives the same bits.
enum class SpanLoops : uint8_t { kPortable, kAvx2, kAvx512 };
SpanLoops BestSpanLoops();
// Draws with `loops` from now on, or with the best the processor runs when that is less;
// returns the kind now used (tests run each kind the machine has).
SpanLoops UseSpanLoops(SpanLoops loops);
// Sets `n` pixels to `colour`.
void FillSpan(uint32_t* d, uint32_t colour, size_t n);
// Copies `n` colours with their alpha bytes set to 255.
void OpaqueSpan(uint32_t* d, const uint32_t* s, size_t n);

}  // namespace koru
