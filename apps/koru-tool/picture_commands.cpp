// koru-tool picture encode and picture decode: PNG files to and from compressed picture entries.
#include <cstdio>
#include <string>
#include <vector>

#include "archive/archives.h"
#include "archive/picture_codec.h"
#include "commands.h"
#include "platform/files.h"
#include "platform/png_file.h"
#include "platform/text_encoding.h"

namespace koru::tool {
namespace {

// Connects the picture subcommands to the PNG and picture-codec code. Encode reads a PNG into
// 32-bit pixels, passes them to EncodePicture with the stages the flags allow, and writes the
// entry atomically. Decode loads an entry from a file or from an archive, decodes it with
// DecodePictureBytes and writes the pixels as a PNG. Both commands answer --help first and report
// every failure through UsageError or InputError.
constexpr char kEncodeHelp[] =
    "usage: koru-tool picture encode [--no-run-length] [--no-delta] IN.png OUT\n"
    "Encodes a PNG (any colour type; alpha kept) as a compressed picture entry, choosing the\n"
    "smallest combination of stages. --no-run-length and --no-delta leave those stages out.";

constexpr char kDecodeHelp[] =
    "usage: koru-tool picture decode IN OUT.png\n"
    "       koru-tool picture decode --from ARCHIVE:NAME OUT.png\n"
    "Decodes a compressed picture entry, from a file or from the entry NAME of an archive\n"
    "(letter case not significant; the archive is the part before the last ':'), into a PNG\n"
    "with alpha.";

// A picture's largest file, far above any real one; keeps a bad argument from reading gigabytes.
constexpr size_t kMaxEntryFile = size_t(1) << 30;

}  // namespace

int PictureEncodeCommand(const Args& args) {
  if (WantsHelp(args)) {
    std::puts(kEncodeHelp);
    return 0;
  }
  // Both stages start enabled; each flag only removes one stage from what the encoder may try.
  PictureEncodeOptions options;
  Args files;
  // Flags and file names may come in any order; a lone "-" is not an option and counts as a file
  // name.
  for (const std::string& a : args) {
    if (a == "--no-run-length") {
      options.tryRunLength = false;
    } else if (a == "--no-delta") {
      options.tryDelta = false;
    } else if (a.size() > 1 && a[0] == '-') {
      return UsageError("unknown option " + a);
    } else {
      files.push_back(a);
    }
  }
  if (files.size() != 2) return UsageError("picture encode takes IN.png and OUT");
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  std::string error;
  if (!ReadPng(files[0], &width, &height, &pixels, &error)) return InputError(error);
  std::vector<uint8_t> entry = EncodePicture(pixels.data(), width, height, options);
  // EncodePicture returns an empty entry when the dimensions do not fit, so an empty result is
  // reported as too large and nothing is written.
  if (entry.empty()) {
    return InputError(files[0] + ": " + std::to_string(width) + "x" + std::to_string(height) +
                      " is too large for a picture entry");
  }
  if (!WriteFileAtomically(files[1], entry.data(), entry.size(), &error)) {
    return InputError(error);
  }
  return 0;
}

int PictureDecodeCommand(const Args& args) {
  if (WantsHelp(args)) {
    std::puts(kDecodeHelp);
    return 0;
  }
  std::vector<uint8_t> entry;
  std::string error, source, out;
  if (!args.empty() && args[0] == "--from") {
    // With --from the argument count is exact: the flag, ARCHIVE:NAME and the output path.
    if (args.size() != 3) return UsageError("picture decode --from takes ARCHIVE:NAME OUT.png");
    const std::string& from = args[1];
    // Splits at the last colon, so the archive path may itself contain colons; an empty archive
    // part or empty name is refused.
    size_t colon = from.find_last_of(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == from.size()) {
      return UsageError("--from needs ARCHIVE:NAME");
    }
    std::string name;
    // Entry names are matched in cp932, so the UTF-8 name from the command line is converted
    // first.
    if (!Utf8ToCp932(from.substr(colon + 1), &name)) {
      return InputError(from + ": name has no cp932 form");
    }
    if (!ReadArchiveEntryByName(from.substr(0, colon), std::nullopt, name, &entry, &error)) {
      return InputError(error);
    }
    source = from;
    out = args[2];
  } else {
    if (args.size() != 2) return UsageError("picture decode takes IN and OUT.png");
    if (!ReadWholeFile(args[0], &entry, &error, kMaxEntryFile)) return InputError(error);
    source = args[0];
    out = args[1];
  }
  DecodedPicture picture;
  // Errors are prefixed with the source, either the input path or the ARCHIVE:NAME text.
  if (!DecodePictureBytes(entry.data(), entry.size(), &picture, &error)) {
    return InputError(source + ": " + error);
  }
  if (!WritePng(out, picture.pixels.data(), picture.width, picture.height, true, &error)) {
    return InputError(error);
  }
  return 0;
}

}  // namespace koru::tool
