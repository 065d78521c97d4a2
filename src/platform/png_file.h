// PNG files: screenshots of the back buffer, and the picture import and export of the tools.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace koru {

// Reads any PNG into 0xAARRGGBB pixels (straight alpha; opaque when the file has none).
bool ReadPng(const std::string& path, int* width, int* height, std::vector<uint32_t>* pixels,
             std::string* error);
// Writes 0xAARRGGBB pixels. With `withAlpha` false the alpha byte is ignored (RGB file).
// `level` is the zlib compression level (0..9). Written atomically.
bool WritePng(const std::string& path, const uint32_t* pixels, int width, int height,
              bool withAlpha, std::string* error, int level = 6);
// The same, into memory.
bool EncodePng(const uint32_t* pixels, int width, int height, bool withAlpha, int level,
               std::vector<uint8_t>* out);

}  // namespace koru
