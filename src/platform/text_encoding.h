// Engine text is cp932 bytes; the platform wants UTF-8 (window title, menu, file names, typed
// text). Conversion happens only at that boundary.
#pragma once

#include <string>

namespace koru {

// The first byte of a cp932 double-byte character.
inline bool IsCp932LeadByte(unsigned char c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// cp932 -> UTF-8. Bytes that are not valid cp932 become U+FFFD.
std::string Cp932ToUtf8(const std::string& cp932);
// UTF-8 -> cp932. Returns false (and leaves `out` holding what converted) when the text is not
// valid UTF-8 or holds a character cp932 cannot represent.
bool Utf8ToCp932(const std::string& utf8, std::string* out);

}  // namespace koru
