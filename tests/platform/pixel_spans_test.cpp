// The renderer's own span loops against pixman (the same bits for every blend), the runs found
// in picture rows, and frames whose draws hide one another played with and without caching.

#include "platform/pixel_spans.h"

#include <gtest/gtest.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "platform/headless/headless_backend.h"
#include "platform/platform.h"

namespace koru {
namespace {

// Random pixels with the alphas that take the loops' shortcuts (0 and 255) often.
std::vector<uint32_t> RandomPixels(std::mt19937& rng, size_t n, bool premultiplied) {
  std::vector<uint32_t> pixels(n);
  for (uint32_t& p : pixels) {
    uint32_t kind = rng() % 4;
    uint32_t a = kind == 0 ? 0 : kind == 1 ? 255 : rng() & 0xFF;
    uint32_t c = rng() & 0xFFFFFF;
    if (premultiplied) {
      c = MulUn8(c >> 16, a) << 16 | MulUn8((c >> 8) & 0xFF, a) << 8 | MulUn8(c & 0xFF, a);
    }
    p = a << 24 | c;
  }
  // Some groups of four alike, as in real pictures.
  for (size_t i = 0; i + 8 <= n; i += 8) {
    if (rng() % 2) std::fill(pixels.begin() + i, pixels.begin() + i + 4, pixels[i]);
  }
  return pixels;
}

struct PixmanFree {
  void operator()(pixman_image_t* image) const { pixman_image_unref(image); }
};
using Image = std::unique_ptr<pixman_image_t, PixmanFree>;

Image Bits(pixman_format_code_t format, std::vector<uint32_t>& pixels) {
  return Image(pixman_image_create_bits(format, int(pixels.size()), 1, pixels.data(),
                                        int(pixels.size()) * 4));
}

// pixman's result of `op` with `source` (through a solid mask of `alpha` when below 255).
std::vector<uint32_t> Pixman(pixman_op_t op, pixman_format_code_t sourceFormat,
                             std::vector<uint32_t> source, std::vector<uint32_t> destination,
                             uint32_t alpha) {
  if (destination.empty()) return destination;
  Image s = Bits(sourceFormat, source);
  Image d = Bits(PIXMAN_a8r8g8b8, destination);
  pixman_color_t solid = {0, 0, 0, uint16_t(alpha * 257)};
  Image mask(alpha < 255 ? pixman_image_create_solid_fill(&solid) : nullptr);
  pixman_image_composite32(op, s.get(), mask.get(), d.get(), 0, 0, 0, 0, 0, 0,
                           int(destination.size()), 1);
  return destination;
}

// Runs `check` with each kind of span loops this processor has (a portable build has one).
template <typename Check>
void ForEachSpanLoops(Check check) {
  const SpanLoops best = BestSpanLoops();
  for (int kind = 0; kind <= int(best); ++kind) {
    SCOPED_TRACE(testing::Message() << "span loops " << kind);
    ASSERT_EQ(UseSpanLoops(SpanLoops(kind)), SpanLoops(kind));
    check();
  }
  UseSpanLoops(best);
}

TEST(PixelSpans, EveryBlendGivesPixmansBits) {
  ForEachSpanLoops([] {
    std::mt19937 rng(7);
    for (size_t n : {0, 1, 3, 4, 5, 16, 37, 300}) {
      for (uint32_t alpha : {1u, 64u, 128u, 200u, 254u, 255u}) {
        SCOPED_TRACE(testing::Message() << n << " pixels, alpha " << alpha);
        std::vector<uint32_t> source = RandomPixels(rng, n, true);
        std::vector<uint32_t> straight = RandomPixels(rng, n, false);
        std::vector<uint32_t> screen = RandomPixels(rng, n, false);
        std::vector<uint32_t> out = screen;
        if (alpha == 255) {
          OverSpan(out.data(), source.data(), n);
          EXPECT_EQ(out, Pixman(PIXMAN_OP_OVER, PIXMAN_a8r8g8b8, source, screen, 255));
          if (n < 8) {
            // The short form reads eight pixels and leaves those past the span as they were.
            std::vector<uint32_t> paddedSource = source, padded = screen;
            paddedSource.resize(8, 0xFF123456u);
            padded.resize(8, 0x80654321u);
            OverShortSpan(padded.data(), paddedSource.data(), n);
            EXPECT_EQ(std::vector<uint32_t>(padded.begin(), padded.begin() + long(n)), out);
            EXPECT_EQ(std::vector<uint32_t>(padded.begin() + long(n), padded.end()),
                      std::vector<uint32_t>(8 - n, 0x80654321u));
          }
          out = screen;
          OpaqueSpan(out.data(), straight.data(), n);
          EXPECT_EQ(out, Pixman(PIXMAN_OP_SRC, PIXMAN_x8r8g8b8, straight, screen, 255));
        } else {
          OverSpanScaled(out.data(), source.data(), n, alpha);
          EXPECT_EQ(out, Pixman(PIXMAN_OP_OVER, PIXMAN_a8r8g8b8, source, screen, alpha));
          out = screen;
          OpaqueSpanScaled(out.data(), straight.data(), n, alpha);
          EXPECT_EQ(out, Pixman(PIXMAN_OP_OVER, PIXMAN_x8r8g8b8, straight, screen, alpha));
        }
        uint32_t colour = source.empty() ? 0x80402010u : source[0];
        out = screen;
        SolidOverSpan(out.data(), colour, n);
        EXPECT_EQ(out, Pixman(PIXMAN_OP_OVER, PIXMAN_a8r8g8b8, std::vector<uint32_t>(n, colour),
                              screen, 255));
        // A tint over opaque colours in one pass: the colours put down, then the tint over them.
        std::vector<uint32_t> tinted = screen;
        TintedOpaqueSpan(tinted.data(), straight.data(), colour, n);
        out = screen;
        OpaqueSpan(out.data(), straight.data(), n);
        SolidOverSpan(out.data(), colour, n);
        EXPECT_EQ(tinted, out);
        // A panel and the text over it in one pass: the colour blended, then the pixels over
        // (wholly transparent and wholly opaque stretches of text included).
        std::vector<uint32_t> text = source;
        if (n >= 80) {
          std::fill(text.begin() + 16, text.begin() + 48, 0u);
          std::fill(text.begin() + 48, text.begin() + 80, 0xFF102030u);
        }
        std::vector<uint32_t> panel = screen;
        SolidThenOverSpan(panel.data(), colour, text.data(), n);
        out = screen;
        SolidOverSpan(out.data(), colour, n);
        OverSpan(out.data(), text.data(), n);
        EXPECT_EQ(panel, out);
        out = screen;
        FillSpan(out.data(), colour, n);
        EXPECT_EQ(out, std::vector<uint32_t>(n, colour));
      }
    }
  });
}

// A rule draw's span against pixman's OVER through an 8-bit mask of each pixel's coverage, for
// coverage tables that hide, show and fade (the loop's shortcuts for values wholly hidden or
// wholly shown, in groups of 32 and 8, and lengths that end mid-group).
TEST(PixelSpans, RuleSpanGivesPixmansBits) {
  ForEachSpanLoops([] {
    std::mt19937 rng(11);
    struct Table {
      int hiddenBelow, shownFrom;  // a ramp between the two
      int scale;                   // the draw's alpha
    };
    for (Table table : {Table{0, 0, 255}, Table{100, 140, 255}, Table{100, 140, 180},
                        Table{256, 256, 255}, Table{-1, 40, 255}, Table{250, 256, 255}}) {
      RuleCover rule;
      for (int v = 0; v < 256; ++v) {
        int c = v < table.hiddenBelow ? 0
                : v >= table.shownFrom
                    ? 255
                    : (v - table.hiddenBelow + 1) * 255 / (table.shownFrom - table.hiddenBelow + 1);
        rule.cover[v] = uint8_t(MulUn8(uint32_t(std::clamp(c, 0, 255)), uint32_t(table.scale)));
      }
      PrepareRuleCover(&rule);
      for (size_t n : {0, 1, 7, 8, 9, 31, 32, 33, 100, 301}) {
        SCOPED_TRACE(testing::Message() << n << " pixels, ramp " << table.hiddenBelow << ".."
                                        << table.shownFrom << " at " << table.scale);
        std::vector<uint32_t> source = RandomPixels(rng, n, true);
        std::vector<uint32_t> screen = RandomPixels(rng, n, false);
        std::vector<uint8_t> values(n);
        // Stretches of one value, as a rule picture has them, and scattered values between.
        for (size_t i = 0; i < n; ++i) {
          values[i] = i > 0 && rng() % 3 != 0 ? values[i - 1] : uint8_t(rng());
        }
        std::vector<uint32_t> out = screen;
        RuleOverSpan(out.data(), source.data(), values.data(), rule, n);
        if (n == 0) continue;
        std::vector<uint8_t> coverage((n + 3) & ~size_t(3));
        for (size_t i = 0; i < n; ++i) coverage[i] = rule.cover[values[i]];
        std::vector<uint32_t> expected = screen;
        Image s = Bits(PIXMAN_a8r8g8b8, source);
        Image d = Bits(PIXMAN_a8r8g8b8, expected);
        Image m(pixman_image_create_bits(PIXMAN_a8, int(n), 1,
                                         reinterpret_cast<uint32_t*>(coverage.data()),
                                         int(coverage.size())));
        pixman_image_composite32(PIXMAN_OP_OVER, s.get(), m.get(), d.get(), 0, 0, 0, 0, 0, 0,
                                 int(n), 1);
        EXPECT_EQ(out, expected);
      }
    }
  });
}

// The runs of a row must hold every pixel that is not transparent, each marked truly.
void ExpectRunsDescribe(const std::vector<uint32_t>& row) {
  std::vector<PixelRun> runs;
  AppendRowRuns(row.data(), int(row.size()), &runs);
  std::vector<int> covered(row.size(), 0);
  int32_t previousEnd = 0;
  for (const PixelRun& run : runs) {
    ASSERT_LE(previousEnd, run.start);
    ASSERT_LT(run.start, run.end);
    ASSERT_LE(run.end, int32_t(row.size()));
    previousEnd = run.end;
    for (int32_t x = run.start; x < run.end; ++x) {
      covered[size_t(x)] = 1;
      if (run.kind == RunKind::kOpaque) {
        ASSERT_EQ(row[size_t(x)] >> 24, 255u) << x;
      }
      if (run.kind == RunKind::kUniform) {
        ASSERT_EQ(row[size_t(x)], run.colour) << x;
      }
    }
  }
  for (size_t x = 0; x < row.size(); ++x) {
    if (row[x] >> 24 != 0) {
      ASSERT_TRUE(covered[x]) << "pixel " << x << " left out";
    }
  }
}

TEST(PixelSpans, RunsHoldEveryVisiblePixel) {
  const uint32_t kClear = 0, kSolid = 0xFF102030u, kHalf = 0x80402010u;
  auto row = [](std::initializer_list<std::pair<int, uint32_t>> parts) {
    std::vector<uint32_t> r;
    for (auto [count, pixel] : parts) r.insert(r.end(), size_t(count), pixel);
    return r;
  };
  const std::vector<std::vector<uint32_t>> rows = {
      row({{1, kClear}}),
      row({{1, kSolid}}),
      row({{1, kHalf}}),
      row({{500, kClear}}),
      row({{40, kSolid}}),
      row({{3, kClear}, {40, kSolid}, {2, kHalf}, {3, kClear}, {20, kSolid}, {30, kClear}}),
      row({{5, kSolid}, {5, kClear}, {5, kSolid}, {17, kHalf}, {1, kSolid}, {17, kHalf}}),
      row({{20, kHalf}, {20, 0x81402010u}, {20, kHalf}}),
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.size() << " pixels");
    ExpectRunsDescribe(r);
  }
  std::mt19937 rng(3);
  for (int i = 0; i < 50; ++i) ExpectRunsDescribe(RandomPixels(rng, 1 + rng() % 200, true));
}

// Frames of pictures that hide one another, partly off screen, drawn whole and as parts, with
// and without frame caching: caching clips, copies opaque runs, skips transparent ones, leaves
// out what later draws hide and draws a window's panel and what lies on it at once, and must
// still give the same pixels.
TEST(PixelSpans, HiddenAndClippedDrawsGiveTheSameFrames) {
  constexpr int kW = 320, kH = 240;
  Platform cached(std::make_unique<HeadlessBackend>(HeadlessOptions{}));
  Platform reference(std::make_unique<HeadlessBackend>(HeadlessOptions{}));
  reference.SetFrameCaching(false);
  std::mt19937 rng(11);
  // A disc with a soft edge, an opaque block with a transparent hole, a one pixel wide column,
  // a picture whose rows are all transparent but two (one of them only in its middle), and a
  // translucent panel.
  std::vector<std::pair<int, int>> sizes = {{200, 180}, {140, 120}, {1, 160}, {100, 80}, {300, 70}};
  auto pixelOf = [&](int which, int x, int y, int w, int h) -> uint32_t {
    switch (which) {
      case 0: {
        double dx = (x - w / 2.0) / (w / 2.0), dy = (y - h / 2.0) / (h / 2.0);
        double edge = (1.0 - std::sqrt(dx * dx + dy * dy)) * 40.0;
        return uint32_t(std::clamp(edge * 255.0, 0.0, 255.0)) << 24 | uint32_t(x & 0x7F) << 9 |
               0x40;
      }
      case 1:
        return x > 40 && x < 80 && y > 20 && y < 100 ? 0u : 0xFF000000u | uint32_t(y & 63) << 18;
      case 2:
        return y % 3 == 0 ? 0x80FF8000u : 0xFF0080FFu;
      case 3:
        if (y == 30) return x >= 37 && x < 61 ? 0x80402010u : 0u;
        return y == 17 ? 0xFF20FF20u : 0u;
      default:
        return 0xC0101830u;
    }
  };
  std::vector<int> images[2];
  Platform* platforms[2] = {&cached, &reference};
  for (int p = 0; p < 2; ++p) {
    platforms[p]->SetScreenMode(kW, kH, 32, 60);
    platforms[p]->InitLibrary();
    for (int which = 0; which < int(sizes.size()); ++which) {
      auto [w, h] = sizes[size_t(which)];
      int memory = platforms[p]->MakeMemoryImage(w, h);
      uint32_t* pixels = platforms[p]->MemoryImagePixels(memory);
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) pixels[y * w + x] = pixelOf(which, x, y, w, h);
      }
      images[p].push_back(platforms[p]->ImageFromMemoryImage(memory));
    }
  }
  // A rule the disc is wiped through, its values in diagonal bands: from one frame to the next
  // only the border moves, and the renderer redraws only the pixels whose coverage changed.
  int rules[2];
  for (int p = 0; p < 2; ++p) {
    int memory = platforms[p]->MakePaletteMemoryImage(200, 180);
    uint8_t* values = platforms[p]->MemoryImageIndexes(memory);
    for (int i = 0; i < 200 * 180; ++i) values[i] = uint8_t((i % 200) * 3 + (i / 200) * 2);
    platforms[p]->RefreshPaletteImage(memory);
    rules[p] = platforms[p]->RuleImageFromMemoryImage(memory);
  }
  for (int frame = 0; frame < 40; ++frame) {
    SCOPED_TRACE(testing::Message() << "frame " << frame);
    struct Draw {
      int image, x, y, alpha, srcX, srcY, w, h;
      bool transparent, rect;
    };
    std::vector<Draw> draws;
    int count = 4 + int(rng() % 8);
    for (int i = 0; i < count; ++i) {
      Draw d;
      d.image = int(rng() % sizes.size());
      d.x = int(rng() % 400) - 100;
      d.y = int(rng() % 300) - 80;
      d.alpha = rng() % 3 == 0 ? int(rng() % 256) : 255;
      d.transparent = rng() % 5 != 0;
      d.rect = rng() % 3 == 0;
      d.srcX = int(rng() % 60) - 10;
      d.srcY = int(rng() % 60) - 10;
      d.w = 1 + int(rng() % 200);
      d.h = 1 + int(rng() % 200);
      draws.push_back(d);
    }
    // The same scene below the window mark for a few frames in a row, so that the base is
    // kept and updated in parts.
    int still = frame % 4 == 0 ? 0 : 1;
    for (int p = 0; p < 2; ++p) {
      Platform& platform = *platforms[p];
      platform.SetDrawBlend(kBlendNone, 0);
      platform.ClearScreen();
      platform.DrawImage(still * 10 - 20, -10, images[p][1], false);
      platform.DrawImage(still * 30, 20, images[p][0], true);
      platform.DrawImage(still * 50 + 100, 40, images[p][0], true);
      platform.MarkFrameBase();
      for (const Draw& d : draws) {
        platform.SetDrawBlend(kBlendAlpha, d.alpha);
        if (d.rect) {
          platform.DrawImageRect(d.x, d.y, d.srcX, d.srcY, d.w, d.h, images[p][size_t(d.image)],
                                 d.transparent);
        } else {
          platform.DrawImage(d.x, d.y, images[p][size_t(d.image)], d.transparent);
        }
      }
      // A message window: a translucent panel and a picture lying on it (drawn in one pass with
      // the panel), or reaching past it every third frame (drawn after it).
      const int wx = frame * 13 % 360 - 60, wy = 150 + frame % 5;
      platform.SetDrawBlend(kBlendAlpha, 255);
      platform.DrawImage(wx, wy, images[p][4], true);
      const int reach = frame % 3 == 0 ? 100 : 0;
      if (frame % 4 == 1) {
        // A picture with an opaque middle hides part of the panel: drawn after it.
        platform.DrawImageRect(wx + 20 + reach, wy + 10, 30, 30, 150, 40, images[p][0], true);
      } else {
        platform.DrawImageRect(wx + 20 + reach, wy + 10, 0, 10, 100, 40, images[p][3], true);
      }
      // Every other frame an opaque block over part of both: the panel is drawn only where it
      // stays visible, the picture on it with it.
      if (frame % 2 == 0) platform.DrawImage(wx + 150, wy + 40, images[p][1], false);
      platform.SetDrawBlend(kBlendAlpha, 96);
      platform.DrawRectangle(10, 10, 300, 200, 0x203040, true);
      platform.SetDrawBlend(kBlendAlpha, 255);
      platform.DrawImageThroughRule(-23, 37, images[p][0], rules[p], frame * 9 % 256, 40);
    }
    const uint32_t* a = cached.ScreenPixels();
    const uint32_t* b = reference.ScreenPixels();
    for (int i = 0; i < kW * kH; ++i) {
      ASSERT_EQ(a[i], b[i]) << "pixel " << i % kW << "," << i / kW;
    }
  }
}

}  // namespace
}  // namespace koru
