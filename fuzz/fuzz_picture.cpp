// Feeds arbitrary bytes to the picture entry decoder. A decoded picture must also survive the
// encoder: encoding it again and decoding that must give exactly the same pixels.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "archive/picture_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  koru::DecodedPicture picture;
  std::string error;
  if (!koru::DecodePictureBytes(data, size, &picture, &error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.pixels.size() != static_cast<size_t>(picture.width) * picture.height) {
    std::abort();
  }
  // Large pictures would make each run slow without exercising anything new in the encoder.
  if (picture.pixels.size() > (1u << 14)) return 0;
  const std::vector<uint8_t> entry =
      koru::EncodePicture(picture.pixels.data(), picture.width, picture.height);
  koru::DecodedPicture again;
  if (!koru::DecodePictureBytes(entry.data(), entry.size(), &again, &error)) std::abort();
  if (again.width != picture.width || again.height != picture.height ||
      again.pixels != picture.pixels) {
    std::abort();
  }
  return 0;
}
