#include "sound/music.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include "archive/archives.h"
#include "debug/error_report.h"
#include "sound/mixer.h"

namespace koru {

constexpr int kSegments = 4;
constexpr size_t kSegmentFrames = kAudioRate;  // one second in the mix format
constexpr int kFramesBeforeRefill = 7;

// Turns one second of a track at its own rate into exactly one second of the mix format. One
// converter runs for the whole track, so no seam is heard between seconds; its filter delay is
// made up once with silence at the very start.
struct SegmentConverter {
  SwrContext* swr = nullptr;
  std::vector<int16_t> pending;  // converted frames not yet handed out
  std::vector<int16_t> scratch;  // one conversion's output, kept between seconds
  ~SegmentConverter() { swr_free(&swr); }
};

MusicStream::MusicStream() = default;
MusicStream::~MusicStream() = default;

namespace {

bool MakeConverter(MusicStream& s) {
  s.converter = std::make_unique<SegmentConverter>();
  if (s.header.rate == kAudioRate) return true;
  AVChannelLayout in{}, out{};
  av_channel_layout_default(&in, s.header.channels);
  av_channel_layout_default(&out, 2);
  if (swr_alloc_set_opts2(&s.converter->swr, &out, AV_SAMPLE_FMT_S16, kAudioRate, &in,
                          AV_SAMPLE_FMT_S16, int(s.header.rate), 0, nullptr) < 0 ||
      swr_init(s.converter->swr) < 0) {
    return false;
  }
  return true;
}

// Converts `frames` frames of s.output into exactly one second of s.mixed.
void ConvertSecond(MusicStream& s, size_t frames) {
  SegmentConverter& c = *s.converter;
  const int ch = s.header.channels;
  s.mixed.assign(kSegmentFrames * 2, 0);
  if (!c.swr) {  // already at the mix rate
    for (size_t i = 0; i < std::min(frames, kSegmentFrames); ++i) {
      s.mixed[2 * i] = s.output[i * ch];
      s.mixed[2 * i + 1] = s.output[i * ch + (ch - 1)];
    }
    return;
  }
  const int capacity = int(kSegmentFrames) + 4096;
  c.scratch.resize(size_t(capacity) * 2);
  const uint8_t* inPlanes[1] = {reinterpret_cast<const uint8_t*>(s.output.data())};
  uint8_t* outPlanes[1] = {reinterpret_cast<uint8_t*>(c.scratch.data())};
  int made = swr_convert(c.swr, outPlanes, capacity, inPlanes, int(frames));
  if (made > 0) c.pending.insert(c.pending.end(), c.scratch.begin(), c.scratch.begin() + made * 2);
  size_t have = c.pending.size() / 2;
  if (have < kSegmentFrames) {
    // Only the first second is short (by the filter's delay): silence goes in front.
    c.pending.insert(c.pending.begin(), (kSegmentFrames - have) * 2, 0);
    have = kSegmentFrames;
  }
  std::copy(c.pending.begin(), c.pending.begin() + kSegmentFrames * 2, s.mixed.begin());
  c.pending.erase(c.pending.begin(), c.pending.begin() + kSegmentFrames * 2);
}

bool ReadCodes(MusicStream& s, uint64_t at, size_t count, uint8_t* out) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (count == 0) return true;
  if (!ReadFileRange(s.path, at, static_cast<uint32_t>(count), &bytes, &error) ||
      bytes.size() != count) {
    return false;
  }
  std::memcpy(out, bytes.data(), count);
  return true;
}

void ReleaseBuffer(MusicStream& s, Mixer& mixer) {
  mixer.ReleaseStream();
  s.converter.reset();
}

}  // namespace

bool PlayWadyEntry(MusicStream& s, Mixer& mixer, const std::string& path, uint64_t offset,
                   ErrorReporter& reporter) {
  s.fadeLevel = 0;
  std::vector<uint8_t> head;
  std::string error;
  if (!ReadFileRange(path, offset, kWadyHeaderBytes, &head, &error)) {
    reporter.Report("music: " + error);
    return false;
  }
  // The whole archive's length bounds the data.
  uint64_t fileSize = 0;
  {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f) {
      std::fseek(f, 0, SEEK_END);
      long end = std::ftell(f);
      fileSize = end > 0 ? uint64_t(end) : 0;
      std::fclose(f);
    }
  }
  const uint64_t after = offset + kWadyHeaderBytes;
  WadyHeader header;
  if (!ParseWadyHeader(head.data(), head.size(), fileSize > after ? fileSize - after : 0, &header,
                       &error)) {
    reporter.Report("music " + path + " at " + std::to_string(offset) + ": " + error);
    return false;
  }
  StopWady(s, mixer);
  s.path = path;
  s.header = header;
  s.open = true;
  s.dataEnd = after + header.dataLength;
  s.loopPosition = after + header.loopStart;
  s.decoder = WadyDecoder{};
  const size_t ch = header.channels;
  const size_t second = size_t(header.rate) * ch;  // code bytes of one second
  const size_t fourSeconds = 4 * second;
  s.oneShot = header.dataLength < fourSeconds;
  s.codes.assign(fourSeconds, 0);
  s.output.assign(fourSeconds, 0);
  const size_t first = std::min<size_t>(fourSeconds, header.dataLength);
  if (!MakeConverter(s) || !ReadCodes(s, after, first, s.codes.data())) {
    // The track stays silent but open; it is closed normally later.
    reporter.Report("music " + path + ": cannot read or convert the track");
    s.readPosition = after + first;
    s.musicPlayState = kMusicPlaying;
    return true;
  }
  s.readPosition = after + first;
  DecodeWady(s.decoder, int(ch), header.scale, s.codes.data(), first, s.output.data());
  mixer.CreateStream(kSegments * kSegmentFrames);
  if (s.oneShot) {
    std::vector<int16_t> stereo;
    ConvertToMixFormat(s.output.data(), first / ch, int(ch), int(header.rate), &stereo, &error);
    mixer.WriteStream(0, stereo.data(), std::min(stereo.size() / 2, kSegments * kSegmentFrames));
  } else {
    std::vector<int16_t> all(s.output);
    for (int k = 0; k < kSegments; ++k) {
      std::copy(all.begin() + k * second, all.begin() + (k + 1) * second, s.output.begin());
      ConvertSecond(s, header.rate);
      mixer.WriteStream(k * kSegmentFrames, s.mixed.data(), kSegmentFrames);
    }
  }
  s.codes.resize(second);
  s.output.resize(second);
  mixer.PlayStream(!s.oneShot, 0);
  s.nextSegment = 0;
  s.loopPassed = false;
  s.frameCounter = 0;
  s.musicPlayState = kMusicPlaying;
  return true;
}

void StreamStep(MusicStream& s, Mixer& mixer, bool playOnce) {
  if (!s.open || !mixer.StreamExists()) return;
  if (s.fadeLevel != 0) {
    s.fadeLevel += s.fadeStep;
    if (s.fadeLevel > 1000) {
      StopWady(s, mixer);
      s.fadeLevel = 0;
      return;
    }
  }
  if (s.oneShot) return;
  if (++s.frameCounter <= kFramesBeforeRefill) return;
  const int playing = static_cast<int>(mixer.StreamCursor() / kSegmentFrames) % kSegments;
  const int ch = s.header.channels;
  const size_t second = size_t(s.header.rate) * ch;
  while (s.nextSegment != playing) {
    // One second of code bytes, continuing at the loop point whenever the data ends (as often
    // as needed: a loop shorter than a second is repeated within the second).
    size_t filled = 0;
    while (filled < second) {
      const uint64_t left = s.dataEnd - s.readPosition;
      const size_t n = static_cast<size_t>(std::min<uint64_t>(left, second - filled));
      if (n > 0) {
        if (!ReadCodes(s, s.readPosition, n, s.codes.data())) {
          std::fill(s.codes.begin(), s.codes.begin() + n, 0);
        }
        const bool silence = ch == 2 && s.loopPassed && playOnce;
        DecodeWady(s.decoder, ch, s.header.scale, s.codes.data(), n, s.output.data() + filled,
                   silence);
        filled += n;
        s.readPosition += n;
      }
      if (s.readPosition >= s.dataEnd) {
        s.decoder.value[0] = s.header.loopLeft;
        s.decoder.value[1] = s.header.loopRight;
        s.loopPassed = true;
        s.readPosition = s.loopPosition;
      }
    }
    ConvertSecond(s, s.header.rate);
    mixer.WriteStream(size_t(s.nextSegment) * kSegmentFrames, s.mixed.data(), kSegmentFrames);
    s.nextSegment = (s.nextSegment + 1) % kSegments;
  }
}

void StopWady(MusicStream& s, Mixer& mixer) {
  if (!s.open) return;
  s.open = false;
  ReleaseBuffer(s, mixer);
  s.musicPlayState = kMusicStopped;
}

void PauseWady(MusicStream& s, Mixer& mixer) {
  if (!mixer.StreamExists() || s.musicPlayState != kMusicPlaying) return;
  mixer.StopStream();
  s.musicPlayState = kMusicPaused;
}

void ResumeWady(MusicStream& s, Mixer& mixer) {
  if (!mixer.StreamExists() || s.musicPlayState != kMusicPaused) return;
  mixer.PlayStream(!s.oneShot, mixer.StreamCursor());
  s.musicPlayState = kMusicPlaying;
}

int WadyCentibels(const MusicStream& s, int masterVolume, int musicVolume, bool silenced) {
  // The settings are 0..255; values a script stored outside that range count as the nearest.
  masterVolume = std::clamp(masterVolume, 0, 255);
  musicVolume = std::clamp(musicVolume, 0, 255);
  const int a = 5420 - masterVolume * musicVolume / 12;
  int extra = s.fadeLevel != 0 ? a * s.fadeLevel / 1000 : 0;
  if (silenced) extra = 9999 - a;
  return -(a + extra);
}

void SetWadyVolume(MusicStream& s, Mixer& mixer, int masterVolume, int musicVolume, bool silenced) {
  mixer.SetStreamCentibels(WadyCentibels(s, masterVolume, musicVolume, silenced));
}

void FadeWady(MusicStream& s, int step) {
  s.fadeLevel = step;
  s.fadeStep = step;
}

}  // namespace koru
