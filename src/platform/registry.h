// The player's machine settings, kept where a Windows engine would use the registry: an
// INI-style file "settings.ini" in the settings directory. Sections are named by the registry
// key and section ("Software\Kestrelworks\KORU"), values by the registry value names; the file
// is UTF-8, the engine's strings cp932. Every write replaces the file atomically.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace koru {

class Registry {
 public:
  Registry() = default;
  explicit Registry(std::string directory);

  const std::string& Directory() const { return directory_; }
  std::string FilePath() const;

  // Reloads the file (a missing file is an empty registry). False when it exists but cannot be
  // read; the registry is then empty and `error` says why.
  bool Load(std::string* error = nullptr);

  // cp932 values; `key` is the full key ("Software\Kestrelworks"), `section` the section name.
  std::string ReadString(const std::string& key, const std::string& section,
                         const std::string& name, const std::string& fallback) const;
  int ReadInt(const std::string& key, const std::string& section, const std::string& name,
              int fallback) const;
  bool Has(const std::string& key, const std::string& section, const std::string& name) const;

  bool WriteString(const std::string& key, const std::string& section, const std::string& name,
                   const std::string& value);
  bool WriteInt(const std::string& key, const std::string& section, const std::string& name,
                int value);
  // Several values of one section in one write of the file.
  bool WriteStrings(const std::string& key, const std::string& section,
                    const std::vector<std::pair<std::string, std::string>>& values);
  // The value names the section holds, in name order.
  std::vector<std::string> Names(const std::string& key, const std::string& section) const;

 private:
  bool Save();
  static std::string SectionName(const std::string& key, const std::string& section);

  std::string directory_;
  // section -> name -> UTF-8 value
  std::map<std::string, std::map<std::string, std::string>> values_;
};

// The default settings directory: $XDG_CONFIG_HOME/koru, or ~/.config/koru.
std::string DefaultSettingsDirectory();

}  // namespace koru
