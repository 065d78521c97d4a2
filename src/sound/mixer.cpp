/*
 * Converts decoded PCM to the 44100 Hz stereo mix format, keeps loaded sounds in a handle-keyed
 * map beside one ring-buffer stream, and sums everything that plays into the device's buffer.
 * Every public method takes lock_, and MixLocked runs only under the lock already held by Mix or
 * Advance. MixLocked moves play positions on, so Advance keeps the same timing when no samples are
 * produced. A volume passes through CentibelsFromVolume and then GainFromCentibels, giving a 16.16
 * gain that scales each sample.
 */
#include "sound/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace koru {

// Volume 128 gives log10(128/255) ≈ -0.2993, times 2000 is about -599 centibels. Volumes of 0 and
// below map to the -10000 silence floor, and 255 and above map to 0.
int CentibelsFromVolume(int volume) {
  if (volume <= 0) return -10000;
  if (volume >= 255) return 0;
  return static_cast<int>(std::lround(2000.0 * std::log10(volume / 255.0)));
}

// -599 centibels gives 10^(-0.2995) ≈ 0.502, so the gain is roughly 32900 out of 65536. The floor
// is exactly 0 and full volume is exactly 1 << 16.
int32_t GainFromCentibels(int centibels) {
  if (centibels <= -10000) return 0;
  if (centibels >= 0) return 1 << 16;
  return static_cast<int32_t>(std::lround(65536.0 * std::pow(10.0, centibels / 2000.0)));
}

bool ConvertToMixFormat(const int16_t* samples, size_t frames, int channels, int rate,
                        std::vector<int16_t>* stereo, std::string* error) {
  stereo->clear();
  // The format is checked before anything else, so a bad format fails even when frames is 0.
  if (channels < 1 || channels > 8 || rate < 1 || rate > 384000) {
    if (error)
      *error = "unsupported format: " + std::to_string(channels) + " channels at " +
               std::to_string(rate) + " Hz";
    return false;
  }
  // With no frames, a valid format succeeds and leaves the output empty.
  if (frames == 0) return true;
  // Input that is already in the mix format is copied as it is, with no converter.
  if (rate == kAudioRate && channels == 2) {
    stereo->assign(samples, samples + frames * 2);
    return true;
  }
  // At the mix rate, mono is duplicated into both channels, which avoids building a converter.
  if (rate == kAudioRate && channels == 1) {
    stereo->resize(frames * 2);
    for (size_t i = 0; i < frames; ++i) (*stereo)[2 * i] = (*stereo)[2 * i + 1] = samples[i];
    return true;
  }
  AVChannelLayout in{}, out{};
  av_channel_layout_default(&in, channels);
  av_channel_layout_default(&out, 2);
  SwrContext* swr = nullptr;
  if (swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_S16, kAudioRate, &in, AV_SAMPLE_FMT_S16, rate,
                          0, nullptr) < 0 ||
      swr_init(swr) < 0) {
    swr_free(&swr);
    if (error) *error = "the sample-rate converter refused the format";
    return false;
  }
  // Rounded-up output length plus a margin for the converter's buffered tail. For example, 1000
  // frames at 22050 Hz give 2000 + 256 frames of space.
  const int64_t capacity = av_rescale_rnd(int64_t(frames), kAudioRate, rate, AV_ROUND_UP) + 256;
  stereo->resize(size_t(capacity) * 2);
  const uint8_t* inPlanes[1] = {reinterpret_cast<const uint8_t*>(samples)};
  uint8_t* outPlanes[1] = {reinterpret_cast<uint8_t*>(stereo->data())};
  // The first call may hold back samples inside the resampler. The second call, with null input,
  // flushes them into the space left after `made`.
  int made = swr_convert(swr, outPlanes, int(capacity), inPlanes, int(frames));
  int flushed = 0;
  if (made >= 0) {
    uint8_t* rest[1] = {reinterpret_cast<uint8_t*>(stereo->data() + size_t(made) * 2)};
    flushed = swr_convert(swr, rest, int(capacity) - made, nullptr, 0);
  }
  swr_free(&swr);
  if (made < 0 || flushed < 0) {
    stereo->clear();
    if (error) *error = "the sample-rate converter failed";
    return false;
  }
  // The buffer is cut down to the frames actually written.
  stereo->resize(size_t(made + flushed) * 2);
  return true;
}

// nextHandle_ only ever increases, so deleted handles are never reused. An odd trailing sample is
// dropped by the division by 2.
int Mixer::AddSound(std::vector<int16_t> stereo) {
  std::lock_guard<std::mutex> guard(lock_);
  Sound sound;
  sound.frames = stereo.size() / 2;
  sound.pcm = std::make_shared<const std::vector<int16_t>>(std::move(stereo));
  const int handle = nextHandle_++;
  sounds_[handle] = std::move(sound);
  return handle;
}

bool Mixer::PlaySound(int handle, bool loop) {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = sounds_.find(handle);
  if (it == sounds_.end()) return false;
  it->second.position = 0;
  it->second.loop = loop;
  // A zero-frame sound never starts playing, so MixLocked never reads its samples.
  it->second.playing = it->second.frames > 0;
  return true;
}

int Mixer::SoundPlaying(int handle) const {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = sounds_.find(handle);
  if (it == sounds_.end()) return -1;
  return it->second.playing ? 1 : 0;
}

void Mixer::StopSound(int handle) {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = sounds_.find(handle);
  if (it != sounds_.end()) it->second.playing = false;
}

void Mixer::SetSoundVolume(int handle, int volume) {
  SetSoundCentibels(handle, CentibelsFromVolume(volume));
}

void Mixer::SetSoundCentibels(int handle, int centibels) {
  const int32_t gain = GainFromCentibels(centibels);
  std::lock_guard<std::mutex> guard(lock_);
  auto it = sounds_.find(handle);
  if (it != sounds_.end()) it->second.gain = gain;
}

void Mixer::SetSoundLoopStart(int handle, int milliseconds) {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = sounds_.find(handle);
  if (it == sounds_.end()) return;
  // Milliseconds become frames at the mix rate: 1500 ms gives 66150 frames. Negative values count
  // as 0.
  const size_t frame = size_t(std::max(0, milliseconds)) * kAudioRate / 1000;
  // A loop start past the end loops the whole sound.
  it->second.loopStart = frame < it->second.frames ? frame : 0;
}

void Mixer::DeleteSound(int handle) {
  std::lock_guard<std::mutex> guard(lock_);
  sounds_.erase(handle);
}

int32_t Mixer::SoundGain(int handle) const {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = sounds_.find(handle);
  return it == sounds_.end() ? -1 : it->second.gain;
}

int Mixer::SoundCount() const {
  std::lock_guard<std::mutex> guard(lock_);
  return static_cast<int>(sounds_.size());
}

void Mixer::CreateStream(size_t frames) {
  std::lock_guard<std::mutex> guard(lock_);
  // A zero-frame ring leaves streamExists_ false. Every method that takes a modulo by
  // streamFrames_ checks that flag first, so it never divides by zero.
  stream_.assign(frames * 2, 0);
  streamFrames_ = frames;
  streamPosition_ = 0;
  streamExists_ = frames > 0;
  streamPlaying_ = false;
}

void Mixer::WriteStream(size_t offset, const int16_t* stereo, size_t frames) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!streamExists_) return;
  for (size_t i = 0; i < frames; ++i) {
    // Offsets past the ring wrap to its start. With a 100-frame ring, offset 98 writing 4 frames
    // fills 98, 99, 0 and 1.
    const size_t at = (offset + i) % streamFrames_;
    stream_[2 * at] = stereo[2 * i];
    stream_[2 * at + 1] = stereo[2 * i + 1];
  }
}

void Mixer::PlayStream(bool loop, size_t position) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!streamExists_) return;
  streamLoop_ = loop;
  streamPosition_ = position % streamFrames_;
  streamPlaying_ = true;
}

void Mixer::StopStream() {
  std::lock_guard<std::mutex> guard(lock_);
  streamPlaying_ = false;
}

void Mixer::ReleaseStream() {
  std::lock_guard<std::mutex> guard(lock_);
  streamExists_ = streamPlaying_ = false;
  // Only the flags and counters are reset. stream_ keeps its contents until the next CreateStream.
  streamFrames_ = streamPosition_ = 0;
}

bool Mixer::StreamExists() const {
  std::lock_guard<std::mutex> guard(lock_);
  return streamExists_;
}

bool Mixer::StreamPlaying() const {
  std::lock_guard<std::mutex> guard(lock_);
  return streamPlaying_;
}

size_t Mixer::StreamCursor() const {
  std::lock_guard<std::mutex> guard(lock_);
  return streamPosition_;
}

void Mixer::SetStreamCentibels(int centibels) {
  const int32_t gain = GainFromCentibels(centibels);
  std::lock_guard<std::mutex> guard(lock_);
  streamGain_ = gain;
}

// The caller must hold lock_. A null accumulator moves positions on without adding any samples.
void Mixer::MixLocked(int32_t* acc, int frames) {
  for (auto& [handle, sound] : sounds_) {
    if (!sound.playing) continue;
    const int16_t* pcm = sound.pcm->data();
    const int64_t gain = sound.gain;
    for (int f = 0; f < frames; ++f) {
      // The end check comes before the read, so the index never reaches frames. A looping sound
      // jumps back to loopStart.
      if (sound.position >= sound.frames) {
        if (!sound.loop) {
          sound.playing = false;
          break;
        }
        sound.position = sound.loopStart;
      }
      if (acc) {
        const size_t at = sound.position * 2;
        // 16.16 scaling: sample 10000 at gain 32768 adds (10000 * 32768) >> 16 = 5000.
        acc[2 * f] += static_cast<int32_t>((pcm[at] * gain) >> 16);
        acc[2 * f + 1] += static_cast<int32_t>((pcm[at + 1] * gain) >> 16);
      }
      ++sound.position;
    }
    // A one-shot sound that reached its end stops now, not a mix later.
    if (!sound.loop && sound.position >= sound.frames) sound.playing = false;
  }
  if (streamExists_ && streamPlaying_) {
    const int64_t gain = streamGain_;
    for (int f = 0; f < frames; ++f) {
      if (streamPosition_ >= streamFrames_) {
        // A one-shot stream stops with its cursor on its last frame, so StreamCursor stays inside
        // the ring.
        if (!streamLoop_) {
          streamPlaying_ = false;
          streamPosition_ = streamFrames_ - 1;
          break;
        }
        streamPosition_ = 0;
      }
      if (acc) {
        const size_t at = streamPosition_ * 2;
        acc[2 * f] += static_cast<int32_t>((stream_[at] * gain) >> 16);
        acc[2 * f + 1] += static_cast<int32_t>((stream_[at + 1] * gain) >> 16);
      }
      ++streamPosition_;
    }
    // A looping stream that ended exactly at the ring's end reports cursor 0 instead of
    // streamFrames_.
    if (streamLoop_ && streamPosition_ >= streamFrames_) streamPosition_ = 0;
  }
}

void Mixer::Mix(int16_t* out, int frames) {
  if (frames <= 0) return;
  std::lock_guard<std::mutex> guard(lock_);
  // Sums are kept in 32 bits, so overlapping sounds can exceed the 16-bit range before the final
  // clamp.
  accumulator_.assign(size_t(frames) * 2, 0);
  MixLocked(accumulator_.data(), frames);
  for (size_t i = 0; i < size_t(frames) * 2; ++i) {
    // Values are saturated rather than wrapped. A sum of 40000 becomes 32767.
    out[i] = static_cast<int16_t>(std::clamp(accumulator_[i], -32768, 32767));
  }
}

// Gives the same position and stop behaviour as Mix, without touching an output buffer.
void Mixer::Advance(int frames) {
  if (frames <= 0) return;
  std::lock_guard<std::mutex> guard(lock_);
  MixLocked(nullptr, frames);
}

}  // namespace koru
