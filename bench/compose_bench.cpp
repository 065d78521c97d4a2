// Frame composition of a reference scene at 1280 x 720, each case against a memcpy of the
// 1280 x 720 frame measured in the same run on warm buffers (the copy repeated until it stays in
// the caches as far as it can, which is how the composition finds its own pictures).
//
// The scene: an opaque background, two translucent background parts, an overlay at depth 1 (a
// translucent colour), four objects, three large sprites each with two parts, the message
// window's frame and text layer (drawn as plain images, as the window unit will give them) and
// the click-wait cursor.
//
// Cases (goals as ratios to the memcpy): everything changes (every layer shaken a pixel each
// frame, so no cached pixel can be used: 3 or less), the same drawn without frame caching (the
// renderer's own cost), nothing changes (0.2 or less), only the click-wait cursor's cell moves
// (0.5 or less), one character is typed into the text layer (its cell marked as typing marks
// it: 0.5 or less), and a rule wipe in progress over the still scene (4 or less). A composed
// frame counts once it is in the screen (the recorded draws played).
//
// Counters: `ratio_vs_memcpy` = composition time / warm memcpy time, `compose_ms`, `memcpy_ms`.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "archive/archive_file.h"
#include "archive/archives.h"
#include "archive/picture_codec.h"
#include "core/engine.h"
#include "graphics/layers.h"
#include "platform/files.h"
#include "platform/headless/headless_backend.h"
#include "present/compose.h"
#include "present/transition.h"

namespace koru {
namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

struct Picture {
  int width, height;
  std::vector<uint32_t> pixels;
};

// A smooth opaque gradient.
Picture Gradient(int w, int h, uint32_t seed) {
  Picture p{w, h, std::vector<uint32_t>(size_t(w) * h)};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint32_t r = (x * 200 / w + seed) & 0xFF;
      uint32_t g = (y * 180 / h + seed * 3) & 0xFF;
      uint32_t b = ((x + y) * 90 / (w + h) + seed * 7) & 0xFF;
      p.pixels[size_t(y) * w + x] = 0xFF000000u | r << 16 | g << 8 | b;
    }
  }
  return p;
}

// A figure: an ellipse of the picture's size with a soft edge, transparent around it.
Picture Figure(int w, int h, uint32_t seed) {
  Picture p = Gradient(w, h, seed);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      double dx = (x - w / 2.0) / (w / 2.0);
      double dy = (y - h / 2.0) / (h / 2.0);
      double edge = (1.0 - std::sqrt(dx * dx + dy * dy)) * std::min(w, h) / 2.0;
      uint32_t alpha = uint32_t(std::clamp(edge * 64.0, 0.0, 255.0));
      uint32_t& px = p.pixels[size_t(y) * w + x];
      px = (px & 0xFFFFFFu) | alpha << 24;
    }
  }
  return p;
}

// A message window frame: translucent panel with an opaque border.
Picture WindowFrame(int w, int h) {
  Picture p{w, h, std::vector<uint32_t>(size_t(w) * h, 0xC0101830u)};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (x < 4 || y < 4 || x >= w - 4 || y >= h - 4) p.pixels[size_t(y) * w + x] = 0xFFE0E0F0u;
    }
  }
  return p;
}

// A text layer: transparent, with rows of glyph-like strokes.
Picture TextLayer(int w, int h) {
  Picture p{w, h, std::vector<uint32_t>(size_t(w) * h, 0)};
  for (int line = 0; line < 4; ++line) {
    for (int ch = 0; ch < 40; ++ch) {
      for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 22; ++x) {
          int px = 10 + ch * 26 + x;
          int py = 8 + line * 36 + y;
          if (px >= w || py >= h) continue;
          uint32_t cover = ((x * 7 + y * 5 + ch) % 9 < 3) ? 255 : ((x + y) % 5 == 0 ? 96 : 0);
          p.pixels[size_t(py) * w + px] = cover << 24 | 0xF8F8F8u;
        }
      }
    }
  }
  return p;
}

class ReferenceScene {
 public:
  ReferenceScene()
      : platform_(std::make_unique<HeadlessBackend>(HeadlessOptions{})),
        engine_(platform_, EngineOptions{}) {
    char pattern[] = "/tmp/koru-compose-bench-XXXXXX";
    root_ = mkdtemp(pattern);
    std::vector<ArchiveWriteEntry> entries;
    auto add = [&](const std::string& name, const Picture& p) {
      entries.push_back({name, EncodePicture(p.pixels.data(), p.width, p.height), 0});
    };
    add("BG", Gradient(kWidth, kHeight, 1));
    add("BGPART", Figure(300, 200, 2));
    add("BODY", Figure(460, 700, 3));
    add("ARM", Figure(120, 260, 4));
    add("HEAD", Figure(180, 200, 5));
    add("OBJ", Figure(120, 120, 6));
    std::vector<uint8_t> bytes;
    BuildArchive(ArchiveFamily::kPictures, entries, &bytes, nullptr);
    WriteFileAtomically(root_ + "/kr_gra.kru", bytes.data(), bytes.size());
    BuildArchive(ArchiveFamily::kScripts, {}, &bytes, nullptr);
    WriteFileAtomically(root_ + "/kr_scr.kru", bytes.data(), bytes.size());

    GameState& state = engine_.state;
    state.display.gameWidth = kWidth;
    state.display.gameHeight = kHeight;
    platform_.SetScreenMode(kWidth, kHeight, 32, 60);
    platform_.InitLibrary();
    ArchivePaths paths{root_, "", root_ + "/"};
    OpenArchives(state.archives, paths, engine_.reporter);
    state.modes.gameMode = kModeScript;
    state.vars.g[67] = 255;

    state.backgroundSetList = {"#STREET", "BG", "BGPART,100,80", "BGPART,820,300"};
    ShowBackground(engine_, "#STREET", -1);
    state.vars.s[18] = 1;
    ShowOverlay(engine_, "S0004", -1);
    for (int i = 0; i < 4; ++i) {
      SetObject(engine_, i, "OBJ", 80 + 300 * i, 40 + 20 * i);
      state.vars.s[200 + 8 * i] = 1 + i % 3;
    }
    state.spriteSetList = {"#GIRL", "BODY,20", "HEAD,140,0", "ARM,300,250"};
    state.vars.s[73] = 240, state.vars.s[74] = 640, state.vars.s[75] = 1040;
    StageSprites(engine_, {"#GIRL", "#GIRL", "#GIRL"});
    ShowSprites(engine_, -1);

    WindowImages& window = state.graphics.window;
    window.windowMemoryImage = MakeMemory(WindowFrame(1200, 200));
    window.windowImage = platform_.ImageFromMemoryImage(window.windowMemoryImage);
    window.textMemoryImage = MakeMemory(TextLayer(1100, 160));
    window.textImage = platform_.ImageFromMemoryImage(window.textMemoryImage);
    state.vars.s[14] = 1;
    state.vars.s[184] = 40, state.vars.s[185] = 500;
    state.vars.s[186] = 40, state.vars.s[187] = 20;

    // The click-wait cursor: four 32 x 32 cells, stepped by the bench itself.
    window.clickCursorMemoryImage = MakeMemory(Figure(128, 32, 9));
    window.clickCursorImage = platform_.ImageFromMemoryImage(window.clickCursorMemoryImage);
    window.cursorCellWidth = 32;
    window.cursorCellHeight = 32;
    state.config.entries[84] = 4;     // cells
    state.config.entries[85] = 1000;  // frames per cell: the bench steps it
    state.config.entries[86] = 1140;
    state.config.entries[87] = 160;
    state.modes.waitState = 1;
  }
  ~ReferenceScene() { std::filesystem::remove_all(root_); }

  Engine& engine() { return engine_; }
  Platform& platform() { return platform_; }
  const uint32_t* Screen() const { return platform_.ScreenPixels(); }

 private:
  int MakeMemory(const Picture& p) {
    int handle = platform_.MakeMemoryImage(p.width, p.height);
    std::memcpy(platform_.MemoryImagePixels(handle), p.pixels.data(), p.pixels.size() * 4);
    return handle;
  }

  std::string root_;
  Platform platform_;
  Engine engine_;
};

// The calling thread's processor time in seconds: the machine may be busy with other work,
// which wall-clock time would count against whichever side of the ratio it happened to hit.
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// One memcpy of the frame between two buffers that are already warm: the mean of repeated
// copies, after a few that only warm them.
double WarmMemcpySeconds(const uint32_t* screen) {
  std::vector<uint32_t> frame(size_t(kWidth) * kHeight);
  constexpr int kWarm = 3;
  constexpr int kTimed = 30;
  double total = 0;
  for (int i = 0; i < kWarm + kTimed; ++i) {
    double t0 = ThreadSeconds();
    std::memcpy(frame.data(), screen, frame.size() * 4);
    benchmark::ClobberMemory();
    double t1 = ThreadSeconds();
    if (i >= kWarm) total += t1 - t0;
  }
  return total / kTimed;
}

enum class Change { kEverything, kNothing, kCursor, kTyping, kRuleWipe };

// Changes the scene before frame `n` as the case asks.
void Prepare(Engine& engine, Change change, int64_t n) {
  GraphicsState& graphics = engine.state.graphics;
  switch (change) {
    case Change::kEverything: {
      // A horizontal shake whose swing alternates between -2 and +4 pixels.
      Shake& shake = graphics.shake;
      shake.shakeType = 1;
      shake.shakeAmplitude = 4;
      shake.shakeDivisor = 2;
      shake.shakeCount = 1 + int(n & 1);
      shake.shakeTick = 0;
      break;
    }
    case Change::kCursor:
      graphics.window.cursorCell = int(n % 4);
      break;
    case Change::kTyping: {
      // One more glyph-sized stroke in the text layer, marked as typing marks its cell: the
      // layer's image is written again there alone.
      Platform& platform = engine.platform;
      WindowImages& window = graphics.window;
      uint32_t* pixels = platform.MemoryImagePixels(window.textMemoryImage);
      int column = int(n % 40);
      for (int y = 120; y < 144; ++y) {
        for (int x = 10 + column * 26; x < 30 + column * 26; ++x) {
          pixels[size_t(y) * 1100 + x] ^= 0xFF000000u;
        }
      }
      window.textDirty = 2;
      window.textChanged = {10 + column * 26, 120, 30 + column * 26, 144};
      break;
    }
    case Change::kRuleWipe:
      graphics.transition.transitionProgress = 144 + int(n % 2) * 16;
      break;
    case Change::kNothing:
      break;
  }
}

void RunCompose(benchmark::State& state, Change change, bool caching) {
  ReferenceScene scene;
  Engine& engine = scene.engine();
  scene.platform().SetFrameCaching(caching);
  ComposeFrame(engine);
  if (change == Change::kRuleWipe) {
    MakeRulePattern(engine, 9);
    StartTransition(engine, 5);
  }
  // Two frames to settle: the second one keeps the scene below the window.
  for (int i = 0; i < 2; ++i) {
    Prepare(engine, change, i);
    ComposeFrame(engine);
    scene.Screen();
  }
  double compose = 0;
  int64_t n = 2;
  for (auto _ : state) {
    Prepare(engine, change, n++);
    double t0 = ThreadSeconds();
    ComposeFrame(engine);
    benchmark::DoNotOptimize(scene.Screen());
    double t1 = ThreadSeconds();
    compose += t1 - t0;
  }
  if (change == Change::kRuleWipe && engine.state.graphics.transition.transitionType != 5) {
    state.SkipWithError("the transition ended");
  }
  double copy = WarmMemcpySeconds(scene.Screen());
  double perFrame = compose / double(state.iterations());
  state.counters["compose_ms"] = 1000 * perFrame;
  state.counters["memcpy_ms"] = 1000 * copy;
  state.counters["ratio_vs_memcpy"] = perFrame / copy;
}

void BM_ComposeFrame(benchmark::State& state) { RunCompose(state, Change::kEverything, true); }
BENCHMARK(BM_ComposeFrame)->Unit(benchmark::kMillisecond);

void BM_ComposeFrameUncached(benchmark::State& state) {
  RunCompose(state, Change::kEverything, false);
}
BENCHMARK(BM_ComposeFrameUncached)->Unit(benchmark::kMillisecond);

void BM_ComposeFrameUnchanged(benchmark::State& state) {
  RunCompose(state, Change::kNothing, true);
}
BENCHMARK(BM_ComposeFrameUnchanged)->Unit(benchmark::kMillisecond);

void BM_ComposeFrameCursor(benchmark::State& state) { RunCompose(state, Change::kCursor, true); }
BENCHMARK(BM_ComposeFrameCursor)->Unit(benchmark::kMillisecond);

void BM_ComposeFrameTyping(benchmark::State& state) { RunCompose(state, Change::kTyping, true); }
BENCHMARK(BM_ComposeFrameTyping)->Unit(benchmark::kMillisecond);

void BM_ComposeFrameRuleWipe(benchmark::State& state) {
  RunCompose(state, Change::kRuleWipe, true);
}
BENCHMARK(BM_ComposeFrameRuleWipe)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace koru
