/*
 * Keeps settings in an INI text file, mirrored in a map from section to name to UTF-8 value. Load
 * replaces the map with the file's contents. Reads look values up in the map and convert them to
 * cp932, falling back when the section, the name or the conversion is missing. Each write first
 * updates the map, then Save rewrites the whole file from it.
 */
#include "platform/registry.h"

#include <cstdlib>
#include <sstream>
#include <vector>

#include "platform/files.h"
#include "platform/text_encoding.h"

namespace koru {
namespace {

// Strips spaces, tabs and carriage returns from both ends, so CRLF files parse like LF ones; an
// all-blank line becomes empty.
std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

}  // namespace

// An empty XDG_CONFIG_HOME counts as unset. With no HOME either, the path is ./.config/koru,
// relative to the working directory.
std::string DefaultSettingsDirectory() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg) return std::string(xdg) + "/koru";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/.config/koru";
}

Registry::Registry(std::string directory) : directory_(std::move(directory)) {}

std::string Registry::FilePath() const { return JoinPath(directory_, "settings.ini"); }

// Key and section are joined with a backslash and converted to UTF-8, so lookups match the section
// headers read from the file.
std::string Registry::SectionName(const std::string& key, const std::string& section) {
  return Cp932ToUtf8(key + "\\" + section);
}

bool Registry::Load(std::string* error) {
  values_.clear();
  std::string path = FilePath();
  if (!FileExists(path)) return true;
  std::vector<uint8_t> data;
  if (!ReadWholeFile(path, &data, error, 16u << 20)) return false;
  std::istringstream lines(std::string(data.begin(), data.end()));
  std::string line, current;
  while (std::getline(lines, line)) {
    std::string t = Trim(line);
    // Lines starting with ; or # are comments. A header keeps its inner spaces, so [a b] names the
    // section a b.
    if (t.empty() || t[0] == ';' || t[0] == '#') continue;
    if (t.front() == '[' && t.back() == ']') {
      current = t.substr(1, t.size() - 2);
      continue;
    }
    size_t eq = t.find('=');
    // Name and value are trimmed around the first =, so x = 1=2 stores x with the value 1=2; a
    // repeated name keeps its last value.
    if (eq == std::string::npos || current.empty()) continue;  // a stray line is passed over
    values_[current][Trim(t.substr(0, eq))] = Trim(t.substr(eq + 1));
  }
  return true;
}

bool Registry::Has(const std::string& key, const std::string& section,
                   const std::string& name) const {
  auto s = values_.find(SectionName(key, section));
  return s != values_.end() && s->second.count(name) != 0;
}

std::string Registry::ReadString(const std::string& key, const std::string& section,
                                 const std::string& name, const std::string& fallback) const {
  auto s = values_.find(SectionName(key, section));
  if (s == values_.end()) return fallback;
  auto v = s->second.find(name);
  if (v == s->second.end()) return fallback;
  std::string cp932;
  // A stored value that cp932 cannot hold yields the fallback rather than a partial string.
  if (!Utf8ToCp932(v->second, &cp932)) return fallback;
  return cp932;
}

int Registry::ReadInt(const std::string& key, const std::string& section, const std::string& name,
                      int fallback) const {
  auto s = values_.find(SectionName(key, section));
  if (s == values_.end()) return fallback;
  auto v = s->second.find(name);
  if (v == s->second.end() || v->second.empty()) return fallback;
  char* end = nullptr;
  // Base 0 accepts decimal, 0x hex and leading-0 octal; any trailing character, as in 12px, gives
  // the fallback.
  long value = std::strtol(v->second.c_str(), &end, 0);
  if (*end != '\0') return fallback;
  return static_cast<int>(value);
}

bool Registry::WriteString(const std::string& key, const std::string& section,
                           const std::string& name, const std::string& value) {
  std::string utf8 = Cp932ToUtf8(value);
  // A value holds one line; line breaks would split it into a second entry.
  for (char& c : utf8) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  values_[SectionName(key, section)][name] = utf8;
  return Save();
}

bool Registry::WriteInt(const std::string& key, const std::string& section, const std::string& name,
                        int value) {
  values_[SectionName(key, section)][name] = std::to_string(value);
  return Save();
}

bool Registry::WriteStrings(const std::string& key, const std::string& section,
                            const std::vector<std::pair<std::string, std::string>>& values) {
  // operator[] creates the section if it is absent, and every value lands in the map before the
  // single Save.
  auto& names = values_[SectionName(key, section)];
  for (const auto& [name, value] : values) {
    std::string utf8 = Cp932ToUtf8(value);
    for (char& c : utf8) {
      if (c == '\n' || c == '\r') c = ' ';
    }
    names[name] = utf8;
  }
  return Save();
}

std::vector<std::string> Registry::Names(const std::string& key, const std::string& section) const {
  std::vector<std::string> names;
  auto s = values_.find(SectionName(key, section));
  if (s == values_.end()) return names;
  for (const auto& entry : s->second) names.push_back(entry.first);
  return names;
}

bool Registry::Save() {
  // With no directory, or one that cannot be created, nothing is written, but the map still holds
  // the new values.
  if (directory_.empty() || !MakeDirectories(directory_)) return false;
  std::string text;
  // std::map order writes sections and names sorted, each section followed by a blank line;
  // comments from the loaded file are not kept.
  for (const auto& [section, names] : values_) {
    text += "[" + section + "]\n";
    for (const auto& [name, value] : names) text += name + "=" + value + "\n";
    text += "\n";
  }
  return WriteFileAtomically(FilePath(), text.data(), text.size());
}

}  // namespace koru
