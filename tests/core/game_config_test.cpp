/*
 * Tests for the fixed-size config record and its readable text form. Each test builds a zeroed
 * record, writes little-endian 16-bit values and unterminated strings at fixed offsets, and checks
 * what ParseGameConfig reads back. Other tests check that a text form survives GameConfigFromText,
 * WriteGameConfig, ParseGameConfig and GameConfigToText unchanged, and that bad text lines are
 * refused with a message naming the line.
 */
#include "core/game_config.h"

#include <gtest/gtest.h>

#include <cstring>

namespace koru {
namespace {

// A record of exactly kConfigFileSize zero bytes, so each test only writes the fields it checks
// and every other field reads as zero.
std::vector<uint8_t> Record() { return std::vector<uint8_t>(kConfigFileSize, 0); }

// Stores the low byte first. For example, -7 becomes F9 then FF, which the parser must read back
// as a signed -7.
void PutI16(std::vector<uint8_t>& r, size_t at, int v) {
  r[at] = static_cast<uint8_t>(v);
  r[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Copies no terminator, so the string ends only because the record around it is zero-filled.
void PutString(std::vector<uint8_t>& r, size_t at, const char* s) {
  std::memcpy(r.data() + at, s, std::strlen(s));
}

TEST(GameConfigTest, SizePresetReplacesStoredSizeOnlyForKnownValues) {
  struct Case {
    int preset, width, height;
  } cases[] = {{0, 640, 480}, {1, 800, 600}, {2, 1024, 768}, {3, 1280, 720}, {7, 640, 480}};
  // Presets 0 to 3 replace the stored 640x480 with their own size. Preset 7 is none of them, so
  // the size stored at offsets 512 and 514 is what comes back.
  for (const Case& c : cases) {
    auto r = Record();
    PutI16(r, 512, 640);
    PutI16(r, 514, 480);
    r[520] = static_cast<uint8_t>(c.preset);
    GameConfig config;
    ASSERT_TRUE(ParseGameConfig(r.data(), r.size(), &config, nullptr));
    EXPECT_EQ(config.gameWidth, c.width) << "preset " << c.preset;
    EXPECT_EQ(config.gameHeight, c.height) << "preset " << c.preset;
  }
}

TEST(GameConfigTest, ShortRecordIsRefusedWithAReason) {
  auto r = Record();
  GameConfig config;
  std::string error;
  // The buffer is whole, but the length given is one byte short, so the call fails and the message
  // quotes that length.
  EXPECT_FALSE(ParseGameConfig(r.data(), 2047, &config, &error));
  EXPECT_NE(error.find("2047"), std::string::npos);
  // A null buffer with length zero is refused as well.
  EXPECT_FALSE(ParseGameConfig(nullptr, 0, &config, &error));
}

TEST(GameConfigTest, FieldsLandWhereTheRecordPutsThem) {
  auto r = Record();
  PutString(r, 64, "Title");
  // The second 16-byte name slot after offset 192 fills defaultNames[1].
  PutString(r, 192 + 16, "NAME1");
  r[518] = 4;          // FontSizeStep
  PutI16(r, 528, -7);  // entry 17, signed
  r[557] = 0xFE;       // FaceAnchorX = -2
  r[554] = 50;         // SpriteBaseline 50 % of the height
  // This height is what the percentage at 554 applies to, so SpriteBaseline() comes to 50% of 600,
  // which is 300.
  PutI16(r, 514, 600);
  r[520] = 255;                  // no preset: the stored size holds
  PutI16(r, 1792 + 2 * 13, 99);  // entry 105
  // Each settings rectangle takes four 16-bit values, 8 bytes, starting at 760. Rectangle 4 stays
  // all zero, which is why SettingsRectPresent(4) is false below.
  PutI16(r, 760 + 8 * 3, 10);    // settings rectangle 3
  PutI16(r, 760 + 8 * 3 + 2, 20);
  PutI16(r, 760 + 8 * 3 + 4, 30);
  PutI16(r, 760 + 8 * 3 + 6, 40);
  std::memset(r.data() + 128, 'K', 32);  // a string filling its whole field stops before its end
  GameConfig c;
  ASSERT_TRUE(ParseGameConfig(r.data(), r.size(), &c, nullptr));
  EXPECT_EQ(c.windowTitle, "Title");
  EXPECT_EQ(c.defaultNames[1], "NAME1");
  EXPECT_EQ(c.FontSizeStep(), 4);
  EXPECT_EQ(c.Entry(17), -7);
  EXPECT_EQ(c.faceAnchorX, -2);
  EXPECT_EQ(c.SpriteBaseline(), 300);
  EXPECT_EQ(c.Entry(105), 99);
  EXPECT_TRUE(c.SettingsRectPresent(3));
  EXPECT_FALSE(c.SettingsRectPresent(4));
  // All 32 bytes are 'K', yet only 31 are kept, because the last byte of the field is never read
  // as text.
  EXPECT_EQ(c.registryKeyName.size(), 31u);
}

TEST(GameConfigTest, WriterAndReadableFormRoundTrip) {
  GameConfig in;
  // The title is non-ASCII, and size_preset 3 must set the width to 1280 just as the binary preset
  // does.
  ASSERT_TRUE(
      GameConfigFromText("title = デモ\nregistry_key = KEY\nsize_preset = 3\nentry.17 = -5\n"
                         "settings_rect.40 = 1 2 3 4\nvoice_code.40 = AB\nface_anchor_y = -3\n",
                         &in, nullptr));
  EXPECT_EQ(in.gameWidth, 1280);
  std::vector<uint8_t> bytes = WriteGameConfig(in);
  ASSERT_EQ(bytes.size(), kConfigFileSize);
  GameConfig out;
  ASSERT_TRUE(ParseGameConfig(bytes.data(), bytes.size(), &out, nullptr));
  EXPECT_EQ(out.windowTitle, in.windowTitle);
  EXPECT_EQ(out.Entry(17), -5);
  EXPECT_TRUE(out.SettingsRectPresent(40));
  EXPECT_EQ(out.faceAnchorY, -3);
  // Equal text forms show that the write and the parse together lose nothing the text form can
  // express.
  EXPECT_EQ(GameConfigToText(out), GameConfigToText(in));
}

TEST(GameConfigTest, ReadableFormRefusesBadLines) {
  // In order: an unknown key, a value outside the signed 16-bit range, a percentage over its
  // limit, three numbers where a rectangle needs four, no '=', a non-number, and a registry key of
  // 34 characters, more than the 31 its field keeps.
  const char* bad[] = {"nosuchkey = 1",
                       "entry.17 = 40000",
                       "sprite_scale_percent = 300",
                       "settings_rect.1 = 1 2 3",
                       "title",
                       "entry.17 = x",
                       "registry_key = 0123456789012345678901234567890123"};
  for (const char* text : bad) {
    GameConfig c;
    std::string error;
    EXPECT_FALSE(GameConfigFromText(text, &c, &error)) << text;
    // rfind at position 0 matches only a prefix, so the message must begin with the line number.
    EXPECT_EQ(error.rfind("line 1:", 0), 0u) << text << " -> " << error;
  }
  // A key given twice would silently take the last value: refused, by name or by number.
  for (const char* text :
       {"title = A\n# note\ntitle = B\n", "font_size_step = 2\n# note\nentry.16 = 3\n"}) {
    GameConfig c;
    std::string error;
    EXPECT_FALSE(GameConfigFromText(text, &c, &error)) << text;
    EXPECT_NE(error.find("line 3: "), std::string::npos) << error;
    EXPECT_NE(error.find("a second time (first on line 1)"), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace koru
