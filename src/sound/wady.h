// The compressed music format: 16-bit PCM stored as one code byte per sample (a table-driven
// delta code), behind a 48-byte header with the track's rate, channel count and loop point.
//
// Pure format code: bytes in, samples or an error out. The streaming player (sound/music.h)
// and koru-tool's `music` commands share it. Every header is checked before any sample is read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace koru {

constexpr size_t kWadyHeaderBytes = 48;
constexpr uint32_t kWadyMaxRate = 44100;

struct WadyHeader {
  uint8_t scale = 1;        // m: the delta codes' multiplier
  uint16_t channels = 0;    // 1 or 2
  uint32_t rate = 0;        // sample frames per second
  uint32_t dataLength = 0;  // code bytes (one per sample per channel)
  uint32_t loopStart = 0;   // byte offset within the data where playback continues
  int16_t loopLeft = 0;     // decoder values at the loop start
  int16_t loopRight = 0;
};

// The 128-entry code table: codes 0..63 add a delta, 64..127 subtract one.
const std::array<int16_t, 128>& WadyCodeTable();

// Reads and checks a header. `available` is how many bytes of data follow the header in the
// archive (or file); an entry whose data runs past it is refused. False with a reason for a
// wrong magic, a channel count other than 1 or 2, a rate of 0 or above 44100, data running past
// the end, or a loop start not below the data length.
bool ParseWadyHeader(const uint8_t* bytes, size_t size, uint64_t available, WadyHeader* header,
                     std::string* error);

// Writes the 48-byte header (the output-format block included).
void WriteWadyHeader(const WadyHeader& header, uint8_t out[kWadyHeaderBytes]);

// The decoder's carried values, one per channel.
struct WadyDecoder {
  int16_t value[2] = {0, 0};
};

// Decodes `count` code bytes (interleaved by channel when `channels` is 2) into `out`, one
// signed 16-bit sample per byte. With `silenceStereo` (a stereo track past its loop point
// while music plays once) the samples written are 0 while the values still advance.
void DecodeWady(WadyDecoder& decoder, int channels, int scale, const uint8_t* codes, size_t count,
                int16_t* out, bool silenceStereo = false);

// The encoder of the author's tool. `samples` holds interleaved 16-bit PCM; `loopStartFrame`
// counts sample frames. With scale 0 every scale 1..255 is tried and the one with the least
// error kept. Each code is chosen to keep the error small, the absolute codes taken where the
// delta codes cannot follow.
struct WadyEncoded {
  WadyHeader header;
  std::vector<uint8_t> bytes;  // header + data
  double signalToNoiseDb = 0;
};
bool EncodeWady(const std::vector<int16_t>& samples, int channels, uint32_t rate,
                uint32_t loopStartFrame, int scale, WadyEncoded* out, std::string* error);

// Decodes a whole entry (header + data) once from its first to its last sample, no loop.
bool DecodeWadyEntry(const uint8_t* bytes, size_t size, WadyHeader* header,
                     std::vector<int16_t>* samples, std::string* error);

}  // namespace koru
