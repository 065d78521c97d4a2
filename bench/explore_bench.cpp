// The route explorer on the demo game: every route explored, once resuming each run from the
// game saved in memory at its branch point, once replaying every route from the start, both
// timed in the same run.
//
// Counters:
//   `realtime_x`     game time covered (the frames of every run, from the start of the game to
//                    its end, 16 ms each) / wall time, resuming from snapshots. The goal is 400.
//   `played_x`       game time actually stepped / wall time, resuming from snapshots (frames
//                    shared by several routes count once).
//   `replay_realtime_x`  the same as realtime_x, replaying every route from the start.
//   `snapshot_gain`  wall time replaying / wall time resuming: what the snapshots save.
//   `snapshot_s`, `replay_s`: the wall times; `runs`: routes played.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "author/explore.h"
#include "platform/files.h"

namespace koru {
namespace {

const std::string kDemoGame = std::string(KORU_BINARY_DIR) + "/demo-game";

// Seconds of wall time for one whole exploration, and the report.
double Explore(bool snapshots, ExploreReport* report) {
  ExploreOptions options;
  options.snapshots = snapshots;
  std::string error;
  const auto start = std::chrono::steady_clock::now();
  if (!ExploreGame(kDemoGame, options, report, &error)) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int64_t CoveredFrames(const ExploreReport& report) {
  int64_t frames = 0;
  for (const ExploreRun& run : report.runs) frames += run.frames;
  return frames;
}

void BM_ExploreDemo(benchmark::State& state) {
  if (!FileExists(kDemoGame + "/_CONFIG.KRU")) {
    state.SkipWithError("the demo game is not built");
    return;
  }
  double snapshot = 0, replay = 0;
  int64_t covered = 0, played = 0, replayCovered = 0;
  size_t runs = 0;
  for (auto _ : state) {
    ExploreReport resumed, replayed;
    const double a = Explore(true, &resumed);
    const double b = Explore(false, &replayed);
    if (a < 0 || b < 0) {
      state.SkipWithError("the demo cannot be explored");
      return;
    }
    snapshot += a;
    replay += b;
    covered += CoveredFrames(resumed);
    played += resumed.framesPlayed;
    replayCovered += CoveredFrames(replayed);
    runs = resumed.runs.size();
  }
  constexpr double kFrameSeconds = 0.016;
  const double n = static_cast<double>(state.iterations());
  state.counters["realtime_x"] = double(covered) * kFrameSeconds / snapshot;
  state.counters["played_x"] = double(played) * kFrameSeconds / snapshot;
  state.counters["replay_realtime_x"] = double(replayCovered) * kFrameSeconds / replay;
  state.counters["snapshot_gain"] = replay / snapshot;
  state.counters["snapshot_s"] = snapshot / n;
  state.counters["replay_s"] = replay / n;
  state.counters["runs"] = static_cast<double>(runs);
}
BENCHMARK(BM_ExploreDemo)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

}  // namespace
}  // namespace koru
