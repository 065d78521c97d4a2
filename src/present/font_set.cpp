/*
 * Pre-renders each cp932 character of the message font into fixed-size records of two planes,
 * keeps the table in a cache file, and ORs records into memory images. ConfigureFontSet sets the
 * cell size and face name, OpenFace opens the face lazily on the first render, and RenderIntoCell
 * renders through FontFace, places the coverage in plane A and blurs it into plane B. At start-up
 * BuildFontList picks the face, then tries LoadFontSetCache and falls back to BuildFontSet, which
 * writes the cache. The drawing functions read only the table, so they draw nothing until it has
 * been filled.
 */
#include "present/font_set.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/files.h"
#include "platform/text_encoding.h"

namespace koru {

// The cp932 bytes are compared byte for byte with installedFonts and machine.fontName in
// BuildFontList.
const char* const kMinchoFaceName = "\x82\x6C\x82\x72\x20\x96\xBE\x92\xA9";
const char* const kGothicFaceName = "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E";
const char* const kMeiryoFaceName = "\x83\x81\x83\x43\x83\x8A\x83\x49";

namespace {

// Lead bytes that get glyph records; 0xA0..0xDF are single-byte codes and are excluded.
bool IsGlyphLead(int lead) {
  return (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xEF);
}

// The em of the message font for a cell width.
int FontPixelSize(int cellWidth) { return std::max(1, cellWidth - 4); }

// A 65-level grey value (0..64) as a coverage byte: 64 is full, the others step by 4.
uint8_t GreyLevelToCoverage(int level) {
  // Example: level 10 gives 40, level 63 gives 252, and 64 or more gives 255, so the stored values
  // jump from 252 to 255.
  if (level <= 0) return 0;
  return level > 63 ? 255 : static_cast<uint8_t>(4 * level);
}

// FreeType's 256 coverage levels rounded to the 65 of an outline service, then stored as above.
struct QuantiseTable {
  std::array<uint8_t, 256> value;
  QuantiseTable() {
    // Rounds v x 64 / 255 to the nearest level. Example: 128 gives 8319 / 255 = 32, stored as 128;
    // 255 gives level 64, stored as 255.
    for (int v = 0; v < 256; ++v) value[v] = GreyLevelToCoverage((v * 64 + 127) / 255);
  }
};
const QuantiseTable kQuantise;

// Copies a rendered character into a w x h coverage plane with its bitmap's top-left at
// (column, row); `quantise` turns FreeType's 256 levels into the 65 of an outline service.
void PlaceCoverage(const Coverage& glyph, int row, int column, bool quantise, uint8_t* plane, int w,
                   int h) {
  for (int i = 0; i < glyph.rows; ++i) {
    const int r = row + i;
    // Rows and columns falling outside the plane are skipped, so a glyph larger than the cell or
    // with a negative bearing is clipped rather than written out of bounds.
    if (r < 0 || r >= h) continue;
    const uint8_t* src = glyph.pixels.data() + static_cast<size_t>(i) * glyph.width;
    uint8_t* dst = plane + static_cast<size_t>(r) * w;
    for (int j = 0; j < glyph.width; ++j) {
      const int k = column + j;
      if (k < 0 || k >= w) continue;
      const int v = src[j];
      // The unquantised path still passes raw bytes through GreyLevelToCoverage, so any value
      // above 63 becomes 255.
      dst[k] = quantise ? kQuantise.value[v] : GreyLevelToCoverage(v);
    }
  }
}

// The blur is the inner loop of a build (four passes over every cell of 9264 glyphs). GCC
// vectorises it only with its full loop optimiser, which makes the build about twice as fast.
#if defined(__GNUC__) && !defined(__clang__)
#define KORU_VECTORISE __attribute__((optimize("O3")))
#else
#define KORU_VECTORISE
#endif

// One 3 x 3 pass with weights 1/2, 1, 2 (total 8) scaled by m / 2048; border rows and columns of
// `out` are left untouched. Example: a uniform 100 gives a sum of 800, and at m = 512 that yields
// 409600 >> 11 = 200.
KORU_VECTORISE void BlurPass(const uint8_t* s, uint8_t* out, int w, int h, uint32_t m) {
  for (int r = 1; r < h - 1; ++r) {
    const uint8_t* up = s + static_cast<size_t>(r - 1) * w;
    const uint8_t* mid = up + w;
    const uint8_t* down = mid + w;
    uint8_t* dst = out + static_cast<size_t>(r) * w;
    for (int k = 1; k < w - 1; ++k) {
      // The halved corner terms are truncated separately, so a corner value of 1 contributes
      // nothing.
      const uint32_t sum = up[k - 1] / 2 + up[k] + up[k + 1] / 2 + mid[k - 1] + 2 * mid[k] +
                           mid[k + 1] + down[k - 1] / 2 + down[k] + down[k + 1] / 2;
      const uint32_t product = m * sum;
      // 0x80000 >> 11 is 256, so any product that would not fit a byte saturates at 255.
      dst[k] = product >= 0x80000 ? 255 : static_cast<uint8_t>(product >> 11);
    }
  }
}

// The face is made only when the pointer is null. After a failed Open the pointer stays set, so
// later calls return null without retrying and without an error until ConfigureFontSet resets it.
FontFace* OpenFace(FontSet& font, std::string* error) {
  if (!font.face) {
    font.face = std::make_shared<FontFace>();
    std::string why;
    if (!font.face->Open(font.faceName, &why) && error) *error = why;
  }
  return font.face->IsOpen() ? font.face.get() : nullptr;
}

// Renders `code` into a cell of two w x h planes (cleared first).
bool RenderIntoCell(FontSet& font, FontFace& face, int code, int w, int h, uint8_t* cell,
                    Coverage& coverage, std::vector<uint8_t>& scratch) {
  // Both planes are cleared, so a character the face cannot render leaves a blank record.
  std::memset(cell, 0, static_cast<size_t>(2) * w * h);
  const bool primitive = font.primitive != 0;
  if (!face.Render(code, primitive ? RenderMode::kPlain : RenderMode::kOutline, font.bold,
                   &coverage)) {
    return false;
  }
  const int ascent = face.Ascent();
  if (primitive) {
    // Plain mode puts the line top at row 0. Example: ascent 18 and bitmap top 15 place the first
    // bitmap row at row 3, while the outline branch below places it at row 5.
    PlaceCoverage(coverage, ascent - coverage.top, coverage.left, false, cell, w, h);
  } else {
    PlaceCoverage(coverage, ascent - coverage.top + 2, coverage.left, true, cell, w, h);
  }
  scratch.assign(static_cast<size_t>(w) * h, 0);
  BlurGlyphPlane(cell, cell + static_cast<size_t>(w) * h, scratch.data(), w, h);
  return true;
}

// The image check guards against a pixel vector shorter than width x height before any index is
// computed.
void DrawCell(const uint8_t* cell, int w, int h, uint32_t colour, int x, MemoryImage& image,
              int y) {
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() < static_cast<size_t>(image.width) * image.height) {
    return;
  }
  // The clip bounds are computed in 64 bits so that x or y near the int limits cannot overflow.
  const int64_t left = std::max<int64_t>(0, -int64_t{x});
  const int64_t right = std::min<int64_t>(w, int64_t{image.width} - x);
  const int64_t top = std::max<int64_t>(0, -int64_t{y});
  const int64_t bottom = std::min<int64_t>(h, int64_t{image.height} - y);
  if (left >= right || top >= bottom) return;
  const uint8_t* planeA = cell;
  const uint8_t* planeB = cell + static_cast<size_t>(w) * h;
  for (int64_t r = top; r < bottom; ++r) {
    uint32_t* dst = image.pixels.data() + (y + r) * image.width + (x + left);
    const uint8_t* a = planeA + r * w + left;
    const uint8_t* b = planeB + r * w + left;
    for (int64_t j = 0; j < right - left; ++j) {
      // A is spread over the three low bytes and masks the colour; B becomes the top byte.
      // Example: white with A = 0x80 and B = 0x40 ORs in 0x40808080.
      dst[j] |= (colour & (a[j] * 0x010101u)) | (uint32_t{b[j]} << 24);
    }
  }
}

// Walks `text` by characters; `stopColumns` is 1 for the plain string operations and 2 for the
// centred one.
void DrawRun(const FontSet& font, std::string_view text, int x, int y, uint32_t colour,
             MemoryImage& image, int pitch, int stopColumns) {
  int64_t columns = 0;
  size_t i = 0;
  int code = 0;
  while (NextCp932Char(text, &i, &code)) {
    // Positions that do not fit an int are skipped, but the column count still advances.
    const int64_t at = x + int64_t{pitch} * columns / 2;
    if (at >= INT32_MIN && at <= INT32_MAX) {
      DrawGlyph(font, code, colour, static_cast<int>(at), image, y);
    }
    // Codes above 0x813F are double-byte and take two half-width columns; a single-byte code takes
    // one.
    columns += code > 0x813F ? 2 : 1;
    // The stop test looks ahead by stopColumns from the next position, so a character whose start
    // would still fit may be left undrawn.
    if (x + int64_t{pitch} * (columns + stopColumns) / 2 >= image.width) break;
  }
}

// The text ends at the first zero byte, or at its end when there is none.
size_t TextBytes(std::string_view text) {
  const size_t zero = text.find('\0');
  return zero == std::string_view::npos ? text.size() : zero;
}

}  // namespace

int GlyphIndex(int code) {
  if (code >= 0x20 && code <= 0xDF) return code - 0x20;
  const int lead = code >> 8;
  const int trail = code & 0xFF;
  if (code > 0xFFFF || !IsGlyphLead(lead) || trail < 0x40 || trail > 0xFC) return -1;
  // Lead bytes below 0xA0 are shifted up by 12096 = 64 x 189, which closes the gap of the 64 leads
  // 0xA0..0xDF. Example: 0x9FFC gives 6050 and 0xE040 gives 6051.
  return trail + lead * 189 - 36349 + (lead < 0xA0 ? 12096 : 0);
}

void ConfigureFontSet(FontSet& font, const std::string& faceName, int fontStep, int primitive,
                      bool bold) {
  fontStep = std::clamp(fontStep, kMinFontStep, kMaxFontStep);
  // Only a changed name drops the face; a changed size keeps it and only the pixel size is set
  // again.
  if (faceName != font.faceName) font.face.reset();
  font.faceName = faceName;
  // The clamp range gives cells from 5 x 13 up to 76 x 84.
  font.width = fontStep + 12;
  font.height = fontStep + 20;
  font.primitive = primitive;
  font.bold = bold;
}

void BlurGlyphPlane(const uint8_t* a, uint8_t* b, uint8_t* scratch, int w, int h) {
  // A uniform plane grows 2x in the first pass (512 / 2048 x 8) and 1.5x in each later pass (384 /
  // 2048 x 8), so the rim saturates quickly.
  BlurPass(a, scratch, w, h, 512);
  BlurPass(scratch, b, w, h, 384);
  BlurPass(b, scratch, w, h, 384);
  BlurPass(scratch, b, w, h, 384);
}

bool RenderGlyph(FontSet& font, int code, int height) {
  const bool small = height > 0;
  if (small) {
    height = std::min(height, kMaxSmallGlyphHeight);
    font.smallCell = 2 * height;
    // The small cell is reallocated and zeroed on each call, so only the last ruby glyph is kept.
    font.smallGlyph.assign(size_t(2) * font.smallCell * font.smallCell, 0);
  }
  const int w = small ? font.smallCell : font.width;
  const int h = small ? font.smallCell : font.height;
  uint8_t* cell = nullptr;
  if (small) {
    cell = font.smallGlyph.data();
  } else {
    const int index = GlyphIndex(code);
    if (index < 0 || w <= 0 || h <= 0 ||
        font.glyphs.size() < static_cast<size_t>(kGlyphCount) * font.RecordSize()) {
      return false;
    }
    cell = font.glyphs.data() + static_cast<size_t>(index) * font.RecordSize();
    std::memset(cell, 0, font.RecordSize());
  }
  FontFace* face = OpenFace(font, nullptr);
  // The em is the ruby height itself, or cell width - 4 for a record. Example: width 24 gives an
  // em of 20.
  if (face == nullptr || !face->SetPixelSize(small ? height : FontPixelSize(w))) return false;
  Coverage coverage;
  std::vector<uint8_t> scratch;
  return RenderIntoCell(font, *face, code, w, h, cell, coverage, scratch);
}

bool BuildFontSet(FontSet& font, std::string* error,
                  const std::function<void(int done, int total)>& progress) {
  const int w = font.width;
  const int h = font.height;
  font.glyphs.clear();
  // The cache header stores the width and height in one byte each, hence the limit of 255.
  if (w <= 0 || h <= 0 || w > 255 || h > 255) {
    if (error) *error = "font set cell size out of range";
    return false;
  }
  const size_t record = font.RecordSize();
  // The zeroed table is allocated before the face is opened, so after a failure the records are
  // blank rather than absent.
  font.glyphs.assign(record * kGlyphCount, 0);
  std::string why;
  FontFace* face = OpenFace(font, &why);
  if (face == nullptr) {
    if (error) *error = why.empty() ? "no font for the font set" : why;
    return false;
  }
  if (!face->SetPixelSize(FontPixelSize(w))) {
    if (error) *error = "the font refuses the size " + std::to_string(FontPixelSize(w));
    return false;
  }
  Coverage coverage;
  std::vector<uint8_t> scratch;
  constexpr int kProgressEvery = 256;  // records between two progress reports
  auto render = [&](int code) {
    const int index = GlyphIndex(code);
    uint8_t* cell = font.glyphs.data() + static_cast<size_t>(index) * record;
    RenderIntoCell(font, *face, code, w, h, cell, coverage, scratch);
    // A report is made only when a record index is a multiple of 256; skipped codes can skip a
    // report.
    if (progress && index % kProgressEvery == 0) progress(index, kGlyphCount);
  };
  // Single-byte codes 0x7F..0xA0 and trail byte 0x7F are never rendered, so their records stay
  // blank.
  for (int c = 0x20; c <= 0x7E; ++c) render(c);
  for (int c = 0xA1; c <= 0xDF; ++c) render(c);
  for (int lead = 0x81; lead <= 0xEF; ++lead) {
    if (!IsGlyphLead(lead)) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail != 0x7F) render(lead << 8 | trail);
    }
  }
  if (progress) progress(kGlyphCount, kGlyphCount);
  if (font.cachePath.empty()) return true;
  // Layout: byte 0 width, byte 1 height, the face name from byte 2 (at most 120 bytes,
  // zero-padded), then the table starting at byte 128.
  std::vector<uint8_t> file(kFontSetHeaderSize + font.glyphs.size(), 0);
  file[0] = static_cast<uint8_t>(w);
  file[1] = static_cast<uint8_t>(h);
  std::memcpy(file.data() + 2, font.faceName.data(),
              std::min<size_t>(font.faceName.size(), kFontSetNameBytes));
  std::memcpy(file.data() + kFontSetHeaderSize, font.glyphs.data(), font.glyphs.size());
  return WriteFileAtomically(font.cachePath, file.data(), file.size(), error);
}

bool LoadFontSetCache(FontSet& font, const std::string& path) {
  if (font.width <= 0 || font.height <= 0 || path.empty()) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // Restarts after EINTR; end of file or an error before n bytes are read gives false.
  auto readFully = [fd](uint8_t* p, size_t n) {
    while (n > 0) {
      const ssize_t got = ::read(fd, p, n);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      p += got;
      n -= static_cast<size_t>(got);
    }
    return true;
  };
  uint8_t header[kFontSetHeaderSize];
  // The width and height must match the configured cell exactly, otherwise the record size would
  // differ.
  bool ok = readFully(header, sizeof header) && header[0] == font.width && header[1] == font.height;
  if (ok) {
    const char* stored = reinterpret_cast<const char*>(header + 2);
    const std::string_view storedName(stored, strnlen(stored, kFontSetNameBytes));
    const std::string_view wanted = std::string_view(font.faceName).substr(0, kFontSetNameBytes);
    // Both names are cut at 120 bytes and at their first zero byte before being compared.
    ok = storedName == wanted.substr(0, wanted.find('\0'));
  }
  if (ok) {
    std::vector<uint8_t> glyphs(font.RecordSize() * kGlyphCount);
    ok = readFully(glyphs.data(), glyphs.size());
    // The table is replaced only after a complete read; any bytes after the table are ignored.
    if (ok) font.glyphs = std::move(glyphs);
  }
  ::close(fd);
  return ok;
}

bool BuildFontList(const GameConfig& config, MachineSettings& machine, const std::string& directory,
                   bool bold, FontSet& font, std::string* report) {
  font.installedFonts = ListJapaneseFontNames();
  // The Meiryo name is chosen only when it is in the installed list; an explicit FONT_NAME then
  // overrides either default.
  std::string chosen = config.DefaultFontFamily() != 0 ? kGothicFaceName : kMinchoFaceName;
  if (config.PreferMeiryo() != 0 &&
      std::find(font.installedFonts.begin(), font.installedFonts.end(), kMeiryoFaceName) !=
          font.installedFonts.end()) {
    chosen = kMeiryoFaceName;
  }
  font.defaultFaceName = chosen;
  if (!machine.fontName.empty()) chosen = machine.fontName;
  // The step is raised for the Meiryo name whether it came from FONT_NAME or from the default, and
  // the change is written back to `machine`.
  if (chosen == kMeiryoFaceName) machine.fontStep += 1;
  std::string notes;
  if (machine.fontStep < kMinFontStep || machine.fontStep > kMaxFontStep) {
    notes = "font size step " + std::to_string(machine.fontStep) + " is out of range; using " +
            std::to_string(std::clamp(machine.fontStep, kMinFontStep, kMaxFontStep));
    machine.fontStep = std::clamp(machine.fontStep, kMinFontStep, kMaxFontStep);
  }
  ConfigureFontSet(font, chosen, machine.fontStep, machine.fontPrimitive, bold);
  // An existing file whose name differs only in case is reused; otherwise the file is created in
  // `directory`.
  font.cachePath = FindFileNoCase(directory, kFontSetFileName);
  if (font.cachePath.empty()) font.cachePath = JoinPath(directory, kFontSetFileName);
  bool ok = true;
  if (!LoadFontSetCache(font, font.cachePath)) {
    std::string error;
    if (!BuildFontSet(font, &error)) {
      // After a failed build, success still holds when the table was allocated and the face
      // opened, as in a failed file write.
      ok = !font.glyphs.empty() && font.face && font.face->IsOpen();
      notes += (notes.empty() ? "" : "; ") + std::string("font set: ") + error;
    }
  }
  if (report) *report = notes;
  return ok;
}

void DrawGlyph(const FontSet& font, int code, uint32_t colour, int x, MemoryImage& image, int y) {
  const int index = GlyphIndex(code);
  const size_t record = font.RecordSize();
  // Each drawing call checks the code and the full table size, so an unbuilt set draws nothing.
  if (index < 0 || record == 0 || font.glyphs.size() < record * kGlyphCount) return;
  DrawCell(font.glyphs.data() + index * record, font.width, font.height, colour, x, image, y);
}

void DrawSmallGlyph(const FontSet& font, uint32_t colour, int x, MemoryImage& image, int y) {
  const size_t cell = static_cast<size_t>(std::max(0, font.smallCell));
  // Both planes must be present: 2 x cell x cell bytes.
  if (cell == 0 || font.smallGlyph.size() < 2 * cell * cell) return;
  DrawCell(font.smallGlyph.data(), font.smallCell, font.smallCell, colour, x, image, y);
}

void DrawString(const FontSet& font, std::string_view text, int x, int y, MemoryImage& image,
                int pitch) {
  DrawRun(font, text, x, y, 0xFFFFFFFFu, image, pitch, 1);
}

void DrawStringColoured(const FontSet& font, std::string_view text, int x, int y, uint32_t colour,
                        MemoryImage& image, int pitch) {
  DrawRun(font, text, x, y, colour, image, pitch, 1);
}

void DrawStringCentred(const FontSet& font, std::string_view text, int y, int pitch,
                       MemoryImage& image, uint32_t colour) {
  // Centring counts bytes, not columns. Example: pitch 24 with 10 bytes gives half = 120, so x =
  // (640 - 120) / 2 = 260 on a 640-wide image.
  const int64_t half = int64_t{pitch} * static_cast<int64_t>(TextBytes(text)) / 2;
  if (half > image.width) return;
  DrawRun(font, text, static_cast<int>((image.width - half) / 2), y, colour, image, pitch, 2);
}

}  // namespace koru
