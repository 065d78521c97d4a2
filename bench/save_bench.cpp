// Writing one save slot and reading it back, each against writing the same bytes with one
// write() and one fsync() timed in the same run.
//
// The save: a 1280 x 720 scene (captured for a 200 x 113 thumbnail), a full backlog, the global
// file first and then the slot file, each through a temporary file, fsync and rename (and the
// folder's fsync). The read restores the slot into the engine: files read and checked, the
// scene, the script position and the page rebuilt.
//
// Counters: `write_ms`, `read_ms`, and `ratio_vs_write_fsync` = that time / the time of one
// write + fsync of the global and slot files' bytes into one file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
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
#include "save/save_data.h"
#include "save/save_files.h"
#include "save/save_format.h"
#include "script/compiled_script.h"
#include "script/opcodes.h"

namespace koru {
namespace {

constexpr int kWidth = 1280, kHeight = 720;

// A compiled script entry holding one record that keeps the script where it is: the header
// (body size, code length, text and label counts, line count, spare), then the code (one WHIPPER
// record on line 1 and the end byte).
std::vector<uint8_t> HoldingScriptEntry() {
  const std::vector<uint8_t> body = {1, 0, 1, kOpWhipper, 0};
  std::vector<uint8_t> entry;
  auto put16 = [&entry](uint32_t v) {
    entry.push_back(uint8_t(v));
    entry.push_back(uint8_t(v >> 8));
  };
  put16(body.size());
  put16(0);
  put16(body.size());
  put16(0);
  put16(0);  // texts
  put16(0);  // labels
  put16(2);  // lines
  put16(0);
  entry.insert(entry.end(), body.begin(), body.end());
  return entry;
}

class SaveScene {
 public:
  SaveScene()
      : platform_(std::make_unique<HeadlessBackend>(HeadlessOptions{})),
        engine_(platform_, EngineOptions{}) {
    char pattern[] = "/tmp/koru-save-bench-XXXXXX";
    root_ = mkdtemp(pattern);
    std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
    for (size_t i = 0; i < pixels.size(); ++i)
      pixels[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
    std::vector<ArchiveWriteEntry> pictures = {
        {"BG", EncodePicture(pixels.data(), kWidth, kHeight), 0}};
    std::vector<uint8_t> bytes;
    BuildArchive(ArchiveFamily::kPictures, pictures, &bytes, nullptr);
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
    MakeDirectories(state.paths.saveDirectory);
    state.config.entries[120] = 200;
    state.config.entries[121] = 113;
    state.modes.gameMode = kModeScript;
    state.vars.s[1] = 1;
    LoadScript(engine_, "MAIN", 0);
    ShowBackground(engine_, "BG", -1);
    state.message.pageLines = {"A line of the page on screen.", "And its second line."};
    for (int i = 0; i < 300; ++i) {
      state.message.backlog.texts.push_back(std::string(120, 'a' + i % 26));
      state.message.backlog.scenes.push_back("BG");
      state.message.backlog.voices.push_back("NAME,V" + std::to_string(i));
    }
  }
  ~SaveScene() { std::filesystem::remove_all(root_); }
  Engine& engine() { return engine_; }
  const std::string& root() const { return root_; }

 private:
  std::string root_;
  Platform platform_;
  Engine engine_;
};

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// One write() and one fsync() of `bytes` bytes into a fresh file.
double WriteAndSync(const std::string& path, const std::vector<uint8_t>& bytes) {
  auto t0 = std::chrono::steady_clock::now();
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd >= 0) {
    (void)!::write(fd, bytes.data(), bytes.size());
    ::fsync(fd);
    ::close(fd);
  }
  return Seconds(std::chrono::steady_clock::now() - t0);
}

void BM_SaveSlot(benchmark::State& state) {
  SaveScene scene;
  Engine& engine = scene.engine();
  const size_t bytes = kGlobalFileSize + SlotFileSize(200, 113);
  const std::vector<uint8_t> same(bytes, 0x5A);
  double save = 0, baseline = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    if (!WriteSaveFile(engine, 1)) state.SkipWithError("the save failed");
    save += Seconds(std::chrono::steady_clock::now() - t0);
    baseline += WriteAndSync(scene.root() + "/baseline.bin", same);
  }
  state.counters["write_ms"] = 1000 * save / double(state.iterations());
  state.counters["ratio_vs_write_fsync"] = save / baseline;
}
BENCHMARK(BM_SaveSlot)->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_LoadSlot(benchmark::State& state) {
  SaveScene scene;
  Engine& engine = scene.engine();
  if (!WriteSaveFile(engine, 1)) state.SkipWithError("the save failed");
  const size_t bytes = kGlobalFileSize + SlotFileSize(200, 113);
  const std::vector<uint8_t> same(bytes, 0x5A);
  double load = 0, baseline = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    if (!ReadSaveFile(engine, 1)) state.SkipWithError("the load failed");
    load += Seconds(std::chrono::steady_clock::now() - t0);
    baseline += WriteAndSync(scene.root() + "/baseline.bin", same);
  }
  state.counters["read_ms"] = 1000 * load / double(state.iterations());
  state.counters["ratio_vs_write_fsync"] = load / baseline;
}
BENCHMARK(BM_LoadSlot)->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace
}  // namespace koru
