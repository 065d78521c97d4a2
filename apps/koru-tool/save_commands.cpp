// koru-tool save show FILE and save check DIR: the save files of a game, read with the engine's
// own format code.
#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "commands.h"
#include "core/game_config.h"
#include "debug/error_report.h"
#include "platform/files.h"
#include "platform/text_encoding.h"
#include "save/save_format.h"

namespace koru::tool {
namespace {

// Inspects a game's save files with the engine's save-format code. save show reads one file and
// prints it either as the global file or as a slot. The global view shows flag counts, E flags, G
// values and a count of non-zero bytes; the slot view shows strings, backlog and non-zero
// variables. A file counts as global when its name gives slot 0, or when its name gives no slot
// and its size equals kGlobalFileSize. Slot files are parsed using only the thumbnail pixel count
// their size implies, so reading them needs no configuration. save check reads every saveNN.sav in
// a folder, judges slot sizes against the configured thumbnail or else the folder's most common
// size, and exits 1 when any file is damaged.
constexpr size_t kMaxBytes = size_t(64) << 20;

// "saveNN.sav" -> NN, else -1.
int SlotNumberOf(const std::string& name) {
  int n = -1;
  char tail[8] = {};
  // The length must be exactly 10, so only two-digit names pass. %2d would also accept " 7" or
  // "+7", which is why both characters are checked as digits below: "save 7.sav" gives -1.
  if (name.size() != 10 || std::sscanf(name.c_str(), "save%2d.%3s", &n, tail) != 2) return -1;
  // Slot numbers run 0..90: "save12.sav" gives 12, while "save91.sav" and "save12.bak" give -1.
  if (std::string(tail) != "sav" || n < 0 || n > 90) return -1;
  if (!std::isdigit(static_cast<unsigned char>(name[4])) ||
      !std::isdigit(static_cast<unsigned char>(name[5]))) {
    return -1;
  }
  return n;
}

std::string BaseName(const std::string& path) {
  // Only '/' separates folders here; a path without one is returned whole.
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A printable one-line form of a cp932 string (line feeds shown as "\n").
std::string Shown(const std::string& cp932) {
  // Converts to UTF-8 first and only then escapes line feeds, so each "\n" in the output stands
  // for one line break in the text.
  std::string s = Cp932ToUtf8(cp932), out;
  for (char c : s) {
    if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

// The thumbnail's pixel count a slot file of `size` bytes implies, or -1.
int64_t ThumbPixels(size_t size) {
  // The size must be the fixed part plus a whole number of 4-byte pixels: a file 400 bytes over
  // kSlotFixedSize implies 100 pixels, while 402 over gives -1.
  if (size < kSlotFixedSize || (size - kSlotFixedSize) % 4 != 0) return -1;
  return static_cast<int64_t>((size - kSlotFixedSize) / 4);
}

bool ParseAnySlot(const std::vector<uint8_t>& bytes, SlotData* slot, std::string* why) {
  const int64_t pixels = ThumbPixels(bytes.size());
  // The count is passed on as an int, so anything above INT32_MAX is refused along with sizes that
  // are not whole pixels.
  if (pixels < 0 || pixels > INT32_MAX) {
    *why = "a slot file has 100018 bytes plus 4 per thumbnail pixel; this one has " +
           std::to_string(bytes.size());
    return false;
  }
  // The pixel count is all that reading needs; the thumbnail's shape is the configuration's.
  return ParseSlotFile(bytes.data(), bytes.size(), static_cast<int>(pixels), 1, slot, why);
}

// Prints each non-zero element of a variable bank as letter, index and value, for example "  V12 =
// 5". Values are printed through int, and first shifts the printed index, though every call here
// leaves it at 0.
template <typename T, size_t N>
void PrintNonZero(char letter, const std::array<T, N>& bank, size_t first = 0) {
  for (size_t i = 0; i < N; ++i) {
    if (bank[i] != 0) std::printf("  %c%zu = %d\n", letter, first + i, static_cast<int>(bank[i]));
  }
}

int ShowGlobal(const std::vector<uint8_t>& bytes) {
  const GlobalFileStatus status = CheckGlobalFile(bytes.data(), bytes.size());
  std::printf("global save file: %s\n", GlobalFileStatusText(status));
  // Only a wrong size stops here, because the fixed offsets below would read past the data. Any
  // other status that is not kOk still prints the contents and ends with status 1.
  if (status == GlobalFileStatus::kWrongSize) return 1;
  // Counts set bits over n bytes from offset; the flag counts below are divided by 8 because each
  // byte holds eight flags.
  auto countBits = [&bytes](size_t offset, size_t n) {
    int count = 0;
    for (size_t i = 0; i < n; ++i) count += __builtin_popcount(bytes[offset + i]);
    return count;
  };
  std::printf("read flags set: %d\n", countBits(kGlobalReadFlagsOffset, kReadFlagCount / 8));
  std::printf("gallery flags set: %d\n", countBits(kGlobalGalleryOffset, kGalleryFlagCount / 8));
  std::printf("reserved flags set: %d\n",
              countBits(kGlobalReservedFlagsOffset, kReservedFlagCount / 8));
  std::printf("E flags set:");
  // Flag n is bit n % 8 of byte n / 8, lowest bit first: E10 is bit 2 of byte 1.
  for (int n = 0; n < kEBankSize; ++n) {
    if (bytes[kGlobalEOffset + n / 8] & (1 << (n % 8))) std::printf(" E%d", n);
  }
  std::printf("\nG values:\n");
  for (int n = 0; n < kGBankSize; ++n) {
    const uint8_t* p = &bytes[kGlobalGOffset + 4 * n];
    // Each G value is a little-endian 32-bit integer. The fourth byte is widened to uint32_t
    // before the 24-bit shift so it cannot overflow int, and bytes FF FF FF FF read as -1.
    const auto v = static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24);
    if (v != 0) std::printf("  G%d = %d\n", n, v);
  }
  int nonZero = 0;
  // Counts the non-zero bytes from kGlobalBOffset to the end of the file, which the line below
  // reports as the B20000-B29999 range.
  for (size_t i = kGlobalBOffset; i < kGlobalFileSize; ++i) nonZero += bytes[i] != 0;
  std::printf("B20000-B29999 non-zero: %d\n", nonZero);
  return status == GlobalFileStatus::kOk ? 0 : 1;
}

int ShowSlot(const std::vector<uint8_t>& bytes) {
  SlotData slot;
  std::string why;
  if (!ParseAnySlot(bytes, &slot, &why)) return InputError("damaged slot file: " + why);
  static const char* const kNames[] = {"background", "overlay", "rule picture"};
  std::printf("caption: %s\n", Shown(slot.caption).c_str());
  std::printf("script: %s at offset %d\n",
              FormatScriptLine(Shown(slot.strings[kSlotStringScript]), slot.vars.s[850]).c_str(),
              slot.vars.s[802]);
  std::printf("call depth %d, block depth %d\n", slot.vars.s[800], slot.vars.s[801]);
  // The ten call-stack strings follow kSlotStringCallStack; empty ones are skipped, so the printed
  // indexes may have gaps.
  for (int i = 0; i < 10; ++i) {
    const std::string& name = slot.strings[kSlotStringCallStack + i];
    if (!name.empty()) std::printf("call stack %d: %s\n", i, Shown(name).c_str());
  }
  for (int i = 0; i < 3; ++i) {
    std::printf("%s: %s\n", kNames[i], Shown(slot.strings[kSlotStringBackground + i]).c_str());
  }
  // Prints the non-empty strings of a run of count slot strings starting at first, numbered from 0
  // within the run.
  auto list = [&slot](const char* what, int first, int count) {
    for (int i = 0; i < count; ++i) {
      const std::string& name = slot.strings[first + i];
      if (!name.empty()) std::printf("%s %d: %s\n", what, i, Shown(name).c_str());
    }
  };
  list("sprite", kSlotStringSprites, 15);
  std::printf("speaker: %s\n", Shown(slot.strings[kSlotStringSpeaker]).c_str());
  std::printf("last voice: %s\n", Shown(slot.strings[kSlotStringLastVoice]).c_str());
  std::printf("message: %s\n", Shown(slot.strings[kSlotStringMessage]).c_str());
  list("name", kSlotStringNames, 10);
  std::printf("loop effect: %s\n", Shown(slot.strings[kSlotStringLoopEffect]).c_str());
  list("object", kSlotStringObjects, 32);
  std::printf("face: %s\n", Shown(slot.strings[kSlotStringFace]).c_str());
  std::printf("text window: %s\n", Shown(slot.strings[kSlotStringTextWindow]).c_str());
  std::printf("thumbnail: %zu pixels\n", slot.thumbnail.size());
  std::printf("backlog: %zu entries, newest first\n", slot.backlog.size());
  for (size_t i = 0; i < slot.backlog.size(); ++i) {
    const SlotBacklogEntry& e = slot.backlog[i];
    std::printf("  %zu: [%s] [%s] %s\n", i, Shown(e.scene).c_str(), Shown(e.voice).c_str(),
                Shown(e.text).c_str());
  }
  std::printf("non-zero variables:\n");
  PrintNonZero('V', slot.vars.v);
  PrintNonZero('B', slot.vars.b);
  // The F bank is stored as bits, eight per byte, so it is printed bit by bit instead of with
  // PrintNonZero.
  for (int n = 0; n < kFBankSize; ++n) {
    if (slot.vars.f[n / 8] & (1 << (n % 8))) std::printf("  F%d = 1\n", n);
  }
  PrintNonZero('D', slot.vars.d);
  PrintNonZero('R', slot.vars.r);
  PrintNonZero('L', slot.vars.l);
  PrintNonZero('S', slot.vars.s);
  return 0;
}

}  // namespace

int SaveShowCommand(const Args& args) {
  if (WantsHelp(args)) {
    std::puts(
        "usage: koru-tool save show FILE\n"
        "Prints a slot file's caption, script position, header strings, backlog and non-zero\n"
        "variables, or a global file's (save00.sav) checksum state, flag counts and G values.");
    return 0;
  }
  if (args.size() != 1) return UsageError("save show takes one file");
  std::vector<uint8_t> bytes;
  std::string why;
  if (!ReadWholeFile(args[0], &bytes, &why, kMaxBytes)) return InputError(why);
  // "save00.sav" is always global whatever its size, and "save03.sav" is always a slot. A name
  // outside the saveNN.sav form, like "backup.sav", is global only at exactly kGlobalFileSize
  // bytes.
  const bool global = SlotNumberOf(BaseName(args[0])) == 0 ||
                      (SlotNumberOf(BaseName(args[0])) < 0 && bytes.size() == kGlobalFileSize);
  return global ? ShowGlobal(bytes) : ShowSlot(bytes);
}

int SaveCheckCommand(const Args& args) {
  if (WantsHelp(args)) {
    std::puts(
        "usage: koru-tool save check [--config _CONFIG.KRU] DIR\n"
        "Checks every save file of a save folder (sizes, header, the global checksum) and names\n"
        "the damaged ones; exit status 1 when one is. With --config the slot size is the one\n"
        "the game's thumbnail size gives; without it, every slot must have the same size.");
    return 0;
  }
  std::string dir, configPath;
  for (size_t i = 0; i < args.size(); ++i) {
    // A trailing "--config" with no value falls through to the next branch and is reported as an
    // unknown option.
    if (args[i] == "--config" && i + 1 < args.size()) {
      configPath = args[++i];
    } else if (!args[i].empty() && args[i][0] == '-') {
      return UsageError("unknown option " + args[i]);
    } else if (dir.empty()) {
      dir = args[i];
    } else {
      return UsageError("save check takes one folder");
    }
  }
  if (dir.empty()) return UsageError("save check takes a folder");
  int64_t expectedSize = -1;
  if (!configPath.empty()) {
    std::vector<uint8_t> bytes;
    std::string why;
    GameConfig config;
    if (!ReadWholeFile(configPath, &bytes, &why, 1 << 20) ||
        !ParseGameConfig(bytes.data(), bytes.size(), &config, &why)) {
      return InputError(why);
    }
    // With a configuration, the expected slot size comes from the configured thumbnail width and
    // height, not from the files found.
    expectedSize = static_cast<int64_t>(SlotFileSize(config.ThumbWidth(), config.ThumbHeight()));
  }
  DIR* d = ::opendir(dir.c_str());
  if (!d) return InputError(dir + ": not a readable folder");
  std::map<int, std::string> files;
  std::vector<std::string> leftovers;
  while (dirent* entry = ::readdir(d)) {
    const std::string name = entry->d_name;
    const int n = SlotNumberOf(name);
    // The map is keyed by slot number, so the report below comes out in slot order with save00
    // first.
    if (n >= 0) files[n] = name;
    // Leftover files are listed after the slots but never counted as damaged and never change the
    // exit status.
    if (name.find(".koru-tmp") != std::string::npos || name.find(".pending") != std::string::npos) {
      leftovers.push_back(name);
    }
  }
  ::closedir(d);
  // Without a configuration, the most common slot size is taken as the right one.
  if (expectedSize < 0) {
    // Only strictly larger counts replace the best, and sizes are visited in ascending order, so a
    // tie keeps the smaller size. With no slot files, expectedSize stays -1.
    std::map<int64_t, int> sizes;
    for (const auto& [n, name] : files) {
      // Slot 0 is the global file and is left out of the slot-size vote.
      if (n != 0) ++sizes[FileSize(dir + "/" + name)];
    }
    int best = 0;
    for (const auto& [size, count] : sizes) {
      if (count > best) best = count, expectedSize = size;
    }
  }
  int damaged = 0;
  for (const auto& [n, name] : files) {
    std::vector<uint8_t> bytes;
    std::string why;
    bool ok = ReadWholeFile(dir + "/" + name, &bytes, &why, kMaxBytes);
    // The global file is judged only by CheckGlobalFile's status; the status text is stored in why
    // even when it is fine, but is printed only for damage.
    if (ok && n == 0) {
      const GlobalFileStatus status = CheckGlobalFile(bytes.data(), bytes.size());
      ok = status == GlobalFileStatus::kOk;
      why = GlobalFileStatusText(status);
    } else if (ok) {
      SlotData slot;
      // A size mismatch is reported without parsing, so the message names both sizes.
      if (static_cast<int64_t>(bytes.size()) != expectedSize) {
        ok = false;
        why = std::to_string(bytes.size()) + " bytes where the slots have " +
              std::to_string(expectedSize);
      } else {
        ok = ParseAnySlot(bytes, &slot, &why);
      }
    }
    std::printf("%s: %s\n", name.c_str(), ok ? "ok" : ("DAMAGED: " + why).c_str());
    damaged += ok ? 0 : 1;
  }
  for (const std::string& name : leftovers) {
    std::printf("%s: an interrupted write; the engine finishes or removes it at start-up\n",
                name.c_str());
  }
  std::printf("%zu save files, %d damaged\n", files.size(), damaged);
  // Exits 1 when any save file is damaged; interrupted writes alone leave the status at 0.
  return damaged ? 1 : 0;
}

}  // namespace koru::tool
