/*
 * Tests the archive format helpers: CP932 upper-casing, building archives of each family and
 * parsing them back, magic checks, and the refusal of damaged indexes and bad writer input. The
 * builder's output goes straight to ParseArchiveHeader and ParseArchive, so the tests check that
 * both sides agree on the layout. That layout is a 16-byte header, then entryCount records of
 * recordSize bytes, then entry data packed in order. The corruption tests start from a valid
 * archive and overwrite single header or record fields with the little-endian PutU16 and PutU32
 * writers.
 */
#include "archive/archive_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace koru {
namespace {

// Stores the low 16 bits of v little-endian at `at`; b must already hold at + 2 bytes, since
// nothing grows it.
void PutU16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Byte i gets bits 8i to 8i+7, so 0x20 written at 19 sets b[19] = 0x20 and b[20..22] = 0.
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A compiled-script-shaped entry: only the 16-byte header matters here, line count at 12.
std::vector<uint8_t> ScriptHeaderOnly(uint16_t lines, size_t extra = 0) {
  // Everything but the line count stays zero; `extra` only makes entries differ in size, so their
  // data offsets differ.
  std::vector<uint8_t> b(16 + extra, 0);
  PutU16(b, 12, lines);
  return b;
}

TEST(UpperCaseCp932, ChangesOnlySingleByteLetters) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"bg01", "BG01"},
      {"_start", "_START"},
      {"Sys_Win.a", "SYS_WIN.A"},
      // Trail bytes in 'a'..'z' after lead bytes of both ranges stay.
      {"\x82\x61z", "\x82\x61Z"},
      {"\x9F\x7A\xE0\x61q\xFC\x62", "\x9F\x7A\xE0\x61Q\xFC\x62"},
      // Half-width katakana are single bytes and not letters.
      {"\xB1"
       "a",
       "\xB1"
       "A"},
      // A lead byte at the very end has no trail byte to skip.
      {"a\x82", "A\x82"},
  };
  // The input is streamed on failure so the failing row can be told apart.
  for (const Case& c : cases) EXPECT_EQ(UpperCaseCp932(c.in), c.out) << c.in;
}

TEST(ArchiveFile, BuildsAndParsesEveryFamily) {
  // Each family gets the same three entries, so only the family decides magic, record size and
  // base indexes.
  for (ArchiveFamily family :
       {ArchiveFamily::kScripts, ArchiveFamily::kPictures, ArchiveFamily::kPlain}) {
    std::vector<ArchiveWriteEntry> entries = {
        {"A", ScriptHeaderOnly(10, 3), 0},
        {"LONGNAME", ScriptHeaderOnly(20), 0},
        {"B", ScriptHeaderOnly(5, 1), 0},
    };
    if (family == ArchiveFamily::kScripts) {
      // Base indexes are running sums of the earlier entries' line counts: A (10 lines) gets 0,
      // LONGNAME gets 10, and B gets 10 + 20 = 30, matching `bases` below.
      ASSERT_TRUE(ComputeScriptBaseIndexes(&entries, nullptr));
    }
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(BuildArchive(family, entries, &bytes, &error)) << error;
    ArchiveHeader header;
    ASSERT_TRUE(ParseArchiveHeader(bytes.data(), bytes.size(), &header, &error));
    EXPECT_TRUE(ArchiveMagicMatches(family, header));
    EXPECT_EQ(DetectArchiveFamily(header), family);
    // The name field is as wide as the longest name plus its NUL (LONGNAME gives 8 + 1), followed
    // by the family's fixed tail.
    EXPECT_EQ(header.recordSize, 8 + 1 + ArchiveRecordTail(family));
    EXPECT_EQ(header.entryCount, 3);

    std::vector<ArchiveEntry> parsed;
    ASSERT_TRUE(ParseArchive(family, bytes.data(), bytes.size(), &parsed, &error)) << error;
    ASSERT_EQ(parsed.size(), 3u);
    // Entry data starts right after the header and the three records, and each entry follows the
    // last with no padding, so the running offset must end at the file size.
    uint32_t offset = 16 + header.recordSize * 3;
    const uint32_t bases[] = {0, 10, 30};
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(parsed[i].name, entries[i].name);
      EXPECT_EQ(parsed[i].offset, offset);
      EXPECT_EQ(parsed[i].size, entries[i].bytes.size());
      EXPECT_EQ(0, std::memcmp(bytes.data() + offset, entries[i].bytes.data(), parsed[i].size));
      // Only the scripts family carries base indexes; the other families read back 0.
      EXPECT_EQ(parsed[i].baseIndex, family == ArchiveFamily::kScripts ? bases[i] : 0u);
      offset += parsed[i].size;
    }
    EXPECT_EQ(offset, bytes.size());
    // Reserved header bytes are written as zero.
    for (int i = 8; i < 16; ++i) EXPECT_EQ(bytes[i], 0);
  }
}

// No entries gives the bare 16-byte header, and parsing it succeeds with an empty list rather than
// failing; the builder also accepts a null error pointer.
TEST(ArchiveFile, EmptyArchiveRoundTrips) {
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(BuildArchive(ArchiveFamily::kScripts, {}, &bytes, nullptr));
  EXPECT_EQ(bytes.size(), 16u);
  std::vector<ArchiveEntry> parsed;
  std::string error;
  EXPECT_TRUE(ParseArchive(ArchiveFamily::kScripts, bytes.data(), bytes.size(), &parsed, &error))
      << error;
  EXPECT_TRUE(parsed.empty());
}

// Scripts accept only KRN0 here. Pictures accept KRN1 and the variant with a different third byte,
// but not a changed first or second byte. Plain accepts any magic.
TEST(ArchiveFile, MagicTests) {
  struct Case {
    const char* magic;
    bool scripts, pictures;
  } cases[] = {
      {"KRN0", true, false},
      {"KRX0", false, false},
      {"KRN1", false, true},
      {"KR\xFF"
       "1",
       false, true},
      {"XRN1", false, false},
      {"KXN1", false, false},
  };
  for (const Case& c : cases) {
    ArchiveHeader h;
    std::memcpy(h.magic, c.magic, 4);
    EXPECT_EQ(ArchiveMagicMatches(ArchiveFamily::kScripts, h), c.scripts) << c.magic;
    EXPECT_EQ(ArchiveMagicMatches(ArchiveFamily::kPictures, h), c.pictures) << c.magic;
    EXPECT_TRUE(ArchiveMagicMatches(ArchiveFamily::kPlain, h));
  }
}

// A valid two-entry archive of `family`, for the corruption table to damage.
std::vector<uint8_t> TwoEntries(ArchiveFamily family) {
  std::vector<uint8_t> bytes;
  // The result is not checked; the record sizes noted above the cases assume this layout, with the
  // names "AB" and "C".
  BuildArchive(family, {{"AB", {1, 2, 3}, 0}, {"C", {4, 5}, 0}}, &bytes, nullptr);
  return bytes;
}

// Each case damages one field of a fresh valid archive and expects failure, an error holding the
// given word, and no entries returned.
TEST(ArchiveFile, RefusesCorruptIndexes) {
  struct Case {
    const char* what;
    ArchiveFamily family;
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* reason;  // a word the error must hold
  };
  const ArchiveFamily S = ArchiveFamily::kScripts, P = ArchiveFamily::kPlain;
  // Script records are 2+1+12 = 15 bytes, plain ones 11; entry data starts at 16 + 2 R.
  std::vector<Case> cases = {
      {"header cut", P, [](auto& b) { b.resize(10); }, "header"},
      {"index cut", S, [](auto& b) { b.resize(30); }, "fit"},
      {"count too large", P, [](auto& b) { PutU16(b, 6, 4000); }, "fit"},
      {"R and N at maximum", P, [](auto& b) { PutU16(b, 4, 0xFFFF), PutU16(b, 6, 0xFFFF); }, "fit"},
      {"script R = 12", S, [](auto& b) { PutU16(b, 4, 12); }, "record size"},
      {"plain R = 8", P, [](auto& b) { PutU16(b, 4, 8); }, "record size"},
      {"name without NUL", P, [](auto& b) { b[16 + 2] = 'X'; }, "NUL"},
      {"size past end", P, [](auto& b) { PutU32(b, 16 + 3, 100); }, "end of the file"},
      {"offset past end", S, [](auto& b) { PutU32(b, 16 + 15 + 3 + 8, 1000); }, "end of the file"},
      // offset + size wraps around in 32 bits; the sum must be taken wider.
      {"offset + size wraps", P,
       [](auto& b) { PutU32(b, 16 + 3, 0x20), PutU32(b, 16 + 7, 0xFFFFFFF0u); }, "end of the file"},
  };
  // In "R and N at maximum" the index would need 65535 × 65535 bytes, which the parser must still
  // see as not fitting. The sizes R = 12 (scripts) and R = 8 (plain) leave no name byte beyond the
  // tail. Writing b[18] overwrites the NUL after "AB" in its 3-byte name field. In the wrap case,
  // 0x20 + 0xFFFFFFF0 is 0x100000010, which becomes 0x10 in 32 bits and would look in range.
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = TwoEntries(c.family);
    c.damage(bytes);
    std::vector<ArchiveEntry> parsed;
    std::string error;
    EXPECT_FALSE(ParseArchive(c.family, bytes.data(), bytes.size(), &parsed, &error)) << c.what;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    // A failed parse must leave the output empty, with no partly filled entries.
    EXPECT_TRUE(parsed.empty()) << c.what;
  }
}

TEST(ArchiveFile, WriterRefusesBadEntries) {
  std::vector<uint8_t> bytes;
  std::string error;
  // A name must be non-empty and free of NUL, because it is stored as a NUL-terminated field.
  EXPECT_FALSE(BuildArchive(ArchiveFamily::kPlain, {{"", {1}, 0}}, &bytes, &error));
  EXPECT_FALSE(
      BuildArchive(ArchiveFamily::kPlain, {{std::string("A\0B", 3), {1}, 0}}, &bytes, &error));
  std::vector<ArchiveWriteEntry> scripts = {{"OK", ScriptHeaderOnly(3), 0}, {"SHORT", {1, 2}, 0}};
  // "SHORT" has 2 bytes, fewer than the 16-byte header that holds the line count, so computing
  // base indexes fails and names the entry.
  EXPECT_FALSE(ComputeScriptBaseIndexes(&scripts, &error));
  EXPECT_NE(error.find("SHORT"), std::string::npos);
}

}  // namespace
}  // namespace koru
