#include "archive/picture_codec.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/platform.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace koru {

namespace {

// Copies move whole 8- or 16-byte blocks and may overshoot the exact end of a token; they do
// so only while at least this many bytes of output remain, so no buffer needs spare room.
constexpr size_t kTail = 64;

uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void WriteU16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void WriteU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

bool Fail(std::string* error, const char* reason) {
  if (error) *error = reason;
  return false;
}

// ---------------------------------------------------------------------------------------------
// Decoder
// ---------------------------------------------------------------------------------------------

// Repeats the `dist` bytes before `op` for `len` bytes (an LZ match, possibly overlapping its
// own output). May write up to 15 bytes past op + len.
inline void CopyMatchFast(uint8_t* op, size_t dist, size_t len) {
  const uint8_t* src = op - dist;
  uint8_t* const end = op + len;
  if (dist == 1) {
    std::memset(op, *src, len);
    return;
  }
  if (dist < 16) {
    // The output is periodic with period `dist`, so also with any multiple of it. Write bytes
    // one at a time until a multiple of at least 16 lies behind, then move whole blocks.
    const size_t period = dist * ((16 + dist - 1) / dist);
    const size_t head = std::min(len, period - dist);
    for (size_t i = 0; i < head; ++i) op[i] = src[i];
    op += head;
    if (op >= end) return;
    src = op - period;
  }
  do {
    std::memcpy(op, src, 16);
    op += 16;
    src += 16;
  } while (op < end);
}

// The same without writing past op + len, for the last bytes of the output.
inline void CopyMatchExact(uint8_t* op, size_t dist, size_t len) {
  const uint8_t* src = op - dist;
  if (dist >= len) {
    std::memcpy(op, src, len);
  } else if (dist == 1) {
    std::memset(op, *src, len);
  } else {
    for (size_t i = 0; i < len; ++i) op[i] = src[i];
  }
}

// The length of a three-byte match token by its last byte.
struct LongLengths {
  uint16_t length[256];
  constexpr LongLengths() : length() {
    for (int d = 0; d < 256; ++d)
      length[d] = uint16_t(d == 0xFF ? 4096 : d == 0xFE ? 1024 : d == 0xFD ? 256 : d + 3);
  }
};
constexpr LongLengths kLongLengths;

// The most one control byte's eight items can read (each a token of one byte and a literal run
// of 40) and write (each a match of 4096), with room for the copies' overshoot.
constexpr size_t kFastInput = 1 + 8 * 41 + 16;
constexpr size_t kFastOutput = 8 * 4096 + kTail;

// The bulk of the LZ stage, one control byte at a time while the input and the output have
// room for anything its eight items can do, so that the items themselves need no bounds checks
// but the one a corrupt stream can still break (a match reaching before the output). Token
// fields are decoded for all three sizes and chosen without branches: in a photo-like picture
// the kind of the next item is close to random, and a mispredicted branch per item costs more
// than decoding it three ways. Stops at a control byte boundary.
bool ExpandLzBulk(const uint8_t*& ip, const uint8_t* ipEnd, uint8_t*& op, uint8_t* out,
                  uint8_t* opEnd, std::string* error) {
  while (static_cast<size_t>(ipEnd - ip) >= kFastInput &&
         static_cast<size_t>(opEnd - op) >= kFastOutput) {
    uint32_t control = *ip++;
    int bits = 8;
    while (true) {
      // Leading zero bits: literals, moved together.
      const int n = std::min(std::countl_zero(static_cast<uint8_t>(control)), bits);
      std::memcpy(op, ip, 8);
      op += n;
      ip += n;
      bits -= n;
      if (bits == 0) break;
      control = (control << (n + 1)) & 0xFF;
      --bits;
      const uint32_t b = ip[0];
      const uint32_t c = ip[1];
      const uint32_t d = ip[2];
      const uint32_t kind = b >> 6;  // 0 and 1: one byte, 2: two bytes, 3: three bytes
      if (kind < 2 && (b & 3) == 3) {
        // A literal run (rare: the encoder codes short literal stretches bit by bit).
        const size_t len = (b >> 2) + 9;
        std::memcpy(op, ip + 1, 40);
        op += len;
        ip += 1 + len;
        if (bits == 0) break;
        continue;
      }
      const size_t shortDist = (b >> 2) + 1;
      const size_t shortLen = (b & 3) + 2;
      const size_t midDist = ((b & 0x3F) << 4) + (c >> 4) + 1;
      const size_t midLen = (c & 0x0F) + 3;
      const size_t longDist = ((b & 0x3F) << 8) + c + 1;
      const size_t longLen = kLongLengths.length[d];
      const size_t dist = kind < 2 ? shortDist : kind == 2 ? midDist : longDist;
      const size_t len = kind < 2 ? shortLen : kind == 2 ? midLen : longLen;
      ip += kind < 2 ? 1 : kind;  // the token: 1, 1, 2 or 3 bytes
      if (dist > static_cast<size_t>(op - out)) {
        return Fail(error, "match reaches before the start of the picture");
      }
#if defined(__SSE2__)
      if (dist >= len && len <= 16) {
        // One load before one store: every byte read lies before `op`.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(op),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(op - dist)));
      } else {
        CopyMatchFast(op, dist, len);
      }
#else
      CopyMatchFast(op, dist, len);
#endif
      op += len;
      if (bits == 0) break;
    }
  }
  return true;
}

// The LZ stage: expands `inSize` bytes into exactly `outSize` bytes at `out`.
bool ExpandLz(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize, std::string* error) {
  const uint8_t* ip = in;
  const uint8_t* const ipEnd = in + inSize;
  uint8_t* op = out;
  uint8_t* const opEnd = out + outSize;
  if (!ExpandLzBulk(ip, ipEnd, op, out, opEnd, error)) return false;
  // The rest item by item, each checked against both ends.
  uint32_t control = 0;  // unused bits at the top of the low byte
  int bits = 0;          // unused bits left in `control`
  while (op < opEnd) {
    if (bits == 0) {
      if (ip == ipEnd) return Fail(error, "picture stream ends inside a control byte");
      control = *ip++;
      bits = 8;
    }
    if (!(control & 0x80)) {
      // A stretch of literals: every leading zero bit of the control byte is one input byte,
      // so they are moved together.
      size_t n = control == 0
                     ? static_cast<size_t>(bits)
                     : static_cast<size_t>(std::countl_zero(static_cast<uint8_t>(control)));
      n = std::min(n, static_cast<size_t>(opEnd - op));
      if (static_cast<size_t>(ipEnd - ip) < n) {
        return Fail(error, "picture stream ends inside a literal");
      }
      if (ipEnd - ip >= 8 && opEnd - op >= 8) {
        std::memcpy(op, ip, 8);
      } else {
        for (size_t i = 0; i < n; ++i) op[i] = ip[i];
      }
      op += n;
      ip += n;
      control = (control << n) & 0xFF;
      bits -= static_cast<int>(n);
      continue;
    }
    control = (control << 1) & 0xFF;
    --bits;
    if (ip == ipEnd) return Fail(error, "picture stream ends inside a token");
    const uint32_t b = *ip++;
    size_t dist;
    size_t len;
    if (b < 0x80) {
      if ((b & 3) == 3) {
        len = (b >> 2) + 9;
        if (static_cast<size_t>(ipEnd - ip) < len) {
          return Fail(error, "picture stream ends inside a literal run");
        }
        if (static_cast<size_t>(opEnd - op) < len) {
          return Fail(error, "literal run passes the end of the picture");
        }
        if (ipEnd - ip >= 40 && opEnd - op >= 40) {
          std::memcpy(op, ip, 40);
        } else {
          std::memcpy(op, ip, len);
        }
        op += len;
        ip += len;
        continue;
      }
      dist = (b >> 2) + 1;
      len = (b & 3) + 2;
    } else if (b < 0xC0) {
      if (ip == ipEnd) return Fail(error, "picture stream ends inside a token");
      const uint32_t c = *ip++;
      dist = ((b & 0x3F) << 4) + (c >> 4) + 1;
      len = (c & 0x0F) + 3;
    } else {
      if (ipEnd - ip < 2) return Fail(error, "picture stream ends inside a token");
      const uint32_t c = ip[0];
      const uint32_t d = ip[1];
      ip += 2;
      dist = ((b & 0x3F) << 8) + c + 1;
      len = d == 0xFF ? 4096 : d == 0xFE ? 1024 : d == 0xFD ? 256 : d + 3;
    }
    if (dist > static_cast<size_t>(op - out)) {
      return Fail(error, "match reaches before the start of the picture");
    }
    if (len > static_cast<size_t>(opEnd - op)) {
      return Fail(error, "match passes the end of the picture");
    }
    if (static_cast<size_t>(opEnd - op) - len >= kTail) {
      CopyMatchFast(op, dist, len);
    } else {
      CopyMatchExact(op, dist, len);
    }
    op += len;
  }
  return true;
}

// Writes the `unit`-byte value at `value` `count` times at `op` (may not overlap `value`).
inline void FillPattern(uint8_t* op, const uint8_t* value, size_t unit, size_t count) {
  const size_t total = unit * count;
  if (total == 0) return;
  if (unit == 1) {
    std::memset(op, *value, total);
    return;
  }
  std::memcpy(op, value, unit);
  // Doubling: each copy takes the already written repetitions as its source.
  size_t done = unit;
  while (done < total) {
    const size_t chunk = std::min(done, total - done);
    std::memcpy(op + done, op, chunk);
    done += chunk;
  }
}

// The run-length stage: expands the `inSize` bytes of the LZ stage into exactly `outSize`
// bytes. A run that would pass the end is shortened to the whole units that still fit.
bool ExpandRunLength(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize,
                     std::string* error) {
  const uint8_t* ip = in;
  const uint8_t* const ipEnd = in + inSize;
  uint8_t* op = out;
  uint8_t* const opEnd = out + outSize;
  while (op < opEnd) {
    if (ip == ipEnd) return Fail(error, "run-length data ends before the picture is complete");
    const uint32_t b = *ip++;
    if (b < 0x80) {
      const size_t n = b + 1;
      if (static_cast<size_t>(ipEnd - ip) < n) {
        return Fail(error, "run-length data ends inside a copied block");
      }
      if (static_cast<size_t>(opEnd - op) < n) {
        return Fail(error, "run-length copied block passes the end of the picture");
      }
      std::memcpy(op, ip, n);
      op += n;
      ip += n;
      continue;
    }
    if (ip == ipEnd) return Fail(error, "run-length data ends inside a run");
    size_t count = ((b & 0x1F) << 8) + *ip++ + 1;
    const size_t unit = ((b >> 5) & 3) + 1;
    if (static_cast<size_t>(ipEnd - ip) < unit) {
      return Fail(error, "run-length data ends inside a run value");
    }
    const size_t room = static_cast<size_t>(opEnd - op);
    if (count * unit > room) count = room / unit;
    FillPattern(op, ip, unit, count);
    op += count * unit;
    ip += unit;
  }
  return true;
}

// The delta stage: a running sum, modulo 256, over each of the four channels.
void UndoDelta(uint8_t* bytes, size_t size) {
  size_t i = 0;
  uint32_t previous = 0;  // the last pixel's four bytes
#if defined(__SSE2__)
  if (size >= 16) {
    __m128i carry = _mm_setzero_si128();  // the last finished pixel, in all four lanes
    for (; i + 16 <= size; i += 16) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
      v = _mm_add_epi8(v, _mm_slli_si128(v, 4));
      v = _mm_add_epi8(v, _mm_slli_si128(v, 8));
      v = _mm_add_epi8(v, carry);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + i), v);
      carry = _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 3, 3));
    }
    previous = static_cast<uint32_t>(_mm_cvtsi128_si32(carry));
  }
#endif
  for (; i + 4 <= size; i += 4) {
    uint32_t v;
    std::memcpy(&v, bytes + i, 4);
    // Four byte-wise additions without carries between the bytes.
    v = ((v & 0x7F7F7F7Fu) + (previous & 0x7F7F7F7Fu)) ^ ((v ^ previous) & 0x80808080u);
    std::memcpy(bytes + i, &v, 4);
    previous = v;
  }
}

// ---------------------------------------------------------------------------------------------
// Encoder
// ---------------------------------------------------------------------------------------------

constexpr size_t kWindow = 16384;  // farthest match distance
constexpr size_t kMaxMatch = 4096;
constexpr int kHashBits = 16;
constexpr int kMaxChain = 32;       // candidates looked at per position
constexpr size_t kNiceMatch = 256;  // a match this long ends the search
constexpr size_t kMaxLazy = 32;     // longer matches are taken without looking one byte ahead

// One way to code a match: which token, how many bytes it covers, and what it saves over
// coding those bytes as single literals (9 bits each).
struct MatchChoice {
  size_t dist = 0;
  size_t len = 0;
  int savings = 0;  // bits
};

// The longest length the three-byte match token can code that does not exceed `len`.
size_t LongMatchLength(size_t len) {
  if (len >= 4096) return 4096;
  if (len >= 1024) return 1024;
  if (len >= 256) return 256;
  return len;
}

// The best token for a match of `len` available bytes at distance `dist`.
MatchChoice ChooseToken(size_t dist, size_t len) {
  MatchChoice best;
  if (len >= 2 && dist <= 32) {
    const size_t l = std::min<size_t>(len, 4);
    best = {dist, l, static_cast<int>(9 * l) - 9};
  }
  if (len >= 3) {
    if (dist <= 1024) {
      const size_t l = std::min<size_t>(len, 18);
      const int s = static_cast<int>(9 * l) - 17;
      if (s > best.savings) best = {dist, l, s};
    }
    const size_t l = LongMatchLength(len);
    const int s = static_cast<int>(9 * l) - 25;
    if (s > best.savings) best = {dist, l, s};
  }
  return best;
}

class LzEncoder {
 public:
  // Small inputs (most sprites) get small tables: clearing them would cost more than coding.
  LzEncoder(const uint8_t* data, size_t size)
      : data_(data),
        size_(size),
        hashBits_(std::clamp(static_cast<int>(std::bit_width(size)), 8, kHashBits)),
        head_(size_t(1) << hashBits_, -1),
        prev_(std::min(kWindow, size), -1),
        last2_(size_t(1) << hashBits_, -1) {
    out_.reserve(size / 2 + 64);
  }

  std::vector<uint8_t> Encode() {
    size_t pos = 0;
    size_t literalStart = 0;
    MatchChoice next;  // the search result at `pos`, when already made by the look-ahead
    bool haveNext = false;
    while (pos < size_) {
      MatchChoice current = haveNext ? next : FindMatch(pos);
      haveNext = false;
      if (current.savings > 0 && current.len < kMaxLazy && pos + 1 < size_) {
        Insert(pos);
        next = FindMatch(pos + 1);
        haveNext = true;
        if (next.savings > current.savings) {
          ++pos;  // `pos` becomes a literal; the better match starts after it
          continue;
        }
        haveNext = false;
        FlushLiterals(literalStart, pos);
        EmitMatch(current);
        for (size_t i = pos + 1; i < pos + current.len; ++i) Insert(i);
        pos += current.len;
        literalStart = pos;
        continue;
      }
      if (current.savings <= 0) {
        Insert(pos);
        ++pos;
        continue;
      }
      FlushLiterals(literalStart, pos);
      EmitMatch(current);
      for (size_t i = pos; i < pos + current.len; ++i) Insert(i);
      pos += current.len;
      literalStart = pos;
    }
    FlushLiterals(literalStart, pos);
    return std::move(out_);
  }

 private:
  uint32_t Hash(size_t pos) const {
    const uint32_t v = data_[pos] | (data_[pos + 1] << 8) | (data_[pos + 2] << 16);
    return (v * 2654435761u) >> (32 - hashBits_);
  }

  uint32_t Hash2(size_t pos) const {
    const uint32_t v = data_[pos] | (data_[pos + 1] << 8);
    return ((v + 1) * 2654435761u) >> (32 - hashBits_);
  }

  void Insert(size_t pos) {
    if (pos + 3 > size_) return;
    const uint32_t h = Hash(pos);
    prev_[pos & (kWindow - 1)] = head_[h];
    head_[h] = static_cast<int32_t>(pos);
    last2_[Hash2(pos)] = static_cast<int32_t>(pos);
  }

  size_t MatchLength(size_t a, size_t b, size_t limit) const {
    size_t n = 0;
    while (n + 8 <= limit) {
      uint64_t x;
      uint64_t y;
      std::memcpy(&x, data_ + a + n, 8);
      std::memcpy(&y, data_ + b + n, 8);
      if (x != y) return n + (std::countr_zero(x ^ y) >> 3);
      n += 8;
    }
    while (n < limit && data_[a + n] == data_[b + n]) ++n;
    return n;
  }

  MatchChoice FindMatch(size_t pos) const {
    MatchChoice best;
    const size_t limit = std::min(kMaxMatch, size_ - pos);
    if (limit < 2) return best;
    if (limit >= 3) {
      int32_t cand = head_[Hash(pos)];
      size_t bestLen = 0;
      for (int depth = 0; depth < kMaxChain && cand >= 0; ++depth) {
        const size_t dist = pos - static_cast<size_t>(cand);
        if (dist > kWindow) break;
        // A candidate can only win when it matches at the current best length.
        if (bestLen < limit && data_[cand + bestLen] == data_[pos + bestLen]) {
          const size_t len = MatchLength(static_cast<size_t>(cand), pos, limit);
          if (len >= 3) {
            const MatchChoice choice = ChooseToken(dist, len);
            if (choice.savings > best.savings) best = choice;
            if (len > bestLen) bestLen = len;
            if (len >= kNiceMatch) break;
          }
        }
        cand = prev_[static_cast<size_t>(cand) & (kWindow - 1)];
      }
    }
    if (best.savings < 9) {
      // Two equal bytes close behind make a one-byte short match.
      const int32_t cand = last2_[Hash2(pos)];
      if (cand >= 0 && pos - static_cast<size_t>(cand) <= 32 && data_[cand] == data_[pos] &&
          data_[cand + 1] == data_[pos + 1]) {
        const MatchChoice choice = ChooseToken(pos - static_cast<size_t>(cand), 2);
        if (choice.savings > best.savings) best = choice;
      }
    }
    return best;
  }

  void PutBit(bool bit) {
    if (bits_ == 0) {
      controlPos_ = out_.size();
      out_.push_back(0);
      bits_ = 8;
    }
    --bits_;
    if (bit) out_[controlPos_] |= static_cast<uint8_t>(1u << bits_);
  }

  // Codes the bytes [from, to) as literals: runs of up to 40 where a run is not longer than
  // single literals would be, single literals for the rest.
  void FlushLiterals(size_t from, size_t to) {
    while (to - from >= 9) {
      const size_t n = std::min<size_t>(to - from, 40);
      PutBit(true);
      out_.push_back(static_cast<uint8_t>(((n - 9) << 2) | 3));
      out_.insert(out_.end(), data_ + from, data_ + from + n);
      from += n;
    }
    for (; from < to; ++from) {
      PutBit(false);
      out_.push_back(data_[from]);
    }
  }

  void EmitMatch(const MatchChoice& m) {
    PutBit(true);
    const size_t d = m.dist - 1;
    if (m.dist <= 32 && m.len <= 4) {
      out_.push_back(static_cast<uint8_t>((d << 2) | (m.len - 2)));
    } else if (m.dist <= 1024 && m.len <= 18) {
      out_.push_back(static_cast<uint8_t>(0x80 | (d >> 4)));
      out_.push_back(static_cast<uint8_t>(((d & 0x0F) << 4) | (m.len - 3)));
    } else {
      out_.push_back(static_cast<uint8_t>(0xC0 | (d >> 8)));
      out_.push_back(static_cast<uint8_t>(d & 0xFF));
      out_.push_back(m.len == 4096   ? 0xFF
                     : m.len == 1024 ? 0xFE
                     : m.len == 256  ? 0xFD
                                     : static_cast<uint8_t>(m.len - 3));
    }
  }

  const uint8_t* data_;
  size_t size_;
  int hashBits_;
  std::vector<int32_t> head_;   // by hash of three bytes: the latest position
  std::vector<int32_t> prev_;   // by position within the window: the previous one, same hash
  std::vector<int32_t> last2_;  // by hash of two bytes: the latest position
  std::vector<uint8_t> out_;
  size_t controlPos_ = 0;
  int bits_ = 0;
};

// The length of the run of `unit`-byte values starting at `pos`, in units, at most 8192.
size_t RunUnits(const uint8_t* data, size_t size, size_t pos, size_t unit) {
  // The bytes repeat with period `unit` for as long as each equals the one `unit` before it.
  const size_t limit = std::min(size, pos + unit * 8192);
  size_t end = pos + unit;
  while (end < limit && data[end] == data[end - unit]) ++end;
  return (std::min(end, limit) - pos) / unit;
}

// The run-length stage's inverse: runs where they are shorter than copying, copied blocks
// of up to 128 bytes between them.
std::vector<uint8_t> CompressRunLength(const uint8_t* data, size_t size) {
  std::vector<uint8_t> out;
  out.reserve(size / 2 + 64);
  size_t literalStart = 0;
  auto flush = [&](size_t to) {
    while (literalStart < to) {
      const size_t n = std::min<size_t>(to - literalStart, 128);
      out.push_back(static_cast<uint8_t>(n - 1));
      out.insert(out.end(), data + literalStart, data + literalStart + n);
      literalStart += n;
    }
  };
  size_t pos = 0;
  while (pos < size) {
    size_t bestUnit = 0;
    size_t bestCount = 0;
    size_t bestBytes = 0;
    for (size_t unit = 1; unit <= 4; ++unit) {
      const size_t count = RunUnits(data, size, pos, unit);
      // A run costs 2 + unit bytes; it pays when it covers more than that plus a little.
      if (count >= 2 && count * unit >= unit + 3 && count * unit > bestBytes) {
        bestUnit = unit;
        bestCount = count;
        bestBytes = count * unit;
      }
    }
    if (bestUnit == 0) {
      ++pos;
      continue;
    }
    flush(pos);
    const size_t c = bestCount - 1;
    out.push_back(static_cast<uint8_t>(0x80 | ((bestUnit - 1) << 5) | (c >> 8)));
    out.push_back(static_cast<uint8_t>(c & 0xFF));
    out.insert(out.end(), data + pos, data + pos + bestUnit);
    pos += bestBytes;
    literalStart = pos;
  }
  flush(pos);
  return out;
}

// ---------------------------------------------------------------------------------------------
// Entries
// ---------------------------------------------------------------------------------------------

// The header fields that matter to decoding, checked for sense.
struct PictureHeader {
  uint8_t flags = 0;
  int width = 0;
  int height = 0;
  size_t streamSize = 0;  // C
  size_t lzBytes = 0;     // T
  size_t pixelBytes = 0;  // P
};

bool ReadPictureHeader(const uint8_t* data, size_t size, PictureHeader* header,
                       std::string* error) {
  if (size < kPictureHeaderSize) return Fail(error, "picture entry shorter than its header");
  if (data[3] != 4) return Fail(error, "picture entry with other than 4 bytes per pixel");
  const uint64_t streamSize = ReadU32(data + 4);
  const uint64_t lzSizeField = ReadU32(data + 8);
  const int width = ReadU16(data + 12);
  const int height = ReadU16(data + 14);
  if (streamSize > size - kPictureHeaderSize) {
    return Fail(error, "picture stream longer than the entry");
  }
  if (width == 0 || height == 0) return Fail(error, "picture without pixels");
  const uint64_t pixelBytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4;
  if (pixelBytes > kMaxPictureBytes) return Fail(error, "picture too large");
  const bool runLength = (data[2] & kPictureFlagRunLength) != 0;
  const uint64_t lzBytes = runLength ? lzSizeField : pixelBytes;
  if (lzBytes > kMaxPictureBytes) return Fail(error, "picture too large");
  // No token yields more than 4096 bytes from 3 input bytes, and no run more than 32768 from
  // 6, so larger sizes cannot be reached; refusing them here spares the allocation.
  if (lzBytes * 3 > streamSize * 4096) return Fail(error, "picture stream too short");
  if (runLength && pixelBytes * 6 > lzBytes * 32768) {
    return Fail(error, "run-length data too short");
  }
  header->flags = data[2];
  header->width = width;
  header->height = height;
  header->streamSize = static_cast<size_t>(streamSize);
  header->lzBytes = static_cast<size_t>(lzBytes);
  header->pixelBytes = static_cast<size_t>(pixelBytes);
  return true;
}

// Runs the stages of an entry whose header has been read into exactly header.pixelBytes bytes
// at `out`.
bool ExpandPicture(const uint8_t* data, const PictureHeader& header, uint8_t* out,
                   std::string* error) {
  const uint8_t* stream = data + kPictureHeaderSize;
  if (header.flags & kPictureFlagRunLength) {
    std::vector<uint8_t> lzOut(header.lzBytes);
    if (!ExpandLz(stream, header.streamSize, lzOut.data(), header.lzBytes, error)) return false;
    if (!ExpandRunLength(lzOut.data(), header.lzBytes, out, header.pixelBytes, error)) {
      return false;
    }
  } else if (!ExpandLz(stream, header.streamSize, out, header.pixelBytes, error)) {
    return false;
  }
  if (header.flags & kPictureFlagDelta) UndoDelta(out, header.pixelBytes);
  return true;
}

}  // namespace

bool DecodePictureBytes(const uint8_t* data, size_t size, DecodedPicture* out, std::string* error) {
  PictureHeader header;
  if (!ReadPictureHeader(data, size, &header, error)) return false;
  std::vector<uint32_t> pixels(header.pixelBytes / 4);
  if (!ExpandPicture(data, header, reinterpret_cast<uint8_t*>(pixels.data()), error)) {
    return false;
  }
  out->width = header.width;
  out->height = header.height;
  out->pixels = std::move(pixels);
  return true;
}

int DecodePicture(Platform& platform, const uint8_t* data, size_t size) {
  PictureHeader header;
  if (!ReadPictureHeader(data, size, &header, nullptr)) return -1;
  const int handle = platform.MakeMemoryImage(header.width, header.height);
  MemoryImage* image = platform.GetMemoryImage(handle);
  if (!image) return -1;
  // Decoded straight into the new image: a picture is expanded into memory once.
  if (image->pixels.size() * 4 != header.pixelBytes ||
      !ExpandPicture(data, header, reinterpret_cast<uint8_t*>(image->pixels.data()), nullptr)) {
    platform.DeleteMemoryImage(handle);
    return -1;
  }
  return handle;
}

std::vector<uint8_t> EncodePicture(const uint32_t* pixels, int width, int height,
                                   const PictureEncodeOptions& options) {
  if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) return {};
  const uint64_t pixelBytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4;
  if (pixelBytes > kMaxPictureBytes) return {};
  const size_t size = static_cast<size_t>(pixelBytes);

  const uint8_t* plain = reinterpret_cast<const uint8_t*>(pixels);
  std::vector<uint8_t> delta;
  if (options.tryDelta) {
    delta.resize(size);
    for (size_t i = 0; i < size; ++i) {
      delta[i] = static_cast<uint8_t>(plain[i] - (i >= 4 ? plain[i - 4] : 0));
    }
  }

  std::vector<uint8_t> best;
  auto attempt = [&](const uint8_t* stageInput, uint8_t flags) {
    std::vector<uint8_t> runs;
    const uint8_t* lzInput = stageInput;
    size_t lzSize = size;
    if (flags & kPictureFlagRunLength) {
      runs = CompressRunLength(stageInput, size);
      // Runs that remove less than a tenth of the bytes are runs the LZ stage codes about as
      // well by itself; the second LZ pass would cost time for nothing.
      if (runs.size() * 10 > size * 9) return;
      lzInput = runs.data();
      lzSize = runs.size();
    }
    std::vector<uint8_t> stream = LzEncoder(lzInput, lzSize).Encode();
    if (!best.empty() && stream.size() + kPictureHeaderSize >= best.size()) return;
    std::vector<uint8_t> entry(kPictureHeaderSize);
    entry[2] = flags;
    entry[3] = 4;
    WriteU32(&entry[4], static_cast<uint32_t>(stream.size()));
    WriteU32(&entry[8], static_cast<uint32_t>(lzSize));
    WriteU16(&entry[12], static_cast<uint32_t>(width));
    WriteU16(&entry[14], static_cast<uint32_t>(height));
    entry.insert(entry.end(), stream.begin(), stream.end());
    best = std::move(entry);
  };
  attempt(plain, 0);
  if (options.tryRunLength) attempt(plain, kPictureFlagRunLength);
  if (options.tryDelta) {
    attempt(delta.data(), kPictureFlagDelta);
    if (options.tryRunLength) attempt(delta.data(), kPictureFlagDelta | kPictureFlagRunLength);
  }
  return best;
}

}  // namespace koru
