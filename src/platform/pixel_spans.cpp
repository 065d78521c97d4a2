#include "platform/pixel_spans.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define KORU_AVX2 1
#endif

namespace koru {

namespace {

// Runs shorter than these are blended with their neighbours instead: the loop for a mixed span
// skips or copies whole groups of four transparent or opaque pixels by itself.
constexpr int32_t kMinSkip = 8;
constexpr int32_t kMinCopy = 16;
constexpr int32_t kMinUniform = 16;

inline uint32_t OverPixel(uint32_t d, uint32_t s) {
  uint32_t na = 255 - (s >> 24);
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    uint32_t c = ((s >> shift) & 0xFF) + MulUn8((d >> shift) & 0xFF, na);
    out |= (c > 255 ? 255 : c) << shift;
  }
  return out;
}

inline uint32_t ScalePixel(uint32_t s, uint32_t alpha) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) out |= MulUn8((s >> shift) & 0xFF, alpha) << shift;
  return out;
}

#if defined(__SSE2__)
// Four pixels per register, split into two registers of 16-bit lanes: blue and red
// (x & 0x00FF00FF) and green and alpha (x >> 8 in each lane), so that no unpacking is needed.
// x * a / 255 is rounded as pixman's SSE2 code rounds it: (t * 257) >> 16 with t = x * a + 128,
// which equals (t + (t >> 8)) >> 8 for every t below 65536.
inline __m128i Mul16(__m128i x, __m128i a) {
  __m128i t = _mm_add_epi16(_mm_mullo_epi16(x, a), _mm_set1_epi16(0x80));
  return _mm_mulhi_epu16(t, _mm_set1_epi16(0x101));
}

// From green-alpha lanes: each pixel's alpha in both of its lanes.
inline __m128i AlphaLanes(__m128i ga) {
  return _mm_shufflehi_epi16(_mm_shufflelo_epi16(ga, 0xF5), 0xF5);
}

// d * na / 255 for each byte of four pixels, na given in both lanes of each pixel.
inline __m128i ScaleDestination(__m128i d, __m128i na) {
  const __m128i low = _mm_set1_epi32(0x00FF00FF);
  __m128i br = Mul16(_mm_and_si128(d, low), na);
  __m128i ga = Mul16(_mm_srli_epi16(d, 8), na);
  return _mm_or_si128(br, _mm_slli_epi16(ga, 8));
}

// s + d * (255 - alpha of s) / 255 for four premultiplied pixels, bytes saturating.
inline __m128i Over4(__m128i s, __m128i d) {
  const __m128i low = _mm_set1_epi32(0x00FF00FF);
  __m128i na = _mm_xor_si128(AlphaLanes(_mm_srli_epi16(s, 8)), low);
  return _mm_adds_epu8(s, ScaleDestination(d, na));
}

// The same with the source first scaled by `alpha16` (the alpha in every 16-bit lane).
inline __m128i OverScaled4(__m128i s, __m128i d, __m128i alpha16) {
  const __m128i low = _mm_set1_epi32(0x00FF00FF);
  __m128i br = Mul16(_mm_and_si128(s, low), alpha16);
  __m128i ga = Mul16(_mm_srli_epi16(s, 8), alpha16);
  __m128i na = _mm_xor_si128(AlphaLanes(ga), low);
  __m128i scaled = _mm_or_si128(br, _mm_slli_epi16(ga, 8));
  return _mm_adds_epu8(scaled, ScaleDestination(d, na));
}
#endif

#if defined(KORU_AVX2)
// The same arithmetic eight pixels at a time, for processors that have AVX2 (chosen once, at
// run time): the blends of a whole screen are bound by this arithmetic, not by memory.
#define KORU_TARGET_AVX2 __attribute__((target("avx2")))

KORU_TARGET_AVX2 inline __m256i Mul16x16(__m256i x, __m256i a) {
  __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(x, a), _mm256_set1_epi16(0x80));
  return _mm256_mulhi_epu16(t, _mm256_set1_epi16(0x101));
}

KORU_TARGET_AVX2 inline __m256i ScaleDestination8(__m256i d, __m256i na) {
  const __m256i low = _mm256_set1_epi32(0x00FF00FF);
  __m256i br = Mul16x16(_mm256_and_si256(d, low), na);
  __m256i ga = Mul16x16(_mm256_srli_epi16(d, 8), na);
  return _mm256_or_si256(br, _mm256_slli_epi16(ga, 8));
}

KORU_TARGET_AVX2 inline __m256i Over8(__m256i s, __m256i d) {
  const __m256i low = _mm256_set1_epi32(0x00FF00FF);
  __m256i ga = _mm256_srli_epi16(s, 8);
  __m256i alpha = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(ga, 0xF5), 0xF5);
  __m256i na = _mm256_xor_si256(alpha, low);
  return _mm256_adds_epu8(s, ScaleDestination8(d, na));
}

// Returns how many pixels it did (a multiple of eight); the caller does the rest.
KORU_TARGET_AVX2 size_t OverSpanAvx2(uint32_t* d, const uint32_t* s, size_t n) {
  const __m256i alphaMask = _mm256_set1_epi32(int32_t(0xFF000000u));
  const __m256i zero = _mm256_setzero_si256();
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    __m256i alphas = _mm256_and_si256(sv, alphaMask);
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(alphas, zero)) == -1) continue;
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(alphas, alphaMask)) == -1) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), sv);
      continue;
    }
    __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), Over8(sv, dv));
  }
  return i;
}

KORU_TARGET_AVX2 size_t SolidOverSpanAvx2(uint32_t* d, uint32_t colour, size_t n) {
  const __m256i c = _mm256_set1_epi32(int32_t(colour));
  const __m256i na = _mm256_set1_epi16(int16_t(255 - (colour >> 24)));
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i),
                        _mm256_adds_epu8(c, ScaleDestination8(dv, na)));
  }
  return i;
}

const bool kHaveAvx2 = __builtin_cpu_supports("avx2");
#endif

// The end of the stretch of pixels from `x` whose alpha is `alpha`.
inline int32_t AlphaStretch(const uint32_t* row, int32_t x, int32_t width, uint32_t alpha) {
  int32_t end = x + 1;
#if defined(__SSE2__)
  const __m128i mask = _mm_set1_epi32(int32_t(0xFF000000u));
  const __m128i want = _mm_set1_epi32(int32_t(alpha << 24));
  while (end + 4 <= width) {
    __m128i v = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + end)), mask);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(v, want)) != 0xFFFF) break;
    end += 4;
  }
#endif
  while (end < width && (row[end] >> 24) == alpha) ++end;
  return end;
}

// The end of the stretch of pixels from `x` equal to `pixel`.
inline int32_t EqualStretch(const uint32_t* row, int32_t x, int32_t width, uint32_t pixel) {
  int32_t end = x + 1;
#if defined(__SSE2__)
  const __m128i want = _mm_set1_epi32(int32_t(pixel));
  while (end + 4 <= width) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + end));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(v, want)) != 0xFFFF) break;
    end += 4;
  }
#endif
  while (end < width && row[end] == pixel) ++end;
  return end;
}

// Whether four pixels are all transparent, all opaque or all the same.
inline bool Alike4(const uint32_t* p) {
#if defined(__SSE2__)
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i mask = _mm_set1_epi32(int32_t(0xFF000000u));
  const __m128i alphas = _mm_and_si128(v, mask);
  const __m128i first = _mm_shuffle_epi32(v, 0);
  return _mm_movemask_epi8(_mm_cmpeq_epi32(alphas, _mm_setzero_si128())) == 0xFFFF ||
         _mm_movemask_epi8(_mm_cmpeq_epi32(alphas, mask)) == 0xFFFF ||
         _mm_movemask_epi8(_mm_cmpeq_epi32(v, first)) == 0xFFFF;
#else
  auto a = [&](int i) { return p[i] >> 24; };
  return (a(0) == 0 && a(1) == 0 && a(2) == 0 && a(3) == 0) ||
         (a(0) == 255 && a(1) == 255 && a(2) == 255 && a(3) == 255) ||
         (p[1] == p[0] && p[2] == p[0] && p[3] == p[0]);
#endif
}

}  // namespace

void AppendRowRuns(const uint32_t* row, int width, std::vector<PixelRun>* out) {
  const size_t rowBegin = out->size();
  auto mixed = [&](int32_t start, int32_t end) {
    if (out->size() > rowBegin && out->back().kind == RunKind::kMixed && out->back().end == start) {
      out->back().end = end;
    } else {
      out->push_back({start, end, RunKind::kMixed, 0});
    }
  };
  int32_t x = 0;
  while (x < width) {
    const uint32_t pixel = row[x];
    const uint32_t alpha = pixel >> 24;
    // The stretch of pixels like the first: of the same alpha when it is 0 or 255, else equal.
    const int32_t end = alpha == 0 || alpha == 255 ? AlphaStretch(row, x, width, alpha)
                                                   : EqualStretch(row, x, width, pixel);
    if (alpha == 0 && (end - x >= kMinSkip || x == 0 || end == width)) {
      // A transparent gap is skipped when long, or at either end of the row.
    } else if (alpha == 255 && end - x >= kMinCopy) {
      out->push_back({x, end, RunKind::kOpaque, 0});
    } else if (alpha != 0 && alpha != 255 && end - x >= kMinUniform) {
      out->push_back({x, end, RunKind::kUniform, pixel});
    } else {
      // A short stretch is blended, and with it every following group of four pixels that
      // are not alike: in a line of text, stretch after short stretch.
      int32_t mixedEnd = end;
      while (mixedEnd + 4 <= width && !Alike4(row + mixedEnd)) mixedEnd += 4;
      mixed(x, mixedEnd);
      x = mixedEnd;
      continue;
    }
    x = end;
  }
}

void FindPictureRuns(const uint32_t* pixels, int width, int height, PictureRuns* out) {
  out->runs.clear();
  out->rowStart.assign(size_t(height) + 1, 0);
  for (int y = 0; y < height; ++y) {
    out->rowStart[size_t(y)] = uint32_t(out->runs.size());
    AppendRowRuns(pixels + size_t(y) * size_t(width), width, &out->runs);
  }
  out->rowStart[size_t(height)] = uint32_t(out->runs.size());
}

void OverSpan(uint32_t* d, const uint32_t* s, size_t n) {
  size_t i = 0;
#if defined(KORU_AVX2)
  if (kHaveAvx2) i = OverSpanAvx2(d, s, n);
#endif
#if defined(__SSE2__)
  const __m128i alphaMask = _mm_set1_epi32(int32_t(0xFF000000u));
  const __m128i zero = _mm_setzero_si128();
  for (; i + 4 <= n; i += 4) {
    __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    __m128i alphas = _mm_and_si128(sv, alphaMask);
    // Four transparent pixels leave the screen as it is; four opaque ones replace it (the
    // blend would give exactly the source).
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(alphas, zero)) == 0xFFFF) continue;
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(alphas, alphaMask)) == 0xFFFF) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), sv);
      continue;
    }
    __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), Over4(sv, dv));
  }
#endif
  for (; i < n; ++i) {
    if (s[i] != 0) d[i] = OverPixel(d[i], s[i]);
  }
}

void OverSpanScaled(uint32_t* d, const uint32_t* s, size_t n, uint32_t alpha) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i alpha16 = _mm_set1_epi16(int16_t(alpha));
  const __m128i zero = _mm_setzero_si128();
  for (; i + 4 <= n; i += 4) {
    __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(sv, zero)) == 0xFFFF) continue;
    __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), OverScaled4(sv, dv, alpha16));
  }
#endif
  for (; i < n; ++i) {
    if (s[i] != 0) d[i] = OverPixel(d[i], ScalePixel(s[i], alpha));
  }
}

void OpaqueSpanScaled(uint32_t* d, const uint32_t* s, size_t n, uint32_t alpha) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i alpha16 = _mm_set1_epi16(int16_t(alpha));
  const __m128i alphaMask = _mm_set1_epi32(int32_t(0xFF000000u));
  for (; i + 4 <= n; i += 4) {
    __m128i sv = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)), alphaMask);
    __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), OverScaled4(sv, dv, alpha16));
  }
#endif
  for (; i < n; ++i) d[i] = OverPixel(d[i], ScalePixel(s[i] | 0xFF000000u, alpha));
}

void SolidOverSpan(uint32_t* d, uint32_t colour, size_t n) {
  size_t i = 0;
#if defined(KORU_AVX2)
  if (kHaveAvx2) i = SolidOverSpanAvx2(d, colour, n);
#endif
#if defined(__SSE2__)
  const __m128i c = _mm_set1_epi32(int32_t(colour));
  const __m128i na = _mm_set1_epi16(int16_t(255 - (colour >> 24)));
  for (; i + 4 <= n; i += 4) {
    __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_adds_epu8(c, ScaleDestination(dv, na)));
  }
#endif
  for (; i < n; ++i) d[i] = OverPixel(d[i], colour);
}

void FillSpan(uint32_t* d, uint32_t colour, size_t n) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i c = _mm_set1_epi32(int32_t(colour));
  for (; i + 16 <= n; i += 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), c);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 4), c);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 8), c);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 12), c);
  }
#endif
  for (; i < n; ++i) d[i] = colour;
}

void OpaqueSpan(uint32_t* d, const uint32_t* s, size_t n) {
  for (size_t i = 0; i < n; ++i) d[i] = s[i] | 0xFF000000u;
}

}  // namespace koru
