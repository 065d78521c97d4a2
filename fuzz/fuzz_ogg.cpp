// Feeds arbitrary bytes to the Ogg Vorbis loader of voices, effects and ogg music. It must
// decode or refuse with a reason, never crash or run away with memory.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "sound/ogg_sound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<int16_t> stereo;
  std::string error;
  // A minute at most: a tiny file claiming a huge length is refused, not decoded for minutes.
  if (!koru::DecodeOggMemory(data, size, &stereo, &error, size_t(44100) * 60)) {
    if (error.empty()) std::abort();
    return 0;
  }
  if (stereo.size() % 2 != 0) std::abort();
  return 0;
}
