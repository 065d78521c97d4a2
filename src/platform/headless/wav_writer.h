// A WAV file of 16-bit stereo PCM at 44100 Hz, written as sound is produced: the samples go to a
// temporary file beside the target, and Finish fills in the sizes and renames it into place, so
// an interrupted run never leaves a half-written WAV under the target's name.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace koru {

class WavWriter {
 public:
  WavWriter() = default;
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  bool Open(const std::string& path, std::string* error);
  bool IsOpen() const { return file_ != nullptr; }
  void Write(const int16_t* stereo, size_t frames);
  // Completes the header and renames the file into place. False (and no file) on any failure.
  bool Finish(std::string* error);

 private:
  std::string path_;
  std::string partial_;
  FILE* file_ = nullptr;
  uint64_t frames_ = 0;
  bool failed_ = false;
};

}  // namespace koru
