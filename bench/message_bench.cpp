// Typing a full page of message text: four lines of 44 full-width characters typed whole (text
// speed 0, one TypeStep per line) into a 1100 x 160 text layer with 24 x 32 glyph cells, against
// one memcpy of the same text layer timed in the same run.
//
// The glyphs are synthetic (a third of each cell covered, a blurred rim around it): the cost of
// drawing a glyph depends on its cell size, not on its shape.
//
// Counters: `ratio_vs_memcpy` = page time / memcpy time, `page_us`.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/engine.h"
#include "platform/headless/headless_backend.h"
#include "present/font_set.h"
#include "present/message_text.h"
#include "present/message_window.h"

namespace koru {
namespace {

constexpr int kLayerWidth = 1100;
constexpr int kLayerHeight = 160;
constexpr int kColumns = 44;
constexpr int kLines = 4;

class PageScene {
 public:
  PageScene()
      : platform_(std::make_unique<HeadlessBackend>(HeadlessOptions{})),
        engine_(platform_, EngineOptions{}) {
    GameState& state = engine_.state;
    state.display.gameWidth = 1280;
    state.display.gameHeight = 720;
    platform_.SetScreenMode(1280, 720, 32, 60);
    platform_.InitLibrary();
    state.modes.gameMode = kModeScript;
    GameConfig& config = state.config;
    config.entries[17] = 24;  // character pitch
    config.entries[18] = 36;  // line pitch
    config.entries[19] = kColumns;
    config.entries[20] = kLines;
    config.entries[25] = kLayerWidth;
    config.entries[26] = kLayerHeight;
    config.entries[47] = 200;
    config.entries[48] = 32;

    FontSet& font = MessageFont(engine_);
    font.width = 24;
    font.height = 32;
    font.glyphs.assign(font.RecordSize() * kGlyphCount, 0);
    const size_t plane = size_t(font.width) * font.height;
    for (int g = 0; g < kGlyphCount; ++g) {
      uint8_t* a = font.glyphs.data() + g * font.RecordSize();
      for (size_t i = 0; i < plane; ++i) {
        const bool ink = (i * 7 + size_t(g) * 13) % 9 < 3;
        a[i] = ink ? 255 : 0;
        a[plane + i] = ink ? 255 : ((i + size_t(g)) % 4 == 0 ? 96 : 0);
      }
    }
    InitWindowParts(engine_);
    state.message.textSpeed = 0;

    // Four lines of varied kana, each filling a row.
    for (int line = 0; line < kLines; ++line) {
      std::string text;
      for (int c = 0; c < kColumns; ++c) {
        text += '\x82';
        text += static_cast<char>(0xA0 + (line * 11 + c * 5) % 80);
      }
      lines_.push_back(text);
    }
  }

  // Types the page from its top.
  void TypePage() {
    MessageState& message = engine_.state.message;
    message.pageLines.clear();
    message.textRow = 0;
    message.textColumn = 0;
    for (const std::string& line : lines_) {
      SetPendingText(engine_, line);
      TypeStep(engine_);
    }
  }

  const uint32_t* Layer() {
    return platform_.MemoryImagePixels(engine_.state.graphics.window.textMemoryImage);
  }

 private:
  Platform platform_;
  Engine engine_;
  std::vector<std::string> lines_;
};

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

void BM_TypeFullPage(benchmark::State& state) {
  PageScene scene;
  scene.TypePage();
  std::vector<uint32_t> copy(size_t(kLayerWidth) * kLayerHeight);
  double typing = 0;
  double copying = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    scene.TypePage();
    benchmark::ClobberMemory();
    auto t1 = std::chrono::steady_clock::now();
    std::memcpy(copy.data(), scene.Layer(), copy.size() * 4);
    benchmark::ClobberMemory();
    auto t2 = std::chrono::steady_clock::now();
    typing += Seconds(t1 - t0);
    copying += Seconds(t2 - t1);
  }
  state.counters["ratio_vs_memcpy"] = copying > 0 ? typing / copying : 0;
  state.counters["page_us"] = typing * 1e6 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TypeFullPage);

}  // namespace
}  // namespace koru
