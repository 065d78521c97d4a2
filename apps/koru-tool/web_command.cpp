// koru-tool web: a built game folder as a static web site that plays it in a browser.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "commands.h"
#include "platform/files.h"
#include "present/font_render.h"
#include "present/font_set.h"

namespace fs = std::filesystem;

namespace koru::tool {
namespace {

// The runtime's own files: the page, its loader and the engine built for WebAssembly.
const char* const kRuntimeFiles[] = {"index.html", "koru-page.js", "koru.js", "koru.wasm"};

// Reads the /proc/self/exe link to find the running program's folder. readlink adds no terminator,
// so the string is built from the returned length n, and one byte of the buffer is held back. On
// failure it returns ".", and the runtime search then looks relative to the working directory.
std::string ExecutableDirectory() {
  std::vector<char> buffer(4096);
  ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return ".";
  return fs::path(std::string(buffer.data(), static_cast<size_t>(n))).parent_path().string();
}

// A folder counts as a runtime only when every name in kRuntimeFiles is a regular file in it; one
// missing file, or a directory with that name, rejects the folder.
bool IsRuntime(const fs::path& dir) {
  for (const char* name : kRuntimeFiles) {
    if (!fs::is_regular_file(dir / name)) return false;
  }
  return true;
}

// Beside the program in a build tree (build/ next to build-web/), or installed.
fs::path FindRuntime() {
  const fs::path exe = ExecutableDirectory();
  // The first folder that passes IsRuntime wins, in this order. An empty path means none did, and
  // WebCommand reports that.
  for (const fs::path& dir : {exe / "web-runtime", exe / ".." / "build-web" / "runtime",
                              exe / ".." / "share" / "koru" / "web"}) {
    if (IsRuntime(dir)) return dir;
  }
  return {};
}

// What a game folder holds that a player never downloads: the engine's caches, saves and logs,
// the build cache, and temporary files.
bool Skipped(const fs::path& relative) {
  // Only the top-level component is compared, and case matters. "save/a.dat" is skipped, but
  // "data/save/a.dat" is kept.
  const std::string first = relative.begin()->string();
  if (first == "save" || first == ".koru-build") return true;
  const std::string name = relative.filename().string();
  std::string upper = name;
  // The engine's own files are matched in any letter case, so "_fontset.kru" is skipped as well.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (upper == "_FONTSET.KRU" || upper == "KORU_EXEC") return true;
  // ".tmp" may appear anywhere in the name, so "a.tmp.bak" is skipped too.
  return name.find(".tmp") != std::string::npos || name.find(".koru-tmp") != std::string::npos;
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Names the game's browser storage: the same game keeps its saves across new versions of the
// site as long as its configuration is the same.
std::string StorageId(const std::vector<uint8_t>& config) {
  // Each configuration byte is xored in and then multiplied, with unsigned wrap-around modulo 2^64
  // (64-bit FNV-1a). The result is printed as 16 zero-padded lowercase hex digits, so a changed
  // configuration normally gets a different storage.
  uint64_t hash = 1469598103934665603ull;
  for (uint8_t b : config) hash = (hash ^ b) * 1099511628211ull;
  char text[24];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

// Parent folders are made first, and the copy runs only if that worked. overwrite_existing lets a
// second run into the same OUT_DIR replace old files. On failure, error gets the target path and
// the reason, so error must not be null.
bool CopyOne(const fs::path& from, const fs::path& to, std::string* error) {
  std::error_code ec;
  fs::create_directories(to.parent_path(), ec);
  if (!ec) fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    *error = to.string() + ": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace

int WebCommand(const Args& args) {
  if (WantsHelp(args)) {
    std::puts(
        "usage: koru-tool web GAME_DIR OUT_DIR [--runtime DIR]\n"
        "Makes OUT_DIR a static web site that plays the built game in GAME_DIR in a browser:\n"
        "the engine built for WebAssembly (from DIR, by default the one `make web` built or\n"
        "the installed one), the game's files and the Japanese face. Upload OUT_DIR as it is\n"
        "to any web server. Prints the bytes a player downloads before the first frame.");
    return 0;
  }
  std::vector<std::string> positional;
  fs::path runtime;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--runtime") {
      // --runtime given as the last argument has no directory after it.
      if (i + 1 >= args.size()) return UsageError("--runtime needs a directory");
      runtime = args[++i];
    } else if (!args[i].empty() && args[i][0] == '-') {
      return UsageError("unknown option " + args[i]);
    } else {
      positional.push_back(args[i]);
    }
  }
  if (positional.size() != 2) return UsageError("web takes GAME_DIR and OUT_DIR");
  const fs::path game = positional[0];
  const fs::path out = positional[1];

  const std::string configName = FindFileNoCase(game.string(), "_CONFIG.KRU");
  if (configName.empty()) {
    return InputError(game.string() + " is not a built game folder (no _CONFIG.KRU)");
  }
  std::vector<uint8_t> config;
  std::string error;
  if (!ReadWholeFile(configName, &config, &error)) {
    return InputError(error);
  }
  if (runtime.empty()) {
    runtime = FindRuntime();
    if (runtime.empty()) {
      return InputError("no web runtime found: run `make web`, or give --runtime DIR");
    }
  } else if (!IsRuntime(runtime)) {
    return InputError(runtime.string() + " holds no web runtime (index.html, koru-page.js, " +
                      "koru.js, koru.wasm)");
  }
  // The faces the desktop gives the two default names: every message font of a game is one of
  // them or is found as one of them.
  FaceLocation face, mincho;
  if (!FindFace(kGothicFaceName, &face)) return InputError("no Japanese face found to package");
  // The Mincho face is shipped only when it is found and lives in a different file from the Gothic
  // face. When both names resolve to one file, only japanese.ttf is written.
  const bool haveMincho = FindFace(kMinchoFaceName, &mincho) && mincho.file != face.file;

  std::error_code ec;
  // Resolved even when OUT_DIR does not exist yet, so that an OUT_DIR inside GAME_DIR is left out
  // of the walk below and the site is not copied into itself.
  const fs::path outAbsolute = fs::weakly_canonical(out, ec);
  uint64_t total = 0;
  // The runtime files are copied first. Their sizes count toward the download total, but they are
  // not listed in the manifest.
  for (const char* name : kRuntimeFiles) {
    if (!CopyOne(runtime / name, out / name, &error)) return InputError(error);
    total += fs::file_size(runtime / name);
  }

  // The game's files, in a stable order, under game/; the face under font/.
  struct Entry {
    std::string path;
    uint64_t size;
  };
  std::vector<Entry> entries;
  std::vector<fs::path> files;
  // A walk error ends the loop through ec and is reported after it, not thrown.
  for (auto it = fs::recursive_directory_iterator(game, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    const fs::path relative = fs::relative(it->path(), game);
    if (it->is_directory()) {
      // disable_recursion_pending stops the descent into skipped folders and into the output
      // folder. Folders themselves are never copied, so an empty folder does not appear in the
      // site.
      if (Skipped(relative) || fs::weakly_canonical(it->path()) == outAbsolute) {
        it.disable_recursion_pending();
      }
      continue;
    }
    if (it->is_regular_file() && !Skipped(relative)) files.push_back(relative);
  }
  if (ec) return InputError(game.string() + ": " + ec.message());
  // Sorting makes the manifest independent of the order in which the file system lists entries, so
  // the same game gives the same manifest.
  std::sort(files.begin(), files.end());
  for (const fs::path& relative : files) {
    const fs::path target = out / "game" / relative;
    if (!CopyOne(game / relative, target, &error)) return InputError(error);
    // generic_string uses '/' separators. The size is read from the copied file.
    entries.push_back({"game/" + relative.generic_string(), fs::file_size(target)});
  }
  if (!CopyOne(face.file, out / "font" / "japanese.ttf", &error)) return InputError(error);
  entries.push_back({"font/japanese.ttf", fs::file_size(out / "font" / "japanese.ttf")});
  if (haveMincho) {
    if (!CopyOne(mincho.file, out / "font" / "japanese-mincho.ttf", &error)) {
      return InputError(error);
    }
    entries.push_back(
        {"font/japanese-mincho.ttf", fs::file_size(out / "font" / "japanese-mincho.ttf")});
  }

  // The manifest holds the storage id and each entry's path and size. The last entry has no
  // trailing comma.
  std::string manifest = "{\n  \"storage\": " + JsonString(StorageId(config)) + ",\n  \"files\": [\n";
  for (size_t i = 0; i < entries.size(); ++i) {
    manifest += "    {\"path\": " + JsonString(entries[i].path) +
                ", \"size\": " + std::to_string(entries[i].size) + "}" +
                (i + 1 < entries.size() ? ",\n" : "\n");
    total += entries[i].size;
  }
  manifest += "  ]\n}\n";
  // The total counts the runtime files, every manifest entry and the manifest itself.
  total += manifest.size();
  // The manifest is written last, after every file it lists is in place.
  if (!WriteFileAtomically((out / "koru-files.json").string(), manifest.data(), manifest.size(),
                           &error)) {
    return InputError(error);
  }
  std::printf("web site in %s: %zu game files; a player downloads %llu bytes (%.1f MB) before "
              "the first frame\n",
              out.string().c_str(), files.size(), static_cast<unsigned long long>(total),
              total / 1e6);
  return 0;
}

}  // namespace koru::tool
