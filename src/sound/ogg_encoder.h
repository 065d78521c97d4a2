// Ogg Vorbis encoding with libvorbisenc, for the author's side: the demo's generated voices and
// effects, and test fixtures. The same samples always give the same bytes (fixed stream serial).
#pragma once

#include <cstdint>
#include <vector>

namespace koru {

// Encodes interleaved 16-bit PCM (1 or 2 channels) at `quality` (-0.1 .. 1.0). Empty on failure.
std::vector<uint8_t> EncodeOggVorbis(const std::vector<int16_t>& samples, int channels, int rate,
                                     float quality = 0.4f);

}  // namespace koru
