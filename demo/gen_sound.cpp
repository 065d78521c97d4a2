// The demo game's sounds, made from nothing but code: a music track (a WAV for
// `koru-tool music encode`), voices, effects and a loop effect as Ogg Vorbis, and a two-second
// movie (MPEG-1 pictures, MP2 sound). The same program always writes the same bytes.
//
//   koru-demo-sound OUT_DIR
// writes OUT_DIR/music/M01.wav, OUT_DIR/kr_cv/*.ogg, OUT_DIR/kr_se/*.ogg and
// OUT_DIR/movie/OPENING.mpg.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include "platform/files.h"
#include "sound/ogg_encoder.h"
#include "sound/wav_file.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Clamps to ±32767 (never -32768, so the range is symmetric) and rounds half away from zero: 40000
// gives 32767, -1.5 gives -2.
int16_t Clip(double v) {
  return static_cast<int16_t>(std::lround(std::fmax(-32767, std::fmin(32767, v))));
}

// A deterministic noise source (no library random numbers: the bytes must repeat).
struct Noise {
  // The fixed seed makes every Noise object, and so each sound built from one, produce the same
  // sequence on every run.
  uint32_t state = 12345;
  double Next() {
    // Unsigned arithmetic wraps modulo 2^32, so the step is fully defined on every platform.
    state = state * 1664525u + 1013904223u;
    // Keeps the top 24 bits and maps them from [0, 1) to [-1, 1): a shifted value of 0 gives -1,
    // and 2^23 gives 0.
    return (state >> 8) / double(1 << 24) * 2.0 - 1.0;
  }
};

// Equal temperament counted from 440 Hz: +12 gives 880 Hz, and -24 gives 110 Hz.
double Note(int semitonesFromA4) { return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0); }

// The music: eight bars at 120 beats a minute, 22050 Hz stereo. Two bars of introduction, then
// six bars that loop; the loop point sits where the sixth bar of the loop runs into the first.
std::vector<int16_t> Music(int rate, int* loopFrame) {
  const double beat = 0.5;
  const int beats = 32;
  // 32 half-second beats make 16 seconds, or 352800 frames at 22050 Hz. The vector holds twice
  // that because left and right are interleaved.
  const size_t frames = size_t(beats * beat * rate);
  std::vector<int16_t> out(frames * 2);
  const int melody[32] = {0, 4, 7, 12, 7,  4, 0, -5, 2,  5, 9, 14, 9, 5, 2, -3,
                          0, 4, 7, 12, 11, 7, 4, 2,  -1, 2, 5, 9,  7, 4, 0, 0};
  const int bass[8] = {-24, -24, -19, -19, -24, -20, -22, -24};
  for (size_t f = 0; f < frames; ++f) {
    const double t = double(f) / rate;
    // b runs from 0 to 31, so the melody index never wraps. inBeat is the time since the current
    // beat began.
    const int b = int(t / beat);
    const double inBeat = t - b * beat;
    // Each note restarts its decay at its beat. By the end of the beat (0.5 s) it has fallen to
    // exp(-2.5), about 0.08.
    const double env = std::exp(-inBeat * 5.0);
    const double lead = std::sin(2 * kPi * Note(melody[b % 32]) * t) * env * 7000;
    // The bass changes once per bar of four beats, taking one of the eight entries, and does not
    // decay.
    const double low = std::sin(2 * kPi * Note(bass[(b / 4) % 8]) * t) * 5000;
    // The pad enters at beat 8, which is the start of the looping part. It plays the melody one
    // octave down at half speed, using entries 4 to 15.
    const double pad = b >= 8 ? std::sin(2 * kPi * Note(melody[(b / 2) % 32] - 12) * t) * 2000 : 0;
    // The lead is weighted toward the right channel and the bass toward the left. The largest
    // possible left sum is 5600 + 5000 + 2000 = 12600, so clipping never happens.
    out[2 * f] = Clip(lead * 0.8 + low + pad);
    out[2 * f + 1] = Clip(lead + low * 0.8 + pad);
  }
  *loopFrame = int(8 * beat * rate);
  return out;
}

// A voice: a buzzing source through moving vowel resonances, with a pitch contour.
std::vector<int16_t> Voice(int rate, double seconds, double pitch, double rise) {
  const size_t frames = size_t(seconds * rate);
  std::vector<int16_t> out(frames);
  double phase = 0;
  for (size_t f = 0; f < frames; ++f) {
    const double t = double(f) / rate;
    // The pitch moves linearly by the fraction rise over the clip, so 220 Hz with rise 0.2 ends at
    // 264 Hz. On top of that sits a ±3% vibrato at 5 Hz.
    const double p = pitch * (1.0 + rise * t / seconds) * (1.0 + 0.03 * std::sin(2 * kPi * 5 * t));
    // The phase is accumulated in cycles, so a changing pitch bends the wave smoothly instead of
    // jumping, as sin(2π·p·t) would.
    phase += p / rate;
    double v = 0;
    const double formant1 = 500 + 300 * std::sin(2 * kPi * 3 * t);
    const double formant2 = 1500 + 500 * std::sin(2 * kPi * 2 * t + 1);
    // Each of the 20 harmonics is weighted by two Gaussian bumps around the moving formants plus a
    // 0.05 floor, then divided by h. For p = 220 and h = 2, 440 Hz lies 60 Hz from a 500 Hz
    // formant1 and gets about exp(-0.09) ≈ 0.91 from the first bump.
    for (int h = 1; h <= 20; ++h) {
      const double freq = p * h;
      const double g = std::exp(-std::pow((freq - formant1) / 200, 2)) +
                       0.5 * std::exp(-std::pow((freq - formant2) / 300, 2)) + 0.05;
      v += std::sin(2 * kPi * phase * h) * g / h;
    }
    // A 4 Hz raised cosine that starts at zero, giving four syllable swells per second.
    const double syllables = 0.5 + 0.5 * std::sin(2 * kPi * 4 * t - kPi / 2);
    // Linear 50 ms fades at both ends (t·20 reaches 1 at 0.05 s) prevent clicks.
    const double edge = std::fmin(1.0, std::fmin(t * 20, (seconds - t) * 20));
    out[f] = Clip(v * syllables * edge * 12000);
  }
  return out;
}

std::vector<int16_t> Chime(int rate) {
  const size_t frames = size_t(1.2 * rate);
  std::vector<int16_t> out(frames * 2);
  for (size_t f = 0; f < frames; ++f) {
    const double t = double(f) / rate;
    // The partials lie at 2, 3 and 4 times 660 Hz. The peak, 1.9 × 8000 = 15200, stays below the
    // clip level, and the right channel plays at 70%.
    const double v = (std::sin(2 * kPi * 1320 * t) + 0.6 * std::sin(2 * kPi * 1980 * t) +
                      0.3 * std::sin(2 * kPi * 2640 * t)) *
                     std::exp(-t * 3) * 8000;
    out[2 * f] = Clip(v);
    out[2 * f + 1] = Clip(v * 0.7);
  }
  return out;
}

std::vector<int16_t> Knock(int rate) {
  const size_t frames = size_t(0.6 * rate);
  std::vector<int16_t> out(frames);
  Noise noise;
  for (size_t f = 0; f < frames; ++f) {
    const double t = double(f) / rate;
    double v = 0;
    // Two strikes, at 0 s and 0.25 s. Noise is drawn only for strikes that have begun, but the
    // draws are still the same on every run.
    for (double at : {0.0, 0.25}) {
      if (t >= at) {
        const double u = t - at;
        v += (std::sin(2 * kPi * 180 * u) * 0.8 + noise.Next() * 0.4) * std::exp(-u * 40);
      }
    }
    out[f] = Clip(v * 20000);
  }
  return out;
}

// A river: filtered noise whose last samples lead smoothly into its first, so it loops.
std::vector<int16_t> River(int rate) {
  const size_t frames = size_t(3.0 * rate);
  std::vector<int16_t> out(frames * 2);
  Noise noise;
  double l = 0, r = 0;
  std::vector<double> left(frames), right(frames);
  for (size_t f = 0; f < frames; ++f) {
    // A one-pole low-pass filter on the noise. Left and right take alternate values from the same
    // generator, so the two channels differ.
    l += (noise.Next() - l) * 0.08;
    r += (noise.Next() - r) * 0.08;
    left[f] = l, right[f] = r;
  }
  const size_t fade = size_t(0.3 * rate);
  for (size_t f = 0; f < frames; ++f) {
    double a = left[f], b = right[f];
    if (f < fade) {  // the start blends with the tail it follows on a loop
      const double w = double(f) / fade;
      // At w = 0, frame 0 takes the filtered value at frames - fade. That value directly follows
      // the last kept frame, so the sound continues unbroken when the loop wraps.
      a = a * w + left[frames - fade + f] * (1 - w);
      b = b * w + right[frames - fade + f] * (1 - w);
    }
    // The swell completes exactly one cycle over the frames that are kept, so it also lines up
    // across the loop.
    const double swell = 1.0 + 0.2 * std::sin(2 * kPi * f / double(frames - fade));
    out[2 * f] = Clip(a * 30000 * swell);
    out[2 * f + 1] = Clip(b * 30000 * swell);
  }
  // Drops the tail that was already blended into the start. At 44100 Hz, 132300 frames become
  // 119070.
  out.resize((frames - fade) * 2);
  return out;
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::string error;
  // An empty encoding is reported as a failure, as is a failed write.
  if (bytes.empty() || !koru::WriteFileAtomically(path, bytes.data(), bytes.size(), &error)) {
    std::fprintf(stderr, "koru-demo-sound: %s: %s\n", path.c_str(),
                 bytes.empty() ? "nothing encoded" : error.c_str());
    return false;
  }
  return true;
}

bool WriteOgg(const std::string& path, const std::vector<int16_t>& samples, int channels,
              int rate) {
  return WriteBytes(path, koru::EncodeOggVorbis(samples, channels, rate));
}

// [SECTION] The movie

struct Encoder {
  AVCodecContext* ctx = nullptr;
  AVStream* stream = nullptr;
};

// Sends one frame, or nullptr to drain the encoder, then writes every packet the encoder has
// ready. Timestamps are converted from the codec's time base to the stream's, which the muxer may
// change in avformat_write_header.
bool Send(AVFormatContext* oc, Encoder& e, AVFrame* frame, AVPacket* packet) {
  if (avcodec_send_frame(e.ctx, frame) < 0) return false;
  while (avcodec_receive_packet(e.ctx, packet) == 0) {
    av_packet_rescale_ts(packet, e.ctx->time_base, e.stream->time_base);
    packet->stream_index = e.stream->index;
    if (av_interleaved_write_frame(oc, packet) < 0) return false;
  }
  return true;
}

bool Movie(const std::string& path) {
  // 25 pictures per second for two seconds gives 50 pictures.
  const int width = 320, height = 180, fps = 25, seconds = 2, rate = 44100;
  AVFormatContext* oc = nullptr;
  if (avformat_alloc_output_context2(&oc, nullptr, "mpeg", path.c_str()) < 0) return false;
  // Together with the BITEXACT codec flags, this keeps the written bytes the same on every run.
  oc->flags |= AVFMT_FLAG_BITEXACT;
  Encoder video, audio;
  const AVCodec* vc = avcodec_find_encoder(AV_CODEC_ID_MPEG1VIDEO);
  const AVCodec* ac = avcodec_find_encoder(AV_CODEC_ID_MP2);
  if (!vc || !ac) return false;
  video.stream = avformat_new_stream(oc, nullptr);
  video.ctx = avcodec_alloc_context3(vc);
  video.ctx->width = width;
  video.ctx->height = height;
  video.ctx->time_base = AVRational{1, fps};
  video.ctx->framerate = AVRational{fps, 1};
  video.ctx->pix_fmt = AV_PIX_FMT_YUV420P;
  video.ctx->bit_rate = 1500000;
  video.ctx->gop_size = 12;
  video.ctx->thread_count = 1;
  video.ctx->flags |= AV_CODEC_FLAG_BITEXACT;
  audio.stream = avformat_new_stream(oc, nullptr);
  audio.ctx = avcodec_alloc_context3(ac);
  audio.ctx->sample_rate = rate;
  audio.ctx->sample_fmt = AV_SAMPLE_FMT_S16;
  av_channel_layout_default(&audio.ctx->ch_layout, 2);
  audio.ctx->bit_rate = 192000;
  // A time base of one sample means the audio pts counts samples; see sound->pts below.
  audio.ctx->time_base = AVRational{1, rate};
  audio.ctx->flags |= AV_CODEC_FLAG_BITEXACT;
  if (oc->oformat->flags & AVFMT_GLOBALHEADER) {
    video.ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    audio.ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  }
  if (avcodec_open2(video.ctx, vc, nullptr) < 0 || avcodec_open2(audio.ctx, ac, nullptr) < 0) {
    return false;
  }
  avcodec_parameters_from_context(video.stream->codecpar, video.ctx);
  avcodec_parameters_from_context(audio.stream->codecpar, audio.ctx);
  video.stream->time_base = video.ctx->time_base;
  audio.stream->time_base = audio.ctx->time_base;
  // The movie is written under a temporary name and renamed to path only when everything succeeds.
  const std::string partial = path + ".part";
  if (avio_open(&oc->pb, partial.c_str(), AVIO_FLAG_WRITE) < 0) return false;
  if (avformat_write_header(oc, nullptr) < 0) return false;
  AVPacket* packet = av_packet_alloc();
  AVFrame* picture = av_frame_alloc();
  picture->format = AV_PIX_FMT_YUV420P;
  picture->width = width;
  picture->height = height;
  av_frame_get_buffer(picture, 0);
  AVFrame* sound = av_frame_alloc();
  sound->format = AV_SAMPLE_FMT_S16;
  // The audio frame size comes from the opened encoder, so every sound frame holds exactly one
  // encoder frame.
  sound->nb_samples = audio.ctx->frame_size;
  av_channel_layout_copy(&sound->ch_layout, &audio.ctx->ch_layout);
  sound->sample_rate = rate;
  av_frame_get_buffer(sound, 0);
  bool ok = true;
  int64_t samplesDone = 0;
  for (int i = 0; ok && i < fps * seconds; ++i) {
    // The encoder may still hold a reference to the previous buffer, so it must be made writable
    // before it is overwritten.
    av_frame_make_writable(picture);
    // A dusk sky fading to night, with a moon crossing it.
    const double p = double(i) / (fps * seconds);
    // The moon moves from x = 40 to about 275 and travels along an arc: y is 140 at both ends and
    // 40 at the midpoint, p = 0.5.
    const int cx = int(40 + p * 240), cy = int(140 - std::sin(p * kPi) * 100);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const bool moon = (x - cx) * (x - cx) + (y - cy) * (y - cy) < 20 * 20;
        // The sky is brightest at the top (120 at the start) and darkens toward the bottom and
        // over time. At p near 1 it is a flat 40.
        const int luma = moon ? 220 : int(40 + (1 - p) * 80 * (1 - double(y) / height));
        picture->data[0][y * picture->linesize[0] + x] = uint8_t(luma);
      }
    }
    // The chroma planes of YUV 4:2:0 are half the size in each direction, which is why the loop
    // runs to width/2 and height/2.
    for (int y = 0; y < height / 2; ++y) {
      for (int x = 0; x < width / 2; ++x) {
        picture->data[1][y * picture->linesize[1] + x] = uint8_t(128 + 30 * (1 - p));  // blue
        picture->data[2][y * picture->linesize[2] + x] = uint8_t(128 + 20 * (1 - p) * y / 90);
      }
    }
    picture->pts = i;
    ok = Send(oc, video, picture, packet);
    // The sound up to the end of this picture: a falling tone.
    const int64_t until = int64_t(i + 1) * rate / fps;
    while (ok && samplesDone + sound->nb_samples <= until) {
      av_frame_make_writable(sound);
      int16_t* s = reinterpret_cast<int16_t*>(sound->data[0]);
      for (int k = 0; k < sound->nb_samples; ++k) {
        const double t = double(samplesDone + k) / rate;
        const double v =
            std::sin(2 * kPi * (660 - 120 * t) * t) * 6000 * std::exp(-std::fmod(t, 0.5) * 4);
        s[2 * k] = s[2 * k + 1] = Clip(v);
      }
      sound->pts = samplesDone;
      samplesDone += sound->nb_samples;
      ok = Send(oc, audio, sound, packet);
    }
  }
  // A nullptr frame drains each encoder, and this has to happen before the trailer is written.
  ok = ok && Send(oc, video, nullptr, packet) && Send(oc, audio, nullptr, packet);
  // The trailer is written even after a failure, so the output is closed properly before it is
  // removed.
  ok = av_write_trailer(oc) == 0 && ok;
  avio_closep(&oc->pb);
  av_frame_free(&picture);
  av_frame_free(&sound);
  av_packet_free(&packet);
  avcodec_free_context(&video.ctx);
  avcodec_free_context(&audio.ctx);
  avformat_free_context(oc);
  if (ok) ok = std::rename(partial.c_str(), path.c_str()) == 0;
  // When any step has failed, the partial file is deleted.
  if (!ok) std::remove(partial.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  // Exit code 2 means a usage error, and 1 means some output failed.
  if (argc != 2) {
    std::fprintf(stderr, "usage: koru-demo-sound OUT_DIR\n");
    return 2;
  }
  const std::string out = argv[1];
  for (const char* sub : {"music", "kr_cv", "kr_se", "movie"})
    koru::MakeDirectories(out + "/" + sub);
  bool ok = true;
  int loopFrame = 0;
  const std::vector<int16_t> music = Music(22050, &loopFrame);
  // From the first failure onward, each later write is skipped because ok is already false.
  ok =
      ok && WriteBytes(out + "/music/M01.wav", koru::MakeWav(music.data(), music.size(), 2, 22050));
  // The loop frame is stored as plain text next to the WAV. If that file cannot be opened, it is
  // skipped without changing ok.
  std::FILE* loop = std::fopen((out + "/music/M01.loop").c_str(), "w");
  if (loop) {
    std::fprintf(loop, "%d\n", loopFrame);
    std::fclose(loop);
  }
  // Voices: character 0's lines begin with "A", character 1's with "B" (their markers).
  ok = ok && WriteOgg(out + "/kr_cv/A01.ogg", Voice(22050, 1.6, 220, 0.2), 1, 22050);
  ok = ok && WriteOgg(out + "/kr_cv/A02.ogg", Voice(22050, 1.2, 240, -0.2), 1, 22050);
  ok = ok && WriteOgg(out + "/kr_cv/B01.ogg", Voice(22050, 1.4, 150, 0.1), 1, 22050);
  // The settings screen's voice test.
  ok = ok && WriteOgg(out + "/kr_cv/CV_TEST.ogg", Voice(22050, 1.0, 200, 0.3), 1, 22050);
  ok = ok && WriteOgg(out + "/kr_se/CHIME.ogg", Chime(44100), 2, 44100);
  ok = ok && WriteOgg(out + "/kr_se/KNOCK.ogg", Knock(22050), 1, 22050);
  ok = ok && WriteOgg(out + "/kr_se/RIVER.ogg", River(44100), 2, 44100);
  // The movie is encoded only if every sound before it was written.
  if (ok && !Movie(out + "/movie/OPENING.mpg")) {
    std::fprintf(stderr, "koru-demo-sound: the movie could not be encoded\n");
    ok = false;
  }
  return ok ? 0 : 1;
}
