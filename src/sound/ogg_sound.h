// Ogg Vorbis files (voices, effects, ogg music) decoded with libvorbisfile and converted to the
// mixer's format (44100 Hz stereo 16-bit).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace koru {

// A decoded sound is refused past this many mix frames (ten minutes), so a corrupt or hostile
// file cannot exhaust memory.
constexpr size_t kMaxSoundFrames = size_t(44100) * 600;

// Decodes the Ogg Vorbis file at `path`. False with a reason when it cannot be opened or read.
bool DecodeOggFile(const std::string& path, std::vector<int16_t>* stereo, std::string* error,
                   size_t maxFrames = kMaxSoundFrames);
// The same from bytes in memory.
bool DecodeOggMemory(const uint8_t* data, size_t size, std::vector<int16_t>* stereo,
                     std::string* error, size_t maxFrames = kMaxSoundFrames);

}  // namespace koru
