/*
 * Streams 16-bit stereo samples into a ".part" file behind a placeholder header. Finish rewrites
 * the header with the real sizes, syncs, and renames the file over the target. Open must come
 * before Write and Finish. A write failure sets failed_, which stops further writes and makes
 * Finish fail and delete the partial file.
 */
#include "platform/headless/wav_writer.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace koru {
namespace {

// Stores little-endian whatever the host byte order, as RIFF requires.
void Put16(uint8_t* p, uint32_t v) { p[0] = v & 0xFF, p[1] = (v >> 8) & 0xFF; }
void Put32(uint8_t* p, uint32_t v) { Put16(p, v & 0xFFFF), Put16(p + 2, v >> 16); }

// The 44-byte header of 16-bit stereo PCM at 44100 Hz holding `frames` frames.
void Header(uint8_t h[44], uint64_t frames) {
  // Four bytes per stereo frame, capped so 36 + data still fits the 32-bit RIFF size. For example,
  // 1000 frames give 4000 data bytes and a RIFF size of 4036.
  const uint32_t data = static_cast<uint32_t>(std::min<uint64_t>(frames * 4, 0xFFFFFFFFu - 36));
  std::memcpy(h, "RIFF", 4);
  Put32(h + 4, 36 + data);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  Put32(h + 16, 16);
  Put16(h + 20, 1);
  Put16(h + 22, 2);
  Put32(h + 24, 44100);
  Put32(h + 28, 44100 * 4);
  Put16(h + 32, 4);
  Put16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  Put32(h + 40, data);
}

}  // namespace

// A writer destroyed without Finish removes its partial file and leaves nothing under either name.
WavWriter::~WavWriter() {
  if (file_) {
    std::fclose(file_);
    ::unlink(partial_.c_str());
  }
}

bool WavWriter::Open(const std::string& path, std::string* error) {
  path_ = path;
  partial_ = path + ".part";
  file_ = std::fopen(partial_.c_str(), "wb");
  if (!file_) {
    if (error) *error = partial_ + ": " + std::strerror(errno);
    return false;
  }
  uint8_t h[44];
  Header(h, 0);
  failed_ = std::fwrite(h, 1, sizeof h, file_) != sizeof h;
  frames_ = 0;
  return true;
}

void WavWriter::Write(const int16_t* stereo, size_t frames) {
  if (!file_ || failed_ || frames == 0) return;
  uint8_t bytes[4096];
  size_t done = 0;
  while (done < frames) {
    // Each frame takes 4 bytes, so a pass converts at most 1024 frames.
    const size_t n = std::min<size_t>(frames - done, sizeof bytes / 4);
    for (size_t i = 0; i < n * 2; ++i) {
      const uint16_t v = static_cast<uint16_t>(stereo[done * 2 + i]);
      bytes[2 * i] = v & 0xFF;  // little-endian whatever the machine
      bytes[2 * i + 1] = v >> 8;
    }
    if (std::fwrite(bytes, 1, n * 4, file_) != n * 4) failed_ = true;
    done += n;
  }
  frames_ += frames;
}

bool WavWriter::Finish(std::string* error) {
  if (!file_) return false;
  uint8_t h[44];
  Header(h, frames_);
  bool ok = !failed_ && std::fseek(file_, 0, SEEK_SET) == 0 &&
            std::fwrite(h, 1, sizeof h, file_) == sizeof h && std::fflush(file_) == 0 &&
            ::fsync(fileno(file_)) == 0;
  // fclose runs even after an earlier failure, so the file is always closed.
  ok = std::fclose(file_) == 0 && ok;
  file_ = nullptr;
  if (ok && std::rename(partial_.c_str(), path_.c_str()) != 0) ok = false;
  if (!ok) {
    if (error) *error = path_ + ": " + std::strerror(errno);
    ::unlink(partial_.c_str());
  }
  return ok;
}

}  // namespace koru
