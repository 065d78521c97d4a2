// Sound: decoding one second of stereo 44.1 kHz music against memcpy of the decoded bytes;
// mixing one second of eight playing channels plus the music stream, as a fraction of one
// second of real time (the goal is below 1%); and the music encoder's signal-to-noise ratio on
// the demo's track.
//
// Counters: `ratio_vs_memcpy` = decode time / memcpy of the 176400 decoded bytes;
// `fraction_of_realtime` = mixing time / 1 s; `snr_db` = the encoder's signal-to-noise ratio.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/files.h"
#include "sound/mixer.h"
#include "sound/wady.h"
#include "sound/wav_file.h"

namespace koru {
namespace {

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// One second of stereo music-like samples (two voices and a slow swell).
std::vector<int16_t> MusicSecond() {
  std::vector<int16_t> s(44100 * 2);
  for (int i = 0; i < 44100; ++i) {
    const double t = i / 44100.0;
    const double swell = 0.6 + 0.4 * std::sin(2 * M_PI * 0.5 * t);
    s[2 * i] = int16_t(std::lround(
        (std::sin(2 * M_PI * 440 * t) * 8000 + std::sin(2 * M_PI * 110 * t) * 6000) * swell));
    s[2 * i + 1] = int16_t(std::lround(
        (std::sin(2 * M_PI * 660 * t) * 7000 + std::sin(2 * M_PI * 110 * t) * 6000) * swell));
  }
  return s;
}

void BM_DecodeMusicSecond(benchmark::State& state) {
  WadyEncoded encoded;
  if (!EncodeWady(MusicSecond(), 2, 44100, 0, 0, &encoded, nullptr)) {
    state.SkipWithError("encode failed");
    return;
  }
  const uint8_t* codes = encoded.bytes.data() + kWadyHeaderBytes;
  const size_t n = encoded.header.dataLength;
  std::vector<int16_t> out(n), copy(n);
  double decode = 0, memcpyTime = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    WadyDecoder d;
    DecodeWady(d, 2, encoded.header.scale, codes, n, out.data());
    benchmark::DoNotOptimize(out.data());
    auto t1 = std::chrono::steady_clock::now();
    std::memcpy(copy.data(), out.data(), n * 2);
    benchmark::ClobberMemory();
    auto t2 = std::chrono::steady_clock::now();
    decode += Seconds(t1 - t0);
    memcpyTime += Seconds(t2 - t1);
  }
  state.counters["decode_us"] = 1e6 * decode / state.iterations();
  state.counters["ratio_vs_memcpy"] = decode / memcpyTime;
}
BENCHMARK(BM_DecodeMusicSecond)->Unit(benchmark::kMicrosecond);

void BM_MixEightChannelsAndStream(benchmark::State& state) {
  Mixer mixer;
  const std::vector<int16_t> second = MusicSecond();
  for (int i = 0; i < 8; ++i) {
    const int h = mixer.AddSound(second);
    mixer.SetSoundVolume(h, 100 + 15 * i);
    mixer.PlaySound(h, true);
  }
  mixer.CreateStream(4 * 44100);
  for (int k = 0; k < 4; ++k) mixer.WriteStream(size_t(k) * 44100, second.data(), 44100);
  mixer.PlayStream(true, 0);
  mixer.SetStreamCentibels(-300);
  // The device pulls 1024 frames at a time, as the window's audio device does.
  std::vector<int16_t> out(1024 * 2);
  double mixing = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    for (int done = 0; done < 44100; done += 1024) {
      mixer.Mix(out.data(), std::min(1024, 44100 - done));
      benchmark::DoNotOptimize(out.data());
    }
    mixing += Seconds(std::chrono::steady_clock::now() - t0);
  }
  state.counters["mix_ms_per_second"] = 1000 * mixing / state.iterations();
  state.counters["fraction_of_realtime"] = mixing / state.iterations();
}
BENCHMARK(BM_MixEightChannelsAndStream)->Unit(benchmark::kMillisecond);

void BM_EncoderSignalToNoise(benchmark::State& state) {
  // The demo's track, made again by the demo's sound generator; a synthetic second when the
  // generator is not built.
  std::vector<uint8_t> bytes;
  WavData wav;
  char pattern[] = "/tmp/koru-bench-sound-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  const std::string generate =
      std::string(KORU_BINARY_DIR) + "/demo/koru-demo-sound " + dir + " >/dev/null 2>&1";
  const std::string path = dir + "/music/M01.wav";
  const bool generated = std::system(generate.c_str()) == 0;
  state.SetLabel(generated ? "demo track" : "synthetic second");
  if (!generated || !ReadWholeFile(path, &bytes, nullptr, 1u << 28) ||
      !ParseWav(bytes.data(), bytes.size(), &wav, nullptr)) {
    wav.channels = 2;
    wav.rate = 44100;
    wav.samples = MusicSecond();
  }
  std::filesystem::remove_all(dir);
  WadyEncoded encoded;
  for (auto _ : state) {
    if (!EncodeWady(wav.samples, wav.channels, wav.rate, 0, 0, &encoded, nullptr)) {
      state.SkipWithError("encode failed");
      return;
    }
  }
  state.counters["snr_db"] = encoded.signalToNoiseDb;
  state.counters["scale"] = encoded.header.scale;
}
BENCHMARK(BM_EncoderSignalToNoise)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace koru
