// The annotated configuration: every key has a note, the annotated text reads back to the same
// record, and the template of every size places its message window and screens on the screen.
#include "core/config_template.h"

#include <gtest/gtest.h>

#include "platform/files.h"

namespace koru {
namespace {

TEST(ConfigTemplate, EveryKeyHasANote) {
  for (const auto& [key, value] : GameConfigFields(GameConfig{})) {
    EXPECT_FALSE(ConfigKeyNote(key).empty()) << key;
  }
}

TEST(ConfigTemplate, AnnotatedTextReadsBackToTheSameRecord) {
  std::vector<uint8_t> demo;
  ASSERT_TRUE(ReadWholeFile(std::string(KORU_SOURCE_DIR) + "/demo/config.ini", &demo, nullptr));
  GameConfig config;
  std::string error;
  ASSERT_TRUE(GameConfigFromText(std::string(demo.begin(), demo.end()), &config, &error)) << error;
  GameConfig again;
  ASSERT_TRUE(GameConfigFromText(AnnotatedConfigText(config), &again, &error)) << error;
  EXPECT_EQ(WriteGameConfig(again), WriteGameConfig(config));
}

TEST(ConfigTemplate, EachSizePlacesItsScreensOnTheScreen) {
  const int sizes[4][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 720}};
  for (int preset = 0; preset < 4; ++preset) {
    SCOPED_TRACE(preset);
    GameConfig c;
    ASSERT_TRUE(TemplateConfig(preset, "T", &c));
    const int w = sizes[preset][0], h = sizes[preset][1];
    EXPECT_EQ(c.gameWidth, w);
    EXPECT_EQ(c.gameHeight, h);
    // The message window and its text layer, which must hold its lines of characters.
    EXPECT_LE(c.Entry(23) + c.Entry(21), w);
    EXPECT_LE(c.Entry(24) + c.Entry(22), h);
    EXPECT_GE(c.Entry(25), c.Entry(19) * c.Entry(17));
    EXPECT_GE(c.Entry(26), c.Entry(20) * c.Entry(18));
    // Save slots (two columns, five rows) and the backlog's text layer.
    EXPECT_LE(c.SlotX() + c.SlotPitchX() + c.SlotWidth(), w);
    EXPECT_LE(c.SlotY() + 4 * c.SlotPitchY() + c.SlotHeight(), h);
    EXPECT_LE(c.Entry(102) + c.Entry(100), w);
    EXPECT_LE(c.Entry(103) + c.Entry(101), h);
  }
  GameConfig c;
  EXPECT_FALSE(TemplateConfig(4, "T", &c));
}

}  // namespace
}  // namespace koru
