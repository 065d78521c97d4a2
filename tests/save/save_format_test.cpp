// The save-file formats as pure code: checksum, global file merge, slot layout, caption rule,
// backlog cut and thumbnail sampling.
#include "save/save_format.h"

#include <gtest/gtest.h>

#include <cstring>

namespace koru {
namespace {

TEST(SaveChecksum, KnownValues) {
  const uint8_t abc[] = {'a', 'b', 'c'};
  EXPECT_EQ(SaveChecksum(abc, 3), 0xCA6598D0u);
  std::vector<uint8_t> zeros(1000, 0);
  EXPECT_EQ(SaveChecksum(zeros.data(), zeros.size()), 0u);
}

TEST(GlobalFile, LayoutChecksumAndMerge) {
  auto vars = std::make_unique<Variables>();
  SetReadFlag(*vars, 9);
  SetGalleryFlag(*vars, 3);
  SetFlagE(*vars, 999);
  vars->g[5] = -7;
  vars->b[20000] = 11;
  vars->b[29999] = 12;
  std::vector<uint8_t> first = BuildGlobalFile(*vars, {});
  ASSERT_EQ(first.size(), kGlobalFileSize);
  EXPECT_EQ(CheckGlobalFile(first.data(), first.size()), GlobalFileStatus::kOk);
  EXPECT_EQ(first[kGlobalReadFlagsOffset + 1], 0x02);  // flag 9: bit 1 of byte 1
  EXPECT_EQ(first[kGlobalGalleryOffset], 0x08);
  EXPECT_EQ(first[kGlobalEOffset + 124], 0x80);
  EXPECT_EQ(first[kGlobalGOffset + 20], 0xF9);
  EXPECT_EQ(first[kGlobalBOffset], 11);
  EXPECT_EQ(first.back(), 12);

  // A later run that never set those flags keeps them; G and B are copied, not merged.
  first[0] = 0x5A;  // reserved bytes ride along
  uint32_t sum = SaveChecksum(first.data(), kGlobalChecksumOffset);
  std::memcpy(&first[kGlobalChecksumOffset], &sum, 4);
  auto later = std::make_unique<Variables>();
  SetReadFlag(*later, 10);
  later->g[5] = 3;
  std::vector<uint8_t> second = BuildGlobalFile(*later, first);
  EXPECT_EQ(CheckGlobalFile(second.data(), second.size()), GlobalFileStatus::kOk);
  EXPECT_EQ(second[0], 0x5A);
  EXPECT_EQ(second[kGlobalReadFlagsOffset + 1], 0x06);
  EXPECT_EQ(second[kGlobalEOffset + 124], 0x80);
  EXPECT_EQ(second[kGlobalGOffset + 20], 3);
  EXPECT_EQ(second[kGlobalBOffset], 0);

  // Reading it back ORs the flags into memory and copies G and B20000..
  auto reader = std::make_unique<Variables>();
  SetReadFlag(*reader, 100);
  reader->b[100] = 5;
  ApplyGlobalFile(second.data(), *reader);
  EXPECT_TRUE(TestReadFlag(*reader, 9));
  EXPECT_TRUE(TestReadFlag(*reader, 100));
  EXPECT_TRUE(TestFlagE(*reader, 999));
  EXPECT_EQ(reader->g[5], 3);
  EXPECT_EQ(reader->b[100], 5);

  second[kGlobalGOffset] ^= 1;
  EXPECT_EQ(CheckGlobalFile(second.data(), second.size()), GlobalFileStatus::kBadChecksum);
  EXPECT_EQ(CheckGlobalFile(second.data(), second.size() - 1), GlobalFileStatus::kWrongSize);
  // B20000.. lies outside the checksum.
  second[kGlobalGOffset] ^= 1;
  second[kGlobalBOffset + 5] = 99;
  EXPECT_EQ(CheckGlobalFile(second.data(), second.size()), GlobalFileStatus::kOk);
}

TEST(SlotCaption, DateLineAndBreakRule) {
  const std::string sjisA = "\x82\xa0";  // a double-byte character
  struct Case {
    std::string text, second;
  } cases[] = {
      {"", "(null)"},
      {"0", "(null)"},
      {"Chapter one", "Chapter one"},
      {std::string(20, 'x'), std::string(20, 'x')},
      // 21 bytes, byte 20 single-byte: broken after byte 20.
      {std::string(20, 'x') + "y", std::string(20, 'x') + "\ny"},
      // 21 bytes, byte 20 the first byte of a double-byte character: broken after byte 19.
      {std::string(19, 'x') + sjisA, std::string(19, 'x') + "\n" + sjisA},
      // A double-byte character over bytes 19 and 20: byte 20 is its second byte.
      {std::string(18, 'x') + sjisA + "y", std::string(18, 'x') + sjisA + "\ny"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MakeSlotCaption(2026, 3, 4, 5, 6, 7, c.text), "2026/03/04 05:06:07\n" + c.second)
        << c.text;
  }
}

SlotData SampleSlot(int w, int h) {
  SlotData slot;
  slot.caption = "2026/01/02 03:04:05\n(null)";
  for (int i = 0; i < kSlotStringCount; ++i) slot.strings[i] = "s" + std::to_string(i);
  slot.strings[kSlotStringMessage] = "line one\nline two";
  slot.thumbWidth = w;
  slot.thumbHeight = h;
  slot.thumbnail.assign(size_t(w) * h, 0x80112233u);
  slot.vars.v[9999] = -2;
  slot.vars.b[19999] = 7;
  slot.vars.f[3] = 0x10;
  slot.vars.d[1] = -100000;
  slot.vars.r[999] = 42;
  slot.vars.l[0] = 300;
  slot.vars.s[0] = 1;
  slot.vars.s[499] = 77;
  slot.vars.s[802] = 1234;
  slot.backlog = {{"BG1", "NAME,V1", "newest"}, {"BG0", "", "older"}};
  return slot;
}

TEST(SlotFile, LayoutAndRoundTrip) {
  const SlotData slot = SampleSlot(4, 3);
  std::vector<uint8_t> bytes;
  std::string why;
  ASSERT_TRUE(BuildSlotFile(slot, &bytes, &why)) << why;
  ASSERT_EQ(bytes.size(), 100018u + 4 * 12);
  EXPECT_EQ(bytes[0], 2);  // backlog count
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[2])), slot.caption);
  // Thumbnail at 32768, blue in the low byte.
  EXPECT_EQ(bytes[32768], 0x33);
  EXPECT_EQ(bytes[32768 + 3], 0x80);
  // The L block's second half repeats S0..S499; the full S block closes the file.
  const size_t sHalf = bytes.size() - 4000 - 2000;
  EXPECT_EQ(bytes[sHalf + 4 * 499], 77);
  EXPECT_EQ(bytes[bytes.size() - 4000 + 4 * 499], 77);

  SlotData back;
  ASSERT_TRUE(ParseSlotFile(bytes.data(), bytes.size(), 4, 3, &back, &why)) << why;
  EXPECT_EQ(back.caption, slot.caption);
  EXPECT_EQ(back.strings, slot.strings);
  ASSERT_EQ(back.backlog.size(), 2u);
  EXPECT_EQ(back.backlog[0].text, "newest");
  EXPECT_EQ(back.backlog[1].scene, "BG0");
  EXPECT_EQ(back.thumbnail, slot.thumbnail);
  EXPECT_EQ(back.vars.v, slot.vars.v);
  EXPECT_EQ(back.vars.b, slot.vars.b);
  EXPECT_EQ(back.vars.f, slot.vars.f);
  EXPECT_EQ(back.vars.d, slot.vars.d);
  EXPECT_EQ(back.vars.l, slot.vars.l);
  EXPECT_EQ(back.vars.s, slot.vars.s);

  // The repeated half-block is not what S is read from.
  bytes[sHalf + 4 * 499] = 1;
  ASSERT_TRUE(ParseSlotFile(bytes.data(), bytes.size(), 4, 3, &back, &why));
  EXPECT_EQ(back.vars.s[499], 77);
}

TEST(SlotFile, RefusesWhatCannotBeRead) {
  const SlotData slot = SampleSlot(4, 3);
  std::vector<uint8_t> bytes;
  std::string why;
  ASSERT_TRUE(BuildSlotFile(slot, &bytes, &why));
  SlotData back;
  // Another thumbnail size, a short file.
  EXPECT_FALSE(ParseSlotFile(bytes.data(), bytes.size(), 5, 3, &back, &why));
  EXPECT_FALSE(ParseSlotFile(bytes.data(), bytes.size() - 1, 4, 3, &back, &why));
  // A header whose strings never end.
  std::vector<uint8_t> filled = bytes;
  std::fill(filled.begin() + 2, filled.begin() + 32768, 'A');
  EXPECT_FALSE(ParseSlotFile(filled.data(), filled.size(), 4, 3, &back, &why));
  // A count larger than the entries present reads on to the header's end (the zero bytes after
  // the last entry read as empty entries), never past it.
  bytes[0] = 0xFF;
  bytes[1] = 0x7F;
  ASSERT_TRUE(ParseSlotFile(bytes.data(), bytes.size(), 4, 3, &back, &why));
  ASSERT_GT(back.backlog.size(), 2u);
  EXPECT_LT(back.backlog.size(), kSlotHeaderSize / 3);
  EXPECT_EQ(back.backlog[1].text, "older");
  EXPECT_EQ(back.backlog[2].text, "");

  // Fixed strings too long for the header: no file at all rather than a cut-off scene.
  SlotData huge = SampleSlot(4, 3);
  huge.strings[kSlotStringMessage] = std::string(40000, 'm');
  EXPECT_FALSE(BuildSlotFile(huge, &bytes, &why));
  // A thumbnail of the wrong size.
  SlotData wrong = SampleSlot(4, 3);
  wrong.thumbnail.pop_back();
  EXPECT_FALSE(BuildSlotFile(wrong, &bytes, &why));
}

TEST(SlotFile, OverlongBacklogKeepsWholeNewestEntries) {
  SlotData slot = SampleSlot(2, 2);
  slot.backlog.clear();
  for (int i = 0; i < 200; ++i) {
    slot.backlog.push_back({"BG", "V" + std::to_string(i), std::string(300, 'a' + i % 26)});
  }
  std::vector<uint8_t> bytes;
  std::string why;
  ASSERT_TRUE(BuildSlotFile(slot, &bytes, &why));
  SlotData back;
  ASSERT_TRUE(ParseSlotFile(bytes.data(), bytes.size(), 2, 2, &back, &why));
  const int count = bytes[0] | bytes[1] << 8;
  ASSERT_GT(count, 50);
  ASSERT_LT(count, 200);
  ASSERT_EQ(back.backlog.size(), size_t(count));
  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(back.backlog[i].voice, "V" + std::to_string(i));
    EXPECT_EQ(back.backlog[i].text, slot.backlog[i].text);
  }
}

TEST(SlotFile, EntryEndingExactlyAtTheHeaderEndIsNotCounted) {
  SlotData slot = SampleSlot(1, 1);
  slot.backlog.clear();
  std::vector<uint8_t> probe;
  std::string why;
  ASSERT_TRUE(BuildSlotFile(slot, &probe, &why));
  size_t used = 2 + slot.caption.size() + 1;
  for (const std::string& s : slot.strings) used += s.size() + 1;
  // One entry of "", "" and a text that ends the header exactly.
  const size_t textLength = kSlotHeaderSize - used - 3;
  slot.backlog.push_back({"", "", std::string(textLength, 't')});
  ASSERT_TRUE(BuildSlotFile(slot, &probe, &why));
  EXPECT_EQ(probe[0], 0);
  slot.backlog[0].text.pop_back();
  ASSERT_TRUE(BuildSlotFile(slot, &probe, &why));
  EXPECT_EQ(probe[0], 1);
}

TEST(SlotCaption, FromPrefix) {
  std::vector<uint8_t> prefix(256, 'c');
  prefix[0] = prefix[1] = 0;
  prefix[10] = 0;
  EXPECT_EQ(SlotCaptionFromPrefix(prefix.data(), prefix.size()), "cccccccc");
  prefix[10] = 'c';
  EXPECT_EQ(SlotCaptionFromPrefix(prefix.data(), prefix.size()).size(), 254u);
  EXPECT_EQ(SlotCaptionFromPrefix(prefix.data(), 1), "");
}

TEST(Thumbnail, SamplingOfPreparedPicturesAndCaptures) {
  // A 10 x 4 source whose pixel value is its index.
  std::vector<uint32_t> source(40);
  for (uint32_t i = 0; i < 40; ++i) source[i] = i;
  // 1/256 steps: fx = 10 * 256 / 4 = 640, fy = 4 * 256 / 2 = 512.
  EXPECT_EQ(SampleThumbnail(source.data(), 10, 4, 4, 2, 256),
            (std::vector<uint32_t>{0, 2, 5, 7, 20, 22, 25, 27}));
  // 1/16 steps: fx = 10 * 16 / 3 = 53 truncated, so column 2 reads 106 / 16 = 6.
  EXPECT_EQ(SampleThumbnail(source.data(), 10, 4, 3, 1, 16), (std::vector<uint32_t>{0, 3, 6}));
}

}  // namespace
}  // namespace koru
