/*
 * Encodes and decodes the global save file and the per-game slot files as byte vectors, with the
 * checksum, the little-endian helpers and caption and thumbnail helpers they need. Writers and
 * readers mirror each other: BuildGlobalFile pairs with ApplyGlobalFile, and BuildSlotFile pairs
 * with ParseSlotFile, which reads fields at the same offsets and in the same order. The global
 * file's flag areas and E are merged by bitwise OR in both directions, so a flag set once stays
 * set. A slot file has a fixed header, then the thumbnail, then the variable blocks.
 */
#include "save/save_format.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/text_encoding.h"

namespace koru {
namespace {

// Each entry is the byte n shifted through eight steps of the reflected polynomial. Being
// constexpr, the table is built at compile time.
constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}
constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

// Low byte first, so 0x11223344 is stored as 44 33 22 11.
void Put32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Little-endian blocks of 16- and 32-bit values.
template <typename T, size_t N>
void PutBlock(std::vector<uint8_t>& out, const std::array<T, N>& values) {
  for (T value : values) {
    // Going through int32_t sign-extends a 16-bit value, and only the low sizeof(T) bytes are
    // written. An int16_t of -1 becomes the bytes FF FF.
    const auto u = static_cast<uint32_t>(static_cast<int32_t>(value));
    for (size_t k = 0; k < sizeof(T); ++k) out.push_back(static_cast<uint8_t>(u >> (8 * k)));
  }
}
template <typename T, size_t N>
const uint8_t* GetBlock(const uint8_t* p, std::array<T, N>& values) {
  for (T& value : values) {
    uint32_t u = 0;
    for (size_t k = 0; k < sizeof(T); ++k) u |= uint32_t(p[k]) << (8 * k);
    // The conversion to T keeps T's width, so the bytes FF FF read into an int16_t give -1 again.
    value = static_cast<T>(u);
    p += sizeof(T);
  }
  // Returns the position just past the block, so the reads of consecutive blocks can be chained.
  return p;
}

// Reads the zero-terminated string at `*offset` of the header; false when it is not terminated
// before `end`.
bool ReadHeaderString(const uint8_t* header, size_t end, size_t* offset, std::string* out) {
  // This also keeps memchr from being called with a zero or wrapped-around length.
  if (*offset >= end) return false;
  const void* zero = std::memchr(header + *offset, 0, end - *offset);
  if (!zero) return false;
  // The length excludes the terminator. The offset then moves one byte past the zero, onto the
  // next string.
  const size_t length = static_cast<const uint8_t*>(zero) - (header + *offset);
  out->assign(reinterpret_cast<const char*>(header + *offset), length);
  *offset += length + 1;
  return true;
}

void AppendString(std::vector<uint8_t>& out, const std::string& s) {
  // A string is cut at an embedded zero: what follows could not be read back as this string.
  const size_t n = std::strlen(s.c_str());
  out.insert(out.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
  out.push_back(0);
}

}  // namespace

uint32_t SaveChecksum(const uint8_t* data, size_t size) {
  uint32_t r = 0;
  // The register starts at 0 and is not inverted at the end, which differs from the usual CRC-32
  // convention of starting and ending with 0xFFFFFFFF.
  for (size_t i = 0; i < size; ++i) r = kCrcTable[(r ^ data[i]) & 0xFF] ^ (r >> 8);
  return r;
}

GlobalFileStatus CheckGlobalFile(const uint8_t* data, size_t size) {
  if (size != kGlobalFileSize) return GlobalFileStatus::kWrongSize;
  // The checksum covers bytes 0 up to kGlobalChecksumOffset and is stored right after them. The B
  // area that follows it is not covered.
  if (SaveChecksum(data, kGlobalChecksumOffset) != Get32(data + kGlobalChecksumOffset)) {
    return GlobalFileStatus::kBadChecksum;
  }
  return GlobalFileStatus::kOk;
}

const char* GlobalFileStatusText(GlobalFileStatus status) {
  switch (status) {
    case GlobalFileStatus::kOk:
      return "checksum ok";
    case GlobalFileStatus::kWrongSize:
      return "wrong size (a global save file is 78629 bytes)";
    case GlobalFileStatus::kBadChecksum:
      return "checksum does not match";
  }
  // Reached only for a value outside the enumerators.
  return "";
}

std::vector<uint8_t> BuildGlobalFile(const Variables& vars, const std::vector<uint8_t>& previous) {
  std::vector<uint8_t> out(kGlobalFileSize, 0);
  // Only a previous file of exactly the right size is carried over, and only its checksummed part.
  // Otherwise every area starts from zero.
  if (previous.size() == kGlobalFileSize) {
    std::memcpy(out.data(), previous.data(), kGlobalChecksumOffset);
  }
  // The OR means a flag set in either the previous file or `vars` ends up set, and none is ever
  // cleared.
  auto merge = [&out](size_t offset, const uint8_t* bits, size_t n) {
    for (size_t i = 0; i < n; ++i) out[offset + i] |= bits[i];
  };
  merge(kGlobalReadFlagsOffset, vars.readFlags.data(), vars.readFlags.size());
  merge(kGlobalGalleryOffset, vars.galleryFlags.data(), vars.galleryFlags.size());
  merge(kGlobalReservedFlagsOffset, vars.reservedFlags.data(), vars.reservedFlags.size());
  merge(kGlobalEOffset, vars.e.data(), vars.e.size());
  // G is not merged: the values in `vars` replace the previous file's.
  for (int i = 0; i < kGBankSize; ++i) {
    Put32(out.data() + kGlobalGOffset + 4 * i, static_cast<uint32_t>(vars.g[i]));
  }
  // Computed only after every covered area is final. Any later change below kGlobalChecksumOffset
  // would make CheckGlobalFile report kBadChecksum.
  Put32(out.data() + kGlobalChecksumOffset, SaveChecksum(out.data(), kGlobalChecksumOffset));
  // Copies the part of B past kBGameBankSize, the part the per-game banks do not own.
  std::memcpy(out.data() + kGlobalBOffset, vars.b.data() + kBGameBankSize,
              kBBankSize - kBGameBankSize);
  return out;
}

void ApplyGlobalFile(const uint8_t* data, Variables& vars) {
  auto merge = [data](size_t offset, uint8_t* bits, size_t n) {
    // ORs the file into `vars`, so flags already set in memory stay set.
    for (size_t i = 0; i < n; ++i) bits[i] |= data[offset + i];
  };
  merge(kGlobalReadFlagsOffset, vars.readFlags.data(), vars.readFlags.size());
  merge(kGlobalGalleryOffset, vars.galleryFlags.data(), vars.galleryFlags.size());
  merge(kGlobalReservedFlagsOffset, vars.reservedFlags.data(), vars.reservedFlags.size());
  merge(kGlobalEOffset, vars.e.data(), vars.e.size());
  for (int i = 0; i < kGBankSize; ++i) {
    vars.g[i] = static_cast<int32_t>(Get32(data + kGlobalGOffset + 4 * i));
  }
  std::memcpy(vars.b.data() + kBGameBankSize, data + kGlobalBOffset, kBBankSize - kBGameBankSize);
}

size_t SlotFileSize(int thumbWidth, int thumbHeight) {
  // A zero return marks an invalid size for ParseSlotFile. For a 160x120 thumbnail the size is
  // 100018 + 4*160*120 = 176818.
  if (thumbWidth < 0 || thumbHeight < 0) return 0;
  return kSlotFixedSize + 4 * size_t(thumbWidth) * size_t(thumbHeight);
}

bool BuildSlotFile(const SlotData& slot, std::vector<uint8_t>* out, std::string* error) {
  // The negative sizes are clamped first, so they cannot wrap into a huge product before the check
  // below rejects them.
  const size_t pixels =
      size_t(std::max(slot.thumbWidth, 0)) * size_t(std::max(slot.thumbHeight, 0));
  if (slot.thumbWidth < 0 || slot.thumbHeight < 0 || slot.thumbnail.size() != pixels) {
    if (error) *error = "the thumbnail does not have the configured size";
    return false;
  }
  std::vector<uint8_t> header;
  header.reserve(kSlotHeaderSize + 1024);
  // Two placeholder bytes for the backlog count, which is only known after the loop.
  header.push_back(0);
  header.push_back(0);
  AppendString(header, slot.caption);
  for (const std::string& s : slot.strings) AppendString(header, s);
  // The fixed strings must fit whole: a save whose script position or scene would be cut off
  // could not be resumed.
  if (header.size() > kSlotHeaderSize) {
    if (error) *error = "the scene's names and message do not fit in the save header";
    return false;
  }
  // int16_t matches the two-byte count field.
  int16_t count = 0;
  for (const SlotBacklogEntry& entry : slot.backlog) {
    AppendString(header, entry.scene);
    AppendString(header, entry.voice);
    AppendString(header, entry.text);
    // An entry that reaches the header's end is not counted (its tail is cut off with the rest).
    if (header.size() >= kSlotHeaderSize) break;
    // Stopping here keeps the count within the signed 16-bit field.
    if (count == INT16_MAX) break;
    ++count;
  }
  // The resize cuts off any overflow from the last entry and pads with zeros to exactly
  // kSlotHeaderSize.
  header.resize(kSlotHeaderSize, 0);
  // The count is stored little-endian in the first two bytes.
  header[0] = static_cast<uint8_t>(count);
  header[1] = static_cast<uint8_t>(static_cast<uint16_t>(count) >> 8);

  out->clear();
  out->reserve(SlotFileSize(slot.thumbWidth, slot.thumbHeight));
  out->insert(out->end(), header.begin(), header.end());
  for (uint32_t p : slot.thumbnail) {
    for (int k = 0; k < 4; ++k) out->push_back(static_cast<uint8_t>(p >> (8 * k)));
  }
  const SlotVariables& v = slot.vars;
  // This block order must match the reads in ParseSlotFile exactly.
  PutBlock(*out, v.v);
  out->insert(out->end(), v.b.begin(), v.b.end());
  out->insert(out->end(), v.f.begin(), v.f.end());
  PutBlock(*out, v.d);
  PutBlock(*out, v.r);
  PutBlock(*out, v.l);
  // The L block's second half repeats S0..S499; readers take S from the full block after it.
  std::array<int32_t, kSBankSize / 2> half{};
  // `half` holds the first kSBankSize / 2 values of S.
  std::copy(v.s.begin(), v.s.begin() + half.size(), half.begin());
  PutBlock(*out, half);
  PutBlock(*out, v.s);
  return true;
}

bool ParseSlotFile(const uint8_t* data, size_t size, int thumbWidth, int thumbHeight, SlotData* out,
                   std::string* error) {
  const size_t expected = SlotFileSize(thumbWidth, thumbHeight);
  // The exact-size check makes every fixed-offset read below stay inside `data`.
  if (expected == 0 || size != expected) {
    if (error) {
      *error = "the file has " + std::to_string(size) + " bytes; a save slot for a " +
               std::to_string(thumbWidth) + "x" + std::to_string(thumbHeight) + " thumbnail has " +
               std::to_string(expected);
    }
    return false;
  }
  // Skips the two count bytes.
  size_t offset = 2;
  if (!ReadHeaderString(data, kSlotHeaderSize, &offset, &out->caption)) {
    if (error) *error = "the caption is not terminated inside the header";
    return false;
  }
  for (int i = 0; i < kSlotStringCount; ++i) {
    if (!ReadHeaderString(data, kSlotHeaderSize, &offset, &out->strings[i])) {
      if (error) *error = "header string " + std::to_string(i + 2) + " is not terminated";
      return false;
    }
  }
  // The count is read as signed, so a negative stored value reads no entries.
  const auto count = static_cast<int16_t>(data[0] | data[1] << 8);
  out->backlog.clear();
  // A backlog entry that is not terminated inside the header ends the backlog rather than failing
  // the parse.
  for (int i = 0; i < count && offset < kSlotHeaderSize; ++i) {
    SlotBacklogEntry entry;
    if (!ReadHeaderString(data, kSlotHeaderSize, &offset, &entry.scene) ||
        !ReadHeaderString(data, kSlotHeaderSize, &offset, &entry.voice) ||
        !ReadHeaderString(data, kSlotHeaderSize, &offset, &entry.text)) {
      break;
    }
    out->backlog.push_back(std::move(entry));
  }

  const uint8_t* p = data + kSlotHeaderSize;
  out->thumbWidth = thumbWidth;
  out->thumbHeight = thumbHeight;
  // Both sizes are non-negative here, because a negative one would have made `expected` zero.
  out->thumbnail.resize(size_t(thumbWidth) * thumbHeight);
  for (uint32_t& pixel : out->thumbnail) {
    pixel = Get32(p);
    p += 4;
  }
  SlotVariables& v = out->vars;
  p = GetBlock(p, v.v);
  std::memcpy(v.b.data(), p, v.b.size());
  p += v.b.size();
  std::memcpy(v.f.data(), p, v.f.size());
  p += v.f.size();
  p = GetBlock(p, v.d);
  p = GetBlock(p, v.r);
  p = GetBlock(p, v.l);
  // Skips the repeated half of S, which is not read back.
  p += 4 * (kSBankSize / 2);
  GetBlock(p, v.s);
  return true;
}

std::string SlotCaptionFromPrefix(const uint8_t* data, size_t size) {
  // Only the first 256 bytes are searched, matching the prefix the slot list reads.
  const size_t end = std::min<size_t>(size, 256);
  if (end <= 2) return std::string();
  const void* zero = std::memchr(data + 2, 0, end - 2);
  // Without a terminator, everything up to `end` is taken.
  const size_t length = zero ? static_cast<const uint8_t*>(zero) - (data + 2) : end - 2;
  return std::string(reinterpret_cast<const char*>(data + 2), length);
}

std::string MakeSlotCaption(int year, int month, int day, int hour, int minute, int second,
                            const std::string& captionText) {
  char date[96];
  std::snprintf(date, sizeof date, "%d/%02d/%02d %02d:%02d:%02d\n", year, month, day, hour, minute,
                second);
  // An empty result is shown as the text "(null)".
  std::string text = captionText == "0" ? std::string() : captionText;
  if (text.empty()) return date + std::string("(null)");
  // A 25-byte single-byte text becomes its first 20 bytes, a line feed, then the other 5.
  if (text.size() > 20) {
    // Walk the characters to learn whether byte 20 (index 19) starts a double-byte character.
    size_t i = 0;
    bool leadAt19 = false;
    // A lead byte at index 18 makes the pair end at index 19, so the break goes at 20. A lead byte
    // at index 19 would be split, so the break moves to 19.
    while (i < 20) {
      const auto c = static_cast<unsigned char>(text[i]);
      if (IsCp932LeadByte(c)) {
        if (i == 19) leadAt19 = true;
        i += 2;
      } else {
        i += 1;
      }
    }
    text.insert(leadAt19 ? 19 : 20, "\n");
  }
  return date + text;
}

std::vector<uint32_t> SampleThumbnail(const uint32_t* source, int sourceWidth, int sourceHeight,
                                      int width, int height, int unit) {
  // The output is zero-filled and sized with negative dimensions clamped to 0, so invalid
  // arguments return all zeros.
  std::vector<uint32_t> out(size_t(std::max(width, 0)) * std::max(height, 0), 0);
  if (width <= 0 || height <= 0 || sourceWidth <= 0 || sourceHeight <= 0 || unit <= 0) return out;
  // For example, a 640-wide source, width 160 and unit 256 give fx = 640*256/160 = 1024. Column
  // x=3 then samples source column 1024*3/256 = 12. int64_t keeps these products from overflowing.
  const int64_t fx = int64_t(sourceWidth) * unit / width;
  const int64_t fy = int64_t(sourceHeight) * unit / height;
  for (int y = 0; y < height; ++y) {
    // The clamp keeps the sampled row inside the source even if rounding would pass its last row.
    const int64_t sy = std::min<int64_t>(fy * y / unit, sourceHeight - 1);
    for (int x = 0; x < width; ++x) {
      const int64_t sx = std::min<int64_t>(fx * x / unit, sourceWidth - 1);
      out[size_t(y) * width + x] = source[size_t(sy) * sourceWidth + size_t(sx)];
    }
  }
  return out;
}

}  // namespace koru
