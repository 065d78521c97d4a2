// Draws of the software renderer on a small screen whose every pixel is known.

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/headless/headless_backend.h"
#include "platform/platform.h"
#include "platform/png_file.h"

namespace koru {
namespace {

constexpr int kW = 8;
constexpr int kH = 8;
constexpr uint32_t kBlue = 0xFF0000FFu;
constexpr uint32_t kRed = 0xFFFF0000u;

// A distinct opaque colour for every pixel of a small picture, so a wrong source pixel shows.
uint32_t Coded(int x, int y) {
  return 0xFF000000u | uint32_t(x * 16 + 1) << 16 | uint32_t(y * 16 + 1) << 8 | 0x40;
}

class RendererTest : public ::testing::Test {
 protected:
  RendererTest() : platform(std::make_unique<HeadlessBackend>(HeadlessOptions{})) {
    platform.SetScreenMode(kW, kH, 32, 60);
    platform.InitLibrary();
  }

  // A drawable image made from the given straight-alpha pixels.
  int Image(int w, int h, const std::vector<uint32_t>& pixels) {
    int memory = platform.MakeMemoryImage(w, h);
    std::copy(pixels.begin(), pixels.end(), platform.MemoryImagePixels(memory));
    int image = platform.ImageFromMemoryImage(memory);
    platform.DeleteMemoryImage(memory);
    return image;
  }
  int CodedImage(int w, int h) {
    std::vector<uint32_t> pixels;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) pixels.push_back(Coded(x, y));
    return Image(w, h, pixels);
  }
  // A rule image from a palette memory image holding `values` as indexes.
  int Rule(int w, int h, const std::vector<uint8_t>& values) {
    int memory = platform.MakePaletteMemoryImage(w, h);
    std::copy(values.begin(), values.end(), platform.MemoryImageIndexes(memory));
    platform.RefreshPaletteImage(memory);
    int rule = platform.RuleImageFromMemoryImage(memory);
    platform.DeleteMemoryImage(memory);
    return rule;
  }
  void FillScreen(uint32_t colour) {
    platform.SetDrawBlend(kBlendNone, 0);
    platform.DrawRectangle(0, 0, kW, kH, colour & 0xFFFFFF, true);
  }
  uint32_t Pixel(int x, int y) const { return platform.ScreenPixels()[y * kW + x]; }

  Platform platform;
};

// Channels may differ by one: pixman and the rule loop round the same blends independently.
::testing::AssertionResult Near(uint32_t actual, uint32_t expected) {
  for (int shift = 0; shift < 32; shift += 8) {
    int a = int(actual >> shift & 0xFF);
    int e = int(expected >> shift & 0xFF);
    if (std::abs(a - e) > 1) {
      char text[64];
      std::snprintf(text, sizeof text, "0x%08X, expected 0x%08X", actual, expected);
      return ::testing::AssertionFailure() << text;
    }
  }
  return ::testing::AssertionSuccess();
}

struct BlendCase {
  const char* name;
  int mode;
  int alpha;
  bool transparent;
  uint32_t source;
  uint32_t expected;  // drawn over opaque blue
};

TEST_F(RendererTest, BlendsOnePixelByModeAndAlpha) {
  const BlendCase cases[] = {
      {"opaque", kBlendAlpha, 255, false, kRed, kRed},
      {"opaque ignores alpha", kBlendAlpha, 255, false, 0x40FF0000u, kRed},
      {"opaque ignores alpha 0", kBlendAlpha, 255, false, 0x0000FF00u, 0xFF00FF00u},
      {"transparent solid", kBlendAlpha, 255, true, kRed, kRed},
      {"transparent half", kBlendAlpha, 255, true, 0x80FF0000u, 0xFF80007Fu},
      {"transparent alpha 0", kBlendAlpha, 255, true, 0x00FFFFFFu, kBlue},
      {"global 128 opaque", kBlendAlpha, 128, false, 0x10FF0000u, 0xFF80007Fu},
      {"global 128 transparent", kBlendAlpha, 128, true, 0x80FF0000u, 0xFF4000BFu},
      {"global 0 opaque", kBlendAlpha, 0, false, kRed, kBlue},
      {"global 0 transparent", kBlendAlpha, 0, true, kRed, kBlue},
      {"no blend ignores param", kBlendNone, 0, false, kRed, kRed},
      {"alpha above 255 clamps", kBlendAlpha, 999, true, kRed, kRed},
  };
  for (const BlendCase& c : cases) {
    SCOPED_TRACE(c.name);
    FillScreen(kBlue);
    int image = Image(1, 1, {c.source});
    platform.SetDrawBlend(c.mode, c.alpha);
    EXPECT_EQ(platform.DrawImage(3, 4, image, c.transparent), 0);
    EXPECT_TRUE(Near(Pixel(3, 4), c.expected));
    EXPECT_EQ(Pixel(3, 4) >> 24, 0xFFu) << "the screen stays opaque";
    EXPECT_EQ(Pixel(2, 4), kBlue);
    EXPECT_EQ(Pixel(4, 4), kBlue);
    platform.DeleteImage(image);
  }
}

// Every screen pixel after drawing a coded w x h picture's rectangle (sx, sy, rw, rh) at (x, y)
// must be the source pixel it covers, or untouched black.
void ExpectPlaced(const uint32_t* screen, int x, int y, int sx, int sy, int rw, int rh, int w,
                  int h) {
  for (int py = 0; py < kH; ++py) {
    for (int px = 0; px < kW; ++px) {
      int64_t ix = int64_t(px) - x + sx;
      int64_t iy = int64_t(py) - y + sy;
      bool inside = ix >= sx && ix < int64_t(sx) + rw && iy >= sy && iy < int64_t(sy) + rh &&
                    ix >= 0 && ix < w && iy >= 0 && iy < h;
      uint32_t expected = inside ? Coded(int(ix), int(iy)) : 0xFF000000u;
      ASSERT_EQ(screen[py * kW + px], expected) << "at " << px << "," << py;
    }
  }
}

TEST_F(RendererTest, DrawsClipAtEveryEdge) {
  struct Case {
    int x, y, sx, sy, rw, rh;
  };
  const Case cases[] = {
      {2, 2, 0, 0, 4, 4},      // inside
      {-2, -1, 0, 0, 4, 4},    // off the left and top
      {6, 5, 0, 0, 4, 4},      // off the right and bottom
      {-3, 6, 0, 0, 4, 4},     // bottom-left corner
      {7, -3, 0, 0, 4, 4},     // top-right corner
      {100, 100, 0, 0, 4, 4},  // wholly outside
      {-4, 0, 0, 0, 4, 4},     // just outside on the left
      {INT_MIN, INT_MAX, 0, 0, 4, 4},
      {1, 1, 1, 2, 2, 2},    // a sub-rectangle
      {1, 1, -1, -1, 3, 3},  // a sub-rectangle reaching outside the source
      {-1, 6, 2, 1, 5, 9},   // both at once
      {0, 0, 3, 3, INT_MAX, INT_MAX},
  };
  int image = CodedImage(4, 4);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y << " src " << c.sx << "," << c.sy << " "
                                      << c.rw << "x" << c.rh);
    platform.ClearScreen();
    bool whole = c.sx == 0 && c.sy == 0 && c.rw == 4 && c.rh == 4;
    int result = whole ? platform.DrawImage(c.x, c.y, image, false)
                       : platform.DrawImageRect(c.x, c.y, c.sx, c.sy, c.rw, c.rh, image, false);
    EXPECT_EQ(result, 0);
    ExpectPlaced(platform.ScreenPixels(), c.x, c.y, c.sx, c.sy, c.rw, c.rh, 4, 4);
    // A transparent draw of opaque pixels lands the same.
    platform.ClearScreen();
    if (whole) {
      platform.DrawImage(c.x, c.y, image, true);
      ExpectPlaced(platform.ScreenPixels(), c.x, c.y, c.sx, c.sy, c.rw, c.rh, 4, 4);
    }
  }
}

TEST_F(RendererTest, StretchesByNearestPixel) {
  // 2 x 2 picture of four colours, drawn 4 x 4: each source pixel becomes a 2 x 2 block.
  const uint32_t quad[4] = {0xFF110000u, 0xFF002200u, 0xFF000033u, 0xFF444444u};
  int image = Image(2, 2, {quad[0], quad[1], quad[2], quad[3]});
  struct Case {
    int x1, y1, x2, y2;
  };
  for (Case c : {Case{1, 1, 5, 5}, Case{-2, -2, 2, 2}, Case{6, 5, 10, 9}}) {
    SCOPED_TRACE(::testing::Message() << c.x1 << "," << c.y1);
    platform.ClearScreen();
    EXPECT_EQ(platform.DrawImageStretched(c.x1, c.y1, c.x2, c.y2, image, false), 0);
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        bool inside = x >= c.x1 && x < c.x2 && y >= c.y1 && y < c.y2;
        uint32_t expected = inside ? quad[(y - c.y1) / 2 * 2 + (x - c.x1) / 2] : 0xFF000000u;
        ASSERT_EQ(Pixel(x, y), expected) << x << "," << y;
      }
    }
  }

  // Down: a 4 x 4 picture of 2 x 2 blocks drawn 2 x 2 keeps one pixel of each block.
  std::vector<uint32_t> blocks;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) blocks.push_back(quad[y / 2 * 2 + x / 2]);
  int big = Image(4, 4, blocks);
  platform.ClearScreen();
  platform.DrawImageStretched(3, 3, 5, 5, big, true);
  EXPECT_EQ(Pixel(3, 3), quad[0]);
  EXPECT_EQ(Pixel(4, 3), quad[1]);
  EXPECT_EQ(Pixel(3, 4), quad[2]);
  EXPECT_EQ(Pixel(4, 4), quad[3]);
  EXPECT_EQ(Pixel(5, 5), 0xFF000000u);

  // Stretched draws blend like plain ones; an empty rectangle draws nothing.
  FillScreen(kBlue);
  int half = Image(1, 1, {0x80FF0000u});
  platform.SetDrawBlend(kBlendAlpha, 128);
  platform.DrawImageStretched(0, 0, 3, 2, half, true);
  EXPECT_TRUE(Near(Pixel(2, 1), 0xFF4000BFu));
  EXPECT_EQ(Pixel(3, 1), kBlue);
  platform.SetDrawBlend(kBlendNone, 0);
  EXPECT_EQ(platform.DrawImageStretched(5, 5, 5, 7, half, false), 0);
  EXPECT_EQ(platform.DrawImageStretched(5, 5, 3, 3, half, false), 0);
  EXPECT_EQ(Pixel(5, 5), kBlue);
  EXPECT_EQ(Pixel(4, 4), kBlue);
}

TEST_F(RendererTest, RuleDrawFollowsBorderAndRange) {
  // Red through a rule of four values over blue. Coverage of value r at border b and range R:
  // (r + R - b * (255 + R) / 255) * 255 / R, clamped.
  int image = Image(4, 1, {kRed, kRed, kRed, kRed});
  int rule = Rule(4, 1, {0, 128, 170, 255});
  struct Case {
    int border, range;
    uint32_t expected[4];
  };
  const Case cases[] = {
      {0, 64, {kRed, kRed, kRed, kRed}},
      {0, 1, {kRed, kRed, kRed, kRed}},
      {255, 64, {kBlue, kBlue, kBlue, kBlue}},
      {255, 1, {kBlue, kBlue, kBlue, kBlue}},
      {128, 1, {kBlue, kRed, kRed, kRed}},  // hard edge: values above 128 (and 128 itself)
      {129, 1, {kBlue, kBlue, kRed, kRed}},
      {128, 64, {kBlue, 0xFF7F0080u, kRed, kRed}},  // 128 is half-way through its fade
      {32, 64, {0xFF5F00A0u, kRed, kRed, kRed}},    // value 0 still partly shown
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "border " << c.border << " range " << c.range);
    FillScreen(kBlue);
    platform.SetDrawBlend(kBlendNone, 0);
    EXPECT_EQ(platform.DrawImageThroughRule(2, 3, image, rule, c.border, c.range), 0);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(Near(Pixel(2 + i, 3), c.expected[i])) << i;
    EXPECT_EQ(Pixel(1, 3), kBlue);
    EXPECT_EQ(Pixel(6, 3), kBlue);
  }

  // Global alpha scales the coverage; the rule set with SetRuleImage serves rule -1.
  FillScreen(kBlue);
  platform.SetRuleImage(rule);
  platform.SetDrawBlend(kBlendAlpha, 128);
  EXPECT_EQ(platform.DrawImageThroughRule(0, 0, image, -1, 0, 64), 0);
  EXPECT_TRUE(Near(Pixel(0, 0), 0xFF80007Fu));
  EXPECT_EQ(platform.DrawImageThroughRule(0, 1, image, -1, 128, 64), 0);
  EXPECT_TRUE(Near(Pixel(1, 1), 0xFF4000BFu));

  // The picture's own alpha counts too, and transparent pixels stay out.
  FillScreen(kBlue);
  platform.SetDrawBlend(kBlendNone, 0);
  int faint = Image(2, 1, {0x80FF0000u, 0x00FFFFFFu});
  int open = Rule(2, 1, {255, 255});
  platform.DrawImageThroughRule(0, 0, faint, open, 128, 1);
  EXPECT_TRUE(Near(Pixel(0, 0), 0xFF80007Fu));
  EXPECT_EQ(Pixel(1, 0), kBlue);
}

TEST_F(RendererTest, RuleIsStretchedOverThePictureAndClipped) {
  // A 2 x 1 rule over an 8 x 2 picture: the left half follows value 0, the right half 255.
  int image = Image(8, 2, std::vector<uint32_t>(16, kRed));
  int rule = Rule(2, 1, {0, 255});
  for (int x : {0, -3, 3}) {
    SCOPED_TRACE(x);
    FillScreen(kBlue);
    platform.DrawImageThroughRule(x, 6, image, rule, 128, 1);
    for (int px = 0; px < kW; ++px) {
      int ix = px - x;
      uint32_t expected = ix >= 4 && ix < 8 ? kRed : kBlue;
      EXPECT_EQ(Pixel(px, 6), expected) << px;
      EXPECT_EQ(Pixel(px, 7), expected) << px;
      EXPECT_EQ(Pixel(px, 5), kBlue);
    }
  }

  // A rule from a 32-bit image takes the grey level.
  int memory = platform.MakeMemoryImage(1, 1);
  platform.MemoryImagePixels(memory)[0] = 0xFF808080u;  // grey 128
  int grey = platform.RuleImageFromMemoryImage(memory);
  FillScreen(kBlue);
  platform.DrawImageThroughRule(0, 0, image, grey, 127, 1);
  EXPECT_EQ(Pixel(0, 0), kRed);
  platform.DrawImageThroughRule(0, 0, image, grey, 129, 1);
  EXPECT_EQ(Pixel(0, 0), kRed);  // unchanged: the second draw shows nothing
  FillScreen(kBlue);
  platform.DrawImageThroughRule(0, 0, image, grey, 129, 1);
  EXPECT_EQ(Pixel(0, 0), kBlue);
}

TEST_F(RendererTest, ScreenCaptureRoundTrip) {
  int coded = CodedImage(kW, kH);
  platform.DrawImage(0, 0, coded, false);
  std::vector<uint32_t> before(platform.ScreenPixels(), platform.ScreenPixels() + kW * kH);

  int shot = platform.MakeScreenImage(kW, kH);
  ASSERT_GE(shot, 0);
  EXPECT_EQ(platform.CopyScreenToImage(0, 0, kW, kH, shot), 0);
  platform.ClearScreen();
  platform.DrawImage(0, 0, shot, false);
  EXPECT_EQ(std::vector<uint32_t>(platform.ScreenPixels(), platform.ScreenPixels() + kW * kH),
            before);

  // A rectangle reaching off the screen: screen (0,0) lands at image (2,2); what lies outside
  // the screen or the image keeps the image's black.
  int small = platform.MakeScreenImage(4, 4);
  platform.DrawImage(0, 0, coded, false);
  EXPECT_EQ(platform.CopyScreenToImage(-2, -2, 9, 9, small), 0);
  platform.ClearScreen();
  platform.DrawImage(0, 0, small, false);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(Pixel(x, y), x >= 2 && y >= 2 ? Coded(x - 2, y - 2) : 0xFF000000u) << x << y;

  // A drawable image is a snapshot: later writes to the memory image do not reach it.
  FillScreen(kBlue);
  int memory = platform.MakeOpaqueMemoryImage(1, 1);
  int snap = platform.ImageFromMemoryImage(memory);
  platform.FillMemoryImage(memory, 255, 0, 0, 255);
  platform.DrawImage(7, 7, snap, false);
  EXPECT_EQ(Pixel(7, 7), 0xFF000000u);
}

// An image written again in place from its memory image draws what an image made anew from it
// draws, transparently and opaquely, with frame caching on (the frame before compared with the
// one after) and whatever was recorded before the write; the rows' runs follow the new pixels.
TEST_F(RendererTest, ImageUpdatedInPlaceDrawsLikeANewOne) {
  Platform reference(std::make_unique<HeadlessBackend>(HeadlessOptions{}));
  reference.SetScreenMode(kW, kH, 32, 60);
  reference.InitLibrary();
  reference.SetFrameCaching(false);
  int memory = platform.MakeOpaqueMemoryImage(6, 6);  // opaque: no straight colours kept yet
  uint32_t* pixels = platform.MemoryImagePixels(memory);
  for (int i = 0; i < 36; ++i) pixels[i] = Coded(i % 6, i / 6);
  int image = platform.ImageFromMemoryImage(memory);
  auto frame = [&](Platform& p, int picture, bool transparent) {
    p.SetDrawBlend(kBlendNone, 0);
    p.DrawRectangle(0, 0, kW, kH, 0x203040, true);
    p.DrawImage(1, 2, picture, transparent);
    return std::vector<uint32_t>(p.ScreenPixels(), p.ScreenPixels() + kW * kH);
  };
  frame(platform, image, true);
  const struct {
    int x1, y1, x2, y2;
    uint32_t pixel;
  } writes[] = {
      {1, 1, 3, 2, 0x80FF8000u},  // translucent: the picture is no longer opaque
      {0, 0, 6, 6, 0x00000000u},  // the whole picture transparent
      {2, 3, 5, 6, 0xFF00FF00u},  // opaque again in part
      {4, 4, 9, 9, 0x40102030u},  // a box reaching past the picture is cut to it
  };
  for (const auto& w : writes) {
    for (int y = std::max(w.y1, 0); y < std::min(w.y2, 6); ++y)
      for (int x = std::max(w.x1, 0); x < std::min(w.x2, 6); ++x) pixels[y * 6 + x] = w.pixel;
    int copy = reference.MakeMemoryImage(6, 6);
    std::copy(pixels, pixels + 36, reference.MemoryImagePixels(copy));
    int fresh = reference.ImageFromMemoryImage(copy);
    // A draw recorded before the write still shows the picture as it was.
    platform.SetDrawBlend(kBlendNone, 0);
    platform.DrawImage(1, 2, image, false);
    ASSERT_EQ(platform.UpdateImageFromMemoryImage(image, memory, w.x1, w.y1, w.x2, w.y2), 0);
    for (bool transparent : {true, false}) {
      EXPECT_EQ(frame(platform, image, transparent), frame(reference, fresh, transparent))
          << w.x1 << "," << w.y1 << " transparent " << transparent;
    }
  }
  // Nothing to write changes nothing; another size or a missing image is refused.
  EXPECT_EQ(platform.UpdateImageFromMemoryImage(image, memory, 3, 3, 3, 5), 0);
  int other = platform.MakeMemoryImage(5, 6);
  EXPECT_EQ(platform.UpdateImageFromMemoryImage(image, other, 0, 0, 5, 6), -1);
  EXPECT_EQ(platform.UpdateImageFromMemoryImage(-1, memory, 0, 0, 6, 6), -1);
  EXPECT_EQ(platform.UpdateImageFromMemoryImage(image, -1, 0, 0, 6, 6), -1);
}

// A drawable image made from a sealed memory image shares its pixels: it draws what one made
// from an unsealed copy draws (opaque and translucent pictures, drawn both ways), keeps its
// pixels when the memory image is written afterwards or deleted, and writing the drawable
// (a screen capture, an update in place) never reaches the memory image.
TEST_F(RendererTest, SealedMemoryImageIsSharedAndNeverWrittenThrough) {
  Platform reference(std::make_unique<HeadlessBackend>(HeadlessOptions{}));
  reference.SetScreenMode(kW, kH, 32, 60);
  reference.InitLibrary();
  auto frame = [](Platform& p, int picture, bool transparent) {
    p.SetDrawBlend(kBlendNone, 0);
    p.DrawRectangle(0, 0, kW, kH, 0x203040, true);
    p.DrawImage(1, 2, picture, transparent);
    return std::vector<uint32_t>(p.ScreenPixels(), p.ScreenPixels() + kW * kH);
  };
  auto fresh = [&](const std::vector<uint32_t>& pixels) {
    int copy = reference.MakeMemoryImage(6, 6);
    std::copy(pixels.begin(), pixels.end(), reference.MemoryImagePixels(copy));
    return reference.ImageFromMemoryImage(copy);
  };
  for (bool opaque : {true, false}) {
    std::vector<uint32_t> pixels;
    for (int i = 0; i < 36; ++i) {
      pixels.push_back(opaque || i % 3 != 0 ? Coded(i % 6, i / 6) : 0x80402010u);
    }
    int memory = platform.MakeMemoryImage(6, 6);
    std::copy(pixels.begin(), pixels.end(), platform.MemoryImagePixels(memory));
    platform.SealMemoryImage(memory);
    int image = platform.ImageFromMemoryImage(memory);
    int before = fresh(pixels);
    for (bool transparent : {true, false}) {
      EXPECT_EQ(frame(platform, image, transparent), frame(reference, before, transparent));
    }

    // Written: the memory image changes, the drawable made before does not.
    std::fill_n(platform.GetMemoryImage(memory)->pixels.data(), 36, kRed);
    EXPECT_EQ(platform.ReadMemoryImage(memory)->pixels[0], kRed);
    EXPECT_EQ(frame(platform, image, true), frame(reference, before, true)) << opaque;
    int red = platform.ImageFromMemoryImage(memory);
    EXPECT_EQ(frame(platform, red, false),
              frame(reference, fresh(std::vector<uint32_t>(36, kRed)), false));

    // Deleted: the drawable still draws what it was made from.
    platform.SealMemoryImage(memory);
    int shared = platform.ImageFromMemoryImage(memory);
    platform.DeleteMemoryImage(memory);
    EXPECT_EQ(frame(platform, image, false), frame(reference, before, false)) << opaque;
    EXPECT_EQ(frame(platform, shared, false), frame(platform, red, false)) << opaque;

    // The drawable written: a capture of the screen, an update from another memory image.
    int again = platform.MakeMemoryImage(6, 6);
    std::copy(pixels.begin(), pixels.end(), platform.MemoryImagePixels(again));
    platform.SealMemoryImage(again);
    int captured = platform.ImageFromMemoryImage(again);
    frame(platform, red, false);
    ASSERT_EQ(platform.CopyScreenToImage(1, 2, 7, 8, captured), 0);
    EXPECT_EQ(platform.ReadMemoryImage(again)->pixels, pixels) << opaque;
    EXPECT_EQ(frame(platform, captured, false), frame(platform, red, false)) << opaque;
    int updated = platform.ImageFromMemoryImage(again);
    int source = platform.MakeMemoryImage(6, 6);
    std::fill_n(platform.MemoryImagePixels(source), 36, kBlue);
    ASSERT_EQ(platform.UpdateImageFromMemoryImage(updated, source, 0, 0, 3, 6), 0);
    EXPECT_EQ(platform.ReadMemoryImage(again)->pixels, pixels) << opaque;
    std::vector<uint32_t> half = pixels;
    for (int i = 0; i < 36; ++i) {
      if (i % 6 < 3) half[size_t(i)] = kBlue;
    }
    for (bool transparent : {true, false}) {
      EXPECT_EQ(frame(platform, updated, transparent),
                frame(reference, fresh(half), transparent))
          << opaque << " " << transparent;
    }
  }
}

TEST_F(RendererTest, InvalidHandlesDrawNothing) {
  FillScreen(kBlue);
  int image = Image(1, 1, {kRed});
  int rule = Rule(1, 1, {255});
  EXPECT_EQ(platform.ImageCount(), 2);
  platform.DeleteImage(image);
  // The freed slot is taken again, but the old handle stays dead.
  int other = Image(1, 1, {kRed});
  EXPECT_NE(other, image);
  EXPECT_EQ(platform.ImageCount(), 2);
  int w = 7, h = 7;
  for (int bad : {-1, image, 12345, INT_MAX, rule}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(platform.DrawImage(0, 0, bad, true), -1);
    EXPECT_EQ(platform.DrawImageStretched(0, 0, 4, 4, bad, true), -1);
    EXPECT_EQ(platform.DrawImageRect(0, 0, 0, 0, 1, 1, bad, false), -1);
    EXPECT_EQ(platform.DrawImageThroughRule(0, 0, bad, rule, 0, 64), -1);
    EXPECT_EQ(platform.CopyScreenToImage(0, 0, 1, 1, bad), -1);
    platform.DeleteImage(bad == rule ? -1 : bad);
  }
  EXPECT_EQ(platform.DrawImageThroughRule(0, 0, other, other, 0, 64), -1);  // not a rule
  EXPECT_EQ(platform.DrawImageThroughRule(0, 0, other, -1, 0, 64), -1);     // no rule set
  EXPECT_EQ(platform.GetImageSize(image, &w, &h), -1);
  EXPECT_EQ(w, 7);
  EXPECT_EQ(platform.GetImageSize(rule, &w, &h), 0);
  EXPECT_EQ(w, 1);
  EXPECT_EQ(platform.GetImageSize(other, &w, &h), 0) << "deleting a dead handle spares its slot";
  EXPECT_EQ(platform.ImageCount(), 2);
  EXPECT_EQ(platform.ImageFromMemoryImage(-1), -1);
  EXPECT_EQ(platform.RuleImageFromMemoryImage(99), -1);
  EXPECT_EQ(platform.MakeScreenImage(0, 5), -1);
  EXPECT_EQ(platform.MakeScreenImage(100000, 1), -1);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) ASSERT_EQ(Pixel(x, y), kBlue);

  platform.DeleteAllImages();
  EXPECT_EQ(platform.ImageCount(), 0);
  EXPECT_EQ(platform.DrawImage(0, 0, other, false), -1);
}

TEST_F(RendererTest, RectanglesFillAndOutline) {
  platform.ClearScreen();
  platform.SetDrawBlend(kBlendAlpha, 128);
  platform.DrawRectangle(1, 1, 5, 4, 0xFF0000, false);
  // The outline's corners are blended once, like its edges; the inside stays.
  EXPECT_TRUE(Near(Pixel(1, 1), 0xFF800000u));
  EXPECT_EQ(Pixel(1, 1), Pixel(2, 1));
  EXPECT_EQ(Pixel(4, 3), Pixel(4, 2));
  EXPECT_EQ(Pixel(2, 2), 0xFF000000u);
  EXPECT_EQ(Pixel(5, 1), 0xFF000000u);
  EXPECT_EQ(Pixel(1, 4), 0xFF000000u);
  platform.SetDrawBlend(kBlendNone, 0);
  platform.DrawRectangle(kW + 3, -5, 6, kH - 1, 0x00FF00, true);  // corners swapped, clipped
  for (int y = 0; y < kH; ++y) {
    EXPECT_EQ(Pixel(6, y), y < kH - 1 ? 0xFF00FF00u : 0xFF000000u);
    EXPECT_EQ(Pixel(7, y), y < kH - 1 ? 0xFF00FF00u : 0xFF000000u);
  }
  platform.ClearScreen();
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) ASSERT_EQ(Pixel(x, y), 0xFF000000u);
}

// Picture files: uncompressed BMP in both row orders and PNG; anything else is refused.
std::vector<uint8_t> Bmp(int w, int h, int bits, const std::vector<uint32_t>& pixels,
                         bool topDown) {
  int stride = (w * bits + 31) / 32 * 4;
  std::vector<uint8_t> out(54 + size_t(stride) * h, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> (8 * i));
  };
  out[0] = 'B';
  out[1] = 'M';
  put32(2, uint32_t(out.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, uint32_t(w));
  put32(22, uint32_t(topDown ? -h : h));
  out[26] = 1;
  out[28] = uint8_t(bits);
  for (int y = 0; y < h; ++y) {
    int fileRow = topDown ? y : h - 1 - y;
    for (int x = 0; x < w; ++x) {
      uint32_t p = pixels[size_t(y) * w + x];
      uint8_t* at = &out[54 + size_t(fileRow) * stride + size_t(x) * (bits / 8)];
      at[0] = uint8_t(p);
      at[1] = uint8_t(p >> 8);
      at[2] = uint8_t(p >> 16);
      if (bits == 32) at[3] = uint8_t(p >> 24);
    }
  }
  return out;
}

TEST_F(RendererTest, LoadsPictureFiles) {
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("koru_renderer_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto write = [&](const char* name, const std::vector<uint8_t>& bytes) {
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return (dir / name).string();
  };
  const std::vector<uint32_t> three = {Coded(0, 0), Coded(1, 0), Coded(2, 0),
                                       Coded(0, 1), Coded(1, 1), Coded(2, 1)};
  std::vector<uint32_t> noAlpha = three;
  for (uint32_t& p : noAlpha) p &= 0x00FFFFFF;  // a 32-bit file with an unused fourth byte
  std::string png = (dir / "p.png").string();
  ASSERT_TRUE(WritePng(png, three.data(), 3, 2, true, nullptr));
  const std::string files[] = {
      write("a.bmp", Bmp(3, 2, 24, three, false)),
      write("b.bmp", Bmp(3, 2, 32, three, true)),
      write("c.bmp", Bmp(3, 2, 32, noAlpha, false)),
      png,
  };
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    int image = platform.LoadImageFile(file);
    ASSERT_GE(image, 0);
    int w = 0, h = 0;
    platform.GetImageSize(image, &w, &h);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    platform.ClearScreen();
    platform.DrawImage(0, 0, image, true);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) EXPECT_EQ(Pixel(x, y), Coded(x, y));
  }
  // A half-transparent 32-bit bitmap keeps its alpha.
  int faint = platform.LoadImageFile(write("d.bmp", Bmp(1, 1, 32, {0x80FF0000u}, false)));
  FillScreen(kBlue);
  platform.DrawImage(0, 0, faint, true);
  EXPECT_TRUE(Near(Pixel(0, 0), 0xFF80007Fu));

  std::vector<uint8_t> truncated = Bmp(3, 2, 24, three, false);
  truncated.resize(truncated.size() - 4);  // into the last pixel
  std::vector<uint8_t> huge = Bmp(1, 1, 24, {0}, false);
  huge[18] = huge[19] = huge[20] = 0x7F;  // width far beyond the data and the size limit
  std::vector<uint8_t> eightBit = Bmp(4, 1, 24, {0, 0, 0, 0}, false);
  eightBit[28] = 8;
  const std::string bad[] = {
      write("t.bmp", truncated),
      write("h.bmp", huge),
      write("e.bmp", eightBit),
      write("x.bmp", {'B', 'M', 0, 0}),
      write("n.png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 1, 2}),
      write("z.txt", {'h', 'i'}),
      (dir / "missing.bmp").string(),
  };
  int count = platform.ImageCount();
  for (const std::string& file : bad) EXPECT_EQ(platform.LoadImageFile(file), -1) << file;
  EXPECT_EQ(platform.ImageCount(), count);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace koru
