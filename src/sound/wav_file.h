// 16-bit PCM WAV files in memory, for the author's music tools and the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace koru {

struct WavData {
  int channels = 0;
  uint32_t rate = 0;
  std::vector<int16_t> samples;  // interleaved
};

// Reads a RIFF WAVE file of 16-bit PCM (plain or extensible). False with a reason otherwise.
bool ParseWav(const uint8_t* bytes, size_t size, WavData* wav, std::string* error);
// A complete WAV file of the samples.
std::vector<uint8_t> MakeWav(const int16_t* samples, size_t count, int channels, uint32_t rate);

}  // namespace koru
