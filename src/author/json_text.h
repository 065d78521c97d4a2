// JSON text for the author tools' reports.
#pragma once

#include <string>

namespace koru {

// `s` as a JSON string literal, quotes included: quote, backslash and control characters
// escaped; other bytes (UTF-8 included) pass through.
std::string JsonString(const std::string& s);

}  // namespace koru
