/*
 * Turns an author's source tree into game outputs held in memory, then writes them. BuildGame
 * parses the configuration first and then compiles the scripts. Pictures and music go through
 * CachedEncoder, which spreads the encoding over threads and reuses a stored entry when the
 * source's stamp is unchanged. Voices and effects use the same encoder in check-only mode. Every
 * stage appends its faults to the shared GameBuildResult instead of stopping, and the write pass
 * starts only if that list is still empty: it skips outputs whose bytes already match the disk,
 * then prunes sounds whose sources are gone.
 */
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
#include "sound/movie.h"
#include "sound/ogg_sound.h"
#include "sound/wady.h"
#include "sound/wav_file.h"

namespace koru {
namespace {

namespace fs = std::filesystem;

// Lives under OUT, so the cache survives between builds into the same folder. It holds, per source
// folder, one ".entry" and one ".stamp" file for each source.
constexpr char kCacheFolder[] = ".koru-build";

// One output of the build: its path relative to OUT and its whole content.
struct Output {
  // Relative to OUT and may include a subfolder, as "kr_cv/NAME.ogg" does for copied sounds;
  // BuildGame joins it to OUT and makes the parent folder before writing.
  std::string path;
  std::vector<uint8_t> bytes;
};

// The files of `folder` with extension `ext` (compared without case), sorted by name.
std::vector<fs::path> FilesOf(const fs::path& folder, const std::string& ext) {
  std::vector<fs::path> files;
  std::error_code ec;
  // A missing or unreadable folder gives no files rather than an error; callers that need files
  // report the empty list themselves.
  if (!fs::is_directory(folder, ec)) return files;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (!entry.is_regular_file(ec)) continue;
    std::string e = entry.path().extension().string();
    std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return std::tolower(c); });
    // Only the file's side is lowered, so `ext` must be passed lower-case with its dot: ".PNG" on
    // disk matches ".png".
    if (e == ext) files.push_back(entry.path());
  }
  // Sorting makes the entry order and the order of cache work independent of how the directory
  // lists its files.
  std::sort(files.begin(), files.end());
  return files;
}

// A source's identity for the cache: its size and a hash of its bytes (generated sources are
// often written again unchanged), plus anything else the encoding depends on.
std::string Stamp(const fs::path& file, const std::string& extra) {
  std::vector<uint8_t> bytes;
  // An unreadable source gives the empty stamp, which Run never treats as a match, so the source
  // goes to `encode` and reports its own read error there.
  if (!ReadWholeFile(file.string(), &bytes, nullptr)) return "";
  uint64_t hash = 0xCBF29CE484222325ULL;  // FNV-1a
  for (uint8_t b : bytes) hash = (hash ^ b) * 0x100000001B3ULL;
  // The same text is written to the ".stamp" file and compared with it, so any change in size,
  // bytes or `extra` makes a miss.
  return std::to_string(bytes.size()) + " " + std::to_string(hash) + " " + extra;
}

std::string ReadText(const fs::path& file) {
  std::vector<uint8_t> bytes;
  // Reads at most 64 KiB. A failed read gives "", which never equals a non-empty stamp and, as a
  // loop text, stands for no loop file.
  if (!ReadWholeFile(file.string(), &bytes, nullptr, 1 << 16)) return "";
  return std::string(bytes.begin(), bytes.end());
}

// The archive name of a source file: its name without extension, in cp932, upper-cased.
bool EntryName(const fs::path& file, std::string* name, std::string* error) {
  // A name with characters cp932 cannot hold is refused before any encoding, since archive names
  // are stored in cp932.
  if (!Utf8ToCp932(file.stem().string(), name)) {
    *error = "the name has no cp932 form";
    return false;
  }
  *name = UpperCaseCp932(*name);
  return true;
}

// Encodes a set of sources through the cache with `jobs` threads. `encode` turns one source
// into its entry (or an error); a source whose stamp matches its cached entry is not encoded.
// Sources copied as they are (sounds) are only checked: the cache keeps their stamp, and a
// source whose stamp matches is taken without being checked again.
class CachedEncoder {
 public:
  using Encode = std::function<bool(const fs::path&, std::vector<uint8_t>*, std::string*)>;

  // `options` is held by reference, so it must outlive the encoder. `result` collects errors and
  // the encoded count from every Run.
  CachedEncoder(fs::path cache, const GameBuildOptions& options, GameBuildResult* result)
      : cache_(std::move(cache)), options_(options), result_(result) {}

  // Entries in the order of `files`; false when any failed (errors are in the result).
  bool Run(const std::string& stage, const std::string& folder, const std::vector<fs::path>& files,
           const std::vector<std::string>& extras, const Encode& encode,
           std::vector<ArchiveWriteEntry>* entries, bool checkOnly = false) {
    // The entries are sized up front so each worker fills only its own slot by index, and the
    // order matches `files` whatever order the threads finish in.
    entries->assign(files.size(), ArchiveWriteEntry{});
    std::set<std::string> names;
    bool ok = true;
    for (size_t i = 0; i < files.size(); ++i) {
      std::string error;
      // All names are settled before any thread starts. A single name fault stops the whole stage,
      // so nothing is encoded for a folder whose entries could not all be found.
      if (!EntryName(files[i], &(*entries)[i].name, &error)) {
        // reported below
      } else if (!names.insert((*entries)[i].name).second) {
        // For example "Bg01.png" and "BG01.png" both become "BG01"; the second one in sorted order
        // is the file reported.
        error = "a second entry of this name would never be found";
      }
      if (!error.empty()) {
        result_->errors.push_back(folder + "/" + files[i].filename().string() + ": " + error);
        ok = false;
      }
    }
    if (!ok) return false;
    std::error_code ec;
    // An error making the folder is not reported. The cache writes below would then leave no
    // files, and the next build encodes these sources again.
    fs::create_directories(cache_ / folder, ec);
    // Each fetch-and-increment of `next` claims one file, so every file is taken by exactly one
    // thread without splitting the list in advance.
    std::atomic<size_t> next{0};
    std::atomic<int> done{0};
    std::mutex mutex;
    // Only the calling thread passes reporter=true, so progress is called from that thread alone,
    // while `done` counts files finished by all threads.
    auto work = [&](bool reporter) {
      for (size_t i = next++; i < files.size(); i = next++) {
        const fs::path cached = cache_ / folder / (files[i].filename().string() + ".entry");
        const fs::path stampFile = cache_ / folder / (files[i].filename().string() + ".stamp");
        const std::string stamp = Stamp(files[i], extras[i]);
        std::vector<uint8_t> bytes;
        std::string error;
        // A hit needs a non-empty stamp equal to the stored one and a readable payload. In
        // check-only mode the payload is the source itself, since no copy is kept.
        bool fromCache = !stamp.empty() && ReadText(stampFile) == stamp &&
                         ReadWholeFile((checkOnly ? files[i] : cached).string(), &bytes, nullptr);
        bool good = fromCache;
        if (!fromCache) {
          // On a miss, `encode` runs outside the lock, so threads encode in parallel; only the
          // merge below is serialized.
          good = encode(files[i], &bytes, &error);
          if (good) {
            if (!checkOnly) WriteFileAtomically(cached.string(), bytes.data(), bytes.size());
            // The stamp is written after the entry. A build stopped between the two writes leaves
            // a stamp that does not match the current source, so the next build encodes again
            // rather than trusting a half-written pair.
            WriteFileAtomically(stampFile.string(), stamp.data(), stamp.size());
          }
        }
        {
          // The lock guards the shared result, `ok`, the progress callback and the move into each
          // slot. Errors therefore appear in finishing order, not file order.
          std::lock_guard<std::mutex> lock(mutex);
          if (!good) {
            result_->errors.push_back(folder + "/" + files[i].filename().string() + ": " + error);
            ok = false;
          } else {
            (*entries)[i].bytes = std::move(bytes);
            // `encoded` counts only real encodings; cache hits and checked sounds leave it alone.
            if (!fromCache && !checkOnly) ++result_->encoded;
          }
          ++done;
          if (reporter && options_.progress) options_.progress(stage, done, int(files.size()));
        }
      }
    };
    std::vector<std::thread> threads;
    // A jobs value of 0 or less counts as 1. With jobs = 4, three threads are started and the
    // caller is the fourth worker.
    for (int t = 1; t < std::max(options_.jobs, 1); ++t) threads.emplace_back(work, false);
    work(true);
    for (std::thread& t : threads) t.join();
    // The reporter calls only after its own files, so files finished last by other threads would
    // go unreported; this call closes the stage at total of total.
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
  // EncodePicture signals a size it cannot store with an empty result. This turns it into an error
  // naming the size as WIDTHxHEIGHT.
  if (entry->empty()) {
    *error = std::to_string(width) + "x" + std::to_string(height) + " is too large for a picture";
    return false;
  }
  return true;
}

// The loop start of the music `wav` from the ".loop" file beside it: a whole number of sample
// frames, alone on its line (blank lines pass); 0 without the file. False, naming the line, for
// anything else: the loop would silently start at the beginning.
bool ReadLoopStart(const fs::path& wav, uint32_t* frames, std::string* error) {
  *frames = 0;
  fs::path loopFile = wav;
  loopFile.replace_extension(".loop");
  std::error_code ec;
  // With no loop file the loop start stays 0. An error while testing for the file also counts as
  // no file.
  if (!fs::exists(loopFile, ec)) return true;
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(loopFile.string(), &bytes, error, 1 << 16)) return false;
  const std::string text(bytes.begin(), bytes.end());
  bool found = false;
  size_t start = 0;
  for (int line = 1; start <= text.size(); ++line) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string value = text.substr(start, end - start);
    start = end + 1;
    // Trimming spaces, tabs and CR lets Windows line ends and indented numbers pass.
    const size_t a = value.find_first_not_of(" \t\r"), b = value.find_last_not_of(" \t\r");
    if (a == std::string::npos) continue;
    value = value.substr(a, b - a + 1);
    const std::string where = "line " + std::to_string(line);
    // A second non-blank line is refused, even one that repeats the same number.
    if (found) {
      *error = where + ": one number only (the loop start in sample frames)";
      return false;
    }
    // At most ten digits keeps stoull from overflowing, and the range test below then refuses
    // values past 32 bits, such as "4294967296". Signs, "0x" and decimal points fail the digit
    // test.
    const bool digits =
        value.size() <= 10 && value.find_first_not_of("0123456789") == std::string::npos;
    const unsigned long long number = digits ? std::stoull(value) : 0;
    if (!digits || number > 0xFFFFFFFFull) {
      *error = where + ": the loop start is a whole number of sample frames, not \"" + value + "\"";
      return false;
    }
    *frames = static_cast<uint32_t>(number);
    found = true;
  }
  return true;
}

bool EncodeMusicFile(const fs::path& file, std::vector<uint8_t>* entry, std::string* error) {
  std::vector<uint8_t> bytes;
  // Accepts up to 1 GiB of WAV data.
  if (!ReadWholeFile(file.string(), &bytes, error, size_t(1) << 30)) return false;
  WavData wav;
  if (!ParseWav(bytes.data(), bytes.size(), &wav, error)) return false;
  uint32_t loopStart = 0;
  // BuildGame has already read this loop file. On a cache hit this function never runs, which is
  // why that earlier read exists.
  if (!ReadLoopStart(file, &loopStart, error)) return false;
  // Frames are samples per channel: 88200 interleaved stereo samples are 44100 frames. A channel
  // count of 0 gives 0 frames.
  const size_t frames = wav.channels > 0 ? wav.samples.size() / size_t(wav.channels) : 0;
  // Loop start 0 always passes; any other value must be a frame inside the sound. With 44100
  // frames, 44099 passes and 44100 fails.
  if (loopStart > 0 && loopStart >= frames) {
    *error = "the loop start " + std::to_string(loopStart) + " of " + file.stem().string() +
             ".loop is not before its last sample frame (" + std::to_string(frames) + " frames)";
    return false;
  }
  WadyEncoded encoded;
  if (!EncodeWady(wav.samples, wav.channels, wav.rate, loopStart, 0, &encoded, error)) {
    return false;
  }
  *entry = std::move(encoded.bytes);
  return true;
}

// Music n is the entry "M%02d" of the music archive, so its source must be named so: "M01.wav"
// is music 1, "M123.wav" music 123. False, with why, for a name the engine would never play.
bool IsMusicName(const std::string& stem, std::string* why) {
  std::string upper = stem;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Lengths 2 to 6 allow "M" plus one to five digits, so stoi below cannot overflow. One-digit
  // names pass here only to fail the format check.
  const bool digits = upper.size() >= 2 && upper.size() <= 6 && upper[0] == 'M' &&
                      upper.find_first_not_of("0123456789", 1) == std::string::npos;
  if (!digits) {
    *why = "never played: music n is named M01.wav, M02.wav, ... (M and two or more digits)";
    return false;
  }
  const int number = std::stoi(upper.substr(1));
  char expected[16];
  // The canonical name is M with at least two digits, zero-padded. "m7" gives 7 and "M07" ≠ "M7",
  // so it is refused; "M007" is refused the same way; "m123" gives "M123" and passes, since the
  // upper-cased stem is compared.
  std::snprintf(expected, sizeof expected, "M%02d", number);
  if (number == 0) {
    *why = "never played: music 0 stops the music; the first is M01.wav";
    return false;
  }
  if (upper != expected) {
    *why = "never played: music " + std::to_string(number) + " is " + expected + ".wav";
    return false;
  }
  return true;
}

// Files of a source folder that the build would pass over without a word: another extension
// than the folder's own. Hidden files and editors' backups ("~") are left alone.
void RefuseStrayFiles(const fs::path& folder, const std::string& name,
                      const std::vector<std::string>& extensions, GameBuildResult* result) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return;
  std::vector<std::string> stray;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string file = entry.path().filename().string();
    // Hidden and backup names are skipped before the type test, so they are never reported,
    // whatever kind of entry they are.
    if (file.empty() || file[0] == '.' || file.back() == '~') continue;
    // Subfolders and other non-regular entries are not reported either.
    if (!entry.is_regular_file(ec)) continue;
    std::string ext = entry.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    // `extensions` must be lower-case with dots. A file without an extension has "" and is stray.
    if (std::find(extensions.begin(), extensions.end(), ext) == extensions.end()) {
      stray.push_back(file);
    }
  }
  // Sorting puts the errors in name order.
  std::sort(stray.begin(), stray.end());
  std::string wanted;
  // For example {".wav", ".loop"} gives "*.wav and *.loop".
  for (const std::string& ext : extensions) wanted += (wanted.empty() ? "*" : " and *") + ext;
  for (const std::string& file : stray) {
    result->errors.push_back(name + "/" + file + ": never read: the build takes " + wanted +
                             " from " + name + "/");
  }
}

bool CheckOggFile(const fs::path& file, std::vector<uint8_t>* bytes, std::string* error) {
  std::vector<int16_t> pcm;
  // Decoding proves the engine's decoder accepts the file; the decoded samples are then discarded.
  if (!DecodeOggFile(file.string(), &pcm, error)) {
    *error = "not a sound the engine plays: " + *error;
    return false;
  }
  // The entry is the file's own bytes, later copied out unchanged.
  return ReadWholeFile(file.string(), bytes, error);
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
  // Names are compared upper-cased in cp932, so "_Start.S" counts. A missing start script does not
  // stop compiling, so its error is listed with the others.
  if (std::none_of(list.names.begin(), list.names.end(), [](const std::string& name) {
        return UpperCaseCp932(name) == UpperCaseCp932(kStartScriptName);
      })) {
    result->errors.push_back(std::string("scripts: no ") + kStartScriptName +
                             ".S: the story begins there, and the game would not start");
  }
  ScriptDefinitions globals;
  // A fault in the global definitions is reported, but compiling goes on, without globals when
  // none could be loaded.
  const bool haveGlobals = LoadGlobalDefinitions(list, &globals, &error);
  if (!error.empty()) result->errors.push_back("scripts: " + error);
  CompileOptions options;
  // A nonzero configuration entry 91 turns on noPageWait. This is why BuildGame parses the
  // configuration first; if parsing failed, the GameConfig stays as it was constructed.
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
    // One compiler serves every script, and each source's errors are formatted with that script's
    // name.
    CompileResult compiled = compiler.Compile(source.data(), source.size(), options);
    for (const CompileError& e : compiled.errors) {
      result->errors.push_back(FormatCompileError(list.names[i], e));
    }
    if (compiled.encoding == SourceEncoding::kUnreadable) continue;  // its error names the line
    if (!compiled.ok) {
      result->errors.push_back("scripts/" + Cp932ToUtf8(list.names[i]) +
                               ".S: the script is too large to store");
      continue;
    }
    scripts.push_back({list.names[i], std::move(compiled.entry)});
  }
  std::vector<uint8_t> archive;
  // This checks every error so far, including config.ini ones, so any earlier fault also leaves
  // the script archive unbuilt.
  if (!result->errors.empty()) return;
  if (!BuildScriptArchive(scripts, &archive, &error)) {
    result->errors.push_back("scripts: " + error);
    return;
  }
  outputs->push_back({kScriptArchiveName, std::move(archive)});
}

// Entries are taken by value so callers move their vector in. A failed pack adds a named error and
// no output.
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

// The loose sound files of one folder, copied as they are once the engine's decoder has read
// each (a file that only bears the name would play nothing).
void CopySounds(CachedEncoder& encoder, const fs::path& from, const std::string& folder,
                const std::string& to, std::vector<Output>* outputs) {
  // An empty or missing folder gives no outputs and no error, unlike pictures.
  const std::vector<fs::path> files = FilesOf(from, ".ogg");
  std::vector<ArchiveWriteEntry> entries;
  // Each file gets an empty extra, so only its size and bytes decide a cache hit. The stage name
  // and the folder are the same string, such as "voice".
  if (files.empty() || !encoder.Run(folder, folder, files, std::vector<std::string>(files.size()),
                                    CheckOggFile, &entries, true)) {
    return;
  }
  for (size_t i = 0; i < files.size(); ++i) {
    // Outputs keep the source file name with its case and ".ogg", not the upper-cased entry name;
    // the entry names served only the duplicate check.
    outputs->push_back({to + "/" + files[i].filename().string(), std::move(entries[i].bytes)});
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
    // Reads at most 1 MiB. A read or parse failure is recorded, and the build goes on to collect
    // the other faults.
    if (!ReadWholeFile((src / "config.ini").string(), &text, &error, 1 << 20)) {
      result->errors.push_back("config.ini: " + error);
    } else if (!GameConfigFromText(std::string(text.begin(), text.end()), &config, &error)) {
      result->errors.push_back("config.ini: " + error);
    } else {
      // What is written is WriteGameConfig's form of the parsed configuration, not the source
      // text.
      outputs.push_back({"_CONFIG.KRU", WriteGameConfig(config)});
    }
  }
  // Scripts are compiled even when the configuration failed, so their errors are collected in the
  // same run.
  BuildScripts(src / "scripts", config, result, &outputs);

  std::error_code ec;
  // The cache sits inside OUT, and Run creates its folders even in a build that ends up writing
  // nothing else.
  CachedEncoder encoder(out / kCacheFolder, options, result);
  const std::vector<fs::path> pictures = FilesOf(src / "pictures", ".png");
  std::vector<ArchiveWriteEntry> entries;
  // The stage still runs and may pack an empty archive into `outputs`; the recorded error keeps it
  // from being written.
  if (pictures.empty()) result->errors.push_back("pictures: no pictures (*.png)");
  if (encoder.Run("pictures", "pictures", pictures, std::vector<std::string>(pictures.size()),
                  EncodePictureFile, &entries)) {
    PackArchive(ArchiveFamily::kPictures, "kr_gra.kru", std::move(entries), result, &outputs);
  }
  // The stray-file checks stop nothing themselves; their errors only block the final write.
  RefuseStrayFiles(src / "pictures", "pictures", {".png"}, result);
  RefuseStrayFiles(src / "music", "music", {".wav", ".loop"}, result);
  RefuseStrayFiles(src / "movies", "movies", {".mpg"}, result);
  RefuseStrayFiles(src / "voice", "voice", {".ogg"}, result);
  RefuseStrayFiles(src / "effects", "effects", {".ogg"}, result);

  // Music: only the names the engine asks for, each loop start read before anything is encoded
  // (a cached entry would otherwise hide a loop file that cannot be read).
  std::vector<fs::path> music;
  std::vector<std::string> loops;
  std::set<std::string> wavStems;
  // `wavStems` takes every WAV, well named or not, so a loop file beside a misnamed WAV is blamed
  // on the WAV alone.
  for (const fs::path& file : FilesOf(src / "music", ".wav")) {
    std::string why;
    uint32_t loopStart = 0;
    wavStems.insert(file.stem().string());
    if (!IsMusicName(file.stem().string(), &why)) {
      result->errors.push_back("music/" + file.filename().string() + ": " + why);
    } else if (!ReadLoopStart(file, &loopStart, &why)) {
      result->errors.push_back("music/" + file.stem().string() + ".loop: " + why);
    } else {
      music.push_back(file);
      fs::path loopFile = file;
      // The loop text becomes the cache extra, so editing only M01.loop re-encodes M01 even though
      // the WAV is unchanged. A missing loop file gives "".
      loops.push_back(ReadText(loopFile.replace_extension(".loop")));
    }
  }
  for (const fs::path& loop : FilesOf(src / "music", ".loop")) {
    // Stems are compared with case, so "m01.loop" beside "M01.wav" is reported as having no WAV.
    if (!wavStems.count(loop.stem().string())) {
      result->errors.push_back("music/" + loop.filename().string() + ": no " +
                               loop.stem().string() + ".wav beside it");
    }
  }
  // `entries` was moved into the picture archive, and Run reassigns it before use. A music folder
  // with no accepted files packs no archive and raises no error.
  if (!music.empty() && encoder.Run("music", "music", music, loops, EncodeMusicFile, &entries)) {
    PackArchive(ArchiveFamily::kPlain, "kr_bgm.kru", std::move(entries), result, &outputs);
  }
  const std::vector<fs::path> movies = FilesOf(src / "movies", ".mpg");
  if (!movies.empty()) {
    std::vector<ArchiveWriteEntry> movieEntries;
    std::set<std::string> names;
    // Movies bypass the cache and the threads: each is name-checked, checked by the movie decoder
    // and stored whole. A failing file is left out and reported, and the remaining ones are still
    // packed.
    for (const fs::path& file : movies) {
      ArchiveWriteEntry entry;
      std::string error;
      if (!EntryName(file, &entry.name, &error) || !CheckMovieFile(file.string(), &error) ||
          !ReadWholeFile(file.string(), &entry.bytes, &error)) {
        result->errors.push_back("movies/" + file.filename().string() + ": " + error);
        continue;
      }
      movieEntries.push_back(std::move(entry));
    }
    PackArchive(ArchiveFamily::kPlain, "kr_anim.kru", std::move(movieEntries), result, &outputs);
  }
  CopySounds(encoder, src / "voice", "voice", "kr_cv", &outputs);
  CopySounds(encoder, src / "effects", "effects", "kr_se", &outputs);
  // Every stage has run by now. A single error anywhere leaves OUT as it was, apart from the cache
  // folder.
  if (!result->errors.empty()) return false;

  // Everything is in memory and sound: write what changed.
  if (!MakeDirectories(out.string())) {
    result->errors.push_back(out.string() + ": cannot be made");
    return false;
  }
  // `kept` holds normalized full paths, so the comparison with the directory listing below is not
  // thrown off by "." parts or doubled separators.
  std::set<std::string> kept;
  for (const Output& output : outputs) {
    const fs::path path = out / output.path;
    kept.insert(path.lexically_normal().string());
    std::vector<uint8_t> existing;
    // An output equal to the file on disk is neither rewritten nor listed in `written`, so a
    // rebuild with no changes writes nothing.
    if (ReadWholeFile(path.string(), &existing, nullptr) && existing == output.bytes) continue;
    fs::create_directories(path.parent_path(), ec);
    std::string error;
    if (!WriteFileAtomically(path.string(), output.bytes.data(), output.bytes.size(), &error)) {
      result->errors.push_back(error);
      // A write failure stops at once: outputs before it are already replaced, and later ones are
      // not.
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
