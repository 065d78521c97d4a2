/*
 * Reads and writes PNG pictures through libpng. ReadPng copies the whole file into memory and
 * decodes it with libpng's simplified API into BGRA bytes, which a little-endian machine reads as
 * 0xAARRGGBB words. EncodePng drives the row-by-row write API into a byte vector. WritePng wraps
 * EncodePng with an atomic file write.
 */
#include "platform/png_file.h"

#include <png.h>

#include <cstring>

#include "platform/files.h"

namespace koru {

bool ReadPng(const std::string& path, int* width, int* height, std::vector<uint32_t>* pixels,
             std::string* error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  std::vector<uint8_t> data;
  // Files over 1 GiB are refused before libpng sees them; the header is then parsed from the
  // in-memory copy.
  if (!ReadWholeFile(path, &data, error, size_t(1) << 30)) return false;
  if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) {
    if (error) *error = path + ": " + image.message;
    return false;
  }
  image.format = PNG_FORMAT_BGRA;  // bytes blue, green, red, alpha: our pixel layout
  // The size is checked before allocating, so that a huge header cannot ask for a huge pixel
  // vector.
  if (image.width > 32767 || image.height > 32767) {
    png_image_free(&image);
    if (error) *error = path + ": picture too large";
    return false;
  }
  pixels->assign(static_cast<size_t>(image.width) * image.height, 0);
  // A row stride of 0 tells libpng the rows are packed at width times 4 bytes, which is exactly
  // the vector sized above.
  if (!png_image_finish_read(&image, nullptr, pixels->data(), 0, nullptr)) {
    if (error) *error = path + ": " + image.message;
    pixels->clear();
    return false;
  }
  *width = static_cast<int>(image.width);
  *height = static_cast<int>(image.height);
  return true;
}

bool EncodePng(const uint32_t* pixels, int width, int height, bool withAlpha, int level,
               std::vector<uint8_t>* out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  out->clear();
  std::vector<uint8_t> row(static_cast<size_t>(width) * 4);
  // On any libpng error after this point, control comes back here with a nonzero value and the
  // structs are freed.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(
      png, out,
      [](png_structp p, png_bytep bytes, png_size_t n) {
        auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
        v->insert(v->end(), bytes, bytes + n);
      },
      nullptr);
  png_set_compression_level(png, level);
  png_set_IHDR(png, info, width, height, 8, withAlpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    uint8_t* d = row.data();
    for (int x = 0; x < width; ++x) {
      // 0xAARRGGBB is split into red, green and blue bytes in file order; alpha follows only for
      // RGBA files, so a row holds 3 or 4 bytes per pixel.
      uint32_t p = pixels[static_cast<size_t>(y) * width + x];
      *d++ = static_cast<uint8_t>(p >> 16);
      *d++ = static_cast<uint8_t>(p >> 8);
      *d++ = static_cast<uint8_t>(p);
      if (withAlpha) *d++ = static_cast<uint8_t>(p >> 24);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool WritePng(const std::string& path, const uint32_t* pixels, int width, int height,
              bool withAlpha, std::string* error, int level) {
  std::vector<uint8_t> bytes;
  if (!EncodePng(pixels, width, height, withAlpha, level, &bytes)) {
    if (error) *error = path + ": PNG encoding failed";
    return false;
  }
  return WriteFileAtomically(path, bytes.data(), bytes.size(), error);
}

}  // namespace koru
