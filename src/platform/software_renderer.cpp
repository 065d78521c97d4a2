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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "platform/files.h"
#include "platform/pixel_spans.h"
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

// True when each of the `count` pixels has alpha 255 (looked at a block at a time, so that a
// translucent picture is found out early).
bool Opaque(const uint32_t* pixels, size_t count) {
  constexpr size_t kBlock = 1024;
  for (size_t begin = 0; begin < count; begin += kBlock) {
    uint32_t all = 0xFF000000u;
    const size_t end = std::min(count, begin + kBlock);
    for (size_t i = begin; i < end; ++i) all &= pixels[i];
    if (all != 0xFF000000u) return false;
  }
  return true;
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

// Pixels a picture owns, or pixels of a sealed memory image it shares (DrawableImage::lender),
// which are never written here.
class PictureBuffer {
 public:
  PictureBuffer& operator=(std::unique_ptr<uint32_t[]> owned) {
    owned_ = std::move(owned);
    lent_ = nullptr;
    return *this;
  }
  void Lend(const uint32_t* pixels) {
    owned_.reset();
    lent_ = pixels;
  }
  const uint32_t* get() const { return owned_ ? owned_.get() : lent_; }
  // For writing: nullptr while the pixels are lent.
  uint32_t* Writable() { return owned_.get(); }
  bool Lent() const { return lent_ != nullptr && owned_ == nullptr; }
  // The owned pixels (none when lent), leaving the buffer empty.
  std::unique_ptr<uint32_t[]> Take() {
    lent_ = nullptr;
    return std::move(owned_);
  }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(std::nullptr_t) const { return get() == nullptr; }
  bool operator!=(std::nullptr_t) const { return get() != nullptr; }

 private:
  std::unique_ptr<uint32_t[]> owned_;
  const uint32_t* lent_ = nullptr;
};

struct DrawableImage {
  ImageKind kind = ImageKind::kPicture;
  int width = 0;
  int height = 0;
  // Pictures: premultiplied pixels, and the straight colours when some pixel is not opaque
  // (an opaque draw shows the colours as stored, whatever their alpha). Left uninitialised
  // when made: they are written at once, and the text layer is remade on every change.
  // Made from a sealed memory image, one of them is that image's own pixels (an opaque
  // picture's premultiplied pixels are its straight ones), held through `lender`.
  PictureBuffer premultiplied;
  PictureBuffer straight;
  std::shared_ptr<const MemoryImage> lender;
  // Pictures: the opaque and mixed runs of each row, so that a transparent draw copies what is
  // opaque and skips what is transparent.
  PictureRuns runs;
  // Pictures: boxes of wholly opaque pixels, in bands of rows (made when first needed), so that
  // a list being played can leave out what a later draw of the picture hides.
  mutable std::vector<pixman_box32_t> cover;
  mutable bool coverMade = false;
  // Rules: one value 0..255 per pixel, and the least and greatest value of each group of
  // kRuleGroup pixels of a row (groups from column 0, the last one shorter), so that two steps
  // of a wipe find the pixels they differ in without reading every value.
  std::vector<uint8_t> ruleValues;
  std::vector<uint8_t> ruleGroupMin;
  std::vector<uint8_t> ruleGroupMax;
  // Pixman views of the pixel vectors above (which never reallocate once a view exists).
  PixmanImage withAlpha;   // a8r8g8b8 over `premultiplied`
  PixmanImage colourOnly;  // x8r8g8b8 over `straight`, or `premultiplied` when opaque
  // Identity of the pixels: new for every image and whenever its pixels are written again, so
  // that two recorded draws of the same identity draw the same pixels.
  uint64_t content = 0;
  // The recorded list that last drew it (SoftwareRenderer::State::listSerial).
  uint64_t usedBy = 0;
  // Earlier contents that differ from the present one only within a box of the picture (it
  // was updated in place since): (content, box), the newest last, a few at most.
  std::vector<std::pair<uint64_t, pixman_box32_t>> patches;

  // (Pixman writes nothing through a picture it draws from.)
  void BindViews() {
    withAlpha.reset(pixman_image_create_bits(
        PIXMAN_a8r8g8b8, width, height, const_cast<uint32_t*>(premultiplied.get()), width * 4));
    colourOnly.reset(pixman_image_create_bits(
        PIXMAN_x8r8g8b8, width, height,
        const_cast<uint32_t*>(straight ? straight.get() : premultiplied.get()), width * 4));
  }
};

// Handles are (generation << kIndexBits) | slot index, always positive. A slot's generation
// moves on when its image is deleted.
constexpr int kIndexBits = 20;
constexpr int kMaxSlots = 1 << kIndexBits;
constexpr uint32_t kMaxGeneration = (1u << (31 - kIndexBits)) - 1;

// A recorded draw. Everything but `image`, `rule` and `bounds` is what makes two draws the
// same; `bounds` is the box of screen pixels the draw can change.
enum class DrawKind : uint8_t { kFill, kBlit, kStretch, kRule, kBaseMark };

struct DrawOp {
  DrawKind kind = DrawKind::kFill;
  bool transparent = false;
  int alpha = 255;                     // the draw blend's global alpha
  int64_t x = 0, y = 0, w = 0, h = 0;  // fill: the box; stretch: the rectangle; blit: source size
  int64_t srcX = 0, srcY = 0;
  uint32_t colour = 0;  // fill: 0xRRGGBB
  int border = 0;
  int range = 0;
  uint64_t imageContent = 0;
  uint64_t ruleContent = 0;
  const DrawableImage* image = nullptr;
  const DrawableImage* rule = nullptr;
  pixman_box32_t bounds{0, 0, 0, 0};

  bool SameDraw(const DrawOp& o) const {
    return kind == o.kind && transparent == o.transparent && alpha == o.alpha && x == o.x &&
           y == o.y && w == o.w && h == o.h && srcX == o.srcX && srcY == o.srcY &&
           colour == o.colour && border == o.border && range == o.range &&
           imageContent == o.imageContent && ruleContent == o.ruleContent;
  }
  bool Empty() const { return bounds.x2 <= bounds.x1 || bounds.y2 <= bounds.y1; }
  // The same draw but for the content of its picture.
  bool SameBesidesContent(const DrawOp& o) const {
    return kind == o.kind && transparent == o.transparent && alpha == o.alpha && x == o.x &&
           y == o.y && w == o.w && h == o.h && srcX == o.srcX && srcY == o.srcY &&
           colour == o.colour && border == o.border && range == o.range &&
           ruleContent == o.ruleContent;
  }
};

class Region {
 public:
  Region() { pixman_region32_init(&region_); }
  ~Region() { pixman_region32_fini(&region_); }
  Region(const Region&) = delete;
  Region& operator=(const Region&) = delete;
  pixman_region32_t* get() { return &region_; }
  const pixman_region32_t* get() const { return &region_; }
  void Set(const std::vector<pixman_box32_t>& boxes) {
    pixman_region32_fini(&region_);
    if (!pixman_region32_init_rects(&region_, boxes.data(), int(boxes.size()))) {
      pixman_region32_init(&region_);
    }
  }
  void SetBox(int x1, int y1, int x2, int y2) {
    pixman_region32_fini(&region_);
    pixman_region32_init_rect(&region_, x1, y1, unsigned(x2 - x1), unsigned(y2 - y1));
  }
  void Clear() { pixman_region32_clear(&region_); }
  void Add(const Region& other) { pixman_region32_union(&region_, &region_, other.get()); }
  bool Empty() const { return !pixman_region32_not_empty(&region_); }
  int64_t Area() const {
    int n = 0;
    const pixman_box32_t* boxes = pixman_region32_rectangles(&region_, &n);
    int64_t area = 0;
    for (int i = 0; i < n; ++i) {
      area += int64_t(boxes[i].x2 - boxes[i].x1) * (boxes[i].y2 - boxes[i].y1);
    }
    return area;
  }
  bool Touches(const pixman_box32_t& box) const {
    return pixman_region32_contains_rectangle(&region_, &box) != PIXMAN_REGION_OUT;
  }

 private:
  pixman_region32_t region_;
};

// The coverage of each rule value for a rule draw: the border walks from 0 to 255 + range over
// the 256 border levels, so that border 0 shows every rule value fully and 255 hides every one;
// a pixel fades out over `range` levels. The draw's alpha scales it.
void RuleCoverage(int border, int range, int alpha, std::array<uint8_t, 256>* coverage) {
  int position = border * (255 + range) / 255;
  for (int value = 0; value < 256; ++value) {
    int cover = std::clamp((value + range - position) * 255 / range, 0, 255);
    (*coverage)[size_t(value)] = uint8_t(ScaleBytes(uint32_t(cover), uint32_t(alpha)));
  }
}

constexpr int32_t kRuleGroup = 16;
size_t RuleGroups(int width) { return size_t((width + kRuleGroup - 1) / kRuleGroup); }

// Two rule draws of the same picture through the same rule that differ only in their border
// (the steps of a wipe) differ only where the rule's value has another coverage at the two
// borders, which is one band of values. Adds boxes holding those pixels, in runs of the rule's
// groups of a row whose values reach into the band; false when the draws differ otherwise, the
// rule is stretched, or the pixels are too scattered to be worth it (the caller then takes the
// whole box).
bool AddRuleChange(const DrawOp& a, const DrawOp& b, std::vector<pixman_box32_t>* boxes) {
  if (a.kind != DrawKind::kRule || b.kind != DrawKind::kRule || a.imageContent != b.imageContent ||
      a.ruleContent != b.ruleContent || a.x != b.x || a.y != b.y || a.alpha != b.alpha ||
      a.range != b.range || b.image == nullptr || b.rule == nullptr) {
    return false;
  }
  const DrawableImage& picture = *b.image;
  const DrawableImage& rule = *b.rule;
  if (rule.width != picture.width || rule.height != picture.height) return false;
  std::array<uint8_t, 256> before;
  std::array<uint8_t, 256> after;
  RuleCoverage(a.border, a.range, a.alpha, &before);
  RuleCoverage(b.border, b.range, b.alpha, &after);
  int low = 256;
  int high = -1;
  for (int v = 0; v < 256; ++v) {
    if (before[size_t(v)] == after[size_t(v)]) continue;
    low = std::min(low, v);
    high = v;
  }
  if (high < 0 || b.Empty()) return true;
  const size_t limit = boxes->size() + 8192;
  const size_t groups = RuleGroups(rule.width);
  // The picture's columns the draw shows, and the groups that hold them.
  const int32_t first = int32_t(b.bounds.x1 - b.x);
  const int32_t end = int32_t(b.bounds.x2 - b.x);
  const size_t g1 = size_t(first / kRuleGroup);
  const size_t g2 = size_t((end + kRuleGroup - 1) / kRuleGroup);
  // A group holds a changed pixel when its values reach into [low, high].
  auto changed = [&](size_t row, size_t g) {
    return rule.ruleGroupMax[row * groups + g] >= low &&
           rule.ruleGroupMin[row * groups + g] <= high;
  };
  for (int32_t y = b.bounds.y1; y < b.bounds.y2; ++y) {
    const size_t row = size_t(y - b.y);
    size_t runStart = SIZE_MAX;
    auto close = [&](size_t g) {
      const int32_t x1 = std::max(first, int32_t(runStart) * kRuleGroup);
      const int32_t x2 = std::min(end, int32_t(g) * kRuleGroup);
      boxes->push_back({int32_t(b.x + x1), y, int32_t(b.x + x2), y + 1});
      runStart = SIZE_MAX;
    };
    size_t g = g1;
#if defined(__SSE2__)
    // Sixteen groups at a time where none or all of them changed.
    const __m128i lowV = _mm_set1_epi8(char(low));
    const __m128i highV = _mm_set1_epi8(char(high));
    for (; g + 16 <= g2; g += 16) {
      const size_t at = row * groups + g;
      __m128i mins = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&rule.ruleGroupMin[at]));
      __m128i maxs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&rule.ruleGroupMax[at]));
      __m128i reaches = _mm_and_si128(_mm_cmpeq_epi8(_mm_max_epu8(maxs, lowV), maxs),
                                      _mm_cmpeq_epi8(_mm_min_epu8(mins, highV), mins));
      const int mask = _mm_movemask_epi8(reaches);
      if (mask == 0 && runStart == SIZE_MAX) continue;
      if (mask == 0xFFFF && runStart != SIZE_MAX) continue;
      for (size_t k = 0; k < 16; ++k) {
        const bool in = (mask >> k) & 1;
        if (in && runStart == SIZE_MAX) runStart = g + k;
        if (!in && runStart != SIZE_MAX) close(g + k);
      }
    }
#endif
    for (; g < g2; ++g) {
      const bool in = changed(row, g);
      if (in && runStart == SIZE_MAX) runStart = g;
      if (!in && runStart != SIZE_MAX) close(g);
    }
    if (runStart != SIZE_MAX) close(g2);
    if (boxes->size() > limit) return false;
  }
  return true;
}

// Two blits of one picture that differ only in its content, where the earlier content is one
// the picture was updated from in place: they differ only in the updated box. Adds its screen
// part; false when the draws differ otherwise or the earlier content is not such a one.
bool AddPatchChange(const DrawOp& a, const DrawOp& b, std::vector<pixman_box32_t>* boxes) {
  if (a.kind != DrawKind::kBlit || b.image == nullptr || !a.SameBesidesContent(b)) return false;
  for (const auto& [content, box] : b.image->patches) {
    if (content != a.imageContent) continue;
    const int64_t dx = b.x - b.srcX;
    const int64_t dy = b.y - b.srcY;
    pixman_box32_t s{int32_t(std::max<int64_t>(box.x1 + dx, b.bounds.x1)),
                     int32_t(std::max<int64_t>(box.y1 + dy, b.bounds.y1)),
                     int32_t(std::min<int64_t>(box.x2 + dx, b.bounds.x2)),
                     int32_t(std::min<int64_t>(box.y2 + dy, b.bounds.y2))};
    if (s.x1 < s.x2 && s.y1 < s.y2) boxes->push_back(s);
    return true;
  }
  return false;
}

// The boxes where the frame drawn by list `a` and the frame drawn by list `b` can differ. Both
// start with a whole-screen draw that ignores what was there, so a pixel's value depends only
// on the draws whose boxes hold it, in order. The lists are matched by their common beginning
// and end; in between, draws are compared pair by pair when both middles are as long, else
// every draw of the middles counts as changed. Only `b`'s images may be read: `a` was played
// before, and its images may be gone.
void Difference(const DrawOp* a, size_t na, const DrawOp* b, size_t nb, Region* out) {
  size_t head = 0;
  while (head < na && head < nb && a[head].SameDraw(b[head])) ++head;
  size_t tail = 0;
  while (tail < na - head && tail < nb - head && a[na - 1 - tail].SameDraw(b[nb - 1 - tail])) {
    ++tail;
  }
  std::vector<pixman_box32_t> boxes;
  auto add = [&](const DrawOp& op) {
    if (!op.Empty()) boxes.push_back(op.bounds);
  };
  size_t ma = na - head - tail;
  size_t mb = nb - head - tail;
  if (ma == mb) {
    for (size_t i = head; i < head + ma; ++i) {
      if (a[i].SameDraw(b[i])) continue;
      if (AddPatchChange(a[i], b[i], &boxes)) continue;
      size_t before = boxes.size();
      if (AddRuleChange(a[i], b[i], &boxes)) continue;
      boxes.resize(before);
      add(a[i]);
      add(b[i]);
    }
  } else {
    for (size_t i = head; i < head + ma; ++i) add(a[i]);
    for (size_t i = head; i < head + mb; ++i) add(b[i]);
  }
  out->Set(boxes);
}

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
  int maskAlpha = 255;
  PixmanImage alphaMask;  // solid fill of `maskAlpha`; none while it is 255

  // Pixel buffers of deleted pictures, kept for the next picture of about the same size: the
  // engine remakes its text layer (same size every time) whenever the text changes, and fresh
  // multi-megabyte buffers cost a page fault per page when first written.
  struct SpareBuffer {
    std::unique_ptr<uint32_t[]> pixels;
    size_t count;
  };
  std::vector<SpareBuffer> spares;
  size_t spareBytes = 0;
  static constexpr size_t kMaxSpareBytes = size_t(8) << 20;

  // Scratch for the rule draw, kept to avoid an allocation per frame.
  std::vector<uint32_t> ruleColumns;
  std::vector<uint8_t> ruleRow;

  // ---- Frame caching ----
  uint64_t nextContent = 1;
  uint64_t listSerial = 1;      // serial of the list being recorded
  std::vector<DrawOp> pending;  // recorded, not played yet
  bool pendingWhole = false;    // `pending` starts with a whole-screen draw
  std::vector<DrawOp> shown;    // the whole frame the screen shows, when `shownValid`
  bool shownValid = false;
  // Images deleted while `pending` still drew them; released once it has been played.
  std::vector<std::unique_ptr<DrawableImage>> retired;
  // Pictures nobody will see: drawable images are sizes only and draws are dropped.
  bool unseen = false;
  // The base: the screen after the draws before the base mark of `basePrefix`.
  std::vector<uint32_t> base;
  std::vector<DrawOp> basePrefix;
  bool baseValid = false;
  int baseChangedStreak = 0;  // plays in a row that had to update the base
  // The screen's clip region while a recorded list is played clipped (the one pixman's screen
  // image holds), else none.
  const pixman_region32_t* clip = nullptr;
  // What changed since the damage was last taken.
  Region damage;
  bool damageWhole = true;

  uint64_t NewContent() { return nextContent++; }

  void SetGlobalAlpha(int alpha) { blendAlpha = alpha; }
  int blendAlpha = 255;  // the alpha later draws are recorded with

  // The solid mask of `alpha` for playing a draw; none for 255.
  pixman_image_t* MaskFor(int alpha) {
    if (alpha != maskAlpha) {
      maskAlpha = alpha;
      alphaMask.reset();
      if (alpha < 255) {
        pixman_color_t colour = {0, 0, 0, uint16_t(alpha * 257)};
        alphaMask.reset(pixman_image_create_solid_fill(&colour));
      }
    }
    return alphaMask.get();
  }

  std::unique_ptr<uint32_t[]> TakeBuffer(size_t count) {
    for (size_t i = spares.size(); i-- > 0;) {
      if (spares[i].count >= count && spares[i].count - count <= count / 4) {
        std::unique_ptr<uint32_t[]> pixels = std::move(spares[i].pixels);
        spareBytes -= spares[i].count * 4;
        spares.erase(spares.begin() + std::ptrdiff_t(i));
        return pixels;
      }
    }
    // Left uninitialised: the caller writes every pixel (the same as make_unique_for_overwrite,
    // which not every standard library the engine builds with has yet).
    return std::unique_ptr<uint32_t[]>(new uint32_t[count]);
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

  // A picture from straight-alpha pixels (size validated by the caller). With a `lender` (the
  // sealed memory image that holds `pixels`), the picture shares those pixels instead of a
  // copy of them: as its premultiplied pixels when every pixel is opaque, else as its straight
  // colours.
  std::unique_ptr<DrawableImage> MakePicture(int width, int height, const uint32_t* pixels,
                                             std::shared_ptr<const MemoryImage> lender = {}) {
    auto image = std::make_unique<DrawableImage>();
    image->width = width;
    image->height = height;
    if (unseen) return image;
    size_t count = size_t(width) * height;
    if (lender != nullptr && Opaque(pixels, count)) {
      // An opaque picture's premultiplied pixels are its straight ones: shared as they are.
      image->premultiplied.Lend(pixels);
      image->lender = std::move(lender);
      FindPictureRuns(pixels, width, height, &image->runs);
    } else {
      image->premultiplied = TakeBuffer(count);
      uint32_t* out = image->premultiplied.Writable();
      uint32_t alphaAnd = 0xFF000000u;
      image->runs.runs.clear();
      image->runs.rowStart.resize(size_t(height) + 1);
      for (int y = 0; y < height; ++y) {
        const size_t begin = size_t(y) * size_t(width);
        for (size_t i = begin; i < begin + size_t(width); ++i) {
          uint32_t p = pixels[i];
          alphaAnd &= p;
          out[i] = Premultiply(p);
        }
        image->runs.rowStart[size_t(y)] = uint32_t(image->runs.runs.size());
        AppendRowRuns(out + begin, width, &image->runs.runs);
      }
      image->runs.rowStart[size_t(height)] = uint32_t(image->runs.runs.size());
      if (alphaAnd != 0xFF000000u) {
        // A translucent picture keeps its straight colours too: shared, or copied.
        if (lender != nullptr) {
          image->straight.Lend(pixels);
          image->lender = std::move(lender);
        } else {
          image->straight = TakeBuffer(count);
          std::memcpy(image->straight.Writable(), pixels, count * 4);
        }
      }
    }
    image->BindViews();
    if (image->withAlpha == nullptr || image->colourOnly == nullptr) return nullptr;
    return image;
  }

  // A picture of one opaque colour: the same pixels and runs MakePicture makes from such
  // pixels, in one pass (every row has the runs of the first).
  std::unique_ptr<DrawableImage> MakeOpaquePicture(int width, int height, uint32_t colour) {
    auto image = std::make_unique<DrawableImage>();
    image->width = width;
    image->height = height;
    if (unseen) return image;
    const size_t count = size_t(width) * height;
    image->premultiplied = TakeBuffer(count);
    uint32_t* out = image->premultiplied.Writable();
    std::fill_n(out, count, colour | kOpaqueBlack);
    std::vector<PixelRun> row;
    AppendRowRuns(out, width, &row);
    image->runs.runs.clear();
    image->runs.runs.reserve(row.size() * size_t(height));
    image->runs.rowStart.resize(size_t(height) + 1);
    for (int y = 0; y < height; ++y) {
      image->runs.rowStart[size_t(y)] = uint32_t(image->runs.runs.size());
      image->runs.runs.insert(image->runs.runs.end(), row.begin(), row.end());
    }
    image->runs.rowStart[size_t(height)] = uint32_t(image->runs.runs.size());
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
    image->content = NewContent();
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

  void Recycle(std::unique_ptr<DrawableImage> image) {
    image->withAlpha.reset();
    image->colourOnly.reset();
    size_t count = size_t(image->width) * image->height;
    KeepBuffer(image->premultiplied.Take(), count);
    KeepBuffer(image->straight.Take(), count);
    image->lender.reset();
  }

  // Gives a picture that shares a memory image's pixels copies of its own, before they are
  // written. False when its views cannot be made again.
  bool OwnPixels(DrawableImage& image) {
    if (image.lender == nullptr) return true;
    const size_t count = size_t(image.width) * size_t(image.height);
    for (PictureBuffer* buffer : {&image.premultiplied, &image.straight}) {
      if (!buffer->Lent()) continue;
      std::unique_ptr<uint32_t[]> own = TakeBuffer(count);
      std::memcpy(own.get(), buffer->get(), count * 4);
      *buffer = std::move(own);
    }
    image.lender.reset();
    image.BindViews();
    return image.withAlpha != nullptr && image.colourOnly != nullptr;
  }

  void Release(size_t index) {
    Slot& slot = slots[index];
    if (slot.image == nullptr) return;
    if (slot.image->usedBy == listSerial && !pending.empty()) {
      retired.push_back(std::move(slot.image));
    } else {
      Recycle(std::move(slot.image));
    }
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
};

// [SECTION] Renderer and screen

SoftwareRenderer::SoftwareRenderer() : state(std::make_unique<State>()) { ResizeScreen(640, 480); }

SoftwareRenderer::~SoftwareRenderer() = default;

void SoftwareRenderer::ResizeScreen(int width, int height) {
  // Whatever was recorded was meant for the old screen; nothing of it is kept.
  state->pending.clear();
  state->pendingWhole = false;
  state->shownValid = false;
  state->baseValid = false;
  state->base.clear();
  state->damageWhole = true;
  for (auto& image : state->retired) state->Recycle(std::move(image));
  state->retired.clear();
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
  const MemoryImage* source = ReadMemoryImage(memoryImage);
  if (source == nullptr || !ValidImageSize(source->width, source->height) ||
      source->pixels.size() != size_t(source->width) * source->height) {
    return -1;
  }
  const MemoryImageEntry& entry = memoryImages_[size_t(memoryImage)];
  SoftwareRenderer::State& state = *renderer_->state;
  return state.Add(state.MakePicture(source->width, source->height, source->pixels.data(),
                                     entry.sealed ? entry.image : nullptr));
}

int Platform::UpdateImageFromMemoryImage(int image, int memoryImage, int x1, int y1, int x2,
                                         int y2) {
  SoftwareRenderer::State& state = *renderer_->state;
  DrawableImage* target = state.FindPicture(image);
  const MemoryImage* source = ReadMemoryImage(memoryImage);
  if (target == nullptr || source == nullptr || source->width != target->width ||
      source->height != target->height ||
      source->pixels.size() != size_t(source->width) * source->height) {
    return -1;
  }
  const int width = target->width;
  const int height = target->height;
  x1 = std::clamp(x1, 0, width);
  x2 = std::clamp(x2, 0, width);
  y1 = std::clamp(y1, 0, height);
  y2 = std::clamp(y2, 0, height);
  if (x1 >= x2 || y1 >= y2 || target->premultiplied == nullptr) return 0;
  // Draws recorded and not yet played show the pixels as they were.
  if (target->usedBy == state.listSerial && !state.pending.empty()) renderer_->Flush();
  if (!state.OwnPixels(*target)) return -1;

  const size_t count = size_t(width) * height;
  if (target->straight == nullptr) {
    bool opaque = true;
    for (int y = y1; y < y2 && opaque; ++y) {
      const uint32_t* row = source->pixels.data() + size_t(y) * width;
      for (int x = x1; x < x2; ++x) opaque &= (row[x] >> 24) == 255;
    }
    if (!opaque) {
      // No longer wholly opaque: its straight colours are kept from now on (until now they
      // were its premultiplied pixels).
      target->straight = state.TakeBuffer(count);
      std::memcpy(target->straight.Writable(), target->premultiplied.get(), count * 4);
      target->BindViews();
      if (target->withAlpha == nullptr || target->colourOnly == nullptr) return -1;
    }
  }
  for (int y = y1; y < y2; ++y) {
    const size_t at = size_t(y) * width;
    const uint32_t* from = source->pixels.data() + at;
    uint32_t* premultiplied = target->premultiplied.Writable() + at;
    for (int x = x1; x < x2; ++x) premultiplied[x] = Premultiply(from[x]);
    if (target->straight) {
      std::memcpy(target->straight.Writable() + at + x1, from + x1, size_t(x2 - x1) * 4);
    }
  }
  // The runs of the rows written, spliced in place of theirs.
  PictureRuns& runs = target->runs;
  std::vector<PixelRun> fresh;
  std::vector<uint32_t> starts;
  for (int y = y1; y < y2; ++y) {
    starts.push_back(uint32_t(fresh.size()));
    AppendRowRuns(target->premultiplied.get() + size_t(y) * width, width, &fresh);
  }
  const uint32_t first = runs.rowStart[size_t(y1)];
  const uint32_t last = runs.rowStart[size_t(y2)];
  const int64_t delta = int64_t(fresh.size()) - int64_t(last - first);
  runs.runs.erase(runs.runs.begin() + first, runs.runs.begin() + last);
  runs.runs.insert(runs.runs.begin() + first, fresh.begin(), fresh.end());
  for (int y = y1; y < y2; ++y) runs.rowStart[size_t(y)] = first + starts[size_t(y - y1)];
  for (int y = y2; y <= height; ++y) {
    runs.rowStart[size_t(y)] = uint32_t(int64_t(runs.rowStart[size_t(y)]) + delta);
  }
  target->coverMade = false;

  // Draws of the earlier contents differ from the present one's only in the boxes written.
  const pixman_box32_t box{x1, y1, x2, y2};
  for (auto& [content, earlier] : target->patches) {
    earlier = {std::min(earlier.x1, box.x1), std::min(earlier.y1, box.y1),
               std::max(earlier.x2, box.x2), std::max(earlier.y2, box.y2)};
  }
  target->patches.push_back({target->content, box});
  constexpr size_t kMaxPatches = 4;
  if (target->patches.size() > kMaxPatches) target->patches.erase(target->patches.begin());
  target->content = state.NewContent();
  return 0;
}

int Platform::RuleImageFromMemoryImage(int memoryImage) {
  const MemoryImage* source = ReadMemoryImage(memoryImage);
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
  const size_t groups = RuleGroups(rule->width);
  rule->ruleGroupMin.assign(groups * size_t(rule->height), 255);
  rule->ruleGroupMax.assign(groups * size_t(rule->height), 0);
  for (int y = 0; y < rule->height; ++y) {
    const uint8_t* line = rule->ruleValues.data() + size_t(y) * size_t(rule->width);
    uint8_t* mins = rule->ruleGroupMin.data() + size_t(y) * groups;
    uint8_t* maxs = rule->ruleGroupMax.data() + size_t(y) * groups;
    for (int x = 0; x < rule->width; ++x) {
      const size_t g = size_t(x / kRuleGroup);
      mins[g] = std::min(mins[g], line[x]);
      maxs[g] = std::max(maxs[g], line[x]);
    }
  }
  return renderer_->state->Add(std::move(rule));
}

int Platform::MakeScreenImage(int width, int height) {
  if (!ValidImageSize(width, height)) return -1;
  SoftwareRenderer::State& state = *renderer_->state;
  return state.Add(state.MakeOpaquePicture(width, height, kOpaqueBlack));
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
  if (columns.length <= 0 || rows.length <= 0 || target->premultiplied == nullptr) return 0;
  // The screen with every draw made; the image's draws made before its pixels change.
  const uint32_t* screen = renderer_->Screen();
  if (!renderer_->state->OwnPixels(*target)) return -1;
  target->content = renderer_->state->NewContent();
  target->patches.clear();
  for (int64_t row = 0; row < rows.length; ++row) {
    const uint32_t* from = screen + (rows.start + row) * renderer_->ScreenWidth() + columns.start;
    size_t offset = size_t((imageY + row) * target->width + imageX);
    std::memcpy(target->premultiplied.Writable() + offset, from, size_t(columns.length) * 4);
    if (target->straight) {
      std::memcpy(target->straight.Writable() + offset, from, size_t(columns.length) * 4);
    }
  }
  FindPictureRuns(target->premultiplied.get(), target->width, target->height, &target->runs);
  target->coverMade = false;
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

namespace {

bool WholeScreen(const SoftwareRenderer& renderer, const pixman_box32_t& box) {
  return box.x1 <= 0 && box.y1 <= 0 && box.x2 >= renderer.ScreenWidth() &&
         box.y2 >= renderer.ScreenHeight();
}

// The screen box of a w x h rectangle of `image` at (srcX, srcY) drawn at (x, y), clipped to
// the image and to the screen; the source rectangle follows the clipping.
struct BlitArea {
  Span sourceX, sourceY, screenX, screenY;
  // Added to a screen position, these give the picture position drawn there.
  int64_t ShiftX() const { return sourceX.start - screenX.start; }
  int64_t ShiftY() const { return sourceY.start - screenY.start; }
};
BlitArea ClipBlit(const SoftwareRenderer& renderer, const DrawableImage& image, int64_t x,
                  int64_t y, int64_t srcX, int64_t srcY, int64_t w, int64_t h) {
  BlitArea a{{srcX, w}, {srcY, h}, {0, 0}, {0, 0}};
  x += ClipSpan(&a.sourceX, image.width);
  y += ClipSpan(&a.sourceY, image.height);
  a.screenX = Span{x, a.sourceX.length};
  a.screenY = Span{y, a.sourceY.length};
  a.sourceX.start += ClipSpan(&a.screenX, renderer.ScreenWidth());
  a.sourceY.start += ClipSpan(&a.screenY, renderer.ScreenHeight());
  return a;
}

pixman_box32_t BoxOf(const Span& columns, const Span& rows) {
  if (columns.length <= 0 || rows.length <= 0) return {0, 0, 0, 0};
  return {int32_t(columns.start), int32_t(rows.start), int32_t(columns.start + columns.length),
          int32_t(rows.start + rows.length)};
}

// ---- Playing one draw into the screen (clipped to the screen image's clip region) ----

// Calls draw(part) for each part of the screen box `box` inside the clip (the whole box when
// none is set).
template <typename DrawPart>
void ForEachVisibleBox(const SoftwareRenderer::State& state, const pixman_box32_t& box,
                       DrawPart draw) {
  if (state.clip == nullptr) {
    draw(box);
    return;
  }
  int n = 0;
  const pixman_box32_t* clips = pixman_region32_rectangles(state.clip, &n);
  // The boxes of a region go down the screen, their bottoms too: the first that reaches the
  // box's rows is found by halving.
  const pixman_box32_t* from = std::partition_point(
      clips, clips + n, [&](const pixman_box32_t& c) { return c.y2 <= box.y1; });
  for (int i = int(from - clips); i < n; ++i) {
    const pixman_box32_t& c = clips[i];
    if (c.y1 >= box.y2) break;  // the boxes of a region go down the screen
    pixman_box32_t part{std::max(c.x1, box.x1), std::max(c.y1, box.y1), std::min(c.x2, box.x2),
                        std::min(c.y2, box.y2)};
    if (part.x1 < part.x2 && part.y1 < part.y2) draw(part);
  }
}

// A picture drawn over the uniform runs (the panel) of the draw before it, in the same pass:
// a message window's text on its translucent panel. Where the two meet, the panel's colour and
// the picture's pixels are blended over the screen at once.
struct PanelOverlay {
  const uint32_t* pixels = nullptr;  // premultiplied
  const PictureRuns* runs = nullptr;
  size_t width = 0;
  int64_t shiftX = 0, shiftY = 0;  // screen position to picture position
  pixman_box32_t box{0, 0, 0, 0};  // on the screen
};

// A uniform run of a panel from screen column x, n pixels of row y, with the picture lying on
// the panel blended over it in the same pass where there is one.
void PanelRun(uint32_t* line, int32_t x, size_t n, uint32_t colour, int32_t y,
              const PanelOverlay* overlay) {
  const int32_t end = x + int32_t(n);
  // The screen columns where the picture shows over the run: only between the first and last
  // runs of its row, the rest being transparent. None when o1 >= o2.
  int32_t o1 = end, o2 = x;
  size_t overRow = 0;
  if (overlay != nullptr && y >= overlay->box.y1 && y < overlay->box.y2) {
    overRow = size_t(y + overlay->shiftY);
    const uint32_t first = overlay->runs->rowStart[overRow];
    const uint32_t after = overlay->runs->rowStart[overRow + 1];
    if (first != after) {
      o1 = std::max(
          {x, overlay->box.x1, int32_t(overlay->runs->runs[first].start - overlay->shiftX)});
      o2 = std::min(
          {end, overlay->box.x2, int32_t(overlay->runs->runs[after - 1].end - overlay->shiftX)});
    }
  }
  if (o1 >= o2) {
    SolidOverSpan(line + x, colour, n);
    return;
  }
  const uint32_t* over = overlay->pixels + overRow * overlay->width;
  if (o1 > x) SolidOverSpan(line + x, colour, size_t(o1 - x));
  SolidThenOverSpan(line + o1, colour, over + (o1 + overlay->shiftX), size_t(o2 - o1));
  if (end > o2) SolidOverSpan(line + o2, colour, size_t(end - o2));
}

// The rows of box `b` (inside the draw's screen area `a`) of a plain draw of `image`.
// Transparent draws go over through the premultiplied alpha, run by run: opaque runs are
// copied, mixed ones blended, the transparent rest skipped. Opaque draws put the colours down
// as they are (alpha 255). The draw's alpha scales both.
void BlitBox(uint32_t* screen, int screenWidth, int screenHeight, const DrawableImage& image,
             const DrawOp& op, const BlitArea& a, const pixman_box32_t& b,
             const PanelOverlay* overlay) {
  const int64_t shiftX = a.ShiftX();
  const int64_t shiftY = a.ShiftY();
  const uint32_t alpha = uint32_t(op.alpha);
  const size_t imageWidth = size_t(image.width);
  const size_t width = size_t(screenWidth);
  // The box's columns in the picture.
  const int32_t x1 = int32_t(b.x1 + shiftX);
  const int32_t x2 = int32_t(b.x2 + shiftX);
  if (!op.transparent) {
    const uint32_t* pixels = image.straight ? image.straight.get() : image.premultiplied.get();
    const size_t n = size_t(x2 - x1);
    for (int32_t y = b.y1; y < b.y2; ++y) {
      const uint32_t* colours = pixels + size_t(y + shiftY) * imageWidth + x1;
      uint32_t* line = screen + size_t(y) * width;
      if (alpha < 255) {
        OpaqueSpanScaled(line + b.x1, colours, n, alpha);
      } else if (image.straight) {
        OpaqueSpan(line + b.x1, colours, n);
      } else {
        std::memcpy(line + b.x1, colours, n * 4);
      }
    }
    return;
  }
  // Held in locals: the members would be read again after every span's call.
  const uint32_t* const pixels = image.premultiplied.get();
  const PixelRun* const runs = image.runs.runs.data();
  const uint32_t* const rowStart = image.runs.rowStart.data();
  const size_t imageHeight = size_t(image.height);
  for (int32_t y = b.y1; y < b.y2; ++y) {
    const size_t sourceRow = size_t(y + shiftY);
    uint32_t* const line = screen + size_t(y) * width;
    const uint32_t* const source = pixels + sourceRow * imageWidth;
    uint32_t* const target = line - shiftX;  // indexed by picture column
    // Eight pixels from any column of the row lie within the picture and within the screen
    // when another row of eight pixels or more follows in both.
    const bool roomy = sourceRow + 1 < imageHeight && imageWidth >= 8 &&
                       size_t(y) + 1 < size_t(screenHeight) && width >= 8;
    const PixelRun* run = runs + rowStart[sourceRow];
    const PixelRun* const last = runs + rowStart[sourceRow + 1];
    for (; run != last && run->start < x2; ++run) {
      if (run->end <= x1) continue;
      const int32_t from = std::max(run->start, x1);
      const size_t n = size_t(std::min(run->end, x2) - from);
      if (alpha < 255) {
        OverSpanScaled(target + from, source + from, n, alpha);
      } else if (run->kind == RunKind::kOpaque) {
        std::memcpy(target + from, source + from, n * 4);
      } else if (run->kind == RunKind::kUniform) {
        PanelRun(line, int32_t(from - shiftX), n, run->colour, y, overlay);
      } else if (n < 8 &&
                 (roomy ||
                  ((imageHeight - sourceRow) * imageWidth - size_t(from) >= 8 &&
                   (size_t(screenHeight) - size_t(y)) * width - size_t(from - shiftX) >= 8))) {
        // Eight pixels from here lie within the picture and within the screen (running on into
        // later rows when this one ends sooner).
        OverShortSpan(target + from, source + from, n);
      } else {
        OverSpan(target + from, source + from, n);
      }
    }
  }
}

// Composites the rectangle of the draw onto the screen, within the clip while one is set. With
// `over`, a draw that lies wholly on this one's uniform runs (see FindPanelOverlay), that one
// is made in the same pass.
void PlayBlit(SoftwareRenderer& renderer, const DrawOp& op, const DrawOp* over = nullptr) {
  SoftwareRenderer::State& state = *renderer.state;
  const DrawableImage& image = *op.image;
  BlitArea a = ClipBlit(renderer, image, op.x, op.y, op.srcX, op.srcY, op.w, op.h);
  if (a.screenX.length <= 0 || a.screenY.length <= 0) return;
  PanelOverlay overlay;
  if (over != nullptr) {
    BlitArea o = ClipBlit(renderer, *over->image, over->x, over->y, over->srcX, over->srcY, over->w,
                          over->h);
    overlay.pixels = over->image->premultiplied.get();
    overlay.runs = &over->image->runs;
    overlay.width = size_t(over->image->width);
    overlay.shiftX = o.ShiftX();
    overlay.shiftY = o.ShiftY();
    overlay.box = BoxOf(o.screenX, o.screenY);
  }
  uint32_t* screen = pixman_image_get_data(state.screen.get());
  const int width = renderer.ScreenWidth();
  ForEachVisibleBox(state, BoxOf(a.screenX, a.screenY), [&](const pixman_box32_t& part) {
    BlitBox(screen, width, renderer.ScreenHeight(), image, op, a, part,
            over != nullptr ? &overlay : nullptr);
  });
}

// An opaque blit with a translucent fill over it, made in one pass where the clip allows: each
// pixel of the picture is tinted as it is put down.
void PlayTintedBlit(SoftwareRenderer& renderer, const DrawOp& op, const DrawOp& tint) {
  SoftwareRenderer::State& state = *renderer.state;
  const DrawableImage& image = *op.image;
  BlitArea a = ClipBlit(renderer, image, op.x, op.y, op.srcX, op.srcY, op.w, op.h);
  if (a.screenX.length <= 0 || a.screenY.length <= 0) return;
  const uint32_t colour = Premultiply(uint32_t(tint.alpha) << 24 | (tint.colour & 0xFFFFFF));
  uint32_t* screen = pixman_image_get_data(state.screen.get());
  const size_t width = size_t(renderer.ScreenWidth());
  const uint32_t* pixels = image.straight ? image.straight.get() : image.premultiplied.get();
  const int64_t shiftX = a.ShiftX();
  const int64_t shiftY = a.ShiftY();
  ForEachVisibleBox(state, BoxOf(a.screenX, a.screenY), [&](const pixman_box32_t& b) {
    for (int32_t y = b.y1; y < b.y2; ++y) {
      const uint32_t* colours =
          pixels + size_t(y + shiftY) * size_t(image.width) + size_t(b.x1 + shiftX);
      TintedOpaqueSpan(screen + size_t(y) * width + size_t(b.x1), colours, colour,
                       size_t(b.x2 - b.x1));
    }
  });
}

void PlayStretch(SoftwareRenderer& renderer, const DrawOp& op) {
  SoftwareRenderer::State& state = *renderer.state;
  const DrawableImage& picture = *op.image;
  Span screenX{op.x, op.w};
  Span screenY{op.y, op.h};
  int64_t skippedX = ClipSpan(&screenX, renderer.ScreenWidth());
  int64_t skippedY = ClipSpan(&screenY, renderer.ScreenHeight());
  if (screenX.length <= 0 || screenY.length <= 0) return;
  // Destination pixel i of the rectangle samples the source at (i + 0.5) * size / extent,
  // nearest pixel. The part clipped off the front goes into the translation, so pixman's
  // 16.16 source coordinates stay within the picture however far off screen the rectangle
  // starts; padding keeps rounding at the far edge from reading outside the picture.
  double scaleX = double(picture.width) / double(op.w);
  double scaleY = double(picture.height) / double(op.h);
  pixman_transform_t transform;
  pixman_transform_init_identity(&transform);
  transform.matrix[0][0] = pixman_double_to_fixed(scaleX);
  transform.matrix[1][1] = pixman_double_to_fixed(scaleY);
  transform.matrix[0][2] = pixman_double_to_fixed(double(skippedX) * scaleX);
  transform.matrix[1][2] = pixman_double_to_fixed(double(skippedY) * scaleY);
  pixman_image_t* mask = state.MaskFor(op.alpha);
  pixman_op_t pop = PIXMAN_OP_OVER;
  pixman_image_t* source = picture.withAlpha.get();
  if (!op.transparent) {
    source = picture.colourOnly.get();
    if (mask == nullptr) pop = PIXMAN_OP_SRC;
  }
  pixman_image_set_transform(source, &transform);
  pixman_image_set_filter(source, PIXMAN_FILTER_NEAREST, nullptr, 0);
  pixman_image_set_repeat(source, PIXMAN_REPEAT_PAD);
  // pixman copies the region; it takes it by a non-const pointer all the same.
  pixman_image_set_clip_region32(state.screen.get(), const_cast<pixman_region32_t*>(state.clip));
  pixman_image_composite32(pop, source, mask, state.screen.get(), 0, 0, 0, 0,
                           int32_t(screenX.start), int32_t(screenY.start), int32_t(screenX.length),
                           int32_t(screenY.length));
  pixman_image_set_clip_region32(state.screen.get(), nullptr);
  pixman_image_set_transform(source, nullptr);
  pixman_image_set_repeat(source, PIXMAN_REPEAT_NONE);
}

void PlayFill(SoftwareRenderer& renderer, const DrawOp& op) {
  SoftwareRenderer::State& state = *renderer.state;
  const uint32_t premultiplied = Premultiply(uint32_t(op.alpha) << 24 | (op.colour & 0xFFFFFF));
  uint32_t* screen = pixman_image_get_data(state.screen.get());
  const size_t width = size_t(renderer.ScreenWidth());
  ForEachVisibleBox(state, op.bounds, [&](const pixman_box32_t& b) {
    for (int32_t y = b.y1; y < b.y2; ++y) {
      uint32_t* line = screen + size_t(y) * width;
      if (op.alpha == 255) {
        FillSpan(line + b.x1, premultiplied, size_t(b.x2 - b.x1));
      } else {
        SolidOverSpan(line + b.x1, premultiplied, size_t(b.x2 - b.x1));
      }
    }
  });
}

void PlayRule(SoftwareRenderer& renderer, const DrawOp& op) {
  SoftwareRenderer::State& state = *renderer.state;
  const DrawableImage& picture = *op.image;
  const DrawableImage& ruleImage = *op.rule;
  RuleCover rule;
  std::array<uint8_t, 256> coverage;
  RuleCoverage(op.border, op.range, op.alpha, &coverage);
  std::copy(coverage.begin(), coverage.end(), rule.cover);
  PrepareRuleCover(&rule);
  if (rule.noneUpTo == 255) return;
  if (rule.evenFrom == 0 && rule.evenCover == 255) {
    DrawOp whole = op;
    whole.kind = DrawKind::kBlit;
    whole.transparent = true;
    whole.alpha = 255;
    whole.srcX = whole.srcY = 0;
    whole.w = picture.width;
    whole.h = picture.height;
    PlayBlit(renderer, whole);
    return;
  }

  Span screenX{op.x, picture.width};
  Span screenY{op.y, picture.height};
  ClipSpan(&screenX, renderer.ScreenWidth());
  ClipSpan(&screenY, renderer.ScreenHeight());
  if (screenX.length <= 0 || screenY.length <= 0) return;

  // Each pixel of the picture shows by the coverage of the rule's value there. A rule of
  // another size is stretched over the picture, nearest pixel: its values are gathered into
  // a row first.
  const bool sameSize = ruleImage.width == picture.width && ruleImage.height == picture.height;
  if (!sameSize) {
    state.ruleColumns.resize(size_t(screenX.length));
    for (int64_t i = 0; i < screenX.length; ++i) {
      const int64_t column = screenX.start + i - op.x;
      state.ruleColumns[size_t(i)] =
          uint32_t((2 * column + 1) * ruleImage.width / (2 * int64_t(picture.width)));
    }
    state.ruleRow.resize(size_t(screenX.length));
  }
  uint32_t* screen = pixman_image_get_data(state.screen.get());
  const size_t width = size_t(renderer.ScreenWidth());
  ForEachVisibleBox(state, BoxOf(screenX, screenY), [&](const pixman_box32_t& b) {
    const size_t n = size_t(b.x2 - b.x1);
    const int64_t column = b.x1 - op.x;
    for (int32_t y = b.y1; y < b.y2; ++y) {
      const int64_t row = y - op.y;
      const uint32_t* source = picture.premultiplied.get() + size_t(row) * size_t(picture.width);
      const uint8_t* values;
      if (sameSize) {
        values = ruleImage.ruleValues.data() + size_t(row) * size_t(ruleImage.width);
        values += column;
      } else {
        const int64_t ruleRow = (2 * row + 1) * ruleImage.height / (2 * int64_t(picture.height));
        const uint8_t* ruleLine = ruleImage.ruleValues.data() + ruleRow * ruleImage.width;
        const uint32_t* columns = state.ruleColumns.data() + (b.x1 - screenX.start);
        for (size_t i = 0; i < n; ++i) state.ruleRow[i] = ruleLine[columns[i]];
        values = state.ruleRow.data();
      }
      RuleOverSpan(screen + size_t(y) * width + size_t(b.x1), source + column, values, rule, n);
    }
  });
}

// ---- Hidden draws ----

// The opaque cover of a picture: for each band of kCoverBand rows, the spans opaque in every
// row of the band, where at least kMinCoverWidth wide, and bands whose spans' ends lie within
// kCoverSlack of one another joined into one box (the spans opaque in all of them). Coarse on
// purpose: a few boxes per picture keep the region arithmetic of a played list cheap and cut
// the draws below into few pieces; the pixels left out are drawn under it.
constexpr int kCoverBand = 8;
constexpr int32_t kMinCoverWidth = 96;
// How far the ends of the spans of bands joined into one box may lie apart.
constexpr int32_t kCoverSlack = 16;
// Draws smaller than this are made whole even where hidden: clipping them would cost more.
constexpr int64_t kMinHiddenArea = 8192;

const std::vector<pixman_box32_t>& OpaqueCover(const DrawableImage& image) {
  if (image.coverMade) return image.cover;
  image.coverMade = true;
  image.cover.clear();
  std::vector<std::pair<int32_t, int32_t>> spans;
  std::vector<std::pair<int32_t, int32_t>> next;
  // For each box of the last band, the least left end and the greatest right end of the spans
  // it joins (the greatest left end and the least right end are the box's own).
  struct Extent {
    int32_t minX1, maxX2;
  };
  std::vector<Extent> group;
  const PictureRuns& runs = image.runs;
  for (int y0 = 0; y0 < image.height; y0 += kCoverBand) {
    const int y1 = std::min(image.height, y0 + kCoverBand);
    spans.clear();
    for (uint32_t r = runs.rowStart[size_t(y0)]; r < runs.rowStart[size_t(y0) + 1]; ++r) {
      if (runs.runs[r].kind == RunKind::kOpaque)
        spans.push_back({runs.runs[r].start, runs.runs[r].end});
    }
    for (int y = y0 + 1; y < y1 && !spans.empty(); ++y) {
      // What stays opaque: the spans so far cut to this row's opaque runs (both sorted).
      next.clear();
      size_t k = 0;
      for (uint32_t r = runs.rowStart[size_t(y)]; r < runs.rowStart[size_t(y) + 1]; ++r) {
        const PixelRun& run = runs.runs[r];
        if (run.kind != RunKind::kOpaque) continue;
        while (k < spans.size() && spans[k].second <= run.start) ++k;
        for (size_t j = k; j < spans.size() && spans[j].first < run.end; ++j) {
          next.push_back({std::max(spans[j].first, run.start), std::min(spans[j].second, run.end)});
        }
      }
      spans.swap(next);
    }
    next.clear();
    for (const auto& span : spans) {
      if (span.second - span.first >= kMinCoverWidth) next.push_back(span);
    }
    // The band joins the boxes of the band above (the last `group.size()` boxes, ending where
    // this band starts) when it has as many spans and each box's ends would move by little:
    // fewer, taller boxes keep the region arithmetic of a played list cheap, and a draw cut
    // against them in fewer pieces.
    const size_t count = next.size();
    pixman_box32_t* const above = image.cover.data() + image.cover.size() - group.size();
    bool join = count > 0 && count == group.size();
    for (size_t i = 0; join && i < count; ++i) {
      const auto [x1, x2] = next[i];
      const pixman_box32_t& box = above[i];
      join = std::max(box.x1, x1) - std::min(group[i].minX1, x1) <= kCoverSlack &&
             std::max(group[i].maxX2, x2) - std::min(box.x2, x2) <= kCoverSlack &&
             std::min(box.x2, x2) - std::max(box.x1, x1) >= kMinCoverWidth;
    }
    if (join) {
      for (size_t i = 0; i < count; ++i) {
        const auto [x1, x2] = next[i];
        pixman_box32_t& box = above[i];
        box = {std::max(box.x1, x1), box.y1, std::min(box.x2, x2), y1};
        group[i] = {std::min(group[i].minX1, x1), std::max(group[i].maxX2, x2)};
      }
      continue;
    }
    group.clear();
    for (const auto& [x1, x2] : next) {
      image.cover.push_back({x1, y0, x2, y1});
      group.push_back({x1, x2});
    }
  }
  return image.cover;
}

// Appends screen boxes that `op` leaves wholly opaque whatever lay below it.
void AddOpaqueBoxes(const DrawOp& op, std::vector<pixman_box32_t>* boxes) {
  if (op.alpha != 255 || op.Empty()) return;
  if (op.kind == DrawKind::kFill || (op.kind == DrawKind::kStretch && !op.transparent) ||
      (op.kind == DrawKind::kBlit && !op.transparent)) {
    boxes->push_back(op.bounds);
    return;
  }
  if (op.kind != DrawKind::kBlit) return;
  // A transparent blit copies its opaque pixels: the picture's cover, moved to the screen and
  // cut to the draw's box.
  const int64_t dx = op.x - op.srcX;
  const int64_t dy = op.y - op.srcY;
  for (const pixman_box32_t& c : OpaqueCover(*op.image)) {
    pixman_box32_t b{int32_t(std::max<int64_t>(c.x1 + dx, op.bounds.x1)),
                     int32_t(std::max<int64_t>(c.y1 + dy, op.bounds.y1)),
                     int32_t(std::min<int64_t>(c.x2 + dx, op.bounds.x2)),
                     int32_t(std::min<int64_t>(c.y2 + dy, op.bounds.y2))};
    if (b.x1 < b.x2 && b.y1 < b.y2) boxes->push_back(b);
  }
}

// The part of a large draw that no later draw of the list hides.
struct VisiblePart {
  size_t index;
  std::unique_ptr<Region> region;
};

// For the large draws of ops[from, to) that later opaque draws of the same range partly hide,
// the part of their box (within `clip` when there is one) that stays visible, in list order.
void FindVisibleParts(const std::vector<DrawOp>& ops, size_t from, size_t to, const Region* clip,
                      std::vector<VisiblePart>* out) {
  out->clear();
  Region covered;
  bool anyCovered = false;
  std::vector<pixman_box32_t> boxes;
  for (size_t i = to; i-- > from;) {
    const DrawOp& op = ops[i];
    // A draw outside the clip is not made, and hides nothing that is.
    if (op.kind == DrawKind::kBaseMark || op.Empty()) continue;
    if (clip != nullptr && !clip->Touches(op.bounds)) continue;
    const int64_t area =
        int64_t(op.bounds.x2 - op.bounds.x1) * int64_t(op.bounds.y2 - op.bounds.y1);
    if (anyCovered && area >= kMinHiddenArea && covered.Touches(op.bounds)) {
      auto visible = std::make_unique<Region>();
      Region box;
      box.SetBox(op.bounds.x1, op.bounds.y1, op.bounds.x2, op.bounds.y2);
      if (clip != nullptr) pixman_region32_intersect(box.get(), box.get(), clip->get());
      pixman_region32_subtract(visible->get(), box.get(), covered.get());
      out->push_back({i, std::move(visible)});
    }
    boxes.clear();
    AddOpaqueBoxes(op, &boxes);
    if (!boxes.empty()) {
      Region add;
      add.Set(boxes);
      covered.Add(add);
      anyCovered = true;
    }
  }
  std::reverse(out->begin(), out->end());
}

// A large opaque blit and the first translucent fill over it in ops[from, to), and the part of
// the screen where the two are made as one: both are drawn there (within `clip` and what stays
// visible of each) and no draw between them touches it. The background under a coloured
// overlay: a copy and a blend of every pixel become one pass.
struct FusedTint {
  size_t blit = SIZE_MAX;
  size_t fill = SIZE_MAX;
  Region region;
};

const Region* VisibleRegion(const std::vector<VisiblePart>& visible, size_t index) {
  for (const VisiblePart& part : visible) {
    if (part.index == index) return part.region.get();
  }
  return nullptr;
}

void FindFusedTint(const std::vector<DrawOp>& ops, size_t from, size_t to, const Region* clip,
                   const std::vector<VisiblePart>& visible, FusedTint* out) {
  out->blit = out->fill = SIZE_MAX;
  out->region.Clear();
  for (size_t i = from; i < to; ++i) {
    const DrawOp& blit = ops[i];
    if (blit.kind != DrawKind::kBlit || blit.transparent || blit.alpha != 255 || blit.Empty()) {
      continue;
    }
    const int64_t area =
        int64_t(blit.bounds.x2 - blit.bounds.x1) * int64_t(blit.bounds.y2 - blit.bounds.y1);
    if (area < kMinHiddenArea) continue;
    std::vector<pixman_box32_t> between;
    for (size_t j = i + 1; j < to; ++j) {
      const DrawOp& fill = ops[j];
      if (fill.kind == DrawKind::kBaseMark || fill.Empty()) continue;
      // A draw wholly hidden by later ones, or outside the clip, is not made: it is not between.
      const Region* shown = VisibleRegion(visible, j);
      if ((shown != nullptr && shown->Empty()) ||
          (clip != nullptr && !clip->Touches(fill.bounds))) {
        continue;
      }
      if (fill.kind != DrawKind::kFill || fill.alpha == 255) {
        between.push_back(fill.bounds);
        continue;
      }
      Region& r = out->region;
      const pixman_box32_t& a = blit.bounds;
      const pixman_box32_t& b = fill.bounds;
      r.SetBox(std::max(a.x1, b.x1), std::max(a.y1, b.y1), std::min(a.x2, b.x2),
               std::min(a.y2, b.y2));
      if (r.Empty()) {
        between.push_back(fill.bounds);
        continue;
      }
      for (const Region* limit : {clip, VisibleRegion(visible, i), VisibleRegion(visible, j)}) {
        if (limit != nullptr) pixman_region32_intersect(r.get(), r.get(), limit->get());
      }
      if (!between.empty()) {
        Region drawn;
        drawn.Set(between);
        pixman_region32_subtract(r.get(), r.get(), drawn.get());
      }
      if (r.Area() < kMinHiddenArea) {
        r.Clear();
        return;
      }
      out->blit = i;
      out->fill = j;
      return;
    }
    return;  // only the first large opaque blit is looked at
  }
}

bool PlainTransparentBlit(const DrawOp& op) {
  return op.kind == DrawKind::kBlit && op.transparent && op.alpha == 255 && !op.Empty();
}

// A draw with uniform runs (a panel) and the next draw of the list, lying wholly on them.
struct PanelPair {
  size_t panel = SIZE_MAX;
  size_t over = SIZE_MAX;
};

// The first draw of ops[from, to) whose every row lies within one uniform run of the draw just
// before it (a message window's text over its panel), both plain transparent blits and neither
// part of the fused tint, where the picture reaches into `clip`; an empty pair when there is
// none. The panel's uniform runs and the draw over them can then be made in one pass.
PanelPair FindPanelOverlay(const SoftwareRenderer& renderer, const std::vector<DrawOp>& ops,
                           size_t from, size_t to, const Region* clip, const FusedTint& tint,
                           std::vector<pixman_box32_t>* boxes) {
  for (size_t i = from; i < to; ++i) {
    const DrawOp& panel = ops[i];
    if (!PlainTransparentBlit(panel)) continue;
    size_t k = i + 1;
    while (k < to && ops[k].kind == DrawKind::kBaseMark) ++k;
    if (k == to) break;
    const DrawOp& over = ops[k];
    const pixman_box32_t& p = panel.bounds;
    const pixman_box32_t& o = over.bounds;
    if (!PlainTransparentBlit(over) || o.x1 < p.x1 || o.y1 < p.y1 || o.x2 > p.x2 || o.y2 > p.y2 ||
        i == tint.blit || i == tint.fill || k == tint.blit || k == tint.fill ||
        (clip != nullptr && !clip->Touches(o))) {
      continue;
    }
    // Drawn in the panel's pass, the picture shows where the panel's draw does: what stays
    // visible of it, which is what stays visible of the picture too as long as the picture
    // itself hides none of the panel.
    boxes->clear();
    AddOpaqueBoxes(over, boxes);
    if (!boxes->empty()) continue;
    const DrawableImage& image = *panel.image;
    const BlitArea a =
        ClipBlit(renderer, image, panel.x, panel.y, panel.srcX, panel.srcY, panel.w, panel.h);
    const int64_t shiftX = a.ShiftX();
    const int64_t shiftY = a.ShiftY();
    bool within = true;
    for (int32_t y = o.y1; y < o.y2 && within; ++y) {
      const size_t row = size_t(y + shiftY);
      within = false;
      for (uint32_t r = image.runs.rowStart[row]; r < image.runs.rowStart[row + 1]; ++r) {
        const PixelRun& run = image.runs.runs[r];
        if (run.kind == RunKind::kUniform && run.start <= o.x1 + shiftX &&
            run.end >= o.x2 + shiftX) {
          within = true;
          break;
        }
      }
    }
    if (within) return {i, k};
  }
  return {};
}

void Play(SoftwareRenderer& renderer, const DrawOp& op) {
  switch (op.kind) {
    case DrawKind::kFill:
      PlayFill(renderer, op);
      break;
    case DrawKind::kBlit:
      PlayBlit(renderer, op);
      break;
    case DrawKind::kStretch:
      PlayStretch(renderer, op);
      break;
    case DrawKind::kRule:
      PlayRule(renderer, op);
      break;
    case DrawKind::kBaseMark:
      break;
  }
}

// Copies the pixels of `region` from one screen-sized buffer to another.
void CopyRegion(const Region& region, const uint32_t* from, uint32_t* to, int width) {
  int n = 0;
  const pixman_box32_t* boxes = pixman_region32_rectangles(region.get(), &n);
  for (int i = 0; i < n; ++i) {
    const pixman_box32_t& b = boxes[i];
    size_t bytes = size_t(b.x2 - b.x1) * 4;
    for (int32_t y = b.y1; y < b.y2; ++y) {
      size_t offset = size_t(y) * size_t(width) + size_t(b.x1);
      std::memcpy(to + offset, from + offset, bytes);
    }
  }
}

}  // namespace

// ---- Recording ----

namespace {

// Records `op` (or draws it at once with caching off). A draw that covers the whole screen
// without reading it starts a whole frame: what was recorded before it can no longer show.
void Submit(SoftwareRenderer& renderer, DrawOp op) {
  SoftwareRenderer::State& state = *renderer.state;
  if (state.screen == nullptr || state.unseen) return;
  if (op.kind != DrawKind::kBaseMark && op.Empty()) return;
  if (!renderer.Caching()) {
    Play(renderer, op);
    return;
  }
  bool readsScreen = op.kind == DrawKind::kRule || op.alpha != 255 ||
                     (op.transparent && op.kind != DrawKind::kFill);
  if (!readsScreen && op.kind != DrawKind::kBaseMark && WholeScreen(renderer, op.bounds)) {
    state.pending.clear();
    state.pendingWhole = true;
  }
  if (op.image != nullptr) const_cast<DrawableImage*>(op.image)->usedBy = state.listSerial;
  if (op.rule != nullptr) const_cast<DrawableImage*>(op.rule)->usedBy = state.listSerial;
  state.pending.push_back(op);
}

DrawOp FillOp(const SoftwareRenderer& renderer, int64_t x, int64_t y, int64_t w, int64_t h,
              uint32_t colour, int alpha) {
  DrawOp op;
  op.kind = DrawKind::kFill;
  Span columns{x, w};
  Span rows{y, h};
  ClipSpan(&columns, renderer.ScreenWidth());
  ClipSpan(&rows, renderer.ScreenHeight());
  op.bounds = BoxOf(columns, rows);
  op.x = op.bounds.x1;
  op.y = op.bounds.y1;
  op.w = op.bounds.x2;
  op.h = op.bounds.y2;
  op.colour = colour & 0xFFFFFF;
  op.alpha = alpha;
  return op;
}

DrawOp BlitOp(const SoftwareRenderer& renderer, const DrawableImage& image, int64_t x, int64_t y,
              int64_t srcX, int64_t srcY, int64_t w, int64_t h, bool transparent, int alpha) {
  DrawOp op;
  op.kind = DrawKind::kBlit;
  op.image = &image;
  op.imageContent = image.content;
  op.x = x;
  op.y = y;
  op.srcX = srcX;
  op.srcY = srcY;
  op.w = w;
  op.h = h;
  op.transparent = transparent;
  op.alpha = alpha;
  BlitArea a = ClipBlit(renderer, image, x, y, srcX, srcY, w, h);
  op.bounds = BoxOf(a.screenX, a.screenY);
  return op;
}

}  // namespace

void Platform::ClearScreen() {
  // Opaque black over everything, whatever the draw blend.
  Submit(*renderer_,
         FillOp(*renderer_, 0, 0, renderer_->ScreenWidth(), renderer_->ScreenHeight(), 0, 255));
}

void Platform::SetDrawBlend(int mode, int param) {
  renderer_->state->SetGlobalAlpha(mode == kBlendAlpha ? std::clamp(param, 0, 255) : 255);
}

int Platform::DrawImage(int x, int y, int image, bool transparent) {
  const DrawableImage* picture = renderer_->state->FindPicture(image);
  if (picture == nullptr) return -1;
  int alpha = renderer_->state->blendAlpha;
  if (alpha == 0) return 0;
  Submit(*renderer_, BlitOp(*renderer_, *picture, x, y, 0, 0, picture->width, picture->height,
                            transparent, alpha));
  return 0;
}

int Platform::DrawImageRect(int x, int y, int srcX, int srcY, int w, int h, int image,
                            bool transparent) {
  const DrawableImage* picture = renderer_->state->FindPicture(image);
  if (picture == nullptr) return -1;
  int alpha = renderer_->state->blendAlpha;
  if (alpha == 0) return 0;
  Submit(*renderer_, BlitOp(*renderer_, *picture, x, y, srcX, srcY, w, h, transparent, alpha));
  return 0;
}

int Platform::DrawImageStretched(int x1, int y1, int x2, int y2, int image, bool transparent) {
  const DrawableImage* picture = renderer_->state->FindPicture(image);
  if (picture == nullptr) return -1;
  int64_t w = int64_t(x2) - x1;
  int64_t h = int64_t(y2) - y1;
  if (w <= 0 || h <= 0) return 0;
  int alpha = renderer_->state->blendAlpha;
  if (alpha == 0) return 0;
  if (w == picture->width && h == picture->height) {
    Submit(*renderer_, BlitOp(*renderer_, *picture, x1, y1, 0, 0, w, h, transparent, alpha));
    return 0;
  }
  DrawOp op;
  op.kind = DrawKind::kStretch;
  op.image = picture;
  op.imageContent = picture->content;
  op.x = x1;
  op.y = y1;
  op.w = w;
  op.h = h;
  op.transparent = transparent;
  op.alpha = alpha;
  Span screenX{x1, w};
  Span screenY{y1, h};
  ClipSpan(&screenX, renderer_->ScreenWidth());
  ClipSpan(&screenY, renderer_->ScreenHeight());
  op.bounds = BoxOf(screenX, screenY);
  Submit(*renderer_, op);
  return 0;
}

void Platform::DrawRectangle(int x1, int y1, int x2, int y2, uint32_t colour, bool filled) {
  int alpha = renderer_->state->blendAlpha;
  if (alpha == 0) return;
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  int64_t w = int64_t(x2) - x1;
  int64_t h = int64_t(y2) - y1;
  if (w <= 0 || h <= 0) return;
  // An outline is four separate strips, so no corner is blended twice.
  if (filled || w <= 2 || h <= 2) {
    Submit(*renderer_, FillOp(*renderer_, x1, y1, w, h, colour, alpha));
    return;
  }
  Submit(*renderer_, FillOp(*renderer_, x1, y1, w, 1, colour, alpha));
  Submit(*renderer_, FillOp(*renderer_, x1, int64_t(y2) - 1, w, 1, colour, alpha));
  Submit(*renderer_, FillOp(*renderer_, x1, int64_t(y1) + 1, 1, h - 2, colour, alpha));
  Submit(*renderer_, FillOp(*renderer_, int64_t(x2) - 1, int64_t(y1) + 1, 1, h - 2, colour, alpha));
}

int Platform::DrawImageThroughRule(int x, int y, int image, int rule, int border, int borderRange) {
  SoftwareRenderer::State& state = *renderer_->state;
  const DrawableImage* picture = state.FindPicture(image);
  const DrawableImage* ruleImage = state.Find(rule == -1 ? currentRule_ : rule);
  if (picture == nullptr || ruleImage == nullptr || ruleImage->kind != ImageKind::kRule) {
    return -1;
  }
  if (state.blendAlpha == 0) return 0;
  DrawOp op;
  op.kind = DrawKind::kRule;
  op.image = picture;
  op.imageContent = picture->content;
  op.rule = ruleImage;
  op.ruleContent = ruleImage->content;
  op.x = x;
  op.y = y;
  op.alpha = state.blendAlpha;
  op.border = std::clamp(border, 0, 255);
  op.range = std::clamp(borderRange, 1, 255);
  Span screenX{x, picture->width};
  Span screenY{y, picture->height};
  ClipSpan(&screenX, renderer_->ScreenWidth());
  ClipSpan(&screenY, renderer_->ScreenHeight());
  op.bounds = BoxOf(screenX, screenY);
  Submit(*renderer_, op);
  return 0;
}

void Platform::MarkFrameBase() { renderer_->MarkBase(); }

void Platform::SetFrameCaching(bool enabled) { renderer_->SetCaching(enabled); }

// ---- Playing a recorded frame ----

void Platform::SetPixelsUnseen() { renderer_->state->unseen = true; }

void Platform::ReleaseSpareMemory() {
  SoftwareRenderer::State& state = *renderer_->state;
  state.spares.clear();
  state.spareBytes = 0;
  state.baseValid = false;
  std::vector<uint32_t>().swap(state.base);
}

void SoftwareRenderer::SetCaching(bool enabled) {
  Flush();
  caching_ = enabled;
  state->shownValid = false;
  state->baseValid = false;
}

void SoftwareRenderer::MarkBase() {
  DrawOp op;
  op.kind = DrawKind::kBaseMark;
  Submit(*this, op);
}

FrameDamage SoftwareRenderer::TakeDamage() {
  Flush();
  FrameDamage damage;
  damage.whole = state->damageWhole;
  if (!damage.whole) {
    int n = 0;
    const pixman_box32_t* boxes = pixman_region32_rectangles(state->damage.get(), &n);
    for (int i = 0; i < n; ++i) {
      damage.boxes.push_back({boxes[i].x1, boxes[i].y1, boxes[i].x2, boxes[i].y2});
    }
  }
  state->damageWhole = false;
  state->damage.Clear();
  return damage;
}

void SoftwareRenderer::Flush() {
  State& s = *state;
  if (s.pending.empty()) return;
  std::vector<DrawOp> ops = std::move(s.pending);
  s.pending.clear();
  const bool whole = s.pendingWhole;
  s.pendingWhole = false;
  ++s.listSerial;
  const int width = screenWidth_;
  const int height = screenHeight_;

  auto baseMark = [](const std::vector<DrawOp>& list) {
    for (size_t i = 0; i < list.size(); ++i) {
      if (list[i].kind == DrawKind::kBaseMark) return ptrdiff_t(i);
    }
    return ptrdiff_t(-1);
  };
  // Our own loops clip to `s.clip`; pixman's screen image takes it only for the draws pixman
  // makes (PlayStretch), since it copies the region each time it is set.
  auto setClip = [&](const Region* clip) { s.clip = clip != nullptr ? clip->get() : nullptr; };
  // Plays ops[from, to) within `clip` (the screen's clip, already set). A large draw that later
  // draws of the range partly hide is clipped to what stays visible of it: a list played at
  // once draws each pixel's opaque top and what lies over it, not every layer below.
  std::vector<VisiblePart> visible;
  FusedTint fused;
  std::vector<pixman_box32_t> boxes;
  auto playAll = [&](size_t from, size_t to, const Region* clip) {
    FindVisibleParts(ops, from, to, clip, &visible);
    FindFusedTint(ops, from, to, clip, visible, &fused);
    const PanelPair panel = FindPanelOverlay(*this, ops, from, to, clip, fused, &boxes);
    size_t overPanel = SIZE_MAX;
    size_t next = 0;
    for (size_t i = from; i < to; ++i) {
      if (ops[i].kind == DrawKind::kBaseMark) continue;
      const Region* part = nullptr;
      if (next < visible.size() && visible[next].index == i) {
        part = visible[next++].region.get();
        if (part->Empty()) continue;
      }
      if (i == overPanel) continue;  // made with the panel beneath it
      if (i == panel.panel) {
        // The panel's draw and the one over it (the next draw), in one pass.
        overPanel = panel.over;
        if (part != nullptr) setClip(part);
        if (part != nullptr || clip == nullptr || clip->Touches(ops[i].bounds)) {
          PlayBlit(*this, ops[i], &ops[overPanel]);
        }
        if (part != nullptr) setClip(clip);
        continue;
      }
      if (i == fused.blit || i == fused.fill) {
        // The two draws of a fused tint: each alone outside the fused part, and the fused
        // part once, in the blit's place.
        Region rest;
        if (part != nullptr || clip != nullptr) {
          pixman_region32_subtract(rest.get(), (part != nullptr ? part : clip)->get(),
                                   fused.region.get());
        } else {
          rest.SetBox(0, 0, width, height);
          pixman_region32_subtract(rest.get(), rest.get(), fused.region.get());
        }
        if (!rest.Empty()) {
          setClip(&rest);
          Play(*this, ops[i]);
        }
        if (i == fused.blit) {
          setClip(&fused.region);
          PlayTintedBlit(*this, ops[i], ops[fused.fill]);
        }
        setClip(clip);
        continue;
      }
      if (part != nullptr) {
        setClip(part);
        Play(*this, ops[i]);
        setClip(clip);
        continue;
      }
      if (clip == nullptr || clip->Touches(ops[i].bounds)) Play(*this, ops[i]);
    }
  };
  auto addDamage = [&](const Region& changed) { s.damage.Add(changed); };

  if (!whole || !s.shownValid) {
    // Nothing to compare with: every draw is made, in order, over what the screen holds.
    playAll(0, ops.size(), nullptr);
    if (whole) {
      s.damageWhole = true;
    } else {
      std::vector<pixman_box32_t> boxes;
      for (const DrawOp& op : ops) {
        if (!op.Empty()) boxes.push_back(op.bounds);
      }
      Region changed;
      changed.Set(boxes);
      addDamage(changed);
    }
    s.shownValid = whole;
    if (whole) s.shown = std::move(ops);
    for (auto& image : s.retired) s.Recycle(std::move(image));
    s.retired.clear();
    return;
  }

  Region dirty;
  Difference(s.shown.data(), s.shown.size(), ops.data(), ops.size(), &dirty);
  const ptrdiff_t mark = baseMark(ops);
  bool useBase = mark >= 0 && s.baseValid;
  bool takeBase = false;
  Region baseDirty;
  if (useBase) {
    Difference(s.basePrefix.data(), s.basePrefix.size(), ops.data(), size_t(mark), &baseDirty);
    if (!baseDirty.Empty() && s.baseChangedStreak > 0 &&
        baseDirty.Area() * 2 >= int64_t(width) * height) {
      // The base keeps changing over most of the screen (a shake, a scrolling picture): keeping
      // it would cost a copy per frame and spare nothing.
      s.baseValid = false;
      useBase = false;
    }
  }
  if (mark >= 0 && !s.baseValid) {
    // The base is taken again once it stays as it was for a frame: that frame is drawn whole.
    const ptrdiff_t shownMark = baseMark(s.shown);
    if (shownMark >= 0) {
      Region changed;
      Difference(s.shown.data(), size_t(shownMark), ops.data(), size_t(mark), &changed);
      if (changed.Empty()) {
        takeBase = true;
        dirty.SetBox(0, 0, width, height);
      }
    }
  }
  if (useBase) dirty.Add(baseDirty);

  if (!dirty.Empty()) {
    if (useBase) {
      // Outside the base's changes the base picture holds what its draws give.
      Region fromBase;
      pixman_region32_subtract(fromBase.get(), dirty.get(), baseDirty.get());
      CopyRegion(fromBase, s.base.data(), screen_.data(), width);
      if (!baseDirty.Empty()) {
        setClip(&baseDirty);
        playAll(0, size_t(mark), &baseDirty);
        CopyRegion(baseDirty, screen_.data(), s.base.data(), width);
      }
      s.baseChangedStreak = baseDirty.Empty() ? 0 : s.baseChangedStreak + 1;
      s.basePrefix.assign(ops.begin(), ops.begin() + mark);
      setClip(&dirty);
      playAll(size_t(mark), ops.size(), &dirty);
    } else {
      setClip(&dirty);
      size_t split = mark >= 0 ? size_t(mark) : ops.size();
      playAll(0, split, &dirty);
      if (takeBase) {
        s.base.assign(screen_.begin(), screen_.end());
        s.basePrefix.assign(ops.begin(), ops.begin() + mark);
        s.baseValid = true;
        s.baseChangedStreak = 0;
      }
      playAll(split, ops.size(), &dirty);
    }
    setClip(nullptr);
    addDamage(dirty);
  } else if (useBase) {
    s.baseChangedStreak = 0;
  }
  s.shown = std::move(ops);
  for (auto& image : s.retired) s.Recycle(std::move(image));
  s.retired.clear();
}

}  // namespace koru
