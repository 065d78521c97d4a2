#include "sound/movie.h"

#if KORU_HAVE_MOVIES
#include <dlfcn.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#if KORU_HAVE_MOVIES
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}
#endif

#include "archive/archives.h"
#include "core/engine.h"
#include "sound/mixer.h"
#include "sound/ogg_sound.h"
#include "sound/sound.h"

namespace koru {

#if KORU_HAVE_MOVIES
// The demuxer and decoder libraries are loaded when the first movie is opened, not with the
// program: with everything they depend on they are well over a hundred libraries, and loading
// them would take most of the engine's start-up. The picture scaler, the resampler and the
// utilities are small and linked as usual.
namespace {
namespace codecs {

decltype(&::avformat_open_input) avformat_open_input = nullptr;
decltype(&::avformat_find_stream_info) avformat_find_stream_info = nullptr;
decltype(&::avformat_close_input) avformat_close_input = nullptr;
decltype(&::av_read_frame) av_read_frame = nullptr;
decltype(&::av_find_best_stream) av_find_best_stream = nullptr;
decltype(&::av_guess_frame_rate) av_guess_frame_rate = nullptr;
decltype(&::avcodec_send_packet) avcodec_send_packet = nullptr;
decltype(&::avcodec_free_context) avcodec_free_context = nullptr;
decltype(&::avcodec_receive_frame) avcodec_receive_frame = nullptr;
decltype(&::avcodec_parameters_to_context) avcodec_parameters_to_context = nullptr;
decltype(&::avcodec_open2) avcodec_open2 = nullptr;
decltype(&::avcodec_find_decoder) avcodec_find_decoder = nullptr;
decltype(&::avcodec_alloc_context3) avcodec_alloc_context3 = nullptr;
decltype(&::av_packet_unref) av_packet_unref = nullptr;
decltype(&::av_packet_free) av_packet_free = nullptr;
decltype(&::av_packet_alloc) av_packet_alloc = nullptr;

template <typename F>
bool Find(void* library, const char* name, F* out) {
  *out = reinterpret_cast<F>(dlsym(library, name));
  return *out != nullptr;
}

void* codecLibrary = nullptr;
void* formatLibrary = nullptr;
int users = 0;

void Unload() {
  if (formatLibrary != nullptr) dlclose(formatLibrary);
  if (codecLibrary != nullptr) dlclose(codecLibrary);
  formatLibrary = codecLibrary = nullptr;
}

// Loads the libraries for one user (an open movie, a decoding of its sound); false, with the
// reason, when they cannot be loaded (the movie is then reported as one that cannot be opened).
// Every successful Acquire is paired with a Release. When the last user is done the libraries
// are closed again: with what they depend on they keep some 16 MB of the process resident, for
// a movie that most games play once, at the opening.
bool Acquire(std::string* error) {
  if (codecLibrary == nullptr) {
    const std::string codecName = "libavcodec.so." + std::to_string(LIBAVCODEC_VERSION_MAJOR);
    const std::string formatName = "libavformat.so." + std::to_string(LIBAVFORMAT_VERSION_MAJOR);
    codecLibrary = dlopen(codecName.c_str(), RTLD_LAZY | RTLD_LOCAL);
    formatLibrary = codecLibrary ? dlopen(formatName.c_str(), RTLD_LAZY | RTLD_LOCAL) : nullptr;
    void* codec = codecLibrary;
    void* format = formatLibrary;
    const bool loaded = codec && format &&
         Find(codec, "avcodec_send_packet", &avcodec_send_packet) &&
         Find(codec, "avcodec_free_context", &avcodec_free_context) &&
         Find(codec, "avcodec_receive_frame", &avcodec_receive_frame) &&
         Find(codec, "avcodec_parameters_to_context", &avcodec_parameters_to_context) &&
         Find(codec, "avcodec_open2", &avcodec_open2) &&
         Find(codec, "avcodec_find_decoder", &avcodec_find_decoder) &&
         Find(codec, "avcodec_alloc_context3", &avcodec_alloc_context3) &&
         Find(codec, "av_packet_unref", &av_packet_unref) &&
         Find(codec, "av_packet_free", &av_packet_free) &&
         Find(codec, "av_packet_alloc", &av_packet_alloc) &&
         Find(format, "avformat_open_input", &avformat_open_input) &&
         Find(format, "avformat_find_stream_info", &avformat_find_stream_info) &&
         Find(format, "avformat_close_input", &avformat_close_input) &&
         Find(format, "av_read_frame", &av_read_frame) &&
         Find(format, "av_find_best_stream", &av_find_best_stream) &&
         Find(format, "av_guess_frame_rate", &av_guess_frame_rate);
    if (!loaded) {
      const char* reason = dlerror();
      *error = "the movie decoder cannot be loaded (" + std::string(reason ? reason : codecName) + ")";
      Unload();
      return false;
    }
  }
  ++users;
  return true;
}

void Release() {
  if (users > 0 && --users == 0) {
#if !defined(KORU_SANITIZED)
    // (Under the sanitizers they stay loaded: the leak checker cannot name, and so cannot be
    // told to pass over, what an unloaded library left allocated when it started.)
    Unload();
#endif
  }
}

// One user's hold on the libraries, released when it goes out of scope.
class Hold {
 public:
  bool Take(std::string* error) { return held_ = Acquire(error); }
  ~Hold() {
    if (held_) Release();
  }

 private:
  bool held_ = false;
};

}  // namespace codecs
}  // namespace

// Movie pictures larger than this are refused (the engine's largest screen, with room).
constexpr int kMaxMovieSide = 4096;

// One open movie: a demuxer and decoder for the pictures, read as the clock moves on.
struct MovieDecoder {
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  SwsContext* scaler = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int stream = -1;
  int width = 0, height = 0;
  AVRational timeBase{1, 1};
  int64_t startPts = 0;  // the stream's first time stamp (containers often start late)
  double frameMilliseconds = 40;
  bool inputDone = false;  // the demuxer has no more packets (the decoder is being drained)
  bool ended = false;      // no more pictures
  int64_t pending = -1;    // time (ms) of the picture decoded but not shown yet; -1 none
  double shownUntil = 0;   // when the picture on screen stops being current
  std::vector<uint32_t> pixels;
  bool havePending = false;
  bool holdsLibraries = false;  // the decoder libraries are held for this movie

  ~MovieDecoder() {
    sws_freeContext(scaler);
    av_frame_free(&frame);
    if (!holdsLibraries) return;
    codecs::av_packet_free(&packet);
    codecs::avcodec_free_context(&video);
    codecs::avformat_close_input(&format);
    codecs::Release();
  }
};

#else
// A build without the decoder (the browser's): no movie ever opens, so ANIM reports the movie
// once and the story goes on.
struct MovieDecoder {
  int width = 0, height = 0;
  bool ended = true;
  bool havePending = false;
  int64_t pending = -1;
  double shownUntil = 0;
  double frameMilliseconds = 40;
  std::vector<uint32_t> pixels;
};
#endif

MoviePlayer::MoviePlayer() = default;
MoviePlayer::~MoviePlayer() = default;

namespace {

#if KORU_HAVE_MOVIES
bool OpenCodec(AVFormatContext* format, int stream, AVCodecContext** out) {
  const AVCodecParameters* par = format->streams[stream]->codecpar;
  const AVCodec* codec = codecs::avcodec_find_decoder(par->codec_id);
  if (!codec) return false;
  AVCodecContext* ctx = codecs::avcodec_alloc_context3(codec);
  if (!ctx || codecs::avcodec_parameters_to_context(ctx, par) < 0 ||
      codecs::avcodec_open2(ctx, codec, nullptr) < 0) {
    codecs::avcodec_free_context(&ctx);
    return false;
  }
  ctx->thread_count = 1;  // the same pictures on every run
  *out = ctx;
  return true;
}

// The movie's whole sound, decoded at once into the mix format. An absent sound track is not an
// error (an empty result).
bool DecodeMovieSound(const std::string& path, std::vector<int16_t>* stereo, std::string* error) {
  stereo->clear();
  codecs::Hold libraries;
  if (!libraries.Take(error)) return false;
  AVFormatContext* format = nullptr;
  if (codecs::avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
    *error = "cannot open the movie";
    return false;
  }
  bool ok = true;
  AVCodecContext* ctx = nullptr;
  SwrContext* swr = nullptr;
  AVPacket* packet = codecs::av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  int stream = -1;
  if (codecs::avformat_find_stream_info(format, nullptr) >= 0) {
    stream = codecs::av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  }
  if (stream >= 0 && OpenCodec(format, stream, &ctx)) {
    AVChannelLayout out{};
    av_channel_layout_default(&out, 2);
    AVChannelLayout in{};
    if (ctx->ch_layout.nb_channels > 0) {
      av_channel_layout_copy(&in, &ctx->ch_layout);
    } else {
      av_channel_layout_default(&in, 2);
    }
    if (ctx->sample_rate <= 0 ||
        swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_S16, kAudioRate, &in, ctx->sample_fmt,
                            ctx->sample_rate, 0, nullptr) < 0 ||
        swr_init(swr) < 0) {
      ok = false;
      *error = "the movie's sound cannot be converted";
    }
    av_channel_layout_uninit(&in);
    auto drain = [&]() {
      while (ok && codecs::avcodec_receive_frame(ctx, frame) == 0) {
        const int capacity = swr_get_out_samples(swr, frame->nb_samples) + 64;
        const size_t old = stereo->size();
        stereo->resize(old + size_t(capacity) * 2);
        uint8_t* outPlanes[1] = {reinterpret_cast<uint8_t*>(stereo->data() + old)};
        const int made =
            swr_convert(swr, outPlanes, capacity, const_cast<const uint8_t**>(frame->extended_data),
                        frame->nb_samples);
        stereo->resize(old + size_t(std::max(made, 0)) * 2);
        if (stereo->size() / 2 > kMaxSoundFrames) {
          ok = false;
          *error = "the movie's sound is too long";
        }
      }
    };
    while (ok && codecs::av_read_frame(format, packet) >= 0) {
      if (packet->stream_index == stream && codecs::avcodec_send_packet(ctx, packet) >= 0) drain();
      codecs::av_packet_unref(packet);
    }
    if (ok) {
      codecs::avcodec_send_packet(ctx, nullptr);
      drain();
    }
  }
  swr_free(&swr);
  av_frame_free(&frame);
  codecs::av_packet_free(&packet);
  codecs::avcodec_free_context(&ctx);
  codecs::avformat_close_input(&format);
  if (!ok) stereo->clear();
  return ok;
}

bool OpenMovie(const std::string& path, std::unique_ptr<MovieDecoder>* out, std::string* error) {
  auto d = std::make_unique<MovieDecoder>();
  if (!codecs::Acquire(error)) return false;
  d->holdsLibraries = true;
  if (codecs::avformat_open_input(&d->format, path.c_str(), nullptr, nullptr) < 0) {
    *error = "cannot open the movie";
    return false;
  }
  if (codecs::avformat_find_stream_info(d->format, nullptr) < 0) {
    *error = "cannot read the movie's streams";
    return false;
  }
  d->stream = codecs::av_find_best_stream(d->format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (d->stream < 0 || !OpenCodec(d->format, d->stream, &d->video)) {
    *error = "the movie has no picture stream this engine can decode";
    return false;
  }
  d->width = d->video->width;
  d->height = d->video->height;
  if (d->width <= 0 || d->height <= 0 || d->width > kMaxMovieSide || d->height > kMaxMovieSide) {
    *error = "the movie's picture size is not supported";
    return false;
  }
  AVStream* st = d->format->streams[d->stream];
  d->timeBase = st->time_base;
  d->startPts = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
  AVRational rate = codecs::av_guess_frame_rate(d->format, st, nullptr);
  if (rate.num > 0 && rate.den > 0) d->frameMilliseconds = 1000.0 * rate.den / rate.num;
  d->packet = codecs::av_packet_alloc();
  d->frame = av_frame_alloc();
  d->pixels.assign(size_t(d->width) * d->height, 0xFF000000u);
  *out = std::move(d);
  return true;
}

// Decodes the next picture into `d.frame`. False when there are no more.
bool NextPicture(MovieDecoder& d) {
  for (;;) {
    const int got = codecs::avcodec_receive_frame(d.video, d.frame);
    if (got == 0) return true;
    if (got == AVERROR_EOF) return false;
    if (got != AVERROR(EAGAIN)) return false;
    if (d.inputDone) return false;
    if (codecs::av_read_frame(d.format, d.packet) < 0) {
      d.inputDone = true;
      codecs::avcodec_send_packet(d.video, nullptr);
      continue;
    }
    if (d.packet->stream_index == d.stream) codecs::avcodec_send_packet(d.video, d.packet);
    codecs::av_packet_unref(d.packet);
  }
}

void ConvertPicture(MovieDecoder& d) {
  AVFrame* f = d.frame;
  if (f->width != d.width || f->height != d.height) return;  // a size change mid-movie: skip
  d.scaler =
      sws_getCachedContext(d.scaler, f->width, f->height, AVPixelFormat(f->format), d.width,
                           d.height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!d.scaler) return;
  uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(d.pixels.data())};
  int strides[1] = {d.width * 4};
  sws_scale(d.scaler, f->data, f->linesize, 0, f->height, planes, strides);
}

// The time (ms from the movie's start) of the picture just decoded.
int64_t PictureMilliseconds(const MovieDecoder& d) {
  const int64_t pts = d.frame->best_effort_timestamp;
  return pts == AV_NOPTS_VALUE ? int64_t(d.shownUntil)
                               : av_rescale_q(pts - d.startPts, d.timeBase, AVRational{1, 1000});
}
#else
bool DecodeMovieSound(const std::string&, std::vector<int16_t>* stereo, std::string* error) {
  stereo->clear();
  *error = "this build of the engine plays no movies";
  return false;
}

bool OpenMovie(const std::string&, std::unique_ptr<MovieDecoder>*, std::string* error) {
  *error = "this build of the engine plays no movies";
  return false;
}

bool NextPicture(MovieDecoder&) { return false; }
void ConvertPicture(MovieDecoder&) {}
int64_t PictureMilliseconds(const MovieDecoder& d) { return int64_t(d.shownUntil); }
#endif

// The window menu is greyed while a movie plays (state 3) and comes back when it ends (0).
void RefreshMenu(Engine& engine, int state) {
  auto& hook = engine.state.graphics.hooks.refreshWindowMenu;
  if (hook) hook(engine, state);
}

void ReleaseMovie(Engine& engine) {
  SoundSystem& s = *engine.sound;
  MoviePlayer& m = s.movie;
  if (m.sound != -1) s.mixer.DeleteSound(m.sound);
  m.sound = -1;
  if (m.memoryImage != -1) engine.platform.DeleteMemoryImage(m.memoryImage);
  m.memoryImage = -1;
  m.decoder.reset();
}

}  // namespace

void PlayMovie(Engine& engine, const std::string& requested) {
  StopVoice(engine);
  StopEffect(engine);
  if (requested.empty() || !engine.sound) return;
  StopMovie(engine);
  const std::string name = requested[0] == '#' ? requested.substr(1) : requested;
  const std::string path =
      ExtractMovieEntry(engine.state.archives, name, kMovieKindMpg, engine.reporter);
  if (path.empty()) {
    engine.reporter.ScriptError(kRunTimeError, "ANIM: " + name + " \x82\xaa\x82\xc8\x82\xa2");
    return;
  }
  SoundSystem& s = *engine.sound;
  MoviePlayer& m = s.movie;
#if KORU_HAVE_MOVIES
  // The decoder libraries are about to add some 20 MB to the resident set: the renderer lets go
  // what it keeps only to be quicker (some 11 MB at 1280 x 720).
  engine.platform.ReleaseSpareMemory();
#endif
#if defined(__GLIBC__) && KORU_HAVE_MOVIES
  // The heap by then holds the pages of many screen-sized blocks freed since the story started
  // (captured screens, earlier scenes' pictures), which glibc keeps for reuse; they are given
  // back first, so that the movie does not stack its libraries on top of them. A movie is rare
  // enough that faulting those pages in again later costs nothing that shows.
  malloc_trim(0);
#endif
  std::string error;
  std::vector<int16_t> sound;
  if (!OpenMovie(path, &m.decoder, &error) || !DecodeMovieSound(path, &sound, &error)) {
    engine.reporter.ScriptError(kRunTimeError, "ANIM: " + name + ": " + error);
    ReleaseMovie(engine);
    DeleteExtractedMovie(engine.state.archives);
    return;
  }
  MovieDecoder& d = *m.decoder;
  m.memoryImage = engine.platform.MakeOpaqueMemoryImage(d.width, d.height);
  GraphicsState& graphics = engine.state.graphics;
  if (graphics.movieImage != -1) engine.platform.DeleteImage(graphics.movieImage);
  graphics.movieImage = engine.platform.ImageFromMemoryImage(m.memoryImage);
  if (!sound.empty()) {
    m.sound = s.mixer.AddSound(std::move(sound));
    const int volume = std::min(10000, engine.state.vars.g[90] * engine.state.vars.g[94] / 6);
    // The movie's volume is linear on 0..10000.
    const int centibels =
        volume <= 0 ? -10000 : static_cast<int>(std::lround(2000.0 * std::log10(volume / 10000.0)));
    s.mixer.SetSoundCentibels(m.sound, centibels);
    s.mixer.PlaySound(m.sound, false);
  }
  m.startClock = engine.platform.CurrentMilliseconds();
  engine.state.modes.busyState = 1;
  RefreshMenu(engine, 3);
}

bool MovieStep(Engine& engine) {
  if (!engine.sound || !engine.sound->movie.decoder) return false;
  MoviePlayer& m = engine.sound->movie;
  MovieDecoder& d = *m.decoder;
  const double now = double(engine.platform.CurrentMilliseconds() - m.startClock);
  bool changed = false;
  // Show the latest picture whose time has come.
  while (!d.ended) {
    if (!d.havePending) {
      if (!NextPicture(d)) {
        d.ended = true;
        break;
      }
      d.pending = PictureMilliseconds(d);
      d.havePending = true;
      ConvertPicture(d);  // converted now; shown once its time comes
    }
    if (double(d.pending) > now) break;
    d.havePending = false;
    d.shownUntil = double(d.pending) + d.frameMilliseconds;
    changed = true;
  }
  if (d.ended && now >= d.shownUntil) {
    // The composition releases the image and the file; the rest goes here.
    ReleaseMovie(engine);
    RefreshMenu(engine, 0);
    return false;
  }
  if (changed) {
    MemoryImage* image = engine.platform.GetMemoryImage(m.memoryImage);
    if (image) {
      std::copy(d.pixels.begin(), d.pixels.end(), image->pixels.begin());
      GraphicsState& graphics = engine.state.graphics;
      if (graphics.movieImage != -1) engine.platform.DeleteImage(graphics.movieImage);
      graphics.movieImage = engine.platform.ImageFromMemoryImage(m.memoryImage);
    }
  }
  return true;
}

bool StopMovie(Engine& engine) {
  GraphicsState& graphics = engine.state.graphics;
  const bool playing = graphics.movieImage != -1;
  if (engine.sound && engine.sound->movie.sound != -1) {
    engine.sound->mixer.StopSound(engine.sound->movie.sound);
  }
  if (playing) engine.platform.SleepMilliseconds(100);
  if (engine.sound) ReleaseMovie(engine);
  if (playing) {
    engine.platform.DeleteImage(graphics.movieImage);
    graphics.movieImage = -1;
    engine.state.modes.busyState = 0;
    DeleteExtractedMovie(engine.state.archives);
    RefreshMenu(engine, 0);
  }
  return playing;
}

bool CheckMovieFile(const std::string& path, std::string* error) {
  std::unique_ptr<MovieDecoder> d;
  if (!OpenMovie(path, &d, error)) return false;
  if (!NextPicture(*d)) {
    *error = "the movie has no picture that can be decoded";
    return false;
  }
  return true;
}

bool ProbeMovie(const std::string& path, int* frames, int* width, int* height, size_t* soundFrames,
                std::string* error) {
  std::unique_ptr<MovieDecoder> d;
  if (!OpenMovie(path, &d, error)) return false;
  *width = d->width;
  *height = d->height;
  *frames = 0;
  while (NextPicture(*d)) ++*frames;
  std::vector<int16_t> sound;
  if (!DecodeMovieSound(path, &sound, error)) return false;
  *soundFrames = sound.size() / 2;
  return true;
}

}  // namespace koru
