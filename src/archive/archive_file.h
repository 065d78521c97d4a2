// The resource archive container as bytes: a 16-byte header (magic, record size R, entry count
// N, eight reserved bytes), N index records of R bytes, then the entries back to back. Script
// archives carry a read-flag base index in each record; every other family does not. Pure code:
// parsing checks every length against the file and refuses what does not fit; the writer builds
// an archive in memory. Also owns the cp932-aware upper-casing used for entry names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace koru {

constexpr size_t kArchiveHeaderSize = 16;

// The record layouts and magic tests of the archive families. Music, compressed music and
// movie archives share `kPlain`; the JPEG picture archive shares `kPictures`.
enum class ArchiveFamily {
  kScripts,   // magic "KRN0"; record = name, base index, size, offset
  kPictures,  // magic 'K' 'R' ? '1' (byte 2 free); record = name, size, offset
  kPlain,     // no magic test; record = name, size, offset
};

struct ArchiveHeader {
  uint8_t magic[4] = {};
  uint16_t recordSize = 0;  // R
  uint16_t entryCount = 0;  // N
};

// One index record. `name` is the stored name, not upper-cased.
struct ArchiveEntry {
  std::string name;
  uint32_t baseIndex = 0;  // scripts only; 0 for other families
  uint32_t size = 0;
  uint32_t offset = 0;
};

// Upper-cases single-byte ASCII letters of a cp932 string. The second byte of a double-byte
// character (lead bytes 0x81-0x9F, 0xE0-0xFC) is never changed, so kanji keep their codes.
std::string UpperCaseCp932(const std::string& text);

// Size of the fixed fields that follow the name in a record of `family` (12 or 8).
size_t ArchiveRecordTail(ArchiveFamily family);

// Reads the 16-byte header. False when fewer than 16 bytes are given.
bool ParseArchiveHeader(const uint8_t* data, size_t size, ArchiveHeader* out, std::string* error);

// The family's magic test. Plain archives always pass.
bool ArchiveMagicMatches(ArchiveFamily family, const ArchiveHeader& header);

// The family a header's magic claims: scripts for "KRN0", pictures for "KR?1", else plain.
ArchiveFamily DetectArchiveFamily(const ArchiveHeader& header);

// Parses the R x N index bytes that follow the header of a file of `fileSize` bytes. Refuses an
// index that does not fit the file, R too small for the record's fixed fields, a name without
// its NUL inside the name field, and an entry whose offset + size passes the end of the file.
// The magic is not tested here.
bool ParseArchiveIndex(ArchiveFamily family, const ArchiveHeader& header, const uint8_t* index,
                       size_t indexSize, uint64_t fileSize, std::vector<ArchiveEntry>* entries,
                       std::string* error);

// Parses a whole archive held in memory, magic test included.
bool ParseArchive(ArchiveFamily family, const uint8_t* data, size_t size,
                  std::vector<ArchiveEntry>* entries, std::string* error);

// What the writer packs: the entry's name as it is to be stored, its bytes, and (scripts) its
// read-flag base index.
struct ArchiveWriteEntry {
  std::string name;
  std::vector<uint8_t> bytes;
  uint32_t baseIndex = 0;
};

// Size of a compiled script entry's header; its u16 at offset 12 is the source line count.
constexpr size_t kCompiledHeaderSize = 16;

// Fills the base indexes of script entries the way the build tool does: entry i gets the sum of
// the source line counts (u16 at offset 12 of the compiled header) of entries 0..i-1. An entry
// shorter than a compiled header cannot be a compiled script and is refused.
bool ComputeScriptBaseIndexes(std::vector<ArchiveWriteEntry>* entries, std::string* error);

// Builds an archive: R = longest name + 1 + the record's fixed fields, reserved bytes zero,
// entries contiguous in index order. The magic is "KRN0" for scripts, "KRP1" for pictures and
// "KRD0" for plain archives. Refuses empty names, names holding a NUL, more than 65535
// entries, a record size above 65535 and an archive of 4 GiB or more.
bool BuildArchive(ArchiveFamily family, const std::vector<ArchiveWriteEntry>& entries,
                  std::vector<uint8_t>* out, std::string* error);

// "scripts", "pictures" or "plain".
const char* ArchiveFamilyName(ArchiveFamily family);
std::optional<ArchiveFamily> ArchiveFamilyFromName(const std::string& name);

}  // namespace koru
