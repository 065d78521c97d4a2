// The history of pages: keeping a page when it starts, and returning to a kept page, each timed
// against a memcpy of the uncompressed record (timed in the same run) and given as a share of
// one 16 ms frame; and the memory the history takes on the demo game.
//
// The scene: a 1280 x 720 background, a full backlog (300 pages), a two-line page, a game in
// progress with a few hundred variables set.
//
// Counters:
//   BM_RecordPage  `record_us`, `ratio_vs_memcpy` (record time / memcpy of 100018 bytes),
//                  `frame_share` (record time / 16 ms; the goal is below 0.05), `packed_bytes`.
//   BM_ReturnToPage  `return_us`, `ratio_vs_memcpy`, `frame_share`.
//   BM_DemoHistory  the demo played by autoplay to its end: `pages` kept at the most,
//                  `bytes` they took then, `bytes_per_page`, and `bytes_for_100_pages` (the
//                  same per page, times 100).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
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
#include "save/page_history.h"
#include "save/save_format.h"
#include "script/compiled_script.h"
#include "script/opcodes.h"

namespace koru {
namespace {

constexpr int kWidth = 1280, kHeight = 720;
constexpr double kFrameSeconds = 0.016;
const std::string kDemoGame = std::string(KORU_BINARY_DIR) + "/demo-game";

// A compiled script entry whose one record (WHIPPER, line 1) keeps the script where it is.
std::vector<uint8_t> HoldingScriptEntry() {
  const std::vector<uint8_t> body = {1, 0, 1, kOpWhipper, 0};
  std::vector<uint8_t> entry;
  auto put16 = [&entry](uint32_t v) {
    entry.push_back(uint8_t(v));
    entry.push_back(uint8_t(v >> 8));
  };
  for (uint32_t v : {uint32_t(body.size()), 0u, uint32_t(body.size()), 0u, 0u, 0u, 2u, 0u})
    put16(v);
  entry.insert(entry.end(), body.begin(), body.end());
  return entry;
}

class HistoryScene {
 public:
  HistoryScene()
      : platform_(std::make_unique<HeadlessBackend>(HeadlessOptions{})),
        engine_(platform_, EngineOptions{}) {
    char pattern[] = "/tmp/koru-history-bench-XXXXXX";
    root_ = mkdtemp(pattern);
    std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
    for (size_t i = 0; i < pixels.size(); ++i)
      pixels[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
    std::vector<uint8_t> bytes;
    BuildArchive(ArchiveFamily::kPictures, {{"BG", EncodePicture(pixels.data(), kWidth, kHeight), 0}},
                 &bytes, nullptr);
    WriteFileAtomically(root_ + "/kr_gra.kru", bytes.data(), bytes.size());
    std::vector<ArchiveWriteEntry> scripts = {{"MAIN", HoldingScriptEntry(), 0}};
    std::string why;
    ComputeScriptBaseIndexes(&scripts, &why);
    BuildArchive(ArchiveFamily::kScripts, scripts, &bytes, nullptr);
    WriteFileAtomically(root_ + "/kr_scr.kru", bytes.data(), bytes.size());

    GameState& state = engine_.state;
    engine_.reporter.echo = false;
    state.display.gameWidth = kWidth;
    state.display.gameHeight = kHeight;
    platform_.SetScreenMode(kWidth, kHeight, 32, 60);
    platform_.InitLibrary();
    ArchivePaths paths{root_, "", root_ + "/"};
    OpenArchives(state.archives, paths, engine_.reporter);
    state.paths.saveDirectory = root_ + "/save";
    state.modes.gameMode = kModeScript;
    state.vars.s[1] = 1;
    for (int i = 0; i < 300; ++i) {
      state.vars.v[size_t(i * 7)] = int16_t(i + 1);
      state.vars.b[size_t(i * 11)] = uint8_t(i + 1);
    }
    LoadScript(engine_, "MAIN", 0);
    ShowBackground(engine_, "BG", -1);
    state.message.pageLines = {"A line of the page on screen.", "And its second line."};
    for (int i = 0; i < 300; ++i) {
      state.message.backlog.texts.push_back(std::string(120, char('a' + i % 26)));
      state.message.backlog.scenes.push_back("BG");
      state.message.backlog.voices.push_back("NAME,V" + std::to_string(i));
    }
  }
  ~HistoryScene() { std::filesystem::remove_all(root_); }
  Engine& engine() { return engine_; }

 private:
  std::string root_;
  Platform platform_;
  Engine engine_;
};

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// A memcpy of one uncompressed record, the baseline both timings are given against.
double CopyRecord(std::vector<uint8_t>& from, std::vector<uint8_t>& to) {
  const auto t0 = std::chrono::steady_clock::now();
  std::memcpy(to.data(), from.data(), from.size());
  benchmark::DoNotOptimize(to.data());
  benchmark::ClobberMemory();
  return Seconds(std::chrono::steady_clock::now() - t0);
}

void BM_RecordPage(benchmark::State& state) {
  HistoryScene scene;
  Engine& engine = scene.engine();
  std::vector<uint8_t> from(SlotFileSize(0, 0), 0x5A), to(from.size());
  double record = 0, baseline = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    RecordPageStart(engine);
    record += Seconds(std::chrono::steady_clock::now() - t0);
    baseline += CopyRecord(from, to);
    // The same page again each time: a new page number, so every round keeps one more entry
    // until the history is full, as in play.
    engine.state.pageHistory.base += 1;
  }
  const double each = record / double(state.iterations());
  state.counters["record_us"] = 1e6 * each;
  state.counters["ratio_vs_memcpy"] = record / baseline;
  state.counters["frame_share"] = each / kFrameSeconds;
  const PageHistory& history = engine.state.pageHistory;
  if (!history.entries.empty())
    state.counters["packed_bytes"] = double(history.entries.back().game.packed.size());
}
BENCHMARK(BM_RecordPage)->Unit(benchmark::kMicrosecond)->Iterations(300);

void BM_ReturnToPage(benchmark::State& state) {
  HistoryScene scene;
  Engine& engine = scene.engine();
  RecordPageStart(engine);
  const int64_t page = engine.state.pageHistory.entries.back().page;
  std::vector<uint8_t> from(SlotFileSize(0, 0), 0x5A), to(from.size());
  double back = 0, baseline = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (!ReturnToPage(engine, page)) state.SkipWithError("the return failed");
    back += Seconds(std::chrono::steady_clock::now() - t0);
    baseline += CopyRecord(from, to);
  }
  const double each = back / double(state.iterations());
  state.counters["return_us"] = 1e6 * each;
  state.counters["ratio_vs_memcpy"] = back / baseline;
  state.counters["frame_share"] = each / kFrameSeconds;
}
BENCHMARK(BM_ReturnToPage)->Unit(benchmark::kMicrosecond)->Iterations(100);

void BM_DemoHistory(benchmark::State& state) {
  if (!FileExists(kDemoGame + "/_CONFIG.KRU")) {
    state.SkipWithError("the demo game is not built");
    return;
  }
  size_t pages = 0, bytes = 0;
  for (auto _ : state) {
    char pattern[] = "/tmp/koru-history-demo-XXXXXX";
    const std::string root = mkdtemp(pattern);
    HeadlessOptions headless;
    headless.drawOnlyShotFrames = true;
    Platform platform(std::make_unique<HeadlessBackend>(headless));
    EngineOptions o;
    o.gameDirectory = kDemoGame;
    o.settingsDirectory = root + "/settings";
    o.saveDirectory = root + "/save";
    o.maxFrames = 40000;
    o.autoplay = true;
    o.autoplaySeed = 1;
    o.frameHook = [&](Engine& engine) {
      const PageHistory& history = engine.state.pageHistory;
      if (history.entries.size() >= pages) {
        pages = history.entries.size();
        bytes = history.bytes;
      }
      return true;
    };
    Engine engine(platform, o);
    engine.reporter.echo = false;
    engine.RunEngine();
    std::filesystem::remove_all(root);
  }
  state.counters["pages"] = double(pages);
  state.counters["bytes"] = double(bytes);
  const double perPage = pages ? double(bytes) / double(pages) : 0;
  state.counters["bytes_per_page"] = perPage;
  state.counters["bytes_for_100_pages"] = perPage * 100;
}
BENCHMARK(BM_DemoHistory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace koru
