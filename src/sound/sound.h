// Sound: the fixed channels (voice, effect, loop effect, ogg music, eight multi slots and the
// music stream), their volumes from the player's settings through one volume curve, the mute
// rules, the fades, and the audio device that plays the mix.
//
// Owns `SoundSystem` (the engine's `sound`). Touches GameState: the settings G59, G70..G85,
// G90..G98; S1, S2, S6, S17 and S808 (the music number, saved with the variables); reads
// screenOverlay (the panic screen silences everything), skipMode, the archives (music entries,
// the compressed-music archive and its temporary file, the voice and effect directories) and
// the configuration (voice markers, ogg loop starts, default volumes).
//
// The blocking fades wait through the platform's clock (1 ms or 5 ms per step), so headless runs
// stay deterministic.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "sound/mixer.h"
#include "sound/movie.h"
#include "sound/music.h"

namespace koru {

class Engine;

constexpr int kMultiSlots = 8;

struct SoundSystem {
  Mixer mixer;
  MusicStream stream;
  MoviePlayer movie;
  int voice = -1;  // mixer sound handles, -1 when empty
  int effect = -1;
  int loopEffect = -1;
  int music = -1;  // ogg music only
  std::array<int, kMultiSlots> multi{-1, -1, -1, -1, -1, -1, -1, -1};
  std::string loopEffectName;  // kept for saving
  std::string lastVoice;       // for the replay button and the R key
  int musicFadeLevel = 0;      // ogg music: counts down from 3000
  int musicFadeStep = 0;
  int soundActive = 1;  // 0 while the window is inactive and sound must be silent
  int soundReady = 0;   // the audio device is open
  bool deviceOpen = false;
  uint32_t lastAdvance = 0;  // clock of the last silent advance (no device)
};

// The volume the game library gets for a setting v (0..255): the curve entry of
// min(31, (v x G90 / 256) / 8); 0 while sound is silenced or the panic screen shows.
int SoundCurve(const Engine& engine, int v);

// Fills the sound routes (core/routes.h) and makes the sound system; from the Engine's maker.
void InstallSoundRoutes(Engine& engine);
// Start-up: empty channels, default volumes, S808 := 0, the audio device opened.
void InitSound(Engine& engine);
// Closes the device and deletes temporary files.
void ShutDownSound(Engine& engine);

void PlayVoice(Engine& engine, const std::string& name);
void PlayEffect(Engine& engine, const std::string& name);
void PlayLoopEffect(Engine& engine, const std::string& name);
// Fades the loop effect out, then the effect; both channels are left empty.
void StopEffects(Engine& engine);
void FadeOutEffect(Engine& engine);
void PlayMulti(Engine& engine, const std::string& name);
void StopVoice(Engine& engine);
void StopEffect(Engine& engine);
// n > 0 starts music n (from the music archive or as ogg), 0 stops, the number playing does
// nothing. Nothing at all before the audio device is ready.
void PlayMusic(Engine& engine, int n);
void FadeOutMusic(Engine& engine, int step);
void ApplyVolumes(Engine& engine);
void SoundStep(Engine& engine);
bool IsVoicePlaying(const Engine& engine);
bool IsEffectPlaying(const Engine& engine);

// What a save keeps and a load restarts: the music number is S808; these give the rest.
const std::string& LoopEffectName(const Engine& engine);
const std::string& LastVoice(const Engine& engine);
void SetLastVoice(Engine& engine, const std::string& name);
// After a load: the music `musicNumber` (the loaded S808; 0 for none) and the loop effect
// `loopEffectName` (empty for none) start again, whatever played before.
void RestoreSound(Engine& engine, int musicNumber, const std::string& loopEffectName);

}  // namespace koru
