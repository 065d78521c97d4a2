/*
 * Reads and writes the archive byte layout: ParseArchive checks the header and the family's magic,
 * then hands the bytes after the 16-byte header to ParseArchiveIndex. ParseArchiveIndex cuts the
 * index into records of R bytes, each a NUL-terminated name field followed by fixed little-endian
 * fields. The writer runs the other way. ComputeScriptBaseIndexes first fills running base indexes
 * for script entries. BuildArchive then sizes every record from the longest name and lays header,
 * index and data into one buffer. The functions that can fail report through Fail, which fills the
 * optional error string and returns false.
 */
#include "archive/archive_file.h"

#include <algorithm>
#include <cstring>

#include "platform/text_encoding.h"

namespace koru {
namespace {

// Little-endian: the bytes 0x34 0x12 read as 0x1234, and every reader and writer below uses this
// order.
uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Keeps only the low 16 bits of v; BuildArchive checks beforehand that the record size and entry
// count fit.
void PutU16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Lets callers fail in one statement; a null error pointer simply drops the message.
bool Fail(std::string* error, const std::string& message) {
  if (error) *error = message;
  return false;
}

}  // namespace

// Works on a copy, byte by byte; a lead byte in the last position moves i past the end and ends
// the loop with that byte unchanged.
std::string UpperCaseCp932(const std::string& text) {
  std::string out = text;
  for (size_t i = 0; i < out.size(); ++i) {
    uint8_t c = static_cast<uint8_t>(out[i]);
    if (IsCp932LeadByte(c)) {
      ++i;  // the trail byte may fall in 'a'..'z' and must keep its value
    } else if (c >= 'a' && c <= 'z') {
      out[i] = static_cast<char>(c - ('a' - 'A'));
    }
  }
  return out;
}

// 12 bytes for scripts (base index, size and offset, a u32 each), 8 for the other families (size
// and offset).
size_t ArchiveRecordTail(ArchiveFamily family) {
  return family == ArchiveFamily::kScripts ? 12 : 8;
}

bool ParseArchiveHeader(const uint8_t* data, size_t size, ArchiveHeader* out, std::string* error) {
  if (size < kArchiveHeaderSize) {
    return Fail(error, "archive is shorter than its " + std::to_string(kArchiveHeaderSize) +
                           "-byte header (" + std::to_string(size) + " bytes)");
  }
  // The length check above keeps these reads in bounds; bytes 8..15 are reserved and never read.
  std::memcpy(out->magic, data, 4);
  out->recordSize = ReadU16(data + 4);
  out->entryCount = ReadU16(data + 6);
  return true;
}

bool ArchiveMagicMatches(ArchiveFamily family, const ArchiveHeader& header) {
  const uint8_t* m = header.magic;
  switch (family) {
    case ArchiveFamily::kScripts:
      return std::memcmp(m, "KRN0", 4) == 0;
    case ArchiveFamily::kPictures:
      // Picture archives vary their third byte between games; only the other three identify.
      return m[0] == 'K' && m[1] == 'R' && m[3] == '1';
    case ArchiveFamily::kPlain:
      return true;
  }
  // Reached only for a value outside the three enumerators.
  return false;
}

ArchiveFamily DetectArchiveFamily(const ArchiveHeader& header) {
  // Scripts are tested first, though "KRN0" would fail the pictures test anyway because its fourth
  // byte is '0'.
  if (ArchiveMagicMatches(ArchiveFamily::kScripts, header)) return ArchiveFamily::kScripts;
  if (ArchiveMagicMatches(ArchiveFamily::kPictures, header)) return ArchiveFamily::kPictures;
  return ArchiveFamily::kPlain;
}

bool ParseArchiveIndex(ArchiveFamily family, const ArchiveHeader& header, const uint8_t* index,
                       size_t indexSize, uint64_t fileSize, std::vector<ArchiveEntry>* entries,
                       std::string* error) {
  entries->clear();
  const size_t recordSize = header.recordSize;
  const size_t count = header.entryCount;
  const size_t tail = ArchiveRecordTail(family);
  // An empty index succeeds before any size check, even when R is zero.
  if (count == 0) return true;
  if (recordSize <= tail) {
    return Fail(error, "index record size " + std::to_string(recordSize) +
                           " leaves no room for a name (the fixed fields take " +
                           std::to_string(tail) + " bytes)");
  }
  // Done in 64 bits, so even 65535 x 65535 is exact.
  const uint64_t indexBytes = static_cast<uint64_t>(recordSize) * count;
  // fileSize < 16 is tested first so that the subtraction cannot wrap.
  if (fileSize < kArchiveHeaderSize || indexBytes > fileSize - kArchiveHeaderSize) {
    return Fail(error, "index of " + std::to_string(count) + " records of " +
                           std::to_string(recordSize) + " bytes does not fit the file of " +
                           std::to_string(fileSize) + " bytes");
  }
  // The file can have room for the index while the caller's buffer holds less of it.
  if (indexSize < indexBytes) {
    return Fail(error, "index is truncated (" + std::to_string(indexSize) + " of " +
                           std::to_string(indexBytes) + " bytes)");
  }
  // With R = 32, a script record has a 20-byte name field, then base index at 20..23, size at
  // 24..27 and offset at 28..31; a plain record of R = 32 has a 24-byte name field.
  const size_t nameField = recordSize - tail;
  // Filled locally and moved out only on success, so any failure leaves *entries empty.
  std::vector<ArchiveEntry> parsed(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* record = index + i * recordSize;
    // The NUL must lie inside the name field; bytes after it up to the field's end are ignored.
    const void* nul = std::memchr(record, 0, nameField);
    if (!nul) {
      return Fail(error, "index record " + std::to_string(i) + " has a name without its NUL");
    }
    ArchiveEntry& e = parsed[i];
    e.name.assign(reinterpret_cast<const char*>(record), static_cast<const uint8_t*>(nul) - record);
    const uint8_t* fields = record + nameField;
    if (family == ArchiveFamily::kScripts) {
      e.baseIndex = ReadU32(fields);
      fields += 4;
    }
    e.size = ReadU32(fields);
    e.offset = ReadU32(fields + 4);
    // Summed in 64 bits, so offset + size cannot wrap past 4 GiB.
    if (static_cast<uint64_t>(e.offset) + e.size > fileSize) {
      return Fail(error, "entry " + std::to_string(i) + " (" + e.name + ") at offset " +
                             std::to_string(e.offset) + " with " + std::to_string(e.size) +
                             " bytes passes the end of the file (" + std::to_string(fileSize) +
                             " bytes)");
    }
  }
  *entries = std::move(parsed);
  return true;
}

bool ParseArchive(ArchiveFamily family, const uint8_t* data, size_t size,
                  std::vector<ArchiveEntry>* entries, std::string* error) {
  entries->clear();
  ArchiveHeader header;
  if (!ParseArchiveHeader(data, size, &header, error)) return false;
  if (!ArchiveMagicMatches(family, header)) {
    return Fail(error,
                std::string("not a ") + ArchiveFamilyName(family) + " archive (wrong magic)");
  }
  // The header parse guaranteed size >= 16, so size - 16 cannot wrap; the whole buffer size stands
  // for the file size.
  return ParseArchiveIndex(family, header, data + kArchiveHeaderSize, size - kArchiveHeaderSize,
                           size, entries, error);
}

bool ComputeScriptBaseIndexes(std::vector<ArchiveWriteEntry>* entries, std::string* error) {
  // Running total: with source line counts 100, 40 and 7, the base indexes come out 0, 100 and
  // 140.
  uint32_t base = 0;
  for (ArchiveWriteEntry& e : *entries) {
    if (e.bytes.size() < kCompiledHeaderSize) {
      return Fail(error, e.name + ": not a compiled script (" + std::to_string(e.bytes.size()) +
                             " bytes, shorter than its header)");
    }
    // An entry refused later in the list leaves the earlier entries' base indexes already written.
    e.baseIndex = base;
    base += ReadU16(e.bytes.data() + 12);
  }
  return true;
}

bool BuildArchive(ArchiveFamily family, const std::vector<ArchiveWriteEntry>& entries,
                  std::vector<uint8_t>* out, std::string* error) {
  out->clear();
  if (entries.size() > 0xFFFF) {
    return Fail(error, std::to_string(entries.size()) + " entries; an archive holds at most 65535");
  }
  // A first pass validates every name and totals the data before anything is allocated.
  size_t longest = 0;
  uint64_t dataBytes = 0;
  for (const ArchiveWriteEntry& e : entries) {
    if (e.name.empty()) return Fail(error, "an entry has an empty name");
    if (e.name.find('\0') != std::string::npos) {
      return Fail(error, "entry name holds a NUL byte");
    }
    longest = std::max(longest, e.name.size());
    dataBytes += e.bytes.size();
  }
  const size_t tail = ArchiveRecordTail(family);
  // Room for one NUL after the longest name: names "A.KR" and "TITLE" in a plain archive give R =
  // 5 + 1 + 8 = 14, and shorter names are padded by the zeroed buffer.
  const size_t recordSize = longest + 1 + tail;
  if (recordSize > 0xFFFF) return Fail(error, "entry name too long for an index record");
  const uint64_t dataStart =
      kArchiveHeaderSize + static_cast<uint64_t>(recordSize) * entries.size();
  // Checked in 64 bits, so the casts of offsets to uint32_t below cannot truncate.
  if (dataStart + dataBytes > 0xFFFFFFFFull) {
    return Fail(error, "archive would reach 4 GiB; entry offsets are 32-bit");
  }

  // Zero-filled, which supplies each name's NUL, the padding after it and the reserved header
  // bytes 8..15.
  std::vector<uint8_t> bytes(static_cast<size_t>(dataStart + dataBytes), 0);
  const char* magic = family == ArchiveFamily::kScripts    ? "KRN0"
                      : family == ArchiveFamily::kPictures ? "KRP1"
                                                           : "KRD0";
  std::memcpy(bytes.data(), magic, 4);
  PutU16(bytes.data() + 4, static_cast<uint32_t>(recordSize));
  PutU16(bytes.data() + 6, static_cast<uint32_t>(entries.size()));
  // Data starts right after the index; each entry's offset is the previous one plus the previous
  // entry's size.
  uint32_t offset = static_cast<uint32_t>(dataStart);
  for (size_t i = 0; i < entries.size(); ++i) {
    const ArchiveWriteEntry& e = entries[i];
    uint8_t* record = bytes.data() + kArchiveHeaderSize + i * recordSize;
    std::memcpy(record, e.name.data(), e.name.size());
    uint8_t* fields = record + recordSize - tail;
    if (family == ArchiveFamily::kScripts) {
      PutU32(fields, e.baseIndex);
      fields += 4;
    }
    PutU32(fields, static_cast<uint32_t>(e.bytes.size()));
    PutU32(fields + 4, offset);
    // Skipped for an empty entry, whose data() may be null.
    if (!e.bytes.empty()) std::memcpy(bytes.data() + offset, e.bytes.data(), e.bytes.size());
    offset += static_cast<uint32_t>(e.bytes.size());
  }
  *out = std::move(bytes);
  return true;
}

const char* ArchiveFamilyName(ArchiveFamily family) {
  switch (family) {
    case ArchiveFamily::kScripts:
      return "scripts";
    case ArchiveFamily::kPictures:
      return "pictures";
    case ArchiveFamily::kPlain:
      return "plain";
  }
  // An out-of-range value falls back to "plain".
  return "plain";
}

// Exact, case-sensitive match on the strings ArchiveFamilyName returns; anything else gives no
// value.
std::optional<ArchiveFamily> ArchiveFamilyFromName(const std::string& name) {
  if (name == "scripts") return ArchiveFamily::kScripts;
  if (name == "pictures") return ArchiveFamily::kPictures;
  if (name == "plain") return ArchiveFamily::kPlain;
  return std::nullopt;
}

}  // namespace koru
