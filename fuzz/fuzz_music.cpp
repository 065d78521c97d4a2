// Feeds arbitrary bytes to the music entry reader and decoder, and plays them through the
// streaming player for a few seconds (the loop jump included). A header that is accepted must
// decode without reading past the data; a refused one must say why.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "debug/error_report.h"
#include "platform/files.h"
#include "sound/mixer.h"
#include "sound/music.h"
#include "sound/wady.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  koru::WadyHeader header;
  std::vector<int16_t> samples;
  std::string error;
  if (!koru::DecodeWadyEntry(data, size, &header, &samples, &error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  if (samples.size() != header.dataLength || header.loopStart >= header.dataLength) std::abort();
  // The player reads the entry from a file, as from an archive.
  static const std::string path = "/tmp/koru-fuzz-music-" + std::to_string(::getpid());
  if (!koru::WriteFileAtomically(path, data, size)) return 0;
  koru::Mixer mixer;
  koru::MusicStream stream;
  koru::ErrorReporter reporter;
  reporter.echo = false;
  if (koru::PlayWadyEntry(stream, mixer, path, 0, reporter)) {
    std::vector<int16_t> out(706 * 2);
    for (int frame = 0; frame < 400; ++frame) {
      mixer.Mix(out.data(), 706);
      koru::StreamStep(stream, mixer, frame > 200);
    }
    koru::StopWady(stream, mixer);
  }
  ::unlink(path.c_str());
  return 0;
}
