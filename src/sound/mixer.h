// The mixer: every sound the engine plays meets here, and an audio device (platform.h's
// AudioSource) pulls the mix at 44100 Hz stereo 16-bit. It holds the loaded sounds (voices,
// effects, ogg music, the movie's sound), each converted once to the mix format, and the music
// stream's looping ring buffer with its play cursor.
//
// Volumes: the game library's 0..255 sound volume and the stream's hundredths of a decibel
// become one linear gain by one mapping: a volume v is 2000 x log10(v / 255) centibels (so
// 255 is full, 128 about -6 dB, 0 silent), and c centibels is a gain of 10^(c / 2000); -10000
// and below is silence. Gains are kept in 16.16 fixed point so that a mix is the same bytes on
// every run.
//
// Thread-safe: the device may call Mix from its own thread while the engine plays and stops
// sounds; one lock guards all state.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace koru {

// The two mappings of the mixer's volumes (see above).
int CentibelsFromVolume(int volume);
int32_t GainFromCentibels(int centibels);  // 16.16 fixed point

// Converts interleaved 16-bit PCM of any rate and channel count to the mix format (44100 Hz
// stereo) with libswresample. False with a reason when the converter refuses the format.
bool ConvertToMixFormat(const int16_t* samples, size_t frames, int channels, int rate,
                        std::vector<int16_t>* stereo, std::string* error);

class Mixer : public AudioSource {
 public:
  Mixer() = default;

  // ---- Sounds (the game library's sound operations) ----
  // Takes a sound already in the mix format. Returns its handle (never reused).
  int AddSound(std::vector<int16_t> stereo);
  // Plays from the start, once or looping (to the loop start).
  bool PlaySound(int handle, bool loop);
  // 1 while playing, 0 when finished or stopped, -1 for an unknown handle.
  int SoundPlaying(int handle) const;
  void StopSound(int handle);
  void SetSoundVolume(int handle, int volume);  // 0..255
  void SetSoundCentibels(int handle, int centibels);
  // Where a looping sound continues after its end, in milliseconds from its start.
  void SetSoundLoopStart(int handle, int milliseconds);
  void DeleteSound(int handle);
  int SoundCount() const;
  // The gain a sound plays at (16.16), or -1 for an unknown handle.
  int32_t SoundGain(int handle) const;

  // ---- The music stream: a ring of whole seconds in the mix format ----
  // Makes an empty (silent) ring of `frames` frames, replacing the previous one.
  void CreateStream(size_t frames);
  // Copies `frames` frames into the ring at `offset` (wrapping).
  void WriteStream(size_t offset, const int16_t* stereo, size_t frames);
  // Plays from `position` frames, once (to the ring's end) or around the ring.
  void PlayStream(bool loop, size_t position);
  void StopStream();  // keeps the position (pause)
  void ReleaseStream();
  bool StreamExists() const;
  bool StreamPlaying() const;
  size_t StreamCursor() const;  // frames from the ring's start
  void SetStreamCentibels(int centibels);

  // ---- The device side ----
  void Mix(int16_t* out, int frames) override;
  // Moves everything on by `frames` as if mixed, for a run without an audio device.
  void Advance(int frames);

 private:
  struct Sound {
    std::shared_ptr<const std::vector<int16_t>> pcm;
    size_t frames = 0;
    size_t position = 0;
    size_t loopStart = 0;
    int32_t gain = 1 << 16;
    bool playing = false;
    bool loop = false;
  };
  void MixLocked(int32_t* accumulator, int frames);

  mutable std::mutex lock_;
  std::map<int, Sound> sounds_;
  int nextHandle_ = 1;
  std::vector<int16_t> stream_;
  size_t streamFrames_ = 0;
  size_t streamPosition_ = 0;
  int32_t streamGain_ = 1 << 16;
  bool streamExists_ = false;
  bool streamPlaying_ = false;
  bool streamLoop_ = false;
  std::vector<int32_t> accumulator_;
};

}  // namespace koru
