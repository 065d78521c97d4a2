#include "platform/text_encoding.h"

#include <iconv.h>

#include <cerrno>
#include <vector>

namespace koru {
namespace {

// Runs iconv over `in`; on an invalid sequence either writes `replacement` and skips
// `skip` input bytes, or stops and reports failure when `replacement` is null.
bool Convert(const char* to, const char* from, const std::string& in, std::string* out,
             const char* replacement, size_t skip) {
  out->clear();
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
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

}  // namespace

std::string Cp932ToUtf8(const std::string& cp932) {
  std::string out;
  Convert("UTF-8", "CP932", cp932, &out, "\xEF\xBF\xBD", 1);
  return out;
}

size_t FindInvalidCp932(std::string_view text) {
  iconv_t cd = iconv_open("UTF-8", "CP932");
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
    bad = text.size() - srcLeft;
    break;
  }
  iconv_close(cd);
  return bad;
}

bool Utf8ToCp932(const std::string& utf8, std::string* out) {
  return Convert("CP932", "UTF-8", utf8, out, nullptr, 0);
}

std::string Cp932Text(const std::string& utf8) {
  std::string out;
  Utf8ToCp932(utf8, &out);
  return out;
}

}  // namespace koru
