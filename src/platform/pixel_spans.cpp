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

// The lanes of the first `count` (below 8) pixels of a group, for masked loads and stores:
// a short end of a span goes through the same arithmetic as the rest instead of a slow loop.
KORU_TARGET_AVX2 inline __m256i FirstLanes(size_t count) {
  return _mm256_cmpgt_epi32(_mm256_set1_epi32(int32_t(count)),
                            _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

// The lanes of the last eight pixels of an n-pixel span (n >= 8) that the groups of eight
// before them have not done.
KORU_TARGET_AVX2 inline __m256i UndoneLanes(size_t n) {
  const size_t done = n / 8 * 8;
  return _mm256_cmpgt_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7),
                            _mm256_set1_epi32(int32_t(done - (n - 8)) - 1));
}

KORU_TARGET_AVX2 inline __m256i Load8(const uint32_t* p, size_t count, __m256i lanes) {
  return count == 8 ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))
                    : _mm256_maskload_epi32(reinterpret_cast<const int*>(p), lanes);
}

KORU_TARGET_AVX2 inline void Store8(uint32_t* p, __m256i v, size_t count, __m256i lanes) {
  if (count == 8) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
  } else {
    _mm256_maskstore_epi32(reinterpret_cast<int*>(p), lanes, v);
  }
}

// s * alpha / 255 + d * (255 - alpha of the scaled s) / 255 for eight premultiplied pixels,
// `alpha16` holding each pixel's alpha in both of its 16-bit lanes.
KORU_TARGET_AVX2 inline __m256i OverScaled8(__m256i s, __m256i d, __m256i alpha16) {
  const __m256i low = _mm256_set1_epi32(0x00FF00FF);
  __m256i br = Mul16x16(_mm256_and_si256(s, low), alpha16);
  __m256i ga = Mul16x16(_mm256_srli_epi16(s, 8), alpha16);
  __m256i na =
      _mm256_xor_si256(_mm256_shufflehi_epi16(_mm256_shufflelo_epi16(ga, 0xF5), 0xF5), low);
  __m256i scaled = _mm256_or_si256(br, _mm256_slli_epi16(ga, 8));
  return _mm256_adds_epu8(scaled, ScaleDestination8(d, na));
}

KORU_TARGET_AVX2 inline __m256i OverOrKeep8(__m256i sv, __m256i dv, const __m256i& alphaMask) {
  __m256i alphas = _mm256_and_si256(sv, alphaMask);
  if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(alphas, _mm256_setzero_si256())) == -1) return dv;
  if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(alphas, alphaMask)) == -1) return sv;
  return Over8(sv, dv);
}

KORU_TARGET_AVX2 void OverSpanAvx2(uint32_t* d, const uint32_t* s, size_t n) {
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
  if (i == n) return;
  if (n >= 8) {
    // The last eight pixels again, those already done kept as they now are: one plain store
    // instead of a masked one.
    const size_t last = n - 8;
    const __m256i fresh = UndoneLanes(n);
    __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + last));
    __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + last));
    __m256i out = _mm256_blendv_epi8(dv, OverOrKeep8(sv, dv, alphaMask), fresh);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + last), out);
    return;
  }
  const __m256i lanes = FirstLanes(n);
  __m256i sv = _mm256_maskload_epi32(reinterpret_cast<const int*>(s), lanes);
  __m256i alphas = _mm256_and_si256(sv, alphaMask);
  if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(alphas, zero)) == -1) return;
  __m256i dv = _mm256_maskload_epi32(reinterpret_cast<const int*>(d), lanes);
  _mm256_maskstore_epi32(reinterpret_cast<int*>(d), lanes, Over8(sv, dv));
}

KORU_TARGET_AVX2 void OverShortSpanAvx2(uint32_t* d, const uint32_t* s, size_t n) {
  const __m256i alphaMask = _mm256_set1_epi32(int32_t(0xFF000000u));
  const __m256i lanes = FirstLanes(n);
  __m256i sv = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s)), lanes);
  __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d));
  __m256i out = _mm256_blendv_epi8(dv, OverOrKeep8(sv, dv, alphaMask), lanes);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), out);
}

KORU_TARGET_AVX2 void OverSpanScaledAvx2(uint32_t* d, const uint32_t* s, size_t n, uint32_t alpha) {
  const __m256i alpha16 = _mm256_set1_epi16(int16_t(alpha));
  const __m256i zero = _mm256_setzero_si256();
  for (size_t i = 0; i < n; i += 8) {
    const size_t count = std::min<size_t>(8, n - i);
    const __m256i lanes = count == 8 ? _mm256_set1_epi32(-1) : FirstLanes(count);
    __m256i sv = Load8(s + i, count, lanes);
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(sv, zero)) == -1) continue;
    __m256i dv = Load8(d + i, count, lanes);
    Store8(d + i, OverScaled8(sv, dv, alpha16), count, lanes);
  }
}

KORU_TARGET_AVX2 void SolidOverSpanAvx2(uint32_t* d, uint32_t colour, size_t n) {
  const __m256i c = _mm256_set1_epi32(int32_t(colour));
  const __m256i na = _mm256_set1_epi16(int16_t(255 - (colour >> 24)));
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i),
                        _mm256_adds_epu8(c, ScaleDestination8(dv, na)));
  }
  if (i == n) return;
  if (n >= 8) {
    // The last eight again, those already blended kept as they now are.
    __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + n - 8));
    __m256i out =
        _mm256_blendv_epi8(dv, _mm256_adds_epu8(c, ScaleDestination8(dv, na)), UndoneLanes(n));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + n - 8), out);
    return;
  }
  const __m256i lanes = FirstLanes(n);
  __m256i dv = _mm256_maskload_epi32(reinterpret_cast<const int*>(d), lanes);
  _mm256_maskstore_epi32(reinterpret_cast<int*>(d), lanes,
                         _mm256_adds_epu8(c, ScaleDestination8(dv, na)));
}

KORU_TARGET_AVX2 inline __m256i Tint8(const uint32_t* s, __m256i c, __m256i na, __m256i alphaMask) {
  __m256i sv = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s)), alphaMask);
  return _mm256_adds_epu8(c, ScaleDestination8(sv, na));
}

KORU_TARGET_AVX2 void TintedOpaqueSpanAvx2(uint32_t* d, const uint32_t* s, uint32_t colour,
                                           size_t n) {
  const __m256i c = _mm256_set1_epi32(int32_t(colour));
  const __m256i na = _mm256_set1_epi16(int16_t(255 - (colour >> 24)));
  const __m256i alphaMask = _mm256_set1_epi32(int32_t(0xFF000000u));
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), Tint8(s + i, c, na, alphaMask));
  }
  if (i == n) return;
  if (n >= 8) {
    // The last eight again: made from the source alone, the pixels done twice come out the same.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + n - 8), Tint8(s + n - 8, c, na, alphaMask));
    return;
  }
  const __m256i lanes = FirstLanes(n);
  __m256i sv =
      _mm256_or_si256(_mm256_maskload_epi32(reinterpret_cast<const int*>(s), lanes), alphaMask);
  _mm256_maskstore_epi32(reinterpret_cast<int*>(d), lanes,
                         _mm256_adds_epu8(c, ScaleDestination8(sv, na)));
}

// A rule draw's span: eight pixels at a time, their coverages looked up only where the rule's
// values are neither all hidden nor all in the even top, 32 hidden ones skipped at once.
KORU_TARGET_AVX2 void RuleOverSpanAvx2(uint32_t* d, const uint32_t* s, const uint8_t* values,
                                       const RuleCover& rule, size_t n) {
  const bool anyNone = rule.noneUpTo >= 0;
  const bool anyEven = rule.evenFrom <= 255;
  const __m256i noneMax32 = _mm256_set1_epi8(char(anyNone ? rule.noneUpTo : 0));
  const __m128i noneMax = _mm_set1_epi8(char(anyNone ? rule.noneUpTo : 0));
  const __m128i evenMin = _mm_set1_epi8(char(anyEven ? rule.evenFrom : 0));
  const __m256i even16 = _mm256_set1_epi16(int16_t(rule.evenCover));
  size_t i = 0;
  while (i < n) {
    if (anyNone && i + 32 <= n) {
      __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + i));
      if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_max_epu8(v, noneMax32), noneMax32)) == -1) {
        i += 32;
        continue;
      }
    }
    const size_t count = std::min<size_t>(8, n - i);
    uint64_t packed = 0;
    if (count == 8) {
      std::memcpy(&packed, values + i, 8);
    } else {
      for (size_t k = 0; k < count; ++k) packed |= uint64_t(values[i + k]) << (8 * k);
    }
    const __m128i v = _mm_cvtsi64_si128(int64_t(packed));
    const int live = (1 << count) - 1;
    if (anyNone &&
        (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, noneMax), noneMax)) & live) == live) {
      i += count;
      continue;
    }
    const bool even =
        anyEven && (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, evenMin), v)) & live) == live;
    if (even && rule.evenCover == 0) {
      i += count;
      continue;
    }
    const __m256i lanes = count == 8 ? _mm256_set1_epi32(-1) : FirstLanes(count);
    const __m256i sv = Load8(s + i, count, lanes);
    const __m256i dv = Load8(d + i, count, lanes);
    __m256i out;
    if (even && rule.evenCover == 255) {
      out = Over8(sv, dv);
    } else if (even) {
      out = OverScaled8(sv, dv, even16);
    } else {
      // Packed in a register: eight byte stores read back as one load would stall.
      uint64_t cover = 0;
      for (size_t k = 0; k < count; ++k) {
        cover |= uint64_t(rule.cover[(packed >> (8 * k)) & 0xFF]) << (8 * k);
      }
      __m256i c = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(int64_t(cover)));
      out = OverScaled8(sv, dv, _mm256_or_si256(c, _mm256_slli_epi32(c, 16)));
    }
    Store8(d + i, out, count, lanes);
    i += count;
  }
}

// The same blends sixteen pixels at a time, for processors with AVX-512 (byte and word lanes):
// their masked loads and stores never touch memory outside the lanes asked for, so a span's
// short end is one masked group. A span shorter than eight pixels (the soft edge of a sprite
// row) still takes the eight-pixel form: measured, its plain loads and store cost less than
// masked ones.
#define KORU_TARGET_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl")))
// Byte permutes across a whole register (the table lookups) need AVX-512 VBMI as well, which
// every processor given the sixteen-pixel loops has.
#define KORU_TARGET_AVX512_VBMI __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi")))
#if defined(__GNUC__) && !defined(__clang__)
// GCC's own AVX-512 headers fill the unused lanes of some intrinsics from a variable set from
// itself, which its flow analysis then reports as maybe uninitialised.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

KORU_TARGET_AVX512 inline __m512i Mul16x32(__m512i x, __m512i a) {
  __m512i t = _mm512_add_epi16(_mm512_mullo_epi16(x, a), _mm512_set1_epi16(0x80));
  return _mm512_mulhi_epu16(t, _mm512_set1_epi16(0x101));
}

KORU_TARGET_AVX512 inline __m512i ScaleDestination16(__m512i d, __m512i na) {
  const __m512i low = _mm512_set1_epi32(0x00FF00FF);
  __m512i br = Mul16x32(_mm512_and_si512(d, low), na);
  __m512i ga = Mul16x32(_mm512_srli_epi16(d, 8), na);
  return _mm512_or_si512(br, _mm512_slli_epi16(ga, 8));
}

// Each pixel's 255 - alpha in both of its 16-bit lanes.
KORU_TARGET_AVX512 inline __m512i InverseAlphaLanes16(__m512i s) {
  const __m512i low = _mm512_set1_epi32(0x00FF00FF);
  __m512i ga = _mm512_srli_epi16(s, 8);
  return _mm512_xor_si512(_mm512_shufflehi_epi16(_mm512_shufflelo_epi16(ga, 0xF5), 0xF5), low);
}

KORU_TARGET_AVX512 inline __m512i Over16(__m512i s, __m512i d) {
  return _mm512_adds_epu8(s, ScaleDestination16(d, InverseAlphaLanes16(s)));
}

KORU_TARGET_AVX512 inline __mmask16 FirstLanes16(size_t count) {
  return __mmask16((1u << count) - 1);
}

KORU_TARGET_AVX512 void OverSpanAvx512(uint32_t* d, const uint32_t* s, size_t n) {
  const __m512i alphaMask = _mm512_set1_epi32(int32_t(0xFF000000u));
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m512i sv = _mm512_loadu_si512(s + i);
    __m512i alphas = _mm512_and_si512(sv, alphaMask);
    if (_mm512_test_epi32_mask(alphas, alphas) == 0) continue;
    if (_mm512_cmpneq_epi32_mask(alphas, alphaMask) == 0) {
      _mm512_storeu_si512(d + i, sv);
      continue;
    }
    __m512i dv = _mm512_loadu_si512(d + i);
    _mm512_storeu_si512(d + i, Over16(sv, dv));
  }
  if (i == n) return;
  const __mmask16 lanes = FirstLanes16(n - i);
  __m512i sv = _mm512_maskz_loadu_epi32(lanes, s + i);
  if (_mm512_test_epi32_mask(sv, alphaMask) == 0) return;
  __m512i dv = _mm512_maskz_loadu_epi32(lanes, d + i);
  _mm512_mask_storeu_epi32(d + i, lanes, Over16(sv, dv));
}

// x * (255 - alpha) / 255 for every byte value x: what a uniform colour of that alpha leaves of
// the pixel under it. Looked up sixteen pixels at a time with byte permutes (the table held in
// four registers), which costs fewer instructions than the multiplications. The table of the
// last alpha is kept: a panel or a tint is drawn run after run with one alpha.
struct KeptScaleTable {
  int alpha = -1;
  alignas(64) uint8_t scaled[256];
};
thread_local KeptScaleTable tKeptScaleTable;

// A table of 256 bytes held in four registers.
struct ScaleTable {
  __m512i t0, t1, t2, t3;
};

KORU_TARGET_AVX512_VBMI inline ScaleTable LeftByAlpha(uint32_t alpha) {
  KeptScaleTable& kept = tKeptScaleTable;
  if (kept.alpha != int(alpha)) {
    for (uint32_t x = 0; x < 256; ++x) kept.scaled[x] = uint8_t(MulUn8(x, 255 - alpha));
    kept.alpha = int(alpha);
  }
  return {_mm512_load_si512(kept.scaled), _mm512_load_si512(kept.scaled + 64),
          _mm512_load_si512(kept.scaled + 128), _mm512_load_si512(kept.scaled + 192)};
}

KORU_TARGET_AVX512_VBMI inline __m512i LookUp(const ScaleTable& t, __m512i v) {
  const __m512i low = _mm512_permutex2var_epi8(t.t0, v, t.t1);
  const __m512i high = _mm512_permutex2var_epi8(t.t2, v, t.t3);
  return _mm512_mask_blend_epi8(_mm512_movepi8_mask(v), low, high);
}

KORU_TARGET_AVX512_VBMI void SolidOverSpanAvx512(uint32_t* d, uint32_t colour, size_t n) {
  const __m512i c = _mm512_set1_epi32(int32_t(colour));
  const ScaleTable table = LeftByAlpha(colour >> 24);
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m512i dv = _mm512_loadu_si512(d + i);
    _mm512_storeu_si512(d + i, _mm512_adds_epu8(c, LookUp(table, dv)));
  }
  if (i == n) return;
  const __mmask16 lanes = FirstLanes16(n - i);
  __m512i dv = _mm512_maskz_loadu_epi32(lanes, d + i);
  _mm512_mask_storeu_epi32(d + i, lanes, _mm512_adds_epu8(c, LookUp(table, dv)));
}

KORU_TARGET_AVX512_VBMI void TintedOpaqueSpanAvx512(uint32_t* d, const uint32_t* s, uint32_t colour,
                                                    size_t n) {
  const __m512i c = _mm512_set1_epi32(int32_t(colour));
  const ScaleTable table = LeftByAlpha(colour >> 24);
  const __m512i alphaMask = _mm512_set1_epi32(int32_t(0xFF000000u));
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m512i sv = _mm512_or_si512(_mm512_loadu_si512(s + i), alphaMask);
    _mm512_storeu_si512(d + i, _mm512_adds_epu8(c, LookUp(table, sv)));
  }
  if (i == n) return;
  if (n >= 16) {
    // The last sixteen again: the screen is not read, so those already done come out the same.
    __m512i sv = _mm512_or_si512(_mm512_loadu_si512(s + n - 16), alphaMask);
    _mm512_storeu_si512(d + n - 16, _mm512_adds_epu8(c, LookUp(table, sv)));
    return;
  }
  const __mmask16 lanes = FirstLanes16(n - i);
  __m512i sv = _mm512_or_si512(_mm512_maskz_loadu_epi32(lanes, s + i), alphaMask);
  _mm512_mask_storeu_epi32(d + i, lanes, _mm512_adds_epu8(c, LookUp(table, sv)));
}

KORU_TARGET_AVX512_VBMI void SolidThenOverSpanAvx512(uint32_t* d, uint32_t colour,
                                                     const uint32_t* s, size_t n) {
  const __m512i c = _mm512_set1_epi32(int32_t(colour));
  const ScaleTable table = LeftByAlpha(colour >> 24);
  const __m512i alphaMask = _mm512_set1_epi32(int32_t(0xFF000000u));
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m512i sv = _mm512_loadu_si512(s + i);
    const __m512i alphas = _mm512_and_si512(sv, alphaMask);
    if (_mm512_cmpneq_epi32_mask(alphas, alphaMask) == 0) {
      _mm512_storeu_si512(d + i, sv);  // the colour beneath does not show
      continue;
    }
    const __m512i under = _mm512_adds_epu8(c, LookUp(table, _mm512_loadu_si512(d + i)));
    _mm512_storeu_si512(d + i,
                        _mm512_test_epi32_mask(alphas, alphas) == 0 ? under : Over16(sv, under));
  }
  if (i == n) return;
  const __mmask16 lanes = FirstLanes16(n - i);
  const __m512i sv = _mm512_maskz_loadu_epi32(lanes, s + i);
  const __m512i under = _mm512_adds_epu8(c, LookUp(table, _mm512_maskz_loadu_epi32(lanes, d + i)));
  _mm512_mask_storeu_epi32(d + i, lanes, Over16(sv, under));
}

// s * alpha / 255 + d * (255 - alpha of the scaled s) / 255 for sixteen premultiplied pixels,
// `alpha16` holding each pixel's alpha in both of its 16-bit lanes.
KORU_TARGET_AVX512 inline __m512i OverScaled16(__m512i s, __m512i d, __m512i alpha16) {
  const __m512i low = _mm512_set1_epi32(0x00FF00FF);
  __m512i br = Mul16x32(_mm512_and_si512(s, low), alpha16);
  __m512i ga = Mul16x32(_mm512_srli_epi16(s, 8), alpha16);
  __m512i na =
      _mm512_xor_si512(_mm512_shufflehi_epi16(_mm512_shufflelo_epi16(ga, 0xF5), 0xF5), low);
  __m512i scaled = _mm512_or_si512(br, _mm512_slli_epi16(ga, 8));
  return _mm512_adds_epu8(scaled, ScaleDestination16(d, na));
}

// A rule draw's span sixteen pixels at a time: the coverages of sixteen values are looked up at
// once in the 256-byte table (held in four registers), 64 hidden values are skipped at once,
// and a group wholly shown of an opaque picture is its pixels.
KORU_TARGET_AVX512_VBMI void RuleOverSpanAvx512(uint32_t* d, const uint32_t* s,
                                                const uint8_t* values, const RuleCover& rule,
                                                size_t n) {
  const ScaleTable cover{_mm512_loadu_si512(rule.cover), _mm512_loadu_si512(rule.cover + 64),
                         _mm512_loadu_si512(rule.cover + 128),
                         _mm512_loadu_si512(rule.cover + 192)};
  const bool anyNone = rule.noneUpTo >= 0;
  const __m512i noneMax = _mm512_set1_epi8(char(anyNone ? rule.noneUpTo : 0));
  const __m128i full = _mm_set1_epi8(char(0xFF));
  const __m512i alphaMask = _mm512_set1_epi32(int32_t(0xFF000000u));
  size_t i = 0;
  while (i < n) {
    if (anyNone && i + 64 <= n &&
        _mm512_cmpgt_epu8_mask(_mm512_loadu_si512(values + i), noneMax) == 0) {
      i += 64;
      continue;
    }
    const size_t count = std::min<size_t>(16, n - i);
    const __mmask16 lanes = FirstLanes16(count);
    const __m512i v = _mm512_zextsi128_si512(_mm_maskz_loadu_epi8(lanes, values + i));
    const __m128i c = _mm512_castsi512_si128(LookUp(cover, v));
    const __mmask16 shown = _mm_mask_test_epi8_mask(lanes, c, c);
    if (shown != 0) {
      const __m512i sv = _mm512_maskz_loadu_epi32(shown, s + i);
      if (_mm_mask_cmpneq_epi8_mask(shown, c, full) == 0 &&
          _mm512_mask_cmpneq_epi32_mask(shown, _mm512_and_si512(sv, alphaMask), alphaMask) == 0) {
        _mm512_mask_storeu_epi32(d + i, shown, sv);
      } else {
        const __m512i dv = _mm512_maskz_loadu_epi32(shown, d + i);
        const __m512i c32 = _mm512_cvtepu8_epi32(c);
        const __m512i alpha16 = _mm512_or_si512(c32, _mm512_slli_epi32(c32, 16));
        _mm512_mask_storeu_epi32(d + i, shown, OverScaled16(sv, dv, alpha16));
      }
    }
    i += count;
  }
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// The widest loops the processor runs (or fewer, when asked).
SpanLoops gLoops = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
                           __builtin_cpu_supports("avx512vbmi")
                       ? SpanLoops::kAvx512
                   : __builtin_cpu_supports("avx2") ? SpanLoops::kAvx2
                                                    : SpanLoops::kPortable;
const SpanLoops kBestLoops = gLoops;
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
#if defined(KORU_AVX2)
  if (gLoops == SpanLoops::kAvx512) return OverSpanAvx512(d, s, n);
  if (gLoops == SpanLoops::kAvx2) return OverSpanAvx2(d, s, n);
#endif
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

void OverShortSpan(uint32_t* d, const uint32_t* s, size_t n) {
#if defined(KORU_AVX2)
  if (gLoops >= SpanLoops::kAvx2) return OverShortSpanAvx2(d, s, n);
#endif
  OverSpan(d, s, n);
}

void OverSpanScaled(uint32_t* d, const uint32_t* s, size_t n, uint32_t alpha) {
#if defined(KORU_AVX2)
  if (gLoops >= SpanLoops::kAvx2) return OverSpanScaledAvx2(d, s, n, alpha);
#endif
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
#if defined(KORU_AVX2)
  if (gLoops == SpanLoops::kAvx512) return SolidOverSpanAvx512(d, colour, n);
  if (gLoops == SpanLoops::kAvx2) return SolidOverSpanAvx2(d, colour, n);
#endif
  size_t i = 0;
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

void PrepareRuleCover(RuleCover* rule) {
  rule->noneUpTo = -1;
  while (rule->noneUpTo < 255 && rule->cover[size_t(rule->noneUpTo + 1)] == 0) ++rule->noneUpTo;
  rule->evenCover = rule->cover[255];
  rule->evenFrom = 255;
  while (rule->evenFrom > 0 && rule->cover[size_t(rule->evenFrom - 1)] == rule->evenCover) {
    --rule->evenFrom;
  }
}

void RuleOverSpan(uint32_t* d, const uint32_t* s, const uint8_t* values, const RuleCover& rule,
                  size_t n) {
#if defined(KORU_AVX2)
  if (gLoops == SpanLoops::kAvx512) return RuleOverSpanAvx512(d, s, values, rule, n);
  if (gLoops == SpanLoops::kAvx2) return RuleOverSpanAvx2(d, s, values, rule, n);
#endif
  size_t i = 0;
#if defined(__SSE2__)
  for (; i + 4 <= n; i += 4) {
    const uint32_t c0 = rule.cover[values[i]], c1 = rule.cover[values[i + 1]],
                   c2 = rule.cover[values[i + 2]], c3 = rule.cover[values[i + 3]];
    if ((c0 | c1 | c2 | c3) == 0) continue;
    __m128i alpha16 = _mm_setr_epi32(int32_t(c0 | c0 << 16), int32_t(c1 | c1 << 16),
                                     int32_t(c2 | c2 << 16), int32_t(c3 | c3 << 16));
    __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), OverScaled4(sv, dv, alpha16));
  }
#endif
  for (; i < n; ++i) {
    const uint32_t c = rule.cover[values[i]];
    if (c != 0) d[i] = OverPixel(d[i], ScalePixel(s[i], c));
  }
}

void TintedOpaqueSpan(uint32_t* d, const uint32_t* s, uint32_t colour, size_t n) {
#if defined(KORU_AVX2)
  if (gLoops == SpanLoops::kAvx512) return TintedOpaqueSpanAvx512(d, s, colour, n);
  if (gLoops == SpanLoops::kAvx2) return TintedOpaqueSpanAvx2(d, s, colour, n);
#endif
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i c = _mm_set1_epi32(int32_t(colour));
  const __m128i na = _mm_set1_epi16(int16_t(255 - (colour >> 24)));
  const __m128i alphaMask = _mm_set1_epi32(int32_t(0xFF000000u));
  for (; i + 4 <= n; i += 4) {
    __m128i sv = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)), alphaMask);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_adds_epu8(c, ScaleDestination(sv, na)));
  }
#endif
  for (; i < n; ++i) d[i] = OverPixel(s[i] | 0xFF000000u, colour);
}

void SolidThenOverSpan(uint32_t* d, uint32_t colour, const uint32_t* s, size_t n) {
#if defined(KORU_AVX2)
  if (gLoops == SpanLoops::kAvx512) return SolidThenOverSpanAvx512(d, colour, s, n);
#endif
  SolidOverSpan(d, colour, n);
  OverSpan(d, s, n);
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

SpanLoops BestSpanLoops() {
#if defined(KORU_AVX2)
  return kBestLoops;
#else
  return SpanLoops::kPortable;
#endif
}

SpanLoops UseSpanLoops(SpanLoops loops) {
#if defined(KORU_AVX2)
  gLoops = std::min(loops, kBestLoops);
  return gLoops;
#else
  (void)loops;
  return SpanLoops::kPortable;
#endif
}

}  // namespace koru
