// Engine text is cp932 bytes; the platform wants UTF-8 (window title, menu, file names, typed
// text). Conversion happens only at that boundary.
#pragma once

#include <string>
#include <string_view>

namespace koru {

// The first byte of a cp932 double-byte character.
inline bool IsCp932LeadByte(unsigned char c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// Reads the character of cp932 `text` that starts at `*i` into `*code` (lead byte x 256 + trail
// byte, or the byte itself) and moves `*i` past it. False at the end of the text, at a zero
// byte, and at a lead byte without its trail byte (which ends the text rather than being read
// past).
inline bool NextCp932Char(std::string_view text, size_t* i, int* code) {
  if (*i >= text.size() || text[*i] == 0) return false;
  const auto c = static_cast<unsigned char>(text[*i]);
  if (!IsCp932LeadByte(c)) {
    *code = c;
    *i += 1;
    return true;
  }
  if (*i + 1 >= text.size() || text[*i + 1] == 0) return false;
  *code = c << 8 | static_cast<unsigned char>(text[*i + 1]);
  *i += 2;
  return true;
}

// cp932 -> UTF-8. Bytes that are not valid cp932 become U+FFFD.
std::string Cp932ToUtf8(const std::string& cp932);
// The offset of the first byte of `text` that cp932 cannot read (a byte no character starts with,
// a lead byte without its trail byte, a code no character has), or npos when it all reads.
size_t FindInvalidCp932(std::string_view text);
// UTF-8 -> cp932. Returns false (and leaves `out` holding what converted) when the text is not
// valid UTF-8 or holds a character cp932 cannot represent.
bool Utf8ToCp932(const std::string& utf8, std::string* out);
// The engine's own texts (menu items, questions) are written in UTF-8 in the source and used as
// cp932, like every text of the game: this converts such a literal.
std::string Cp932Text(const std::string& utf8);

}  // namespace koru
