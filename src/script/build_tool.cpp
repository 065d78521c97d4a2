/*
 * Builds the game's scripts when the engine runs in developer configuration. It lists the sources,
 * compiles each into a ".CMP" file next to it, then packs the compiled files into the script
 * archive. RunScriptBuild drives the whole build. MakeScriptList takes the names from the list
 * file when the directory has one, and otherwise from every ".S" file, with "_start" first.
 * LoadGlobalDefinitions reads the definitions script once, so that every compile sees its
 * definitions. CompileFile skips or compiles each source, and PackScriptArchive reads each
 * compiled file back, trims it to the size its header gives, checks that it installs, and writes
 * the archive. A script that fails is reported and counted, and the build goes on.
 */
#include "script/build_tool.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "archive/archive_file.h"
#include "archive/archives.h"
#include "debug/error_report.h"
#include "platform/files.h"
#include "platform/text_encoding.h"
#include "script/script_slot.h"

namespace koru {
namespace {

namespace fs = std::filesystem;

// 64 MiB, the limit on reading a source or compiled file.
constexpr size_t kMaxSourceBytes = size_t(64) << 20;

// Returns false so that callers can write `return Fail(...)`. A null error pointer drops the
// message.
bool Fail(std::string* error, const std::string& message) {
  if (error) *error = message;
  return false;
}

// Needs at least one character before the extension: "a.s" passes, ".S" does not.
bool HasScriptExtension(const std::string& fileName) {
  return fileName.size() > 2 && fileName[fileName.size() - 2] == '.' &&
         (fileName.back() == 'S' || fileName.back() == 's');
}

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

// Adds one script: `fileName` is the source's name on disk (UTF-8), `name` the script's name.
bool AddScript(const std::string& name, const std::string& path, ScriptList* list,
               std::string* error) {
  std::string cp932;
  // Names are kept in cp932. Duplicates are found by comparing upper-cased cp932 against every
  // name already listed, so "Intro" and "INTRO" clash.
  if (!Utf8ToCp932(name, &cp932)) return Fail(error, "script name " + name + " is not cp932");
  const std::string key = UpperCaseCp932(cp932);
  for (const std::string& other : list->names) {
    if (UpperCaseCp932(other) == key) {
      return Fail(error, "two scripts are named " + name + " (names are compared upper-cased)");
    }
  }
  list->names.push_back(cp932);
  list->paths.push_back(path);
  return true;
}

bool ListFromFile(const std::string& directory, const std::string& listPath, ScriptList* list,
                  std::string* error) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(listPath, &bytes, error, 1u << 20)) return false;
  std::string text(bytes.begin(), bytes.end());
  // A UTF-8 byte order mark at the start is dropped so that it does not become part of the first
  // name.
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  size_t start = 0;
  int lineNumber = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    ++lineNumber;
    std::string entry = Trim(text.substr(start, end - start));
    start = end + 1;
    // Blank lines and lines starting with ';' or "//" are skipped.
    if (entry.empty() || entry[0] == ';' || entry.starts_with("//")) continue;
    std::string name = entry, fileName = entry + ".S";
    // Example: "intro" looks for "intro.S", while "intro.s" is taken as written and names the
    // script "intro".
    if (HasScriptExtension(entry)) {
      name = entry.substr(0, entry.size() - 2);
      fileName = entry;
    }
    std::string path = FindFileNoCase(directory, fileName);
    // The first list line without a source fails the whole list and names that line.
    if (path.empty()) {
      return Fail(error, listPath + " line " + std::to_string(lineNumber) + ": no source " +
                             fileName + " in " + directory);
    }
    if (!AddScript(name, path, list, error)) return false;
  }
  return true;
}

std::string UpperAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

bool ReadSource(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
  return ReadWholeFile(path, bytes, error, kMaxSourceBytes);
}

}  // namespace

bool MakeScriptList(const std::string& directory, ScriptList* list, std::string* error) {
  list->names.clear();
  list->paths.clear();
  if (!DirectoryExists(directory)) return Fail(error, directory + " is not a directory");
  std::string listPath = FindFileNoCase(directory, kScriptListFileName);
  if (!listPath.empty()) return ListFromFile(directory, listPath, list, error);

  std::vector<std::pair<std::string, std::string>> found;  // name, path
  std::error_code ec;
  for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const std::string fileName = it->path().filename().string();
    if (!HasScriptExtension(fileName)) continue;
    found.emplace_back(fileName.substr(0, fileName.size() - 2), it->path().string());
  }
  if (ec) return Fail(error, directory + ": " + ec.message());
  // "_start" first, then by name as the engine compares names: upper-cased.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    const std::string ka = UpperAscii(a.first), kb = UpperAscii(b.first);
    const bool sa = ka == "_START", sb = kb == "_START";
    if (sa != sb) return sa;
    return ka != kb ? ka < kb : a.first < b.first;
  });
  for (const auto& [name, path] : found) {
    if (!AddScript(name, path, list, error)) return false;
  }
  return true;
}

std::string CompiledPathOf(const std::string& sourcePath) {
  if (sourcePath.empty()) return "CMP";
  // Drops the last character of the path, so "intro.S" becomes "intro.CMP".
  return sourcePath.substr(0, sourcePath.size() - 1) + "CMP";
}

bool LoadGlobalDefinitions(const ScriptList& list, ScriptDefinitions* definitions,
                           std::string* error) {
  *definitions = ScriptDefinitions();
  for (size_t i = 0; i < list.names.size(); ++i) {
    // Only the first listed name matching the definitions script is read.
    if (UpperCaseCp932(list.names[i]) != kDefinitionsScriptName) continue;
    std::vector<uint8_t> bytes;
    if (!ReadSource(list.paths[i], &bytes, error)) return false;
    std::vector<std::string> lines;
    std::vector<CompileError> ignored;  // reported when "_DEF" itself is compiled
    ReadSourceLines(bytes.data(), bytes.size(), &lines, &ignored);
    *definitions = ParseGlobalDefinitions(lines);
    return true;
  }
  // False with an empty error means there is no definitions script. The caller reports only a
  // non-empty error, which comes from a failed read.
  if (error) error->clear();
  return false;
}

CompileFileStatus CompileFile(ScriptCompiler& compiler, const std::string& name,
                              const std::string& sourcePath, int mode,
                              const CompileOptions& options, ErrorReporter& reporter,
                              std::vector<CompileError>* errors, std::string* error) {
  const std::string compiledPath = CompiledPathOf(sourcePath);
  if (mode == kCompileChanged) {
    std::error_code e1, e2;
    auto sourceTime = fs::last_write_time(sourcePath, e1);
    auto compiledTime = fs::last_write_time(compiledPath, e2);
    // The compile is skipped only when the source is strictly older than the compiled file. Equal
    // times, or a time that cannot be read (such as a missing compiled file), lead to a compile.
    if (!e1 && !e2 && sourceTime < compiledTime) return CompileFileStatus::kUpToDate;
  }
  std::vector<uint8_t> source;
  if (!ReadSource(sourcePath, &source, error)) return CompileFileStatus::kFailed;
  CompileResult result =
      CompileAndReport(compiler, name, source.data(), source.size(), options, reporter);
  if (errors) *errors = result.errors;
  // Nothing is written here, so an earlier compiled file stays as it was, and packing will use it.
  if (result.encoding == SourceEncoding::kUnreadable) {
    Fail(error, sourcePath + ": neither UTF-8 nor cp932; nothing written");
    return CompileFileStatus::kFailed;
  }
  if (!result.ok) {
    Fail(error, sourcePath + ": the script does not fit a compiled script; nothing written");
    return CompileFileStatus::kFailed;
  }
  if (!WriteFileAtomically(compiledPath, result.entry.data(), result.entry.size(), error)) {
    return CompileFileStatus::kFailed;
  }
  return CompileFileStatus::kCompiled;
}

bool BuildScriptArchive(const std::vector<PackedScript>& scripts, std::vector<uint8_t>* archive,
                        std::string* error) {
  std::vector<ArchiveWriteEntry> entries;
  entries.reserve(scripts.size());
  for (const PackedScript& script : scripts) {
    ScriptSlot check;
    std::string why;
    // Each entry is test-installed into a scratch slot, so a script the engine would refuse stops
    // the archive from being built.
    if (!InstallScriptEntry(script.entry.data(), script.entry.size(), &check, &why)) {
      return Fail(error, "script " + Cp932ToUtf8(script.name) + " would be refused: " + why);
    }
    entries.push_back({script.name, script.entry, 0});
  }
  if (!ComputeScriptBaseIndexes(&entries, error)) return false;
  return BuildArchive(ArchiveFamily::kScripts, entries, archive, error);
}

bool PackScriptArchive(const ScriptList& list, const std::string& archivePath, std::string* error) {
  std::vector<PackedScript> scripts;
  for (size_t i = 0; i < list.names.size(); ++i) {
    const std::string path = CompiledPathOf(list.paths[i]);
    std::vector<uint8_t> bytes;
    std::string why;
    if (!ReadWholeFile(path, &bytes, &why, kMaxSourceBytes)) {
      return Fail(error, "no compiled file for script " + Cp932ToUtf8(list.names[i]) + ": " + why);
    }
    // The entry is the header plus the size its header gives; anything after it is not ours.
    if (bytes.size() < kCompiledHeaderSize) {
      return Fail(error, path + " is shorter than a compiled script header");
    }
    // The size is little-endian in the first four header bytes. Example: 10 02 00 00 gives 528, so
    // the entry is kCompiledHeaderSize + 528 bytes. The 64-bit sum cannot overflow.
    const uint64_t size =
        kCompiledHeaderSize + (uint64_t{bytes[0]} | uint64_t{bytes[1]} << 8 |
                               uint64_t{bytes[2]} << 16 | uint64_t{bytes[3]} << 24);
    if (size > bytes.size()) return Fail(error, path + " is shorter than its header says");
    bytes.resize(size);
    scripts.push_back({list.names[i], std::move(bytes)});
  }
  std::vector<uint8_t> archive;
  if (!BuildScriptArchive(scripts, &archive, error)) return false;
  return WriteFileAtomically(archivePath, archive.data(), archive.size(), error);
}

ScriptBuildReport RunScriptBuild(const std::string& gameDirectory, int mode,
                                 ErrorReporter& reporter, const ScriptBuildSettings& settings) {
  ScriptBuildReport report;
  // Outside developer configuration, or for a mode other than 2 or 3, the report comes back with
  // ran false.
  if (!reporter.developer || (mode != 2 && mode != 3)) return report;
  report.ran = true;
  const std::string sourceDirectory =
      settings.sourceDirectory.empty() ? gameDirectory : settings.sourceDirectory;
  ScriptList list;
  std::string error;
  if (!MakeScriptList(sourceDirectory, &list, &error)) {
    reporter.Report("script build: " + error);
    return report;
  }
  // The global definitions are read once per build, before the first script is compiled.
  ScriptDefinitions globals;
  CompileOptions options;
  options.noPageWait = settings.noPageWait;
  if (LoadGlobalDefinitions(list, &globals, &error)) {
    options.globals = &globals;
  } else if (!error.empty()) {
    reporter.Report("script build: " + error);
  }
  ScriptCompiler compiler;
  std::vector<CompileError> errors;
  for (size_t i = 0; i < list.names.size(); ++i) {
    // Mode 2 passes 1 and mode 3 passes 2; only the value equal to kCompileChanged skips sources
    // that are up to date.
    switch (CompileFile(compiler, list.names[i], list.paths[i], mode - 1, options, reporter,
                        &errors, &error)) {
      case CompileFileStatus::kUpToDate:
        ++report.upToDate;
        break;
      case CompileFileStatus::kCompiled:
        ++report.compiled;
        break;
      case CompileFileStatus::kFailed:
        ++report.failed;
        reporter.Report("script build: " + error);
        break;
    }
    // Up-to-date files leave errors empty, because CompileFile returns before filling it, and the
    // clear keeps one file's errors out of the next file's count.
    report.compileErrors += static_cast<int>(errors.size());
    errors.clear();
  }
  // An existing archive keeps the letter case of its name; otherwise a new one is made in the game
  // directory.
  std::string archivePath = FindFileNoCase(gameDirectory, kScriptArchiveName);
  if (archivePath.empty()) archivePath = JoinPath(gameDirectory, kScriptArchiveName);
  // Packing runs even after failed compiles, and any script that lacks a compiled file makes the
  // packing fail.
  if (PackScriptArchive(list, archivePath, &error)) {
    report.packed = true;
  } else {
    reporter.Report("script build: " + error);
  }
  return report;
}

}  // namespace koru
