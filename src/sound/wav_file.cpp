/*
 * Reads and writes 16-bit PCM WAV files. ParseWav walks the RIFF chunks until it reaches the
 * samples. MakeWav writes a plain 44-byte header followed by the samples.
 */
#include "sound/wav_file.h"

#include <algorithm>
#include <cstring>

namespace koru {
namespace {

// Little-endian readers and appenders, the byte order RIFF uses for its fields.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) { return U16(p) | static_cast<uint32_t>(U16(p + 2)) << 16; }
void Put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(x & 0xFF), v.push_back((x >> 8) & 0xFF);
}
void Put32(std::vector<uint8_t>& v, uint32_t x) { Put16(v, x & 0xFFFF), Put16(v, x >> 16); }

}  // namespace

bool ParseWav(const uint8_t* bytes, size_t size, WavData* wav, std::string* error) {
  auto fail = [error](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0) {
    return fail("not a WAV file");
  }
  bool haveFormat = false;
  size_t at = 12;
  // Each chunk is an 8-byte id and length followed by its body, padded to an even length.
  while (at + 8 <= size) {
    const uint32_t length = U32(bytes + at + 4);
    const uint8_t* body = bytes + at + 8;
    const size_t available = size - at - 8;
    if (std::memcmp(bytes + at, "fmt ", 4) == 0) {
      if (length < 16 || length > available) return fail("damaged format chunk");
      uint16_t tag = U16(body);
      // An extensible format chunk keeps the real tag at body offset 24, which is read only when
      // the chunk is long enough.
      if (tag == 0xFFFE && length >= 26) tag = U16(body + 24);  // extensible: the sub-format
      wav->channels = U16(body + 2);
      wav->rate = U32(body + 4);
      const uint16_t bits = U16(body + 14);
      if (tag != 1 || bits != 16) return fail("only 16-bit PCM WAV files are read");
      if (wav->channels < 1 || wav->rate == 0) return fail("damaged format chunk");
      haveFormat = true;
    } else if (std::memcmp(bytes + at, "data", 4) == 0) {
      // The first data chunk ends the walk, and a format chunk must come before it.
      if (!haveFormat) return fail("data before the format chunk");
      // A length past the end (a file cut short, or streamed with no length) reads what is there.
      const size_t n = std::min<size_t>(length, available) / 2;
      wav->samples.resize(n);
      for (size_t i = 0; i < n; ++i) wav->samples[i] = static_cast<int16_t>(U16(body + 2 * i));
      // A trailing partial frame is dropped: 7 stereo samples keep 6.
      wav->samples.resize(n - n % wav->channels);
      return true;
    }
    // A non-data chunk running past the end stops the walk, which then reports no sample data.
    if (length > available) break;
    // An odd length takes a pad byte, so a 9-byte chunk advances 18 bytes.
    at += 8 + length + (length & 1);
  }
  return fail("no sample data");
}

std::vector<uint8_t> MakeWav(const int16_t* samples, size_t count, int channels, uint32_t rate) {
  std::vector<uint8_t> v;
  const uint32_t data = static_cast<uint32_t>(count * 2);
  v.reserve(44 + data);
  v.insert(v.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size counts everything after its own 8 bytes: the 36 remaining header bytes plus the
  // data.
  Put32(v, 36 + data);
  v.insert(v.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(v, 16);
  Put16(v, 1);
  Put16(v, uint32_t(channels));
  Put32(v, rate);
  Put32(v, rate * uint32_t(channels) * 2);
  Put16(v, uint32_t(channels) * 2);
  Put16(v, 16);
  v.insert(v.end(), {'d', 'a', 't', 'a'});
  Put32(v, data);
  for (size_t i = 0; i < count; ++i) Put16(v, static_cast<uint16_t>(samples[i]));
  return v;
}

}  // namespace koru
