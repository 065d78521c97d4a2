/*
 * Drives voices, effects, the loop effect, multi sounds and music through one SoundSystem and its
 * mixer. Volumes come from g[90]..g[94] through a 32-step curve. InstallSoundRoutes creates the
 * SoundSystem and must run before InitSound opens the audio device; most other entry points return
 * early when there is no SoundSystem. Each frame, SoundStep follows the window focus, runs the ogg
 * music's fade, reapplies the volumes, frees finished multi sounds and refills the archive music
 * stream. Music either streams from the music archive or is an extracted ogg entry decoded whole.
 */
#include "sound/sound.h"

#include <algorithm>
#include <cstdio>

#include "archive/archives.h"
#include "core/engine.h"
#include "platform/files.h"
#include "sound/ogg_sound.h"

namespace koru {
namespace {

// Indexed by SoundCurve's step 0..31; the entry is the volume handed to the mixer.
constexpr int kCurve[32] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 12,  14,  16,  18,  20,
                            23, 26, 30, 35, 40, 45, 50, 60, 70, 80, 90, 100, 120, 150, 200, 255};
// Full level of the ogg music fade: the music setting is scaled by musicFadeLevel / 3000.
constexpr int kOggFadeStart = 3000;

// References into the g and s script variable arrays by index; GV is the read form for a const
// engine.
int32_t& G(Engine& e, int n) { return e.state.vars.g[static_cast<size_t>(n)]; }
int32_t GV(const Engine& e, int n) { return e.state.vars.g[static_cast<size_t>(n)]; }
int32_t& S(Engine& e, int n) { return e.state.vars.s[static_cast<size_t>(n)]; }

// A volume setting as the curve and the fades use it: 0..255, whatever a script stored.
int Setting(Engine& e, int n) { return std::clamp<int32_t>(G(e, n), 0, 255); }

SoundSystem* Sys(Engine& e) { return e.sound.get(); }

void Wait(Engine& e, int ms) { e.platform.SleepMilliseconds(ms); }

// The handle is left at -1 whether or not a sound was held, so releasing twice deletes only once.
void Release(SoundSystem& s, int& handle) {
  if (handle != -1) s.mixer.DeleteSound(handle);
  handle = -1;
}

// A voice or effect (loop effects included) whose name holds the marker of a character whose
// voice is switched off is not played.
bool Muted(Engine& e, const std::string& name) {
  // Each of the 16 markers counts only while its switch g[70 + k] is nonzero, and an empty marker
  // never matches.
  for (int k = 0; k < 16; ++k) {
    if (G(e, 70 + k) == 0) continue;
    const std::string& marker = e.state.config.voiceCodes[k];
    if (!marker.empty() && name.find(marker) != std::string::npos) return true;
  }
  return false;
}

// Loads directory + name + ".ogg" from the first of `order` that holds it. -1 when none does.
int LoadFrom(Engine& e, const std::array<std::string, kSoundDirectoryCount>& dirs,
             std::initializer_list<int> order, const std::string& name) {
  SoundSystem& s = *Sys(e);
  const std::string file = name + ".ogg";
  // A name containing a path separator, or one refused by IsSafeRelativeName, loads nothing.
  if (!IsSafeRelativeName(file) || file.find_first_of("/\\") != std::string::npos) return -1;
  for (int d : order) {
    if (dirs[d].empty()) continue;
    const std::string path = FindFileNoCase(dirs[d], file);
    if (path.empty()) continue;
    std::vector<int16_t> pcm;
    std::string error;
    // A file that fails to decode is reported, and the next directory in `order` is still tried.
    if (!DecodeOggFile(path, &pcm, &error)) {
      e.reporter.ScriptError(kRunTimeError, error);
      continue;
    }
    return s.mixer.AddSound(std::move(pcm));
  }
  return -1;
}

int LoadVoiceFile(Engine& e, const std::string& name) {
  // When g[59] is nonzero, voice directory 1 is skipped.
  if (G(e, 59) != 0) return LoadFrom(e, e.state.archives.voiceDirectories, {2, 0}, name);
  return LoadFrom(e, e.state.archives.voiceDirectories, {2, 1, 0}, name);
}

int LoadEffectFile(Engine& e, const std::string& name) {
  return LoadFrom(e, e.state.archives.effectDirectories, {2, 1, 0}, name);
}

// The fade of an effect channel: 33 steps of the loop-effect curve down to 0, 1 ms each; then
// the sound is released.
void FadeOutChannel(Engine& e, int& handle) {
  SoundSystem& s = *Sys(e);
  if (handle == -1) return;
  // With a curve value of 200, the volumes run 200, 193, 187 and so on down to 0.
  const int curve = SoundCurve(e, G(e, 94));
  for (int n = 32; n >= 0; --n) {
    s.mixer.SetSoundVolume(handle, n * curve / 32);
    Wait(e, 1);
  }
  Release(s, handle);
}

void StopAtOnce(Engine& e, int& handle) {
  SoundSystem& s = *Sys(e);
  if (handle == -1) return;
  s.mixer.SetSoundVolume(handle, 0);
  Wait(e, 1);
  Release(s, handle);
}

void StopOggMusic(Engine& e) {
  SoundSystem& s = *Sys(e);
  if (s.music == -1) return;
  Release(s, s.music);
  // The music's file was extracted by ExtractMovieEntry and is deleted together with the sound.
  DeleteExtractedMovie(e.state.archives);
}

bool Silenced(const Engine& e) {
  const SoundSystem* s = e.sound.get();
  // With no SoundSystem, sound counts as silenced only while the panic overlay is up.
  return (s && s->soundActive == 0) || e.state.modes.screenOverlay == kOverlayPanic;
}

}  // namespace

int SoundCurve(const Engine& e, int v) {
  if (Silenced(e)) return 0;
  // Settings are 0..255, but scripts can store anything in them: computed wide, then clamped.
  const int64_t master = std::max(0, GV(e, 90));
  // With a master of 255, a setting of 255 gives 254 / 8 = 31, which is entry 255; a setting of
  // 128 gives 127 / 8 = 15, which is entry 20.
  const int64_t index = std::clamp<int64_t>((std::max(0, v) * master / 256) / 8, 0, 31);
  return kCurve[index];
}

void InstallSoundRoutes(Engine& engine) {
  // Must run before InitSound, which dereferences the SoundSystem without a check.
  engine.sound = std::make_unique<SoundSystem>();
  EngineRoutes& r = engine.state.routes;
  r.stopVoice = [](Engine& e) { StopVoice(e); };
  r.replayLastVoice = [](Engine& e) { PlayVoice(e, Sys(e)->lastVoice); };
  r.applyVolumes = [](Engine& e) { ApplyVolumes(e); };
  r.stopMovie = [](Engine& e) { return StopMovie(e); };
  r.stopSceneSounds = [](Engine& e) {
    StopVoice(e);
    StopEffects(e);
    PlayMusic(e, 0);
  };
  // The frame composition's movie hook forwards to MovieStep.
  engine.state.graphics.hooks.moviePlaying = [](Engine& e, int) { return MovieStep(e); };
}

void InitSound(Engine& e) {
  SoundSystem& s = *Sys(e);
  s.voice = s.effect = s.loopEffect = s.music = -1;
  // -1 marks an empty handle throughout.
  s.multi.fill(-1);
  // The five volumes take the configuration's defaults when all are 0.
  bool allZero = true;
  for (int n = 90; n <= 94; ++n) allZero = allZero && G(e, n) == 0;
  if (allZero) {
    // Configuration entries 167..171 fill g[90]..g[94] in order.
    for (int i = 0; i < 5; ++i) G(e, 90 + i) = e.state.config.Entry(167 + i);
  }
  // S808 holds the number of the music playing, with 0 meaning none.
  S(e, 808) = 0;
  std::string why;
  s.deviceOpen = e.platform.backend().OpenAudio(&s.mixer, &why);
  // Without a device, soundReady stays 0, so music never starts, but SoundStep still advances the
  // mixer by the clock.
  s.soundReady = s.deviceOpen ? 1 : 0;
  s.lastAdvance = e.platform.CurrentMilliseconds();
  if (!s.deviceOpen) std::fprintf(stderr, "koru: no sound (%s)\n", why.c_str());
}

void ShutDownSound(Engine& e) {
  SoundSystem* s = Sys(e);
  if (!s) return;
  StopMovie(e);
  StopOggMusic(e);
  if (s->deviceOpen) e.platform.backend().CloseAudio();
  s->deviceOpen = false;
  s->soundReady = 0;
}

void PlayVoice(Engine& e, const std::string& name) {
  SoundSystem* s = Sys(e);
  // A muted name or a nonzero g[96] leaves the current voice playing. Otherwise the current voice
  // is released, even when the new name is empty or fails to load.
  if (!s || Muted(e, name) || G(e, 96) != 0) return;
  Release(*s, s->voice);
  if (name.empty()) return;
  int handle = -1;
  // When s[6] is nonzero, the name with "X" appended is tried first, with the plain name as the
  // fallback.
  if (S(e, 6) != 0) handle = LoadVoiceFile(e, name + "X");
  if (handle == -1) handle = LoadVoiceFile(e, name);
  if (handle == -1) {
    e.reporter.ScriptError(kRunTimeError, "CV: " + name + " \x82\xaa\x82\xc8\x82\xa2");
    return;
  }
  s->voice = handle;
  s->mixer.SetSoundVolume(handle, SoundCurve(e, G(e, 92)));
  s->mixer.PlaySound(handle, false);
}

void PlayEffect(Engine& e, const std::string& name) {
  SoundSystem* s = Sys(e);
  if (!s || Muted(e, name) || G(e, 97) != 0) return;
  Release(*s, s->effect);
  if (name.empty()) return;
  const int handle = LoadEffectFile(e, name);
  if (handle == -1) {
    e.reporter.ScriptError(kRunTimeError, "SE: " + name + " \x82\xaa\x82\xc8\x82\xa2");
    return;
  }
  s->effect = handle;
  s->mixer.SetSoundVolume(handle, SoundCurve(e, G(e, 93)));
  s->mixer.PlaySound(handle, false);
}

void PlayLoopEffect(Engine& e, const std::string& name) {
  SoundSystem* s = Sys(e);
  if (!s || Muted(e, name) || G(e, 98) != 0) return;
  // The previous loop effect fades out, blocking for about 33 ms, before the new one loads.
  FadeOutChannel(e, s->loopEffect);
  const int handle = LoadEffectFile(e, name);
  if (handle == -1) {
    e.reporter.ScriptError(kRunTimeError, "SE: " + name + " \x82\xaa\x82\xc8\x82\xa2");
    return;
  }
  s->loopEffect = handle;
  s->loopEffectName = name;
  s->mixer.SetSoundVolume(handle, SoundCurve(e, G(e, 94)));
  s->mixer.PlaySound(handle, true);
}

void StopEffects(Engine& e) {
  SoundSystem* s = Sys(e);
  if (!s) return;
  FadeOutChannel(e, s->loopEffect);
  FadeOutChannel(e, s->effect);
  s->loopEffectName.clear();
}

void FadeOutEffect(Engine& e) {
  SoundSystem* s = Sys(e);
  if (!s || s->effect == -1) return;
  // Outside skip mode, the effect setting steps down by one every 5 ms, reapplying every volume
  // each step, and the stored value is then put back. A setting of 255 takes 256 steps, about 1.3
  // s. In skip mode the effect stops at once.
  if (e.state.modes.skipMode == 0) {
    const int32_t kept = G(e, 93);
    for (int n = Setting(e, 93); n >= 0; --n) {
      G(e, 93) = n;
      Wait(e, 5);
      ApplyVolumes(e);
    }
    G(e, 93) = kept;
  }
  StopAtOnce(e, s->effect);
}

void PlayMulti(Engine& e, const std::string& name) {
  SoundSystem* s = Sys(e);
  if (!s || name.empty()) return;
  bool effect = false;
  // A voice file is preferred and the effect directories are tried only when none is found;
  // `effect` then chooses which volume setting applies.
  int handle = LoadVoiceFile(e, name);
  if (handle == -1) {
    handle = LoadEffectFile(e, name);
    effect = handle != -1;
  }
  if (handle == -1) {
    e.reporter.ScriptError(kRunTimeError, "SE: " + name + " \x82\xaa\x82\xc8\x82\xa2");
    return;
  }
  auto slot = std::find(s->multi.begin(), s->multi.end(), -1);
  // With every slot busy, the sound in slot 0 is dropped to make room.
  if (slot == s->multi.end()) {
    Release(*s, s->multi[0]);
    slot = s->multi.begin();
  }
  *slot = handle;
  s->mixer.SetSoundVolume(handle, SoundCurve(e, G(e, effect ? 93 : 92)));
  s->mixer.PlaySound(handle, false);
}

void StopVoice(Engine& e) {
  if (SoundSystem* s = Sys(e)) StopAtOnce(e, s->voice);
}

void StopEffect(Engine& e) {
  if (SoundSystem* s = Sys(e)) StopAtOnce(e, s->effect);
}

void PlayMusic(Engine& e, int n) {
  SoundSystem* s = Sys(e);
  if (!s || !s->soundReady) return;
  int32_t& current = S(e, 808);
  ArchiveSet& archives = e.state.archives;
  if (n == 0) {
    StopWady(s->stream, s->mixer);
    StopOggMusic(e);
    current = 0;
    return;
  }
  // Asking for the music already playing does nothing; FadeOutMusic and RestoreSound reset S808 so
  // the same number can start again.
  if (n == current) return;
  if (archives.musicFromArchive) {
    StopWady(s->stream, s->mixer);
    // With g[95] nonzero no track starts, yet `current` still takes the number.
    if (G(e, 95) == 0) {
      std::string path;
      uint32_t offset = 0;
      if (FindMusicEntry(archives, n, &path, &offset)) {
        PlayWadyEntry(s->stream, s->mixer, path, offset, e.reporter);
        SetWadyVolume(s->stream, s->mixer, G(e, 90), G(e, 91), Silenced(e));
      }
    }
    current = n;
    return;
  }
  StopOggMusic(e);
  current = n;
  if (G(e, 95) != 0) return;
  char entry[16];
  // For example, n = 7 gives the entry name BGM07.
  std::snprintf(entry, sizeof entry, "BGM%02d", n);
  const std::string file = ExtractMovieEntry(archives, entry, kMovieKindOgg, e.reporter);
  if (file.empty()) return;
  std::vector<int16_t> pcm;
  std::string error;
  if (!DecodeOggFile(file, &pcm, &error)) {
    e.reporter.ScriptError(kRunTimeError, std::string(entry) + ": " + error);
    DeleteExtractedMovie(archives);
    return;
  }
  s->music = s->mixer.AddSound(std::move(pcm));
  // Tracks past the configured 32 loop from their beginning.
  const int loopStart = n >= 1 && n <= 32 ? e.state.config.musicLoopStart[n - 1] : 0;
  s->mixer.SetSoundLoopStart(s->music, loopStart);
  s->mixer.SetSoundVolume(s->music, SoundCurve(e, G(e, 91)));
  // The track loops unless s[17] is nonzero.
  s->mixer.PlaySound(s->music, S(e, 17) == 0);
  s->musicFadeLevel = 0;
}

void FadeOutMusic(Engine& e, int step) {
  SoundSystem* s = Sys(e);
  if (!s) return;
  // Clearing the number lets a later PlayMusic of the same track restart it, even while it fades.
  S(e, 808) = 0;
  if (s->stream.open) {
    FadeWady(s->stream, step);
    return;
  }
  // An ogg fade starts only on a playing track with a nonzero step. SoundStep then lowers
  // musicFadeLevel by the step on each call, so a step of 100 ends the fade after 30 calls.
  if (s->music != -1 && s->mixer.SoundPlaying(s->music) == 1 && step != 0) {
    s->musicFadeLevel = kOggFadeStart;
    s->musicFadeStep = step;
  }
}

void ApplyVolumes(Engine& e) {
  SoundSystem* s = Sys(e);
  if (!s) return;
  if (s->stream.open) {
    SetWadyVolume(s->stream, s->mixer, G(e, 90), G(e, 91), Silenced(e));
  } else if (s->music != -1) {
    int v = Setting(e, 91);
    // During a fade at level 1500, a setting of 200 is used as 100.
    if (s->musicFadeLevel > 0) v = v * s->musicFadeLevel / kOggFadeStart;
    s->mixer.SetSoundVolume(s->music, SoundCurve(e, v));
  }
  if (s->voice != -1) s->mixer.SetSoundVolume(s->voice, SoundCurve(e, G(e, 92)));
  if (s->effect != -1) s->mixer.SetSoundVolume(s->effect, SoundCurve(e, G(e, 93)));
  if (s->loopEffect != -1) {
    // While a voice plays, s[2] (clamped to 0..10) lowers the loop effect by tenths; a value of 3
    // with a setting of 200 gives 140.
    const int lowered = std::clamp<int32_t>(S(e, 2), 0, 10);
    const int v =
        lowered != 0 && IsVoicePlaying(e) ? (10 - lowered) * Setting(e, 94) / 10 : Setting(e, 94);
    s->mixer.SetSoundVolume(s->loopEffect, SoundCurve(e, v));
  }
}

void SoundStep(Engine& e) {
  SoundSystem* s = Sys(e);
  if (!s) return;
  if (!s->deviceOpen) {
    // No device pulls the mix: sounds still move on with the clock, so waits for them end.
    const uint32_t now = e.platform.CurrentMilliseconds();
    // The subtraction is done in 32 bits before widening, so a wrap of the millisecond clock still
    // gives the true interval.
    const uint64_t elapsed = now - s->lastAdvance;
    s->lastAdvance = now;
    // The interval is capped at 10 s and turned into mix frames: 16 ms at the 44100 Hz mix rate is
    // 705 frames.
    s->mixer.Advance(static_cast<int>(std::min<uint64_t>(elapsed, 10000) * kAudioRate / 1000));
  }
  if (s->soundReady) {
    // 1. The window's focus.
    if (e.state.machine.soundGlobal != 0) {
      s->soundActive = 1;
    } else {
      const int active = e.platform.WindowIsActive() ? 1 : 0;
      if (active != s->soundActive) {
        s->soundActive = active;
        if (active) {
          // The master volume comes back gradually.
          const int32_t kept = G(e, 90);
          const int top = Setting(e, 90);
          // The ramp blocks for about one millisecond per step of the master setting, up to 255
          // ms.
          for (int v = 0; v < top; ++v) {
            G(e, 90) = v;
            Wait(e, 1);
            ApplyVolumes(e);
          }
          G(e, 90) = kept;
        } else {
          ApplyVolumes(e);
        }
      }
    }
    // 2. The ogg music's fade.
    if (s->musicFadeLevel != 0) {
      s->musicFadeLevel -= s->musicFadeStep;
      if (s->musicFadeLevel > 0) {
        s->mixer.SetSoundVolume(s->music,
                                SoundCurve(e, Setting(e, 91) * s->musicFadeLevel / kOggFadeStart));
        // While the fade runs, this return skips the volume pass, the multi-sound cleanup and the
        // stream refill for this step.
        return;
      }
      s->musicFadeLevel = 0;
      // Once the level reaches zero or below, the fade ends by stopping all music.
      PlayMusic(e, 0);
    }
  }
  // 3. Volumes; 4. finished multi sounds; 5. the stream.
  ApplyVolumes(e);
  for (int& slot : s->multi) {
    // A slot is freed once the mixer no longer reports its sound as playing.
    if (slot != -1 && s->mixer.SoundPlaying(slot) != 1) Release(*s, slot);
  }
  if (s->soundReady) StreamStep(s->stream, s->mixer, S(e, 17) != 0);
}

bool IsVoicePlaying(const Engine& e) {
  const SoundSystem* s = e.sound.get();
  return s && s->voice != -1 && s->mixer.SoundPlaying(s->voice) == 1;
}

bool IsEffectPlaying(const Engine& e) {
  const SoundSystem* s = e.sound.get();
  return s && s->effect != -1 && s->mixer.SoundPlaying(s->effect) == 1;
}

const std::string& LoopEffectName(const Engine& e) {
  // The string is static, so the returned reference stays valid when there is no SoundSystem.
  static const std::string kNone;
  return e.sound ? e.sound->loopEffectName : kNone;
}

const std::string& LastVoice(const Engine& e) {
  static const std::string kNone;
  return e.sound ? e.sound->lastVoice : kNone;
}

void RestoreSound(Engine& e, int musicNumber, const std::string& loopEffectName) {
  SoundSystem* s = Sys(e);
  if (!s) return;
  // S808 already holds the loaded number, which PlayMusic would take for the music playing.
  S(e, 808) = -1;
  PlayMusic(e, 0);
  // S808 is set to zero rather than the loaded number, so the request below is never taken for the
  // music already playing.
  S(e, 808) = 0;
  if (musicNumber > 0) PlayMusic(e, musicNumber);
  if (!s->soundReady) S(e, 808) = musicNumber;  // kept for the next save all the same
  // The loop effect is always faded out and its name cleared; it restarts only when a name was
  // saved.
  FadeOutChannel(e, s->loopEffect);
  s->loopEffectName.clear();
  if (!loopEffectName.empty()) PlayLoopEffect(e, loopEffectName);
}

void SetLastVoice(Engine& e, const std::string& name) {
  if (e.sound) e.sound->lastVoice = name;
}

}  // namespace koru
