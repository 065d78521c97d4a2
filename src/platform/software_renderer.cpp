// Drawable images, rule images and every draw into the back buffer.
//
// [SECTION] Pixel helpers
// [SECTION] Image table
// [SECTION] Renderer and screen
// [SECTION] Making images
// [SECTION] Picture files (BMP, PNG)
// [SECTION] Draws
// [SECTION] Rule draw

#include "platform/software_renderer.h"

#include <pixman.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "platform/files.h"
#include "platform/png_file.h"

namespace koru {
namespace {

// [SECTION] Pixel helpers

struct PixmanUnref {
  void operator()(pixman_image_t* image) const {
    if (image != nullptr) pixman_image_unref(image);
  }
};
using PixmanImage = std::unique_ptr<pixman_image_t, PixmanUnref>;

constexpr uint32_t kOpaqueBlack = 0xFF000000u;

// x * k / 255 for each of the four bytes of `p`, rounded to nearest the way pixman rounds.
inline uint32_t ScaleBytes(uint32_t p, uint32_t k) {
  uint32_t rb = (p & 0x00FF00FFu) * k + 0x00800080u;
  rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
  uint32_t ag = ((p >> 8) & 0x00FF00FFu) * k + 0x00800080u;
  ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
  return rb | ag;
}

inline uint32_t Premultiply(uint32_t p) {
  uint32_t a = p >> 24;
  if (a == 255) return p;
  if (a == 0) return 0;
  return (ScaleBytes(p, a) & 0x00FFFFFFu) | (a << 24);
}

bool ValidImageSize(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
         width * height <= kMaxImagePixels;
}

// A rectangle in 64-bit coordinates: positions handed in by scripts may be anything, and
// clipping must not overflow on the way to the screen.
struct Span {
  int64_t start;
  int64_t length;
};

// Cuts [start, start+length) to [0, limit). Returns the amount cut from the front.
int64_t ClipSpan(Span* span, int64_t limit) {
  int64_t cut = 0;
  if (span->start < 0) {
    cut = -span->start;
    span->length -= cut;
    span->start = 0;
  }
  if (span->start + span->length > limit) span->length = limit - span->start;
  return cut;
}

// [SECTION] Image table

enum class ImageKind { kPicture, kRule };

struct DrawableImage {
  ImageKind kind = ImageKind::kPicture;
  int width = 0;
  int height = 0;
  // Pictures: premultiplied pixels, and the straight colours when some pixel is not opaque
  // (an opaque draw shows the colours as stored, whatever their alpha). Left uninitialised
  // when made: they are written at once, and the text layer is remade on every change.
  std::unique_ptr<uint32_t[]> premultiplied;
  std::unique_ptr<uint32_t[]> straight;
  // Rules: one value 0..255 per pixel.
  std::vector<uint8_t> ruleValues;
  // Pixman views of the pixel vectors above (which never reallocate once a view exists).
  PixmanImage withAlpha;   // a8r8g8b8 over `premultiplied`
  PixmanImage colourOnly;  // x8r8g8b8 over `straight`, or `premultiplied` when opaque

  void BindViews() {
    withAlpha.reset(
        pixman_image_create_bits(PIXMAN_a8r8g8b8, width, height, premultiplied.get(), width * 4));
    colourOnly.reset(pixman_image_create_bits(PIXMAN_x8r8g8b8, width, height,
                                              straight ? straight.get() : premultiplied.get(),
                                              width * 4));
  }
};

// Handles are (generation << kIndexBits) | slot index, always positive. A slot's generation
// moves on when its image is deleted.
constexpr int kIndexBits = 20;
constexpr int kMaxSlots = 1 << kIndexBits;
constexpr uint32_t kMaxGeneration = (1u << (31 - kIndexBits)) - 1;

}  // namespace

struct SoftwareRenderer::State {
  struct Slot {
    std::unique_ptr<DrawableImage> image;
    uint32_t generation = 1;
  };
  std::vector<Slot> slots;
  std::vector<int> freeSlots;
  int liveImages = 0;

  PixmanImage screen;  // a8r8g8b8 over the renderer's back buffer
  int globalAlpha = 255;
  PixmanImage alphaMask;  // solid fill of `globalAlpha`; none while it is 255

  // Pixel buffers of deleted pictures, kept for the next picture of about the same size: the
  // engine remakes its text layer (same size every time) whenever the text changes, and fresh
  // multi-megabyte buffers cost a page fault per page when first written.
  struct SpareBuffer {
    std::unique_ptr<uint32_t[]> pixels;
    size_t count;
  };
  std::vector<SpareBuffer> spares;
  size_t spareBytes = 0;
  static constexpr size_t kMaxSpareBytes = size_t(48) << 20;

  // Scratch for the rule draw, kept to avoid an allocation per frame.
  std::vector<uint8_t> ruleMask;
  std::vector<uint32_t> ruleColumns;

  std::unique_ptr<uint32_t[]> TakeBuffer(size_t count) {
    for (size_t i = spares.size(); i-- > 0;) {
      if (spares[i].count >= count && spares[i].count - count <= count / 4) {
        std::unique_ptr<uint32_t[]> pixels = std::move(spares[i].pixels);
        spareBytes -= spares[i].count * 4;
        spares.erase(spares.begin() + std::ptrdiff_t(i));
        return pixels;
      }
    }
    return std::make_unique_for_overwrite<uint32_t[]>(count);
  }

  void KeepBuffer(std::unique_ptr<uint32_t[]> pixels, size_t count) {
    if (pixels == nullptr || count * 4 > kMaxSpareBytes) return;
    while (!spares.empty() && spareBytes + count * 4 > kMaxSpareBytes) {
      spareBytes -= spares.front().count * 4;
      spares.erase(spares.begin());
    }
    spares.push_back({std::move(pixels), count});
    spareBytes += count * 4;
  }

  // A picture from straight-alpha pixels (size validated by the caller).
  std::unique_ptr<DrawableImage> MakePicture(int width, int height, const uint32_t* pixels) {
    auto image = std::make_unique<DrawableImage>();
    image->width = width;
    image->height = height;
    size_t count = size_t(width) * height;
    image->premultiplied = TakeBuffer(count);
    uint32_t* out = image->premultiplied.get();
    uint32_t alphaAnd = 0xFF000000u;
    for (size_t i = 0; i < count; ++i) {
      uint32_t p = pixels[i];
      alphaAnd &= p;
      out[i] = Premultiply(p);
    }
    if (alphaAnd != 0xFF000000u) {
      image->straight = TakeBuffer(count);
      std::memcpy(image->straight.get(), pixels, count * 4);
    }
    image->BindViews();
    if (image->withAlpha == nullptr || image->colourOnly == nullptr) return nullptr;
    return image;
  }

  int Add(std::unique_ptr<DrawableImage> image) {
    if (image == nullptr) return -1;
    int index;
    if (!freeSlots.empty()) {
      index = freeSlots.back();
      freeSlots.pop_back();
    } else {
      if (static_cast<int>(slots.size()) >= kMaxSlots) return -1;
      index = static_cast<int>(slots.size());
      slots.emplace_back();
    }
    slots[index].image = std::move(image);
    ++liveImages;
    return static_cast<int>((slots[index].generation << kIndexBits) | uint32_t(index));
  }

  DrawableImage* Find(int handle) const {
    if (handle < 0) return nullptr;
    uint32_t index = uint32_t(handle) & (kMaxSlots - 1);
    uint32_t generation = uint32_t(handle) >> kIndexBits;
    if (index >= slots.size() || slots[index].generation != generation) return nullptr;
    return slots[index].image.get();
  }

  DrawableImage* FindPicture(int handle) const {
    DrawableImage* image = Find(handle);
    return image != nullptr && image->kind == ImageKind::kPicture ? image : nullptr;
  }

  void Release(size_t index) {
    Slot& slot = slots[index];
    if (slot.image == nullptr) return;
    DrawableImage& image = *slot.image;
    image.withAlpha.reset();
    image.colourOnly.reset();
    size_t count = size_t(image.width) * image.height;
    KeepBuffer(std::move(image.premultiplied), count);
    KeepBuffer(std::move(image.straight), count);
    slot.image.reset();
    slot.generation = slot.generation >= kMaxGeneration ? 1 : slot.generation + 1;
    freeSlots.push_back(static_cast<int>(index));
    --liveImages;
  }

  void Remove(int handle) {
    if (Find(handle) != nullptr) Release(uint32_t(handle) & (kMaxSlots - 1));
  }

  void RemoveAll() {
    for (size_t i = 0; i < slots.size(); ++i) Release(i);
  }

  void SetGlobalAlpha(int alpha) {
    if (alpha == globalAlpha) return;
    globalAlpha = alpha;
    alphaMask.reset();
    if (alpha < 255) {
      pixman_color_t colour = {0, 0, 0, uint16_t(alpha * 257)};
      alphaMask.reset(pixman_image_create_solid_fill(&colour));
    }
  }
};

// [SECTION] Renderer and screen

SoftwareRenderer::SoftwareRenderer() : state(std::make_unique<State>()) { ResizeScreen(640, 480); }

SoftwareRenderer::~SoftwareRenderer() = default;

void SoftwareRenderer::ResizeScreen(int width, int height) {
  state->screen.reset();
  if (!ValidImageSize(width, height)) {
    screenWidth_ = screenHeight_ = 0;
    screen_.clear();
    return;
  }
  screenWidth_ = width;
  screenHeight_ = height;
  screen_.assign(size_t(width) * height, kOpaqueBlack);
  state->screen.reset(
      pixman_image_create_bits(PIXMAN_a8r8g8b8, width, height, screen_.data(), width * 4));
}

// [SECTION] Making images

int Platform::ImageFromMemoryImage(int memoryImage) {
  const MemoryImage* source = GetMemoryImage(memoryImage);
  if (source == nullptr || !ValidImageSize(source->width, source->height) ||
      source->pixels.size() != size_t(source->width) * source->height) {
    return -1;
  }
  SoftwareRenderer::State& state = *renderer_->state;
  return state.Add(state.MakePicture(source->width, source->height, source->pixels.data()));
}

int Platform::RuleImageFromMemoryImage(int memoryImage) {
  const MemoryImage* source = GetMemoryImage(memoryImage);
  if (source == nullptr || !ValidImageSize(source->width, source->height)) return -1;
  size_t count = size_t(source->width) * source->height;
  auto rule = std::make_unique<DrawableImage>();
  rule->kind = ImageKind::kRule;
  rule->width = source->width;
  rule->height = source->height;
  if (source->paletted && source->indexes.size() == count) {
    rule->ruleValues = source->indexes;
  } else if (source->pixels.size() == count) {
    rule->ruleValues.resize(count);
    for (size_t i = 0; i < count; ++i) {
      uint32_t p = source->pixels[i];
      rule->ruleValues[i] =
          uint8_t((((p >> 16) & 0xFF) * 77 + ((p >> 8) & 0xFF) * 151 + (p & 0xFF) * 28) >> 8);
    }
  } else {
    return -1;
  }
  return renderer_->state->Add(std::move(rule));
}

int Platform::MakeScreenImage(int width, int height) {
  if (!ValidImageSize(width, height)) return -1;
  std::vector<uint32_t> black(size_t(width) * height, kOpaqueBlack);
  SoftwareRenderer::State& state = *renderer_->state;
  return state.Add(state.MakePicture(width, height, black.data()));
}

int Platform::CopyScreenToImage(int x1, int y1, int x2, int y2, int image) {
  DrawableImage* target = renderer_->state->FindPicture(image);
  if (target == nullptr) return -1;
  // Screen (x1, y1) lands on image (0, 0); only what lies inside both is copied.
  Span columns{x1, int64_t(x2) - x1};
  Span rows{y1, int64_t(y2) - y1};
  int64_t imageX = ClipSpan(&columns, renderer_->ScreenWidth());
  int64_t imageY = ClipSpan(&rows, renderer_->ScreenHeight());
  columns.length = std::min(columns.length, target->width - imageX);
  rows.length = std::min(rows.length, target->height - imageY);
  if (columns.length <= 0 || rows.length <= 0) return 0;
  const uint32_t* screen = renderer_->Screen();
  for (int64_t row = 0; row < rows.length; ++row) {
    const uint32_t* from = screen + (rows.start + row) * renderer_->ScreenWidth() + columns.start;
    size_t offset = size_t((imageY + row) * target->width + imageX);
    std::memcpy(target->premultiplied.get() + offset, from, size_t(columns.length) * 4);
    if (target->straight) {
      std::memcpy(target->straight.get() + offset, from, size_t(columns.length) * 4);
    }
  }
  return 0;
}

int Platform::GetImageSize(int image, int* width, int* height) const {
  const DrawableImage* found = renderer_->state->Find(image);
  if (found == nullptr) return -1;
  if (width != nullptr) *width = found->width;
  if (height != nullptr) *height = found->height;
  return 0;
}

void Platform::DeleteImage(int image) { renderer_->state->Remove(image); }

void Platform::DeleteAllImages() { renderer_->state->RemoveAll(); }

int Platform::ImageCount() const { return renderer_->state->liveImages; }

// [SECTION] Picture files (BMP, PNG)

namespace {

uint32_t ReadLe32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t ReadLe16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Uncompressed 24- and 32-bit Windows bitmaps, bottom-up or top-down. A 32-bit bitmap whose
// fourth bytes are all zero is taken as opaque: most writers leave that byte unused.
bool DecodeBmp(const std::vector<uint8_t>& data, int* width, int* height,
               std::vector<uint32_t>* pixels) {
  constexpr size_t kFileHeader = 14;
  if (data.size() < kFileHeader + 40 || data[0] != 'B' || data[1] != 'M') return false;
  const uint8_t* info = data.data() + kFileHeader;
  uint32_t pixelOffset = ReadLe32(data.data() + 10);
  uint32_t infoSize = ReadLe32(info);
  int32_t w = int32_t(ReadLe32(info + 4));
  int32_t h = int32_t(ReadLe32(info + 8));
  uint16_t bits = ReadLe16(info + 14);
  uint32_t compression = ReadLe32(info + 16);
  if (infoSize < 40 || (bits != 24 && bits != 32)) return false;
  if (compression == 3) {
    // Bit fields are accepted only in the one layout that is plain BGRA anyway.
    if (bits != 32 || data.size() < kFileHeader + 40 + 12) return false;
    if (ReadLe32(info + 40) != 0x00FF0000u || ReadLe32(info + 44) != 0x0000FF00u ||
        ReadLe32(info + 48) != 0x000000FFu) {
      return false;
    }
  } else if (compression != 0) {
    return false;
  }
  bool topDown = h < 0;
  int64_t rowsCount = topDown ? -int64_t(h) : int64_t(h);
  if (!ValidImageSize(w, rowsCount)) return false;
  int64_t stride = (int64_t(w) * bits + 31) / 32 * 4;
  int64_t bytesPerPixel = bits / 8;
  if (pixelOffset > data.size() ||
      int64_t(data.size() - pixelOffset) < stride * (rowsCount - 1) + w * bytesPerPixel) {
    return false;
  }
  *width = w;
  *height = int(rowsCount);
  pixels->assign(size_t(w) * rowsCount, 0);
  bool anyAlpha = false;
  for (int64_t y = 0; y < rowsCount; ++y) {
    int64_t fileRow = topDown ? y : rowsCount - 1 - y;
    const uint8_t* src = data.data() + pixelOffset + fileRow * stride;
    uint32_t* dst = pixels->data() + y * w;
    for (int32_t x = 0; x < w; ++x, src += bytesPerPixel) {
      uint32_t alpha = bits == 32 ? src[3] : 0;
      anyAlpha |= alpha != 0;
      dst[x] = alpha << 24 | uint32_t(src[2]) << 16 | uint32_t(src[1]) << 8 | src[0];
    }
  }
  if (!anyAlpha) {
    for (uint32_t& p : *pixels) p |= kOpaqueBlack;
  }
  return true;
}

}  // namespace

int Platform::LoadImageFile(const std::string& path) {
  std::vector<uint8_t> data;
  std::string error;
  constexpr size_t kMaxFileBytes = size_t(1) << 29;
  if (!ReadWholeFile(path, &data, &error, kMaxFileBytes)) return -1;
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  static constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (data.size() >= 8 && std::memcmp(data.data(), kPngSignature, 8) == 0) {
    if (!ReadPng(path, &width, &height, &pixels, &error)) return -1;
  } else if (!DecodeBmp(data, &width, &height, &pixels)) {
    return -1;
  }
  if (!ValidImageSize(width, height) || pixels.size() != size_t(width) * height) return -1;
  SoftwareRenderer::State& state = *renderer_->state;
  return state.Add(state.MakePicture(width, height, pixels.data()));
}

// [SECTION] Draws

void Platform::ClearScreen() {
  uint32_t* screen = renderer_->Screen();
  std::fill(screen, screen + size_t(renderer_->ScreenWidth()) * renderer_->ScreenHeight(),
            kOpaqueBlack);
}

void Platform::SetDrawBlend(int mode, int param) {
  renderer_->state->SetGlobalAlpha(mode == kBlendAlpha ? std::clamp(param, 0, 255) : 255);
}

namespace {

// Composites the w x h rectangle of `image` at (srcX, srcY) onto the screen at (x, y), clipped
// to the image and to the screen. Transparent draws go over through the premultiplied alpha;
// opaque draws put the colours down as they are. The global alpha scales both.
void Blit(SoftwareRenderer& renderer, const DrawableImage& image, int64_t x, int64_t y,
          int64_t srcX, int64_t srcY, int64_t w, int64_t h, bool transparent) {
  SoftwareRenderer::State& state = *renderer.state;
  if (state.screen == nullptr || state.globalAlpha == 0) return;
  Span sourceX{srcX, w};
  Span sourceY{srcY, h};
  x += ClipSpan(&sourceX, image.width);
  y += ClipSpan(&sourceY, image.height);
  Span screenX{x, sourceX.length};
  Span screenY{y, sourceY.length};
  sourceX.start += ClipSpan(&screenX, renderer.ScreenWidth());
  sourceY.start += ClipSpan(&screenY, renderer.ScreenHeight());
  if (screenX.length <= 0 || screenY.length <= 0) return;
  pixman_op_t op = PIXMAN_OP_OVER;
  pixman_image_t* source = image.withAlpha.get();
  if (!transparent) {
    source = image.colourOnly.get();
    if (state.alphaMask == nullptr) op = PIXMAN_OP_SRC;
  }
  pixman_image_composite32(op, source, state.alphaMask.get(), state.screen.get(),
                           int32_t(sourceX.start), int32_t(sourceY.start), 0, 0,
                           int32_t(screenX.start), int32_t(screenY.start), int32_t(screenX.length),
                           int32_t(screenY.length));
}

}  // namespace

int Platform::DrawImage(int x, int y, int image, bool transparent) {
  const DrawableImage* picture = renderer_->state->FindPicture(image);
  if (picture == nullptr) return -1;
  Blit(*renderer_, *picture, x, y, 0, 0, picture->width, picture->height, transparent);
  return 0;
}

int Platform::DrawImageRect(int x, int y, int srcX, int srcY, int w, int h, int image,
                            bool transparent) {
  const DrawableImage* picture = renderer_->state->FindPicture(image);
  if (picture == nullptr) return -1;
  Blit(*renderer_, *picture, x, y, srcX, srcY, w, h, transparent);
  return 0;
}

int Platform::DrawImageStretched(int x1, int y1, int x2, int y2, int image, bool transparent) {
  const DrawableImage* picture = renderer_->state->FindPicture(image);
  if (picture == nullptr) return -1;
  int64_t w = int64_t(x2) - x1;
  int64_t h = int64_t(y2) - y1;
  if (w <= 0 || h <= 0) return 0;
  if (w == picture->width && h == picture->height) {
    Blit(*renderer_, *picture, x1, y1, 0, 0, w, h, transparent);
    return 0;
  }
  SoftwareRenderer::State& state = *renderer_->state;
  if (state.screen == nullptr || state.globalAlpha == 0) return 0;
  Span screenX{x1, w};
  Span screenY{y1, h};
  int64_t skippedX = ClipSpan(&screenX, renderer_->ScreenWidth());
  int64_t skippedY = ClipSpan(&screenY, renderer_->ScreenHeight());
  if (screenX.length <= 0 || screenY.length <= 0) return 0;
  // Destination pixel i of the rectangle samples the source at (i + 0.5) * size / extent,
  // nearest pixel. The part clipped off the front goes into the translation, so pixman's
  // 16.16 source coordinates stay within the picture however far off screen the rectangle
  // starts; padding keeps rounding at the far edge from reading outside the picture.
  double scaleX = double(picture->width) / double(w);
  double scaleY = double(picture->height) / double(h);
  pixman_transform_t transform;
  pixman_transform_init_identity(&transform);
  transform.matrix[0][0] = pixman_double_to_fixed(scaleX);
  transform.matrix[1][1] = pixman_double_to_fixed(scaleY);
  transform.matrix[0][2] = pixman_double_to_fixed(double(skippedX) * scaleX);
  transform.matrix[1][2] = pixman_double_to_fixed(double(skippedY) * scaleY);
  pixman_op_t op = PIXMAN_OP_OVER;
  pixman_image_t* source = picture->withAlpha.get();
  if (!transparent) {
    source = picture->colourOnly.get();
    if (state.alphaMask == nullptr) op = PIXMAN_OP_SRC;
  }
  pixman_image_set_transform(source, &transform);
  pixman_image_set_filter(source, PIXMAN_FILTER_NEAREST, nullptr, 0);
  pixman_image_set_repeat(source, PIXMAN_REPEAT_PAD);
  pixman_image_composite32(op, source, state.alphaMask.get(), state.screen.get(), 0, 0, 0, 0,
                           int32_t(screenX.start), int32_t(screenY.start), int32_t(screenX.length),
                           int32_t(screenY.length));
  pixman_image_set_transform(source, nullptr);
  pixman_image_set_repeat(source, PIXMAN_REPEAT_NONE);
  return 0;
}

void Platform::DrawRectangle(int x1, int y1, int x2, int y2, uint32_t colour, bool filled) {
  SoftwareRenderer::State& state = *renderer_->state;
  if (state.screen == nullptr || state.globalAlpha == 0) return;
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  int64_t w = int64_t(x2) - x1;
  int64_t h = int64_t(y2) - y1;
  if (w <= 0 || h <= 0) return;
  // An outline is four separate strips, so no corner is blended twice.
  std::array<std::array<int64_t, 4>, 4> parts;  // x, y, w, h
  int partCount = 0;
  if (filled || w <= 2 || h <= 2) {
    parts[partCount++] = {x1, y1, w, h};
  } else {
    parts[partCount++] = {x1, y1, w, 1};
    parts[partCount++] = {x1, int64_t(y2) - 1, w, 1};
    parts[partCount++] = {x1, int64_t(y1) + 1, 1, h - 2};
    parts[partCount++] = {int64_t(x2) - 1, int64_t(y1) + 1, 1, h - 2};
  }
  std::array<pixman_box32_t, 4> boxes;
  int boxCount = 0;
  for (int i = 0; i < partCount; ++i) {
    Span columns{parts[i][0], parts[i][2]};
    Span rows{parts[i][1], parts[i][3]};
    ClipSpan(&columns, renderer_->ScreenWidth());
    ClipSpan(&rows, renderer_->ScreenHeight());
    if (columns.length <= 0 || rows.length <= 0) continue;
    boxes[boxCount++] = {int32_t(columns.start), int32_t(rows.start),
                         int32_t(columns.start + columns.length),
                         int32_t(rows.start + rows.length)};
  }
  if (boxCount == 0) return;
  uint32_t premultiplied = Premultiply(uint32_t(state.globalAlpha) << 24 | (colour & 0xFFFFFF));
  pixman_color_t fill = {
      uint16_t(((premultiplied >> 16) & 0xFF) * 257), uint16_t(((premultiplied >> 8) & 0xFF) * 257),
      uint16_t((premultiplied & 0xFF) * 257), uint16_t((premultiplied >> 24) * 257)};
  pixman_image_fill_boxes(state.globalAlpha == 255 ? PIXMAN_OP_SRC : PIXMAN_OP_OVER,
                          state.screen.get(), &fill, boxCount, boxes.data());
}

// [SECTION] Rule draw

int Platform::DrawImageThroughRule(int x, int y, int image, int rule, int border, int borderRange) {
  SoftwareRenderer::State& state = *renderer_->state;
  const DrawableImage* picture = state.FindPicture(image);
  const DrawableImage* ruleImage = state.Find(rule == -1 ? currentRule_ : rule);
  if (picture == nullptr || ruleImage == nullptr || ruleImage->kind != ImageKind::kRule) {
    return -1;
  }
  if (state.screen == nullptr || state.globalAlpha == 0) return 0;
  border = std::clamp(border, 0, 255);
  int range = std::clamp(borderRange, 1, 255);

  // The border walks from 0 to 255 + range over the 256 border levels, so that border 0 shows
  // every rule value fully and 255 hides every one; a pixel fades out over `range` levels.
  int position = border * (255 + range) / 255;
  std::array<uint8_t, 256> coverage;
  bool anyShown = false;
  bool allFull = true;
  for (int value = 0; value < 256; ++value) {
    int cover = std::clamp((value + range - position) * 255 / range, 0, 255);
    coverage[value] = uint8_t(ScaleBytes(uint32_t(cover), uint32_t(state.globalAlpha)));
    anyShown |= coverage[value] != 0;
    allFull &= coverage[value] == 255;
  }
  if (!anyShown) return 0;
  if (allFull) {
    Blit(*renderer_, *picture, x, y, 0, 0, picture->width, picture->height, true);
    return 0;
  }

  Span screenX{x, picture->width};
  Span screenY{y, picture->height};
  int64_t imageX = ClipSpan(&screenX, renderer_->ScreenWidth());
  int64_t imageY = ClipSpan(&screenY, renderer_->ScreenHeight());
  if (screenX.length <= 0 || screenY.length <= 0) return 0;

  // The rule becomes an 8-bit coverage mask of the visible part of the picture, and pixman
  // composites the picture through it. A rule of another size is stretched over the picture,
  // nearest pixel.
  size_t maskStride = (size_t(screenX.length) + 3) & ~size_t(3);
  state.ruleMask.resize(maskStride * size_t(screenY.length));
  bool sameSize = ruleImage->width == picture->width && ruleImage->height == picture->height;
  if (!sameSize) {
    state.ruleColumns.resize(size_t(screenX.length));
    for (int64_t i = 0; i < screenX.length; ++i) {
      state.ruleColumns[size_t(i)] =
          uint32_t((2 * (imageX + i) + 1) * ruleImage->width / (2 * int64_t(picture->width)));
    }
  }
  for (int64_t j = 0; j < screenY.length; ++j) {
    int64_t row = imageY + j;
    int64_t ruleRow =
        sameSize ? row : (2 * row + 1) * ruleImage->height / (2 * int64_t(picture->height));
    const uint8_t* ruleLine = ruleImage->ruleValues.data() + ruleRow * ruleImage->width;
    uint8_t* maskLine = state.ruleMask.data() + size_t(j) * maskStride;
    if (sameSize) {
      ruleLine += imageX;
      for (int64_t i = 0; i < screenX.length; ++i) maskLine[i] = coverage[ruleLine[i]];
    } else {
      for (int64_t i = 0; i < screenX.length; ++i) {
        maskLine[i] = coverage[ruleLine[state.ruleColumns[size_t(i)]]];
      }
    }
  }
  PixmanImage mask(pixman_image_create_bits(PIXMAN_a8, int(screenX.length), int(screenY.length),
                                            reinterpret_cast<uint32_t*>(state.ruleMask.data()),
                                            int(maskStride)));
  if (mask == nullptr) return 0;
  pixman_image_composite32(PIXMAN_OP_OVER, picture->withAlpha.get(), mask.get(), state.screen.get(),
                           int32_t(imageX), int32_t(imageY), 0, 0, int32_t(screenX.start),
                           int32_t(screenY.start), int32_t(screenX.length),
                           int32_t(screenY.length));
  return 0;
}

}  // namespace koru
