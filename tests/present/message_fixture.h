// A headless engine with the message window set up (InitWindowParts) over a small picture
// archive, and a marker font: every glyph is a 2 x 2 cell whose top-left pixel carries a value
// that names the character. With a character pitch of 2 and a line pitch of 1 the text layer's
// marks sit at (column, row + 12), so a test reads the layout straight off the layer.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "../graphics/scene_fixture.h"
#include "platform/text_encoding.h"
#include "present/font_set.h"
#include "present/message_text.h"
#include "present/message_window.h"

namespace koru::testing {

inline std::string Sjis(const std::string& utf8) {
  std::string out;
  EXPECT_TRUE(Utf8ToCp932(utf8, &out)) << utf8;
  return out;
}

// The mark a character leaves on the text layer.
inline int Mark(int code) { return 1 + GlyphIndex(code) % 250; }
// The cp932 code of a one-character UTF-8 string.
inline int Code(const std::string& utf8) {
  const std::string s = Sjis(utf8);
  return s.size() == 2 ? (static_cast<unsigned char>(s[0]) << 8 | static_cast<unsigned char>(s[1]))
                       : static_cast<unsigned char>(s[0]);
}

using Cells = std::map<std::pair<int, int>, int>;
inline int At(const Cells& cells, int column, int row) {
  auto it = cells.find({column, row});
  return it == cells.end() ? 0 : it->second;
}
inline bool Has(const Cells& cells, int column, int row) { return cells.count({column, row}) != 0; }

class MessageScene : public Scene {
 public:
  explicit MessageScene(const std::vector<TestPicture>& pictures = {},
                        const std::map<int, int>& entries = {})
      : Scene(640, 480, pictures) {
    GameConfig& config = engine.state.config;
    const std::map<int, int> defaults = {{17, 2},  {18, 1},  {19, 20}, {20, 4}, {23, 10}, {24, 300},
                                         {25, 60}, {26, 40}, {27, 8},  {28, 6}, {47, 64}, {48, 16}};
    for (const auto& [n, v] : defaults) config.entries[n] = v;
    for (const auto& [n, v] : entries) config.entries[n] = v;
    FontSet& font = MessageFont(engine);
    font.width = 2;
    font.height = 2;
    font.glyphs.assign(font.RecordSize() * kGlyphCount, 0);
    for (int i = 0; i < kGlyphCount; ++i) {
      font.glyphs[i * font.RecordSize()] = static_cast<uint8_t>(1 + i % 250);
      font.glyphs[i * font.RecordSize() + 4] = 0xFF;
    }
    InitWindowParts(engine);
  }

  GameState& state() { return engine.state; }
  MemoryImage& Layer() { return *platform.GetMemoryImage(state().graphics.window.textMemoryImage); }

  // (column, row) -> mark of every character drawn on the text layer.
  testing::Cells Cells() {
    testing::Cells cells;
    MemoryImage& layer = Layer();
    for (int y = 12; y < layer.height; ++y) {
      for (int x = 0; x < layer.width; ++x) {
        uint32_t p = layer.pixels[size_t(y) * layer.width + x];
        if (p != 0) cells[{x, y - 12}] = static_cast<int>(p & 0xFF);
      }
    }
    return cells;
  }
  int GlyphCount() { return static_cast<int>(Cells().size()); }

  // Hands `utf8` over as the script's text line and types until the line is done (at most
  // `frames` steps). Returns the steps taken.
  int Type(const std::string& utf8, int frames = 100) {
    SetPendingText(engine, Sjis(utf8));
    int steps = 0;
    do {
      TypeStep(engine);
      ++steps;
    } while (state().modes.typingState != 0 && steps < frames);
    return steps;
  }
};

}  // namespace koru::testing
