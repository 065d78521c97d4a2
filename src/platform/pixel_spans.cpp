#include "platform/pixel_spans.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace koru {

namespace {

// Runs shorter than these are blended with their neighbours instead: the loop for a mixed span
// skips or copies whole groups of four transparent or opaque pixels by itself.
constexpr int32_t kMinSkip = 8;
constexpr int32_t kMinCopy = 16;

// 0 transparent, 1 opaque, 2 mixed.
inline int AlphaClass(uint32_t p) {
  uint32_t a = p >> 24;
  return a == 0 ? 0 : a == 255 ? 1 : 2;
}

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
// Four 16-bit lanes per pixel, two pixels per register: x * a / 255 rounded, as pixman's SSE2
// code computes it ((t * 257) >> 16 with t = x * a + 128 is the same as (t + (t >> 8)) >> 8).
inline __m128i Mul16(__m128i x, __m128i a) {
  __m128i t = _mm_adds_epu16(_mm_mullo_epi16(x, a), _mm_set1_epi16(0x80));
  return _mm_mulhi_epu16(t, _mm_set1_epi16(0x101));
}

// The alpha lane of each of the two pixels, in all four of its lanes.
inline __m128i Alpha16(__m128i x) {
  return _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, 0xFF), 0xFF);
}

// s + d * (255 - alpha of s) / 255 for four premultiplied pixels.
inline __m128i Over4(__m128i s, __m128i d) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i ff = _mm_set1_epi16(0xFF);
  __m128i sLo = _mm_unpacklo_epi8(s, zero);
  __m128i sHi = _mm_unpackhi_epi8(s, zero);
  __m128i dLo = Mul16(_mm_unpacklo_epi8(d, zero), _mm_xor_si128(Alpha16(sLo), ff));
  __m128i dHi = Mul16(_mm_unpackhi_epi8(d, zero), _mm_xor_si128(Alpha16(sHi), ff));
  return _mm_adds_epu8(s, _mm_packus_epi16(dLo, dHi));
}

// The same with the source first scaled by `alpha16` (the alpha in every 16-bit lane).
inline __m128i OverScaled4(__m128i s, __m128i d, __m128i alpha16) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i ff = _mm_set1_epi16(0xFF);
  __m128i sLo = Mul16(_mm_unpacklo_epi8(s, zero), alpha16);
  __m128i sHi = Mul16(_mm_unpackhi_epi8(s, zero), alpha16);
  __m128i dLo = Mul16(_mm_unpacklo_epi8(d, zero), _mm_xor_si128(Alpha16(sLo), ff));
  __m128i dHi = Mul16(_mm_unpackhi_epi8(d, zero), _mm_xor_si128(Alpha16(sHi), ff));
  return _mm_adds_epu8(_mm_packus_epi16(sLo, sHi), _mm_packus_epi16(dLo, dHi));
}
#endif

}  // namespace

void AppendRowRuns(const uint32_t* row, int width, std::vector<PixelRun>* out) {
  const size_t rowBegin = out->size();
  auto mixed = [&](int32_t start, int32_t end) {
    if (out->size() > rowBegin && !out->back().opaque && out->back().end == start) {
      out->back().end = end;
    } else {
      out->push_back({start, end, false});
    }
  };
  int32_t x = 0;
  while (x < width) {
    const int kind = AlphaClass(row[x]);
    int32_t end = x + 1;
    if (kind == 1) {
      while (end < width && (row[end] >> 24) == 255) ++end;
    } else if (kind == 0) {
      while (end < width && (row[end] >> 24) == 0) ++end;
    } else {
      while (end < width && AlphaClass(row[end]) == 2) ++end;
    }
    if (kind == 0) {
      // A transparent gap is skipped when long, or at either end of the row.
      if (end - x < kMinSkip && x != 0 && end != width) mixed(x, end);
    } else if (kind == 1 && end - x >= kMinCopy) {
      out->push_back({x, end, true});
    } else {
      mixed(x, end);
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

void OpaqueSpan(uint32_t* d, const uint32_t* s, size_t n) {
  for (size_t i = 0; i < n; ++i) d[i] = s[i] | 0xFF000000u;
}

}  // namespace koru
