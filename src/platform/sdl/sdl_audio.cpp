// The SDL audio device of the window backend. The device's thread pulls the mix from the
// engine's mixer (which guards itself); SDL converts 44100 Hz stereo 16-bit to whatever the
// device plays.
#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/sdl/sdl_backend.h"

namespace koru {
namespace {

void PullMix(void* userdata, Uint8* stream, int length) {
  auto* source = static_cast<AudioSource*>(userdata);
  source->Mix(reinterpret_cast<int16_t*>(stream), length / 4);
}

// Sound libraries under SDL (ALSA above all) print their own failures to stderr while SDL tries
// one driver after another; the engine reports the outcome in one line instead.
class QuietStderr {
 public:
  QuietStderr() : saved_(::dup(2)) {
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) {
      ::dup2(null, 2);
      ::close(null);
    }
  }
  ~QuietStderr() {
    if (saved_ >= 0) {
      ::dup2(saved_, 2);
      ::close(saved_);
    }
  }

 private:
  int saved_;
};

}  // namespace

bool SdlBackend::OpenAudio(AudioSource* source, std::string* why) {
  CloseAudio();
  QuietStderr quiet;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    if (why) *why = std::string("no audio device: ") + SDL_GetError();
    return false;
  }
  SDL_AudioSpec want{};
  want.freq = kAudioRate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;  // about 23 ms per pull
  want.callback = PullMix;
  want.userdata = source;
  SDL_AudioSpec have{};
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device == 0) {
    if (why) *why = std::string("no audio device: ") + SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  audioDevice_ = device;
  SDL_PauseAudioDevice(device, 0);
  return true;
}

void SdlBackend::CloseAudio() {
  if (audioDevice_ == 0) return;
  SDL_CloseAudioDevice(audioDevice_);  // waits for the pull in progress
  audioDevice_ = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace koru
