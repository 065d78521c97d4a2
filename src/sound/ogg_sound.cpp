/*
 * Decodes Ogg Vorbis data from a file or from a memory buffer into the mixer's stereo format. Both
 * entry points open an OggVorbis_File and hand it to ReadAll; the memory one does so through read,
 * seek and tell callbacks over a MemoryReader cursor. ReadAll reads signed 16-bit little-endian
 * PCM to the end and refuses a format change or a source longer than the frame limit. It then
 * passes the samples to ConvertToMixFormat.
 */
#include "sound/ogg_sound.h"

#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <cstring>

#include "sound/mixer.h"

namespace koru {
namespace {

// A read cursor over bytes the caller owns; the callbacks keep `at` within 0..size.
struct MemoryReader {
  const uint8_t* data;
  size_t size;
  size_t at;
};

size_t ReadMemory(void* out, size_t size, size_t count, void* source) {
  auto* m = static_cast<MemoryReader*>(source);
  const size_t want = size * count;
  // Short reads at the end are allowed; a read at `at == size` returns 0, which libvorbisfile
  // takes as the end of the data.
  const size_t n = std::min(want, m->size - m->at);
  std::memcpy(out, m->data + m->at, n);
  m->at += n;
  // The answer counts whole elements of `size` bytes; a zero element size answers 0 instead of
  // dividing by it.
  return size ? n / size : 0;
}

int SeekMemory(void* source, ogg_int64_t offset, int whence) {
  auto* m = static_cast<MemoryReader*>(source);
  int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(m->at) : int64_t(m->size);
  int64_t to = base + offset;
  // Seeking to exactly the end is allowed. Any target before the start or past the end fails with
  // -1 and leaves the cursor where it was.
  if (to < 0 || to > int64_t(m->size)) return -1;
  m->at = size_t(to);
  return 0;
}

long TellMemory(void* source) { return long(static_cast<MemoryReader*>(source)->at); }

// Reads the opened stream to its end. The rate and channel count may change between logical
// streams of a chained file; the first stream's format is kept and a change is refused.
bool ReadAll(OggVorbis_File& file, std::vector<int16_t>* stereo, std::string* error,
             size_t maxFrames) {
  vorbis_info* info = ov_info(&file, -1);
  if (!info || info->channels < 1 || info->channels > 8 || info->rate < 1) {
    if (error) *error = "no usable Vorbis stream";
    return false;
  }
  const int channels = info->channels;
  const long rate = info->rate;
  // The source frames allowed for the mix-frame limit, with room for the rate change.
  const uint64_t maxSourceFrames = uint64_t(maxFrames) * uint64_t(rate) / 44100 + 1;
  std::vector<int16_t> pcm;
  char buffer[16384];
  int section = 0;
  for (;;) {
    // The arguments ask for little-endian (0), 16-bit (2), signed (1) samples; `section` reports
    // which logical stream the bytes came from.
    long n = ov_read(&file, buffer, sizeof buffer, 0, 2, 1, &section);
    if (n == 0) break;
    if (n == OV_HOLE) continue;  // a gap in the data: skip it, as players do
    if (n < 0) {
      if (error) *error = "the Vorbis data is damaged";
      return false;
    }
    vorbis_info* now = ov_info(&file, -1);
    if (!now || now->channels != channels || now->rate != rate) {
      if (error) *error = "the format changes inside the file";
      return false;
    }
    const size_t samples = size_t(n) / 2;
    const size_t old = pcm.size();
    pcm.resize(old + samples);
    std::memcpy(pcm.data() + old, buffer, samples * 2);
    // The limit is checked after each chunk, so up to one chunk beyond it may be held before the
    // refusal.
    if (pcm.size() / channels > maxSourceFrames) {
      if (error) *error = "longer than the engine plays";
      return false;
    }
  }
  return ConvertToMixFormat(pcm.data(), pcm.size() / channels, channels, int(rate), stereo, error);
}

}  // namespace

bool DecodeOggFile(const std::string& path, std::vector<int16_t>* stereo, std::string* error,
                   size_t maxFrames) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    if (error) *error = "cannot open " + path;
    return false;
  }
  OggVorbis_File file;
  // On failure the FILE is not taken over by libvorbisfile, so it is closed here.
  if (ov_open_callbacks(f, &file, nullptr, 0, OV_CALLBACKS_DEFAULT) != 0) {
    std::fclose(f);
    if (error) *error = path + " is not an Ogg Vorbis file";
    return false;
  }
  bool ok = ReadAll(file, stereo, error, maxFrames);
  ov_clear(&file);  // also closes the file
  return ok;
}

bool DecodeOggMemory(const uint8_t* data, size_t size, std::vector<int16_t>* stereo,
                     std::string* error, size_t maxFrames) {
  MemoryReader reader{data, size, 0};
  // There is no close callback, because the bytes belong to the caller.
  ov_callbacks callbacks{ReadMemory, SeekMemory, nullptr, TellMemory};
  OggVorbis_File file;
  if (ov_open_callbacks(&reader, &file, nullptr, 0, callbacks) != 0) {
    if (error) *error = "not an Ogg Vorbis stream";
    return false;
  }
  bool ok = ReadAll(file, stereo, error, maxFrames);
  ov_clear(&file);
  return ok;
}

}  // namespace koru
