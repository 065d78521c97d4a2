#include "graphics/blend.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/platform.h"

namespace koru {

namespace {

// The part of a copy or blend that lies inside both images: `width` x `height` pixels from
// (srcX, srcY) of the source to (dstX, dstY) of the destination. Arithmetic in 64 bits so
// that extreme coordinates cannot overflow.
struct ClippedArea {
  int srcX = 0, srcY = 0, dstX = 0, dstY = 0, width = 0, height = 0;
};

ClippedArea Clip(const MemoryImage& dst, int64_t dx, int64_t dy, const MemoryImage& src, int64_t x1,
                 int64_t y1, int64_t x2, int64_t y2) {
  ClippedArea area;
  // The source rectangle to the source; the destination moves with a clipped corner.
  if (x1 < 0) {
    dx -= x1;
    x1 = 0;
  }
  if (y1 < 0) {
    dy -= y1;
    y1 = 0;
  }
  x2 = std::min<int64_t>(x2, src.width);
  y2 = std::min<int64_t>(y2, src.height);
  // The destination to the destination; the source moves with it.
  if (dx < 0) {
    x1 -= dx;
    dx = 0;
  }
  if (dy < 0) {
    y1 -= dy;
    dy = 0;
  }
  const int64_t w = std::min<int64_t>(x2 - x1, dst.width - dx);
  const int64_t h = std::min<int64_t>(y2 - y1, dst.height - dy);
  if (w <= 0 || h <= 0) return area;
  area = {static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(dx),
          static_cast<int>(dy), static_cast<int>(w),  static_cast<int>(h)};
  return area;
}

bool HasPixels(const MemoryImage& image) {
  return image.width > 0 && image.height > 0 &&
         image.pixels.size() >= static_cast<size_t>(image.width) * image.height;
}

}  // namespace

void BlendMemoryImage(MemoryImage& dst, int x, int y, const MemoryImage& src) {
  if (!HasPixels(dst) || !HasPixels(src)) return;
  const ClippedArea area = Clip(dst, x, y, src, 0, 0, src.width, src.height);
  for (int row = 0; row < area.height; ++row) {
    const uint32_t* s =
        src.pixels.data() + static_cast<size_t>(area.srcY + row) * src.width + area.srcX;
    uint32_t* d = dst.pixels.data() + static_cast<size_t>(area.dstY + row) * dst.width + area.dstX;
    for (int i = 0; i < area.width; ++i) {
      const uint32_t sp = s[i];
      const uint32_t dp = d[i];
      const uint32_t a = sp >> 24;
      const uint32_t na = 255 - a;
      // Blue and red side by side in 16-bit lanes, green alone: no lane can carry into the
      // next, since (255 - a) * d + a * s <= 255 * 255. The weights sum to 255 but the result
      // is divided by 256, an engine quirk kept on purpose: an opaque source pixel loses one
      // step (white 255 becomes 254), and a fully transparent one still darkens the
      // destination to d * 255 / 256.
      const uint32_t rb = (((dp & 0x00FF00FFu) * na + (sp & 0x00FF00FFu) * a) >> 8) & 0x00FF00FFu;
      const uint32_t g = (((dp & 0x0000FF00u) * na + (sp & 0x0000FF00u) * a) >> 8) & 0x0000FF00u;
      d[i] = (dp & 0xFF000000u) | rb | g;
    }
  }
}

void CopyMemoryImage(MemoryImage& dst, int x, int y, const MemoryImage& src) {
  CopyMemoryImageRect(dst, x, y, src, 0, 0, src.width, src.height);
}

void CopyMemoryImageRect(MemoryImage& dst, int dx, int dy, const MemoryImage& src, int srcX1,
                         int srcY1, int srcX2, int srcY2) {
  if (!HasPixels(dst) || !HasPixels(src)) return;
  const ClippedArea area = Clip(dst, dx, dy, src, srcX1, srcY1, srcX2, srcY2);
  if (area.width == 0) return;
  const size_t rowBytes = static_cast<size_t>(area.width) * 4;
  auto copyRow = [&](int row) {
    std::memmove(dst.pixels.data() + static_cast<size_t>(area.dstY + row) * dst.width + area.dstX,
                 src.pixels.data() + static_cast<size_t>(area.srcY + row) * src.width + area.srcX,
                 rowBytes);
  };
  // Within one image a copy downwards must start at the bottom row, or it would read rows it
  // has already overwritten.
  if (&dst == &src && area.dstY > area.srcY) {
    for (int row = area.height - 1; row >= 0; --row) copyRow(row);
  } else {
    for (int row = 0; row < area.height; ++row) copyRow(row);
  }
}

void FillMemoryImageRect(MemoryImage& image, int x1, int y1, int x2, int y2, uint32_t colour) {
  if (!HasPixels(image)) return;
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, image.width);
  y2 = std::min(y2, image.height);
  if (x1 >= x2 || y1 >= y2) return;
  for (int y = y1; y < y2; ++y) {
    uint32_t* row = image.pixels.data() + static_cast<size_t>(y) * image.width;
    std::fill(row + x1, row + x2, colour);
  }
}

void OutlineMemoryImageRect(MemoryImage& image, int x1, int y1, int x2, int y2, uint32_t colour) {
  if (!HasPixels(image)) return;
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  x1 = std::clamp(x1, 0, image.width);
  x2 = std::clamp(x2, 0, image.width);
  y1 = std::clamp(y1, 0, image.height);
  y2 = std::clamp(y2, 0, image.height);
  if (x1 == x2 || y1 == y2) return;
  auto row = [&](int y) { return image.pixels.data() + static_cast<size_t>(y) * image.width; };
  std::fill(row(y1) + x1, row(y1) + x2, colour);
  std::fill(row(y2 - 1) + x1, row(y2 - 1) + x2, colour);
  for (int y = y1 + 1; y < y2 - 1; ++y) {
    row(y)[x1] = colour;
    row(y)[x2 - 1] = colour;
  }
}

uint32_t GetMemoryImagePixel(const MemoryImage& image, int x, int y) {
  if (!HasPixels(image) || x < 0 || y < 0 || x >= image.width || y >= image.height) return 0;
  return image.pixels[static_cast<size_t>(y) * image.width + x];
}

bool BlendMemoryImage(Platform& platform, int dst, int x, int y, int src) {
  MemoryImage* d = platform.GetMemoryImage(dst);
  const MemoryImage* s = platform.ReadMemoryImage(src);
  if (!d || !s) return true;
  BlendMemoryImage(*d, x, y, *s);
  return false;
}

void CopyMemoryImage(Platform& platform, int dst, int x, int y, int src) {
  MemoryImage* d = platform.GetMemoryImage(dst);
  const MemoryImage* s = platform.ReadMemoryImage(src);
  if (d && s) CopyMemoryImage(*d, x, y, *s);
}

void CopyMemoryImageRect(Platform& platform, int dst, int dx, int dy, int src, int srcX1, int srcY1,
                         int srcX2, int srcY2) {
  MemoryImage* d = platform.GetMemoryImage(dst);
  const MemoryImage* s = platform.ReadMemoryImage(src);
  if (d && s) CopyMemoryImageRect(*d, dx, dy, *s, srcX1, srcY1, srcX2, srcY2);
}

void FillMemoryImageRect(Platform& platform, int image, int x1, int y1, int x2, int y2,
                         uint32_t colour) {
  if (MemoryImage* m = platform.GetMemoryImage(image)) {
    FillMemoryImageRect(*m, x1, y1, x2, y2, colour);
  }
}

void OutlineMemoryImageRect(Platform& platform, int image, int x1, int y1, int x2, int y2,
                            uint32_t colour) {
  if (MemoryImage* m = platform.GetMemoryImage(image)) {
    OutlineMemoryImageRect(*m, x1, y1, x2, y2, colour);
  }
}

uint32_t GetMemoryImagePixel(Platform& platform, int image, int x, int y) {
  const MemoryImage* m = platform.ReadMemoryImage(image);
  return m ? GetMemoryImagePixel(*m, x, y) : 0;
}

}  // namespace koru
