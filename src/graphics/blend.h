// Pixel operations on memory images: alpha blend of one image onto another, rectangle copies,
// rectangle fill and outline, pixel read. Touches only the pixels of the images it is given
// (a palette image's indexes are left as they are). Rectangle ends (x2, y2) are exclusive.
//
// Each operation exists twice: over `MemoryImage&` directly, and over memory image handles of
// a Platform, where an invalid handle makes it do nothing (see each contract).
#pragma once

#include <cstdint>

namespace koru {

class Platform;
struct MemoryImage;

// ---- Over memory images ----

// Blends `src` onto `dst` with its top-left corner at (x, y), clipped to both images. Colour
// bytes become ((255 - a) * d + a * s) >> 8 with `a` the source alpha; the destination's
// alpha is kept. Note that a = 255 turns white 255 into 254 and a = 0 still darkens d.
void BlendMemoryImage(MemoryImage& dst, int x, int y, const MemoryImage& src);
// Copies all of `src` into `dst` at (x, y), pixel values unchanged, clipped to `dst`.
void CopyMemoryImage(MemoryImage& dst, int x, int y, const MemoryImage& src);
// Copies [srcX1, srcX2) x [srcY1, srcY2) of `src` into `dst` at (dx, dy), pixel values
// unchanged. The rectangle is clipped to `src`, the destination to `dst`; `src` may be `dst`
// (overlapping areas are copied as if through a temporary).
void CopyMemoryImageRect(MemoryImage& dst, int dx, int dy, const MemoryImage& src, int srcX1,
                         int srcY1, int srcX2, int srcY2);
// Sets every pixel of the rectangle (corners in either order, clipped) to `colour`.
void FillMemoryImageRect(MemoryImage& image, int x1, int y1, int x2, int y2, uint32_t colour);
// Sets the border pixels of the rectangle (corners in either order, clamped into the image)
// to `colour`; nothing when it is left without width or height.
void OutlineMemoryImageRect(MemoryImage& image, int x1, int y1, int x2, int y2, uint32_t colour);
// The pixel at (x, y), or 0 outside the image.
uint32_t GetMemoryImagePixel(const MemoryImage& image, int x, int y);

// ---- Over memory image handles ----

// As above; returns true (failed) and changes nothing when either handle is invalid.
bool BlendMemoryImage(Platform& platform, int dst, int x, int y, int src);
// As above; nothing happens when either handle is invalid.
void CopyMemoryImage(Platform& platform, int dst, int x, int y, int src);
void CopyMemoryImageRect(Platform& platform, int dst, int dx, int dy, int src, int srcX1, int srcY1,
                         int srcX2, int srcY2);
// As above; an invalid image is ignored.
void FillMemoryImageRect(Platform& platform, int image, int x1, int y1, int x2, int y2,
                         uint32_t colour);
void OutlineMemoryImageRect(Platform& platform, int image, int x1, int y1, int x2, int y2,
                            uint32_t colour);
// As above; 0 for an invalid image.
uint32_t GetMemoryImagePixel(Platform& platform, int image, int x, int y);

}  // namespace koru
