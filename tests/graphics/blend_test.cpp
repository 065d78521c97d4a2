/*
 * Checks the pixel operations on in-memory images: alpha blending, plain and rectangle copies,
 * rectangle fills, outlines, clipped pixel reads, and their handle-based Platform forms. Small
 * helpers build the inputs (Image, Pattern), read pixels (At) and compute expected blends
 * (BlendPixel), so each test compares the engine's result with a reference worked out here.
 * Placements run from far inside to past either end of the int range, and every operation must
 * touch only the part that overlaps the destination.
 */
#include "graphics/blend.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/headless/headless_backend.h"
#include "platform/platform.h"

namespace koru {
namespace {

MemoryImage Image(int w, int h, uint32_t colour = 0) {
  MemoryImage image;
  image.width = w;
  image.height = h;
  // The size_t cast makes w * h be multiplied without int overflow.
  image.pixels.assign(static_cast<size_t>(w) * h, colour);
  return image;
}

// Distinct, deterministic pixels (all alphas appear).
MemoryImage Pattern(int w, int h, uint32_t seed) {
  MemoryImage image = Image(w, h);
  for (auto& p : image.pixels) {
    // A linear congruential step: each pixel takes the next state, so the colour bytes and the top
    // (alpha) byte all vary, and different seeds give different images.
    seed = seed * 1664525u + 1013904223u;
    p = seed;
  }
  return image;
}

// Row-major lookup with no bounds check; callers keep x and y inside the image.
uint32_t At(const MemoryImage& image, int x, int y) {
  return image.pixels[static_cast<size_t>(y) * image.width + x];
}

// The blend of one pixel, byte by byte as the engine defines it.
uint32_t BlendPixel(uint32_t d, uint32_t s) {
  // The destination alpha is kept and each colour byte becomes ((255 - a) * d + s * a) >> 8, a
  // division by 256. For a = 255, s = 255 that is 65025 >> 8 = 254; for a = 0, d = 200 it is 51000
  // >> 8 = 199.
  const uint32_t a = s >> 24;
  uint32_t out = d & 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t db = (d >> shift) & 0xFF;
    const uint32_t sb = (s >> shift) & 0xFF;
    out |= (((255 - a) * db + sb * a) >> 8) << shift;
  }
  return out;
}

TEST(BlendTest, ArithmeticAtEveryAlpha) {
  // Every alpha against varied bytes, compared with the per-byte definition.
  MemoryImage src = Pattern(256, 4, 1);
  // Row 0 gets alpha i in column i, so every alpha 0..255 is tried once; rows 1..3 keep the
  // pattern's own alphas.
  for (int i = 0; i < 256; ++i) src.pixels[i] = (src.pixels[i] & 0x00FFFFFFu) | (i << 24);
  MemoryImage dst = Pattern(256, 4, 2);
  const MemoryImage before = dst;
  BlendMemoryImage(dst, 0, 0, src);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 256; ++x) {
      ASSERT_EQ(At(dst, x, y), BlendPixel(At(before, x, y), At(src, x, y))) << x << "," << y;
    }
  }
  // The named quirks: opaque white becomes 254, and alpha 0 darkens 200 to 199.
  MemoryImage white = Image(1, 1, 0xFFFFFFFFu);
  // The destination alpha 0x12 must come through unchanged.
  MemoryImage target = Image(1, 1, 0x12C8C8C8u);
  BlendMemoryImage(target, 0, 0, white);
  EXPECT_EQ(target.pixels[0], 0x12FEFEFEu);
  MemoryImage clear = Image(1, 1, 0x00FFFFFFu);
  target = Image(1, 1, 0x34C8C8C8u);
  BlendMemoryImage(target, 0, 0, clear);
  EXPECT_EQ(target.pixels[0], 0x34C7C7C7u);
}

TEST(BlendTest, NegativeOffsetClipsSourceAndDestination) {
  MemoryImage src = Pattern(10, 10, 3);
  for (auto& p : src.pixels) p |= 0xFF000000u;
  MemoryImage dst = Pattern(100, 100, 4);
  const MemoryImage before = dst;
  // Source pixel (x + 3, y + 2) lands on (x, y), so only destination columns 0..6 and rows 0..7
  // are covered.
  BlendMemoryImage(dst, -3, -2, src);
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 100; ++x) {
      const uint32_t expected = (x <= 6 && y <= 7)
                                    ? BlendPixel(At(before, x, y), At(src, x + 3, y + 2))
                                    : At(before, x, y);
      ASSERT_EQ(At(dst, x, y), expected) << x << "," << y;
    }
  }
}

TEST(BlendTest, PlacementsOutsideChangeNothing) {
  const MemoryImage src = Pattern(10, 10, 5);
  const MemoryImage original = Pattern(20, 20, 6);
  const int places[][2] = {
      {20, 0}, {0, 20}, {-10, 0}, {0, -10}, {-2147483647 - 1, 0}, {2147483647, 2147483647}};
  for (const auto& p : places) {
    MemoryImage dst = original;
    BlendMemoryImage(dst, p[0], p[1], src);
    EXPECT_TRUE(dst.pixels == original.pixels) << p[0] << "," << p[1];
    CopyMemoryImage(dst, p[0], p[1], src);
    EXPECT_TRUE(dst.pixels == original.pixels) << p[0] << "," << p[1];
  }
  // Partly over the right and bottom edges: only the overlap changes.
  MemoryImage dst = original;
  // A 10 x 10 source at (15, 17) on a 20 x 20 image overlaps only 5 columns by 3 rows.
  CopyMemoryImage(dst, 15, 17, src);
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 20; ++x) {
      const uint32_t expected = (x >= 15 && y >= 17) ? At(src, x - 15, y - 17) : At(original, x, y);
      ASSERT_EQ(At(dst, x, y), expected) << x << "," << y;
    }
  }
}

TEST(BlendTest, CopyRectClipsToBothImages) {
  const MemoryImage src = Pattern(8, 6, 7);
  const MemoryImage original = Image(10, 10, 0x11111111u);
  struct Case {
    int dx, dy, x1, y1, x2, y2;
  };
  // A reference: copy pixel by pixel whatever lies inside both images.
  const Case cases[] = {
      {2, 3, 1, 1, 5, 4},     // plain
      {-2, -1, 0, 0, 8, 6},   // negative destination
      {0, 0, -3, -2, 4, 4},   // source rectangle starting outside the source
      {5, 5, 2, 2, 100, 50},  // source rectangle ending outside, destination edge
      {0, 0, 5, 5, 2, 2},     // inverted rectangle: nothing
      {0, 0, 8, 0, 12, 6},    // entirely right of the source: nothing
  };
  for (const Case& c : cases) {
    MemoryImage dst = original;
    CopyMemoryImageRect(dst, c.dx, c.dy, src, c.x1, c.y1, c.x2, c.y2);
    MemoryImage expected = original;
    // The rectangle is half-open, [x1, x2) by [y1, y2); an inverted one makes these loops empty.
    for (int sy = c.y1; sy < c.y2; ++sy) {
      for (int sx = c.x1; sx < c.x2; ++sx) {
        const int x = c.dx + sx - c.x1;
        const int y = c.dy + sy - c.y1;
        // Pixels outside either image are left out, whichever image they fall outside.
        if (sx < 0 || sy < 0 || sx >= 8 || sy >= 6 || x < 0 || y < 0 || x >= 10 || y >= 10) {
          continue;
        }
        expected.pixels[y * 10 + x] = At(src, sx, sy);
      }
    }
    EXPECT_TRUE(dst.pixels == expected.pixels)
        << c.dx << "," << c.dy << " " << c.x1 << "," << c.y1 << "-" << c.x2 << "," << c.y2;
  }
}

TEST(BlendTest, CopyRectWithinOneImageOverlapping) {
  // Moving a block down and right, and up and left, over itself gives the same as a copy
  // through a separate image.
  for (const int d : {3, -3}) {
    MemoryImage image = Pattern(16, 16, 8);
    const MemoryImage original = image;
    // Source and destination are the same image; with d = 3 or -3 the rectangles overlap, so the
    // result must match a copy that reads only untouched pixels.
    CopyMemoryImageRect(image, 4 + d, 4 + d, image, 4, 4, 12, 12);
    MemoryImage expected = original;
    CopyMemoryImageRect(expected, 4 + d, 4 + d, original, 4, 4, 12, 12);
    EXPECT_TRUE(image.pixels == expected.pixels) << d;
  }
}

TEST(BlendTest, FillWithSwappedCornersAndClamping) {
  MemoryImage image = Image(100, 100);
  // Corners (50, 40) and (10, 20) are put in order and the larger ones are exclusive: x 10..49, y
  // 20..39.
  FillMemoryImageRect(image, 50, 40, 10, 20, 0xAABBCCDDu);
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 100; ++x) {
      const bool inside = x >= 10 && x <= 49 && y >= 20 && y <= 39;
      ASSERT_EQ(At(image, x, y), inside ? 0xAABBCCDDu : 0u) << x << "," << y;
    }
  }
  MemoryImage small = Image(4, 3);
  FillMemoryImageRect(small, -5, -5, 50, 50, 7);
  for (uint32_t p : small.pixels) EXPECT_EQ(p, 7u);
  MemoryImage untouched = Image(4, 3);
  FillMemoryImageRect(untouched, 4, 0, 9, 3, 7);  // entirely right of the image
  for (uint32_t p : untouched.pixels) EXPECT_EQ(p, 0u);
}

TEST(BlendTest, OutlineDrawsBorderOnly) {
  // Each case as a picture: '#' the outline colour.
  struct Case {
    int x1, y1, x2, y2;
    const char* rows[4];
  };
  // Each case shows that x2 and y2 are exclusive: (1, 0)-(5, 4) outlines columns 1..4 and rows
  // 0..3. The rectangle is clamped first and the border is drawn at the clamped edges.
  const Case cases[] = {
      {1, 0, 5, 4, {".####.", ".#..#.", ".#..#.", ".####."}},
      {5, 3, 1, 0, {".####.", ".#..#.", ".####.", "......"}},     // swapped corners
      {-3, 1, 2, 2, {"......", "##....", "......", "......"}},    // one row, clamped left
      {4, -9, 99, 99, {"....##", "....##", "....##", "....##"}},  // clamped on three sides
      {2, 1, 2, 3, {"......", "......", "......", "......"}},     // no width
      {7, 0, 9, 4, {"......", "......", "......", "......"}},     // clamped to nothing
  };
  for (const Case& c : cases) {
    MemoryImage image = Image(6, 4);
    OutlineMemoryImageRect(image, c.x1, c.y1, c.x2, c.y2, 0xFF00FF00u);
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 6; ++x) {
        EXPECT_EQ(At(image, x, y), c.rows[y][x] == '#' ? 0xFF00FF00u : 0u)
            << c.x1 << "," << c.y1 << "-" << c.x2 << "," << c.y2 << " at " << x << "," << y;
      }
    }
  }
}

TEST(BlendTest, PixelReadOutsideIsZero) {
  const MemoryImage image = Pattern(5, 4, 9);
  // (4, 3) is the last pixel of a 5 x 4 image; one step past any edge reads 0.
  EXPECT_EQ(GetMemoryImagePixel(image, 4, 3), At(image, 4, 3));
  EXPECT_EQ(GetMemoryImagePixel(image, 5, 0), 0u);
  EXPECT_EQ(GetMemoryImagePixel(image, 0, 4), 0u);
  EXPECT_EQ(GetMemoryImagePixel(image, -1, 0), 0u);
  EXPECT_EQ(GetMemoryImagePixel(image, 0, -1), 0u);
}

TEST(BlendTest, HandlesOfPlatform) {
  Platform platform(std::make_unique<HeadlessBackend>(HeadlessOptions{}));
  const int dst = platform.MakeMemoryImage(8, 8);
  const int src = platform.MakeMemoryImage(2, 2);
  ASSERT_GE(dst, 0);
  ASSERT_GE(src, 0);
  // The last argument 77 is the alpha 0x4D, which appears in the pixels checked below.
  platform.FillMemoryImage(dst, 200, 200, 200, 77);
  platform.FillMemoryImage(src, 255, 255, 255, 255);

  // A true result means nothing was blended: an unknown source handle (-1) or destination handle
  // (999).
  EXPECT_TRUE(BlendMemoryImage(platform, dst, 0, 0, -1));
  EXPECT_TRUE(BlendMemoryImage(platform, 999, 0, 0, src));
  EXPECT_EQ(GetMemoryImagePixel(platform, dst, 0, 0), 0x4DC8C8C8u);
  EXPECT_FALSE(BlendMemoryImage(platform, dst, 1, 1, src));
  // Opaque white blended over 200 gives 254, and the destination alpha 0x4D stays; the 2 x 2
  // source at (1, 1) stops before (3, 3).
  EXPECT_EQ(GetMemoryImagePixel(platform, dst, 1, 1), 0x4DFEFEFEu);
  EXPECT_EQ(GetMemoryImagePixel(platform, dst, 3, 3), 0x4DC8C8C8u);

  // A copy takes the source alpha too, unlike a blend.
  CopyMemoryImage(platform, dst, 6, 6, src);
  EXPECT_EQ(GetMemoryImagePixel(platform, dst, 7, 7), 0xFFFFFFFFu);
  CopyMemoryImage(platform, dst, 0, 0, -1);  // ignored
  // Source rectangle (1, 1)-(2, 2) is a single pixel, copied to (0, 0).
  CopyMemoryImageRect(platform, dst, 0, 0, src, 1, 1, 2, 2);
  EXPECT_EQ(GetMemoryImagePixel(platform, dst, 0, 0), 0xFFFFFFFFu);
  FillMemoryImageRect(platform, dst, 2, 2, 4, 4, 0x01020304u);
  EXPECT_EQ(GetMemoryImagePixel(platform, dst, 3, 3), 0x01020304u);
  OutlineMemoryImageRect(platform, dst, 0, 0, 8, 8, 0x05060708u);
  // The outline of (0, 0)-(8, 8) has its right edge in column 7.
  EXPECT_EQ(GetMemoryImagePixel(platform, dst, 7, 4), 0x05060708u);
  FillMemoryImageRect(platform, -1, 0, 0, 8, 8, 0);  // ignored
  OutlineMemoryImageRect(platform, 12345, 0, 0, 8, 8, 0);
  // An unknown handle reads as 0, like a pixel outside the image.
  EXPECT_EQ(GetMemoryImagePixel(platform, -1, 0, 0), 0u);
  EXPECT_EQ(GetMemoryImagePixel(platform, dst, 8, 0), 0u);
}

}  // namespace
}  // namespace koru
