// The engine's compressed picture format: a 16-byte header, then a byte stream expanded by an
// LZ stage, an optional run-length stage and an optional per-channel delta stage into 32-bit
// pixels (bytes blue, green, red, alpha). Pure code: bytes in, pixels or an error out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace koru {

class Platform;

constexpr size_t kPictureHeaderSize = 16;
constexpr uint8_t kPictureFlagRunLength = 0x40;
constexpr uint8_t kPictureFlagDelta = 0x80;
// Largest finished picture (and largest LZ output) accepted, in bytes. A picture of zero width
// or height is refused as well: every picture the engine shows has pixels.
constexpr uint64_t kMaxPictureBytes = uint64_t(1) << 30;

struct DecodedPicture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // width x height, 0xAARRGGBB
};

// Expands one picture entry. Returns false with a one-line reason in `error` for an entry that
// must be refused (bytes per pixel other than 4, a stream that reads past its input, a match
// before the start of the output, output past its size, a size that does not fit memory).
bool DecodePictureBytes(const uint8_t* data, size_t size, DecodedPicture* out, std::string* error);

// Decodes an entry into a new memory image of `platform`; -1 when the entry is refused.
int DecodePicture(Platform& platform, const uint8_t* data, size_t size);

struct PictureEncodeOptions {
  bool tryRunLength = true;  // also try the run-length stage and keep it when smaller
  bool tryDelta = true;      // also try the delta stage and keep it when smaller
};

// Encodes pixels into an entry that DecodePictureBytes expands to exactly the same pixels,
// choosing the combination of stages that makes the entry smallest. Returns an empty vector
// for a size the format cannot hold (zero, above 65535 per side, above kMaxPictureBytes).
std::vector<uint8_t> EncodePicture(const uint32_t* pixels, int width, int height,
                                   const PictureEncodeOptions& options = {});

}  // namespace koru
