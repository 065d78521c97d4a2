// The music stream: plays a compressed music entry (sound/wady.h) straight from the music
// archive. The entry is decoded one second at a time into a ring of four one-second segments
// that loops in the mixer; each frame, the segments the play cursor has left behind are filled
// with the seconds ahead, jumping back to the loop point (with the decoder values the header
// keeps for it) whenever the data ends. Tracks shorter than four seconds are decoded whole and
// play once.
//
// Owns `MusicStream`. Reads the archive file through one open-seek-read-close per second;
// allocates its buffers once per track and nothing while playing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sound/wady.h"

namespace koru {

class Mixer;
class ErrorReporter;

// musicPlayState values.
constexpr int kMusicStopped = 0;
constexpr int kMusicPlaying = 1;
constexpr int kMusicPaused = 2;

struct SegmentConverter;

struct MusicStream {
  MusicStream();
  ~MusicStream();
  bool open = false;
  std::string path;
  WadyHeader header;
  WadyDecoder decoder;
  uint64_t dataEnd = 0;  // file offsets
  uint64_t loopPosition = 0;
  uint64_t readPosition = 0;
  int nextSegment = 0;  // 0..3
  bool oneShot = false;
  bool loopPassed = false;
  int frameCounter = 0;
  int fadeLevel = 0;  // 0..1000
  int fadeStep = 0;
  int musicPlayState = kMusicStopped;
  std::vector<uint8_t> codes;   // one second of code bytes
  std::vector<int16_t> output;  // one second decoded
  std::vector<int16_t> mixed;   // one second in the mix format
  std::unique_ptr<SegmentConverter> converter;
};

// Starts the entry at `offset` of the archive at `path`. Refuses (reporting why, and leaving the
// previous track as it was) a file that cannot be read or an entry whose header is bad.
bool PlayWadyEntry(MusicStream& stream, Mixer& mixer, const std::string& path, uint64_t offset,
                   ErrorReporter& reporter);
// Once per frame: the fade, then the refill of the segments behind the play cursor.
// `playOnce` is S17 (a stereo track falls silent after its loop point).
void StreamStep(MusicStream& stream, Mixer& mixer, bool playOnce);
void StopWady(MusicStream& stream, Mixer& mixer);
void PauseWady(MusicStream& stream, Mixer& mixer);
void ResumeWady(MusicStream& stream, Mixer& mixer);
// The stream's attenuation from the master and music settings and the fade, in hundredths of
// a decibel (negative); -9999 when sound is silenced.
int WadyCentibels(const MusicStream& stream, int masterVolume, int musicVolume, bool silenced);
void SetWadyVolume(MusicStream& stream, Mixer& mixer, int masterVolume, int musicVolume,
                   bool silenced);
void FadeWady(MusicStream& stream, int step);

}  // namespace koru
