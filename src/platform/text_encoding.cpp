/*
 * Converts text between cp932 and UTF-8 behind one interface, with a separate implementation per
 * build. The browser build reads cp932 through a lookup array expanded once from kCp932ToUnicode,
 * writes it by binary search in kUnicodeToCp932, and decodes and encodes UTF-8 itself. The desktop
 * build hands both directions to iconv through Convert. Reading cp932 turns each unreadable byte
 * into U+FFFD and goes on, while writing stops at the first character that fails.
 */
#include "platform/text_encoding.h"

#include <cerrno>
#include <cstdint>
#include <vector>

#ifdef __EMSCRIPTEN__
// The browser's C library has no cp932: the tables are made from the desktop's converter when
// the browser build is configured (scripts/cp932-table), so both read and write alike.
#include <algorithm>
#include <array>
#include <memory>

#include "cp932_table.inc"
#else
#include <iconv.h>
#endif

namespace koru {
namespace {

#ifdef __EMSCRIPTEN__
// The character of every cp932 code (lead byte x 256 + trail byte, or the byte), 0 for none.
const std::array<uint16_t, 0x10000>& Cp932Characters() {
  // Built on the first call only and kept on the heap: 65536 two-byte entries take 128 KiB. A
  // value of 0 marks a code with no character.
  static const auto table = [] {
    auto t = std::make_unique<std::array<uint16_t, 0x10000>>();
    t->fill(0);
    for (const auto& pair : kCp932ToUnicode) (*t)[pair[0]] = pair[1];
    return t;
  }();
  return *table;
}

// Reads one character of `in` at `*i`; false (and `*i` unchanged) when none can be read there.
bool ReadCp932(std::string_view in, size_t* i, uint32_t* character) {
  const auto c = static_cast<unsigned char>(in[*i]);
  // NUL is read as a character before the lookup because the table's 0 already means "none";
  // FindInvalidCp932 therefore reads past it.
  if (c == 0) {
    *character = 0;
    *i += 1;
    return true;
  }
  int code = c;
  size_t length = 1;
  if (IsCp932LeadByte(c)) {
    // A lead byte as the last byte has no trail byte: `*i` stays put, and Cp932ToUtf8 then writes
    // U+FFFD and moves on by one byte.
    if (*i + 1 >= in.size()) return false;
    code = c << 8 | static_cast<unsigned char>(in[*i + 1]);
    length = 2;
  }
  const uint16_t u = Cp932Characters()[size_t(code)];
  if (u == 0) return false;
  *character = u;
  *i += length;
  return true;
}

// At most three bytes are needed, since every table value fits 16 bits; for example U+3042 becomes
// E3 81 82.
void AppendUtf8(uint32_t c, std::string* out) {
  if (c < 0x80) {
    out->push_back(char(c));
  } else if (c < 0x800) {
    out->push_back(char(0xC0 | c >> 6));
    out->push_back(char(0x80 | (c & 0x3F)));
  } else {
    out->push_back(char(0xE0 | c >> 12));
    out->push_back(char(0x80 | (c >> 6 & 0x3F)));
    out->push_back(char(0x80 | (c & 0x3F)));
  }
}

// Reads one UTF-8 character; false at a malformed sequence.
bool ReadUtf8(const std::string& in, size_t* i, uint32_t* character) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(in[k]); };
  const unsigned char c = b(*i);
  // The lead byte's high bits give the length; a continuation byte or 0xF8..0xFF as a lead gives 0
  // and fails.
  size_t length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3
                           : (c & 0xF8) == 0xF0 ? 4 : 0;
  if (length == 0 || *i + length > in.size()) return false;
  // 0x7F >> length keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07
  // for four.
  uint32_t value = length == 1 ? c : c & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    if ((b(*i + k) & 0xC0) != 0x80) return false;
    value = value << 6 | (b(*i + k) & 0x3F);
  }
  static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  // Rejects overlong forms (C0 80 decodes to 0, below the two-byte minimum 0x80), values past
  // U+10FFFF and the surrogate range.
  if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return false;
  }
  *character = value;
  *i += length;
  return true;
}
#else

// Runs iconv over `in`; on an invalid sequence either writes `replacement` and skips
// `skip` input bytes, or stops and reports failure when `replacement` is null.
bool Convert(const char* to, const char* from, const std::string& in, std::string* out,
             const char* replacement, size_t skip) {
  out->clear();
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  // When the buffer fills, iconv stops with E2BIG; the chunk is appended and the loop resumes
  // where the input stopped.
  std::vector<char> buffer(in.size() * 4 + 16);
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  bool ok = true;
  while (srcLeft > 0) {
    char* dst = buffer.data();
    size_t dstLeft = buffer.size();
    size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    out->append(buffer.data(), static_cast<size_t>(dst - buffer.data()));
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) continue;
    // Failure is reported even when a replacement was written in place of the bad sequence.
    ok = false;
    if (!replacement) break;
    out->append(replacement);
    size_t n = srcLeft < skip ? srcLeft : skip;
    src += n;
    srcLeft -= n;
  }
  iconv_close(cd);
  return ok;
}
#endif

}  // namespace

#ifdef __EMSCRIPTEN__
std::string Cp932ToUtf8(const std::string& cp932) {
  std::string out;
  for (size_t i = 0; i < cp932.size();) {
    uint32_t c = 0;
    if (ReadCp932(cp932, &i, &c)) {
      AppendUtf8(c, &out);
    } else {
      out.append("\xEF\xBF\xBD");
      i += 1;
    }
  }
  return out;
}

size_t FindInvalidCp932(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    uint32_t c = 0;
    if (!ReadCp932(text, &i, &c)) return i;
  }
  return std::string_view::npos;
}

bool Utf8ToCp932(const std::string& utf8, std::string* out) {
  out->clear();
  for (size_t i = 0; i < utf8.size();) {
    uint32_t c = 0;
    if (!ReadUtf8(utf8, &i, &c)) return false;
    const auto* end = std::end(kUnicodeToCp932);
    // lower_bound needs kUnicodeToCp932 sorted by its first column; a hit is confirmed by the
    // comparison below.
    const auto* found = std::lower_bound(std::begin(kUnicodeToCp932), end, c,
                                         [](const auto& pair, uint32_t v) { return pair[0] < v; });
    if (c == 0) {
      out->push_back('\0');
      continue;
    }
    if (found == end || (*found)[0] != c) return false;
    const uint16_t code = (*found)[1];
    // Codes above 0xFF are double-byte: the lead byte (high half) goes first.
    if (code > 0xFF) out->push_back(char(code >> 8));
    out->push_back(char(code & 0xFF));
  }
  return true;
}
#else

std::string Cp932ToUtf8(const std::string& cp932) {
  std::string out;
  // The result is dropped: bad bytes have already become U+FFFD one byte at a time.
  Convert("UTF-8", "CP932", cp932, &out, "\xEF\xBF\xBD", 1);
  return out;
}

size_t FindInvalidCp932(std::string_view text) {
  iconv_t cd = iconv_open("UTF-8", "CP932");
  // A converter that cannot be opened reports offset 0, so the whole text counts as unreadable.
  if (cd == reinterpret_cast<iconv_t>(-1)) return 0;
  char buffer[4096];
  char* src = const_cast<char*>(text.data());
  size_t srcLeft = text.size();
  size_t bad = std::string_view::npos;
  while (srcLeft > 0) {
    char* dst = buffer;
    size_t dstLeft = sizeof buffer;
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) continue;
    // iconv has advanced `src` to the start of the bad sequence, so the bytes consumed are its
    // offset.
    bad = text.size() - srcLeft;
    break;
  }
  iconv_close(cd);
  return bad;
}

bool Utf8ToCp932(const std::string& utf8, std::string* out) {
  return Convert("CP932", "UTF-8", utf8, out, nullptr, 0);
}
#endif

std::string Cp932Text(const std::string& utf8) {
  std::string out;
  // The flag is ignored: a text that fails yields the cp932 of its part before the failure.
  Utf8ToCp932(utf8, &out);
  return out;
}

}  // namespace koru
