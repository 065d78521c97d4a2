/*
 * Encodes and decodes the compressed music format. Each code byte either adds a scaled table delta
 * to its channel's running 16-bit value or, with the top bit set, sets that value outright.
 * DecodeWady and DecodeWadyEntry walk the codes through Step. EncodeWady picks, sample by sample,
 * the code whose decoded result lands nearest the input, using BestCode over the delta table that
 * MakeSortedCodes sorts once. It can also search every scale first. ParseWadyHeader and
 * WriteWadyHeader read and write the 48-byte little-endian header, and DecodeWadyEntry reads no
 * code until the header has parsed.
 */
#include "sound/wady.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace koru {
namespace {

constexpr int16_t kDeltas[64] = {0,   2,   4,   6,   8,   10,  12,  15,  18,  21,  24,  28,  32,
                                 36,  40,  44,  49,  54,  59,  64,  70,  76,  82,  88,  95,  102,
                                 109, 116, 124, 132, 140, 148, 160, 170, 180, 190, 200, 210, 220,
                                 230, 240, 255, 270, 285, 300, 320, 340, 360, 380, 400, 425, 450,
                                 475, 500, 525, 550, 580, 610, 650, 700, 750, 800, 900, 1000};

// Codes 0..63 take the deltas as given, and codes 65..127 take their negations. Code 64 is a
// second zero, so code 64+k undoes code k for k from 1 to 63.
std::array<int16_t, 128> MakeCodeTable() {
  std::array<int16_t, 128> t{};
  for (int k = 0; k < 64; ++k) t[k] = kDeltas[k];
  t[64] = 0;
  for (int k = 1; k < 64; ++k) t[64 + k] = static_cast<int16_t>(-kDeltas[k]);
  return t;
}

// Little-endian field readers and writers for the header.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
void Put16(uint8_t* p, uint32_t v) { p[0] = v & 0xFF, p[1] = (v >> 8) & 0xFF; }
void Put32(uint8_t* p, uint32_t v) { Put16(p, v & 0xFFFF), Put16(p + 2, v >> 16); }

// The value an absolute code sets: the low seven bits shifted left by 9, as a signed number.
inline int16_t AbsoluteValue(uint8_t code) {
  // The low seven bits fill the top of the 16-bit word, so values step by 512. Bits 0x40 give
  // -32768, 0x3F gives 32256 and 0x7F gives -512.
  return static_cast<int16_t>(static_cast<uint16_t>((code & 0x7F) << 9));
}

// A code below 0x80 adds its table entry times the scale, wrapping in 16 bits. For example, value
// 1000 with an entry of 10 and scale 4 gives 1040, and a sum past 32767 wraps to a negative value.
inline int16_t Step(int16_t value, uint8_t code, int scale, const std::array<int16_t, 128>& t) {
  if (code & 0x80) return AbsoluteValue(code);
  return static_cast<int16_t>(static_cast<uint16_t>(value + t[code] * scale));
}

// The delta codes sorted by the delta they add, for a nearest-delta search.
struct SortedCodes {
  std::array<int, 127> delta{};
  std::array<uint8_t, 127> code{};
};

SortedCodes MakeSortedCodes() {
  const auto& t = WadyCodeTable();
  std::array<std::pair<int, uint8_t>, 127> all{};
  int n = 0;
  for (int k = 0; k < 128; ++k) {
    if (k == 64) continue;  // the same zero delta as code 0
    all[n++] = {t[k], static_cast<uint8_t>(k)};
  }
  // Ascending deltas stay ascending once multiplied by any positive scale, which the binary search
  // in BestCode relies on.
  std::sort(all.begin(), all.end());
  SortedCodes s;
  for (int i = 0; i < 127; ++i) s.delta[i] = all[i].first, s.code[i] = all[i].second;
  return s;
}

// The code whose result lies nearest `target` from `value`: the nearest scaled deltas on either
// side, or the nearest absolute code when that is closer.
uint8_t BestCode(int value, int target, int scale, const SortedCodes& sorted) {
  // lo ends in 0..127; 127 means every scaled delta is below want.
  const int want = target - value;
  // First delta whose scaled value is >= want.
  int lo = 0, hi = 127;
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (sorted.delta[mid] * scale < want)
      lo = mid + 1;
    else
      hi = mid;
  }
  // The absolute code is always considered and its error is below the starting maximum, so a real
  // code always replaces this start.
  uint8_t best = 0;
  int bestError = std::numeric_limits<int>::max();
  auto consider = [&](uint8_t code, int result) {
    int error = std::abs(result - target);
    // The strict comparison keeps the first of equal errors. The smaller delta wins over the
    // larger, and either delta wins over the absolute code.
    if (error < bestError) bestError = error, best = code;
  };
  // Since the scaled deltas are sorted, only the two that bracket want are tried.
  for (int i : {lo - 1, lo}) {
    if (i < 0 || i >= 127) continue;
    // The decoder wraps in 16 bits; a delta that wraps lands far away and loses here.
    consider(sorted.code[i],
             static_cast<int16_t>(static_cast<uint16_t>(value + sorted.delta[i] * scale)));
  }
  // The nearest absolute value is q x 512: target 1000 gives q = 2 and value 1024. The clamp keeps
  // q within seven bits, and q & 0x7F stores a negative q in two's complement.
  int q = static_cast<int>(std::lround(target / 512.0));
  q = std::clamp(q, -64, 63);
  const uint8_t absolute = static_cast<uint8_t>(0x80 | (q & 0x7F));
  consider(absolute, AbsoluteValue(absolute));
  return best;
}

// Encodes `frames` frames with `scale`; returns the squared error, and the codes when `codes`
// is given. Also records the decoder values before frame `loopFrame`.
double EncodeWith(const std::vector<int16_t>& samples, int channels, size_t frames, int scale,
                  uint32_t loopFrame, std::vector<uint8_t>* codes, int16_t loopValues[2]) {
  // Built on the first call and shared by every later one.
  static const SortedCodes sorted = MakeSortedCodes();
  const auto& t = WadyCodeTable();
  int16_t value[2] = {0, 0};
  double error = 0;
  for (size_t f = 0; f < frames; ++f) {
    // The values carried into the loop frame are what a decoder holds when it jumps back there, so
    // they become loopLeft and loopRight. A loopFrame of UINT32_MAX records nothing.
    if (f == loopFrame && loopValues) loopValues[0] = value[0], loopValues[1] = value[1];
    for (int c = 0; c < channels; ++c) {
      const int target = samples[f * channels + c];
      const uint8_t code = BestCode(value[c], target, scale, sorted);
      // Each next code is chosen from the decoded value rather than the input, so rounding errors
      // do not pile up.
      value[c] = Step(value[c], code, scale, t);
      // The error is measured on the decoded value, so wrapped results count as far off.
      const double e = double(target) - value[c];
      error += e * e;
      if (codes) codes->push_back(code);
    }
  }
  return error;
}

}  // namespace

// Built on first use and kept for the program's life.
const std::array<int16_t, 128>& WadyCodeTable() {
  static const std::array<int16_t, 128> table = MakeCodeTable();
  return table;
}

bool ParseWadyHeader(const uint8_t* bytes, size_t size, uint64_t available, WadyHeader* header,
                     std::string* error) {
  auto fail = [error](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  // *header is written only after every check below passes, so a refused header leaves it
  // untouched.
  if (size < kWadyHeaderBytes) return fail("shorter than the 48-byte music header");
  if (std::memcmp(bytes, "WADY", 4) != 0) return fail("not a music entry (no WADY magic)");
  WadyHeader h;
  h.scale = bytes[5];
  h.channels = U16(bytes + 6);
  h.rate = U32(bytes + 8);
  h.dataLength = U32(bytes + 12);
  h.loopStart = U32(bytes + 24);
  h.loopLeft = static_cast<int16_t>(U16(bytes + 28));
  h.loopRight = static_cast<int16_t>(U16(bytes + 30));
  if (h.channels != 1 && h.channels != 2) {
    return fail("channel count " + std::to_string(h.channels) + " (1 or 2 expected)");
  }
  if (h.rate == 0 || h.rate > kWadyMaxRate) {
    return fail("sample rate " + std::to_string(h.rate) + " (1 to 44100 expected)");
  }
  // available counts only the bytes after the header, so the data must fit in them.
  if (h.dataLength > available) {
    return fail("data length " + std::to_string(h.dataLength) + " runs past the end (" +
                std::to_string(available) + " bytes)");
  }
  // Mono needs at least one code byte and stereo at least two.
  if (h.dataLength < h.channels) return fail("no samples");
  // Stereo data holds whole frames; an odd length or loop start would swap the channels.
  if (h.channels == 2 && (h.dataLength % 2 != 0 || h.loopStart % 2 != 0)) {
    return fail("stereo data length and loop start must be even");
  }
  if (h.loopStart >= h.dataLength) {
    return fail("loop start " + std::to_string(h.loopStart) + " not below the data length " +
                std::to_string(h.dataLength));
  }
  *header = h;
  return true;
}

void WriteWadyHeader(const WadyHeader& h, uint8_t out[kWadyHeaderBytes]) {
  // Bytes never written, 4 and 16..23 among them, stay zero.
  std::memset(out, 0, kWadyHeaderBytes);
  std::memcpy(out, "WADY", 4);
  out[5] = h.scale;
  Put16(out + 6, h.channels);
  Put32(out + 8, h.rate);
  Put32(out + 12, h.dataLength);
  Put32(out + 24, h.loopStart);
  Put16(out + 28, static_cast<uint16_t>(h.loopLeft));
  Put16(out + 30, static_cast<uint16_t>(h.loopRight));
  // The output format handed to the audio device: 16-bit PCM at the track's rate.
  Put16(out + 32, 1);
  Put16(out + 34, h.channels);
  Put32(out + 36, h.rate);
  // Bytes per second and per frame: 22050 Hz stereo gives 88200 and 4.
  Put32(out + 40, h.rate * h.channels * 2);
  Put16(out + 44, h.channels * 2);
  Put16(out + 46, 16);
}

void DecodeWady(WadyDecoder& decoder, int channels, int scale, const uint8_t* codes, size_t count,
                int16_t* out, bool silenceStereo) {
  const auto& t = WadyCodeTable();
  if (channels == 1) {
    int16_t v = decoder.value[0];
    for (size_t i = 0; i < count; ++i) {
      v = Step(v, codes[i], scale, t);
      out[i] = v;
    }
    decoder.value[0] = v;
    return;
  }
  // Stereo codes alternate left and right, and each channel carries its own value.
  int16_t l = decoder.value[0], r = decoder.value[1];
  size_t i = 0;
  for (; i + 1 < count; i += 2) {
    l = Step(l, codes[i], scale, t);
    r = Step(r, codes[i + 1], scale, t);
    // Silenced output still steps l and r, so the carried values match those of an unsilenced
    // decode.
    out[i] = silenceStereo ? 0 : l;
    out[i + 1] = silenceStereo ? 0 : r;
  }
  if (i < count) {  // an odd count ends on a left sample
    l = Step(l, codes[i], scale, t);
    out[i] = silenceStereo ? 0 : l;
  }
  // The values go back into the decoder so a later call continues the same stream.
  decoder.value[0] = l, decoder.value[1] = r;
}

bool EncodeWady(const std::vector<int16_t>& samples, int channels, uint32_t rate,
                uint32_t loopStartFrame, int scale, WadyEncoded* out, std::string* error) {
  auto fail = [error](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (channels != 1 && channels != 2) return fail("1 or 2 channels expected");
  if (rate == 0 || rate > kWadyMaxRate) return fail("sample rate must be 1 to 44100");
  // Integer division drops a trailing odd sample of a stereo input.
  const size_t frames = samples.size() / channels;
  if (frames == 0) return fail("no samples");
  // dataLength is a 32-bit field, so more code bytes than it can count are refused.
  if (uint64_t(frames) * channels > 0xFFFFFFFFu) return fail("too long for the format");
  if (loopStartFrame >= frames) return fail("loop start must lie before the last frame");
  if (scale < 0 || scale > 255) return fail("scale must be 1 to 255");
  // Scale 0 runs 255 trial encodings over at most rate x 10 frames, such as 220500 frames at 22050
  // Hz. On equal error the smallest scale is kept.
  if (scale == 0) {
    // The scale with the least error, judged on the first ten seconds.
    const size_t probe = std::min<size_t>(frames, size_t(rate) * 10);
    double bestError = -1;
    for (int m = 1; m <= 255; ++m) {
      const double e = EncodeWith(samples, channels, probe, m, UINT32_MAX, nullptr, nullptr);
      if (bestError < 0 || e < bestError) bestError = e, scale = m;
    }
  }
  WadyHeader h;
  h.scale = static_cast<uint8_t>(scale);
  h.channels = static_cast<uint16_t>(channels);
  h.rate = rate;
  h.dataLength = static_cast<uint32_t>(frames * channels);
  // The header counts the loop in code bytes: loop frame 100 of a stereo track is byte 200.
  h.loopStart = loopStartFrame * channels;
  std::vector<uint8_t> codes;
  codes.reserve(h.dataLength);
  int16_t loop[2] = {0, 0};
  const double noise = EncodeWith(samples, channels, frames, scale, loopStartFrame, &codes, loop);
  h.loopLeft = loop[0];
  h.loopRight = channels == 2 ? loop[1] : 0;
  double signal = 0;
  for (size_t i = 0; i < frames * channels; ++i) signal += double(samples[i]) * samples[i];
  // Signal over noise in decibels: a signal of 1e6 over noise of 1e3 gives 30 dB. The signal is
  // floored at 1 for a silent input, and zero noise gives infinity.
  out->signalToNoiseDb = noise == 0 ? std::numeric_limits<double>::infinity()
                                    : 10.0 * std::log10(std::max(signal, 1.0) / noise);
  out->header = h;
  // The header is written in place into the first 48 bytes, and the codes follow.
  out->bytes.assign(kWadyHeaderBytes, 0);
  WriteWadyHeader(h, out->bytes.data());
  out->bytes.insert(out->bytes.end(), codes.begin(), codes.end());
  return true;
}

bool DecodeWadyEntry(const uint8_t* bytes, size_t size, WadyHeader* header,
                     std::vector<int16_t>* samples, std::string* error) {
  WadyHeader h;
  // Everything after the header counts as available data. A size below the header passes 0, and
  // ParseWadyHeader then refuses it as too short.
  if (!ParseWadyHeader(bytes, size, size < kWadyHeaderBytes ? 0 : size - kWadyHeaderBytes, &h,
                       error)) {
    return false;
  }
  samples->assign(h.dataLength, 0);
  // A fresh decoder starts both channels at 0, the same start EncodeWith assumes.
  WadyDecoder decoder;
  DecodeWady(decoder, h.channels, h.scale, bytes + kWadyHeaderBytes, h.dataLength, samples->data());
  *header = h;
  return true;
}

}  // namespace koru
