#include "author/game_build.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "archive/archive_file.h"
#include "archive/picture_codec.h"
#include "core/game_config.h"
#include "platform/files.h"
#include "platform/png_file.h"
#include "platform/text_encoding.h"
#include "script/build_tool.h"
#include "script/compiler.h"
#include "sound/wady.h"
#include "sound/wav_file.h"

namespace koru {
namespace {

namespace fs = std::filesystem;

constexpr char kCacheFolder[] = ".koru-build";

// One output of the build: its path relative to OUT and its whole content.
struct Output {
  std::string path;
  std::vector<uint8_t> bytes;
};

// The files of `folder` with extension `ext` (compared without case), sorted by name.
std::vector<fs::path> FilesOf(const fs::path& folder, const std::string& ext) {
  std::vector<fs::path> files;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return files;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (!entry.is_regular_file(ec)) continue;
    std::string e = entry.path().extension().string();
    std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return std::tolower(c); });
    if (e == ext) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// A source's identity for the cache: its size and a hash of its bytes (generated sources are
// often written again unchanged), plus anything else the encoding depends on.
std::string Stamp(const fs::path& file, const std::string& extra) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(file.string(), &bytes, nullptr)) return "";
  uint64_t hash = 0xCBF29CE484222325ULL;  // FNV-1a
  for (uint8_t b : bytes) hash = (hash ^ b) * 0x100000001B3ULL;
  return std::to_string(bytes.size()) + " " + std::to_string(hash) + " " + extra;
}

std::string ReadText(const fs::path& file) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(file.string(), &bytes, nullptr, 1 << 16)) return "";
  return std::string(bytes.begin(), bytes.end());
}

// The archive name of a source file: its name without extension, in cp932, upper-cased.
bool EntryName(const fs::path& file, std::string* name, std::string* error) {
  if (!Utf8ToCp932(file.stem().string(), name)) {
    *error = "the name has no cp932 form";
    return false;
  }
  *name = UpperCaseCp932(*name);
  return true;
}

// Encodes a set of sources through the cache with `jobs` threads. `encode` turns one source
// into its entry (or an error); a source whose stamp matches its cached entry is not encoded.
class CachedEncoder {
 public:
  using Encode = std::function<bool(const fs::path&, std::vector<uint8_t>*, std::string*)>;

  CachedEncoder(fs::path cache, const GameBuildOptions& options, GameBuildResult* result)
      : cache_(std::move(cache)), options_(options), result_(result) {}

  // Entries in the order of `files`; false when any failed (errors are in the result).
  bool Run(const std::string& stage, const std::string& folder, const std::vector<fs::path>& files,
           const std::vector<std::string>& extras, const Encode& encode,
           std::vector<ArchiveWriteEntry>* entries) {
    entries->assign(files.size(), ArchiveWriteEntry{});
    std::set<std::string> names;
    bool ok = true;
    for (size_t i = 0; i < files.size(); ++i) {
      std::string error;
      if (!EntryName(files[i], &(*entries)[i].name, &error)) {
        // reported below
      } else if (!names.insert((*entries)[i].name).second) {
        error = "a second entry of this name would never be found";
      }
      if (!error.empty()) {
        result_->errors.push_back(folder + "/" + files[i].filename().string() + ": " + error);
        ok = false;
      }
    }
    if (!ok) return false;
    std::error_code ec;
    fs::create_directories(cache_ / folder, ec);
    std::atomic<size_t> next{0};
    std::atomic<int> done{0};
    std::mutex mutex;
    auto work = [&](bool reporter) {
      for (size_t i = next++; i < files.size(); i = next++) {
        const fs::path cached = cache_ / folder / (files[i].filename().string() + ".entry");
        const fs::path stampFile = cache_ / folder / (files[i].filename().string() + ".stamp");
        const std::string stamp = Stamp(files[i], extras[i]);
        std::vector<uint8_t> bytes;
        std::string error;
        bool fromCache = !stamp.empty() && ReadText(stampFile) == stamp &&
                         ReadWholeFile(cached.string(), &bytes, nullptr);
        bool good = fromCache;
        if (!fromCache) {
          good = encode(files[i], &bytes, &error);
          if (good) {
            WriteFileAtomically(cached.string(), bytes.data(), bytes.size());
            WriteFileAtomically(stampFile.string(), stamp.data(), stamp.size());
          }
        }
        {
          std::lock_guard<std::mutex> lock(mutex);
          if (!good) {
            result_->errors.push_back(folder + "/" + files[i].filename().string() + ": " + error);
            ok = false;
          } else {
            (*entries)[i].bytes = std::move(bytes);
            if (!fromCache) ++result_->encoded;
          }
          ++done;
          if (reporter && options_.progress) options_.progress(stage, done, int(files.size()));
        }
      }
    };
    std::vector<std::thread> threads;
    for (int t = 1; t < std::max(options_.jobs, 1); ++t) threads.emplace_back(work, false);
    work(true);
    for (std::thread& t : threads) t.join();
    if (options_.progress) options_.progress(stage, int(files.size()), int(files.size()));
    return ok;
  }

 private:
  fs::path cache_;
  const GameBuildOptions& options_;
  GameBuildResult* result_;
};

bool EncodePictureFile(const fs::path& file, std::vector<uint8_t>* entry, std::string* error) {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  if (!ReadPng(file.string(), &width, &height, &pixels, error)) return false;
  *entry = EncodePicture(pixels.data(), width, height);
  if (entry->empty()) {
    *error = std::to_string(width) + "x" + std::to_string(height) + " is too large for a picture";
    return false;
  }
  return true;
}

bool EncodeMusicFile(const fs::path& file, std::vector<uint8_t>* entry, std::string* error) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(file.string(), &bytes, error, size_t(1) << 30)) return false;
  WavData wav;
  if (!ParseWav(bytes.data(), bytes.size(), &wav, error)) return false;
  fs::path loopFile = file;
  loopFile.replace_extension(".loop");
  long long loopStart = 0;
  const std::string loopText = ReadText(loopFile);
  if (!loopText.empty()) loopStart = std::atoll(loopText.c_str());
  WadyEncoded encoded;
  if (!EncodeWady(wav.samples, wav.channels, wav.rate, static_cast<uint32_t>(loopStart), 0,
                  &encoded, error)) {
    return false;
  }
  *entry = std::move(encoded.bytes);
  return true;
}

void BuildScripts(const fs::path& folder, const GameConfig& config, GameBuildResult* result,
                  std::vector<Output>* outputs) {
  ScriptList list;
  std::string error;
  if (!MakeScriptList(folder.string(), &list, &error)) {
    result->errors.push_back("scripts: " + error);
    return;
  }
  if (list.names.empty()) {
    result->errors.push_back("scripts: no script sources (*.S)");
    return;
  }
  ScriptDefinitions globals;
  const bool haveGlobals = LoadGlobalDefinitions(list, true, &globals, &error);
  if (!error.empty()) result->errors.push_back("scripts: " + error);
  CompileOptions options;
  options.utf8 = true;
  options.noPageWait = config.entries[91] != 0;
  options.globals = haveGlobals ? &globals : nullptr;
  ScriptCompiler compiler;
  std::vector<PackedScript> scripts;
  for (size_t i = 0; i < list.names.size(); ++i) {
    std::vector<uint8_t> source;
    if (!ReadWholeFile(list.paths[i], &source, &error, size_t(64) << 20)) {
      result->errors.push_back(error);
      continue;
    }
    CompileResult compiled = compiler.Compile(source.data(), source.size(), options);
    for (const CompileError& e : compiled.errors) {
      result->errors.push_back("scripts/" + Cp932ToUtf8(FormatCompileError(list.names[i], e)));
    }
    if (!compiled.ok) {
      result->errors.push_back("scripts/" + Cp932ToUtf8(list.names[i]) +
                               ".S: the script is too large to store");
      continue;
    }
    scripts.push_back({list.names[i], std::move(compiled.entry)});
  }
  std::vector<uint8_t> archive;
  if (!result->errors.empty()) return;
  if (!BuildScriptArchive(scripts, &archive, &error)) {
    result->errors.push_back("scripts: " + error);
    return;
  }
  outputs->push_back({kScriptArchiveName, std::move(archive)});
}

void PackArchive(ArchiveFamily family, const char* name, std::vector<ArchiveWriteEntry> entries,
                 GameBuildResult* result, std::vector<Output>* outputs) {
  std::vector<uint8_t> archive;
  std::string error;
  if (!BuildArchive(family, entries, &archive, &error)) {
    result->errors.push_back(std::string(name) + ": " + error);
    return;
  }
  outputs->push_back({name, std::move(archive)});
}

// The loose sound files of one folder, copied as they are.
void CopySounds(const fs::path& from, const std::string& to, std::vector<Output>* outputs,
                GameBuildResult* result) {
  for (const fs::path& file : FilesOf(from, ".ogg")) {
    Output output{to + "/" + file.filename().string(), {}};
    std::string error;
    if (!ReadWholeFile(file.string(), &output.bytes, &error)) {
      result->errors.push_back(error);
      continue;
    }
    outputs->push_back(std::move(output));
  }
}

}  // namespace

bool BuildGame(const std::string& sourceDirectory, const std::string& outDirectory,
               const GameBuildOptions& options, GameBuildResult* result) {
  const fs::path src(sourceDirectory), out(outDirectory);
  std::vector<Output> outputs;

  // The configuration first: the script build reads it.
  GameConfig config;
  {
    std::vector<uint8_t> text;
    std::string error;
    if (!ReadWholeFile((src / "config.ini").string(), &text, &error, 1 << 20)) {
      result->errors.push_back("config.ini: " + error);
    } else if (!GameConfigFromText(std::string(text.begin(), text.end()), &config, &error)) {
      result->errors.push_back("config.ini: " + error);
    } else {
      outputs.push_back({"_CONFIG.KRU", WriteGameConfig(config)});
    }
  }
  BuildScripts(src / "scripts", config, result, &outputs);

  std::error_code ec;
  CachedEncoder encoder(out / kCacheFolder, options, result);
  const std::vector<fs::path> pictures = FilesOf(src / "pictures", ".png");
  std::vector<ArchiveWriteEntry> entries;
  if (pictures.empty()) result->errors.push_back("pictures: no pictures (*.png)");
  if (encoder.Run("pictures", "pictures", pictures, std::vector<std::string>(pictures.size()),
                  EncodePictureFile, &entries)) {
    PackArchive(ArchiveFamily::kPictures, "kr_gra.kru", std::move(entries), result, &outputs);
  }
  const std::vector<fs::path> music = FilesOf(src / "music", ".wav");
  std::vector<std::string> loops;
  for (fs::path file : music) loops.push_back(ReadText(file.replace_extension(".loop")));
  if (!music.empty() && encoder.Run("music", "music", music, loops, EncodeMusicFile, &entries)) {
    PackArchive(ArchiveFamily::kPlain, "kr_bgm.kru", std::move(entries), result, &outputs);
  }
  const std::vector<fs::path> movies = FilesOf(src / "movies", ".mpg");
  if (!movies.empty()) {
    std::vector<ArchiveWriteEntry> movieEntries;
    std::set<std::string> names;
    for (const fs::path& file : movies) {
      ArchiveWriteEntry entry;
      std::string error;
      if (!EntryName(file, &entry.name, &error) ||
          !ReadWholeFile(file.string(), &entry.bytes, &error)) {
        result->errors.push_back("movies/" + file.filename().string() + ": " + error);
        continue;
      }
      movieEntries.push_back(std::move(entry));
    }
    PackArchive(ArchiveFamily::kPlain, "kr_anim.kru", std::move(movieEntries), result, &outputs);
  }
  CopySounds(src / "voice", "kr_cv", &outputs, result);
  CopySounds(src / "effects", "kr_se", &outputs, result);
  if (!result->errors.empty()) return false;

  // Everything is in memory and sound: write what changed.
  if (!MakeDirectories(out.string())) {
    result->errors.push_back(out.string() + ": cannot be made");
    return false;
  }
  std::set<std::string> kept;
  for (const Output& output : outputs) {
    const fs::path path = out / output.path;
    kept.insert(path.lexically_normal().string());
    std::vector<uint8_t> existing;
    if (ReadWholeFile(path.string(), &existing, nullptr) && existing == output.bytes) continue;
    fs::create_directories(path.parent_path(), ec);
    std::string error;
    if (!WriteFileAtomically(path.string(), output.bytes.data(), output.bytes.size(), &error)) {
      result->errors.push_back(error);
      return false;
    }
    result->written.push_back(output.path);
  }
  // Sounds whose sources are gone leave the game too.
  for (const char* folder : {"kr_cv", "kr_se"}) {
    for (const fs::path& file : FilesOf(out / folder, ".ogg")) {
      if (!kept.count(file.lexically_normal().string())) fs::remove(file, ec);
    }
  }
  return true;
}

}  // namespace koru
