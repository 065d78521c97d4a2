// koru-tool pack, list and extract: building and inspecting resource archives.
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "archive/archive_file.h"
#include "archive/archives.h"
#include "archive/picture_codec.h"
#include "commands.h"
#include "platform/files.h"
#include "platform/text_encoding.h"

namespace koru::tool {
namespace {

constexpr char kPackHelp[] =
    "usage: koru-tool pack --family scripts|pictures|jpeg|plain [--keep-extension] OUT.kru "
    "[FILES...]\n"
    "Builds an archive from FILES, in the order given; with no FILES the archive is empty.\n"
    "Entry names are the file names without their directory and without their extension,\n"
    "upper-cased: a compiled script main.cmp becomes MAIN, a picture bg01.kpic becomes BG01,\n"
    "music m07.wady becomes M07 and a movie op.mpg becomes OP (the names the engine looks up).\n"
    "--keep-extension keeps the extension in the name.\n"
    "Families:\n"
    "  scripts   compiled scripts (magic KRN0); each file must be a whole compiled script, and\n"
    "            each entry's base index is the sum of the line counts of the scripts before it\n"
    "  pictures  compressed picture entries (magic KRP1); each must decode\n"
    "  jpeg      the JPEG picture archive (picture magic, contents not checked)\n"
    "  plain     music, compressed music and movies (no magic test; written as KRD0)\n"
    "The archive is written to a temporary file and renamed into place.";

constexpr char kListHelp[] =
    "usage: koru-tool list [--family scripts|pictures|plain] ARCHIVE\n"
    "Prints one line per entry: name, size and offset, separated by tabs, and for script\n"
    "archives the base index as a fourth column. The layout is taken from the archive's magic\n"
    "(KRN0 scripts, KR?1 pictures, anything else plain) unless --family is given.";

constexpr char kExtractHelp[] =
    "usage: koru-tool extract [--family scripts|pictures|plain] ARCHIVE NAME OUT\n"
    "Writes the first entry called NAME (letter case not significant) to the file OUT.";

// Only '/' counts as a separator. "dir/sub/bg01.kpic" gives "bg01.kpic", a path with no slash
// comes back whole, and "dir/" gives an empty string.
std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Cuts at the last dot only. "main.cmp" gives "main", "a.b.kpic" gives "a.b", and "noext" comes
// back unchanged.
std::string WithoutExtension(const std::string& name) {
  size_t dot = name.find_last_of('.');
  // A leading dot names a hidden file, not an extension.
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// Assembles a 32-bit value from four bytes, least significant first: bytes 10 00 00 00 give 16.
// The caller must make sure four bytes are readable at p.
uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Takes "--family F" out of `args`. False (after printing the usage error) for a bad value.
bool TakeFamilyOption(Args& args, std::optional<ArchiveFamily>* family, int* status) {
  // Only the first "--family" is removed. A second one stays in args, so the caller's count of
  // remaining arguments rejects it.
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--family") continue;
    if (i + 1 >= args.size()) {
      *status = UsageError("--family needs a value");
      return false;
    }
    *family = ArchiveFamilyFromName(args[i + 1]);
    if (!*family) {
      *status = UsageError("unknown family " + args[i + 1]);
      return false;
    }
    // The flag and its value are erased together, so the caller sees only positional arguments.
    // The function returns at once because the erase has shifted the indices.
    args.erase(args.begin() + i, args.begin() + i + 2);
    return true;
  }
  // With no --family, *family and *status are left as the caller set them, so the family stays
  // empty.
  return true;
}

}  // namespace

// Every input is read and checked before anything is written. Any failure returns before the
// output file is touched, and the archive appears in a single atomic write at the end.
int PackCommand(const Args& argsIn) {
  if (WantsHelp(argsIn)) {
    std::puts(kPackHelp);
    return 0;
  }
  Args args = argsIn;
  std::string familyName;
  bool keepExtension = false;
  Args positional;
  // Options may appear anywhere, but an unknown dash argument is rejected only before the first
  // positional. After OUT.kru, a file named "-x" is taken as an input, and "-" alone is always
  // positional.
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--family") {
      if (i + 1 >= args.size()) return UsageError("--family needs a value");
      familyName = args[++i];
    } else if (args[i] == "--keep-extension") {
      keepExtension = true;
    } else if (args[i].size() > 1 && args[i][0] == '-' && positional.empty()) {
      return UsageError("unknown option " + args[i]);
    } else {
      positional.push_back(args[i]);
    }
  }
  if (familyName.empty()) return UsageError("pack needs --family (see pack --help)");
  // "jpeg" is not a family of its own. It builds a kPictures archive but skips the decode check
  // that plain pictures get below.
  const bool jpeg = familyName == "jpeg";
  std::optional<ArchiveFamily> family =
      jpeg ? std::optional(ArchiveFamily::kPictures) : ArchiveFamilyFromName(familyName);
  if (!family) return UsageError("unknown family " + familyName);
  // positional[0] is the archive to write, and the rest are inputs in order. With no inputs the
  // loop does nothing and an empty archive is built.
  if (positional.empty()) return UsageError("pack needs an output archive");
  const std::string out = positional[0];

  std::vector<ArchiveWriteEntry> entries;
  // Duplicates are detected on the final stored name, after cp932 conversion and upper-casing. So
  // "bg01.kpic" and "BG01.png" both become BG01, and the second is rejected.
  std::set<std::string> names;
  std::string error;
  for (size_t i = 1; i < positional.size(); ++i) {
    const std::string& path = positional[i];
    std::string base = BaseName(path);
    if (!keepExtension) base = WithoutExtension(base);
    std::string name;
    // File names and the command line are UTF-8; archive names are cp932.
    if (!Utf8ToCp932(base, &name)) return InputError(path + ": file name has no cp932 form");
    name = UpperCaseCp932(name);
    if (!names.insert(name).second) {
      return InputError(path + ": a second entry named " + base + " would never be found");
    }
    ArchiveWriteEntry entry;
    entry.name = name;
    if (!ReadWholeFile(path, &entry.bytes, &error)) return InputError(error);
    // The first four bytes give the body length L, and the file must be exactly L +
    // kCompiledHeaderSize bytes long. Widening L to 64 bits keeps a length near 2^32 from wrapping
    // the sum into a false match.
    if (*family == ArchiveFamily::kScripts) {
      // The build tool copies exactly the size the compiled header states; a file of any other
      // length is not a compiled script.
      if (entry.bytes.size() < kCompiledHeaderSize ||
          static_cast<uint64_t>(ReadU32(entry.bytes.data())) + kCompiledHeaderSize !=
              entry.bytes.size()) {
        return InputError(path + ": not a compiled script (its header does not match its size)");
      }
    } else if (*family == ArchiveFamily::kPictures && !jpeg) {
      // The decoded picture is thrown away; decoding only proves the bytes are a valid picture
      // entry.
      DecodedPicture picture;
      if (!DecodePictureBytes(entry.bytes.data(), entry.bytes.size(), &picture, &error)) {
        return InputError(path + ": not a picture entry: " + error);
      }
    }
    // Entries keep command-line order, which is the order they take in the archive.
    entries.push_back(std::move(entry));
  }
  // Base indexes are filled in only once every script is read, because each entry's index is the
  // sum of the line counts of the scripts before it.
  if (*family == ArchiveFamily::kScripts && !ComputeScriptBaseIndexes(&entries, &error)) {
    return InputError(error);
  }
  std::vector<uint8_t> archive;
  // The whole archive is built in memory first. A build error therefore stops before any file is
  // written, and an existing OUT is left as it was.
  if (!BuildArchive(*family, entries, &archive, &error)) return InputError(out + ": " + error);
  if (!WriteFileAtomically(out, archive.data(), archive.size(), &error)) return InputError(error);
  return 0;
}

int ListCommand(const Args& argsIn) {
  if (WantsHelp(argsIn)) {
    std::puts(kListHelp);
    return 0;
  }
  Args args = argsIn;
  std::optional<ArchiveFamily> family;
  int status = 0;
  // After --family is stripped, exactly one argument, the archive path, must remain.
  if (!TakeFamilyOption(args, &family, &status)) return status;
  if (args.size() != 1) return UsageError("list takes one archive");
  ArchiveIndexFile file;
  std::string error;
  // Any read status other than kRead counts as failure, and the error text from the read is
  // printed.
  if (ReadArchiveIndexFile(args[0], family, &file, &error) != IndexReadStatus::kRead) {
    return InputError(error);
  }
  for (const ArchiveEntry& e : file.entries) {
    // Names are stored in cp932 and converted to UTF-8 for printing. Size and offset are printed
    // in decimal.
    std::string line =
        Cp932ToUtf8(e.name) + "\t" + std::to_string(e.size) + "\t" + std::to_string(e.offset);
    // Tests the family recorded in the index that was read, not the option, which may be empty.
    if (file.family == ArchiveFamily::kScripts) line += "\t" + std::to_string(e.baseIndex);
    std::puts(line.c_str());
  }
  return 0;
}

int ExtractCommand(const Args& argsIn) {
  if (WantsHelp(argsIn)) {
    std::puts(kExtractHelp);
    return 0;
  }
  Args args = argsIn;
  std::optional<ArchiveFamily> family;
  int status = 0;
  if (!TakeFamilyOption(args, &family, &status)) return status;
  if (args.size() != 3) return UsageError("extract takes ARCHIVE NAME OUT");
  std::string name;
  // The name is converted to cp932 to match stored names; it is passed on without being
  // upper-cased here.
  if (!Utf8ToCp932(args[1], &name)) return InputError(args[1] + ": name has no cp932 form");
  std::vector<uint8_t> bytes;
  std::string error;
  if (!ReadArchiveEntryByName(args[0], family, name, &bytes, &error)) {
    return InputError(error);
  }
  // OUT is written only after the whole entry has been read, so a failed lookup creates no file.
  if (!WriteFileAtomically(args[2], bytes.data(), bytes.size(), &error)) return InputError(error);
  return 0;
}

}  // namespace koru::tool
