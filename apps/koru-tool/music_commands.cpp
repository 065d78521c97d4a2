// koru-tool music encode, decode and info: 16-bit PCM WAV files to and from compressed music
// entries.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "archive/archives.h"
#include "commands.h"
#include "platform/files.h"
#include "platform/text_encoding.h"
#include "sound/wady.h"
#include "sound/wav_file.h"

namespace koru::tool {
namespace {

// Connects the music subcommands to the sound code. Encode reads a WAV file and parses it, hands
// its samples, channel count, rate, loop start and scale to EncodeWady, then writes the encoded
// bytes atomically. Decode and info first load an entry through ReadEntry, from a file or from an
// archive. Decode then turns the entry into samples written as a WAV, while info parses only the
// header and prints its fields. Each command answers --help before anything else, and every
// failure returns the status that UsageError or InputError builds.
constexpr char kEncodeHelp[] =
    "usage: koru-tool music encode IN.wav OUT [--loop-start FRAME] [--scale M]\n"
    "Encodes a 16-bit PCM WAV (mono or stereo, at most 44100 Hz) as a compressed music entry.\n"
    "FRAME counts sample frames (one sample per channel) from the start: playback continues\n"
    "there after the end (default 0). M (1..255) multiplies the delta codes; without it the\n"
    "scale with the least error is chosen. Prints the signal-to-noise ratio.";

constexpr char kDecodeHelp[] =
    "usage: koru-tool music decode IN OUT.wav\n"
    "       koru-tool music decode --from ARCHIVE:NAME OUT.wav\n"
    "Decodes a compressed music entry once from its first to its last sample (no loop) into a\n"
    "16-bit PCM WAV at the entry's rate and channel count.";

constexpr char kInfoHelp[] =
    "usage: koru-tool music info IN\n"
    "       koru-tool music info --from ARCHIVE:NAME\n"
    "Prints the header fields of a compressed music entry.";

// Size cap passed to ReadWholeFile for both WAV input and entry files: 1 << 31, or 2147483648
// bytes.
constexpr size_t kMaxFile = size_t(1) << 31;

// Accepts only a non-empty decimal string with nothing after the digits and a value in 0..max:
// "12x" stops at 'x' and fails, and "-3" fails the sign test. A number too large for long long
// clamps to LLONG_MAX and so fails the max test. On failure *out is untouched, so the caller's
// default stays.
bool ParseCount(const std::string& text, long long max, long long* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 10);
  if (*end != '\0' || v < 0 || v > max) return false;
  *out = v;
  return true;
}

// Reads an entry from a file, or with "--from ARCHIVE:NAME" from an archive. Consumes the
// arguments it used; returns 0, or the exit status of the failure.
int ReadEntry(Args& args, std::vector<uint8_t>* entry, std::string* source) {
  std::string error;
  if (!args.empty() && args[0] == "--from") {
    if (args.size() < 2) return UsageError("--from needs ARCHIVE:NAME");
    const std::string from = args[1];
    // The last colon splits archive from name, so an archive path holding colons still works; ":X"
    // (empty archive) and "a.dat:" (empty name) are refused.
    size_t colon = from.find_last_of(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == from.size()) {
      return UsageError("--from needs ARCHIVE:NAME");
    }
    std::string name;
    // The name is looked up in cp932, so the UTF-8 command-line text is converted first; a name
    // with a character cp932 lacks is refused here.
    if (!Utf8ToCp932(from.substr(colon + 1), &name)) {
      return InputError(from + ": name has no cp932 form");
    }
    if (!ReadArchiveEntryByName(from.substr(0, colon), std::nullopt, name, entry, &error)) {
      return InputError(error);
    }
    *source = from;
    // Dropping the two consumed arguments leaves only what follows, which each caller then checks
    // for its own remaining arguments.
    args.erase(args.begin(), args.begin() + 2);
    return 0;
  }
  if (args.empty()) return UsageError("no input entry");
  if (!ReadWholeFile(args[0], entry, &error, kMaxFile)) return InputError(error);
  *source = args[0];
  args.erase(args.begin());
  return 0;
}

}  // namespace

int MusicEncodeCommand(const Args& args) {
  if (WantsHelp(args)) {
    std::puts(kEncodeHelp);
    return 0;
  }
  Args files;
  // --scale refuses 0, so a scale of 0 reaching EncodeWady only ever means the option was absent.
  long long loopStart = 0, scale = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--loop-start") {
      // The i + 1 test comes first so args[++i] stays in range, and ++i consumes the value. The
      // 0xFFFFFFFF limit lets the later cast to uint32_t keep the value exactly.
      if (i + 1 >= args.size() || !ParseCount(args[++i], 0xFFFFFFFFLL, &loopStart)) {
        return UsageError("--loop-start needs a frame number");
      }
    } else if (a == "--scale") {
      if (i + 1 >= args.size() || !ParseCount(args[++i], 255, &scale) || scale == 0) {
        return UsageError("--scale needs a number from 1 to 255");
      }
    } else if (a.size() > 1 && a[0] == '-') {
      return UsageError("unknown option " + a);
    } else {
      files.push_back(a);
    }
  }
  if (files.size() != 2) return UsageError("music encode takes IN.wav and OUT");
  std::vector<uint8_t> bytes;
  std::string error;
  if (!ReadWholeFile(files[0], &bytes, &error, kMaxFile)) return InputError(error);
  WavData wav;
  if (!ParseWav(bytes.data(), bytes.size(), &wav, &error))
    return InputError(files[0] + ": " + error);
  WadyEncoded encoded;
  if (!EncodeWady(wav.samples, wav.channels, wav.rate, static_cast<uint32_t>(loopStart),
                  static_cast<int>(scale), &encoded, &error)) {
    return InputError(files[0] + ": " + error);
  }
  if (!WriteFileAtomically(files[1], encoded.bytes.data(), encoded.bytes.size(), &error)) {
    return InputError(error);
  }
  // Prints the scale from the encoded header, which is the one actually used, whether given or
  // chosen.
  std::printf("scale %d, signal-to-noise %.2f dB\n", encoded.header.scale, encoded.signalToNoiseDb);
  return 0;
}

int MusicDecodeCommand(const Args& args) {
  if (WantsHelp(args)) {
    std::puts(kDecodeHelp);
    return 0;
  }
  Args rest = args;
  std::vector<uint8_t> entry;
  std::string source, error;
  // A nonzero status from ReadEntry ends the command; on success rest holds only the arguments
  // after the entry, here the output path.
  if (int status = ReadEntry(rest, &entry, &source)) return status;
  if (rest.size() != 1)
    return UsageError("music decode takes IN (or --from ARCHIVE:NAME) and OUT.wav");
  WadyHeader header;
  std::vector<int16_t> samples;
  if (!DecodeWadyEntry(entry.data(), entry.size(), &header, &samples, &error)) {
    return InputError(source + ": " + error);
  }
  std::vector<uint8_t> wav = MakeWav(samples.data(), samples.size(), header.channels, header.rate);
  if (!WriteFileAtomically(rest[0], wav.data(), wav.size(), &error)) return InputError(error);
  return 0;
}

int MusicInfoCommand(const Args& args) {
  if (WantsHelp(args)) {
    std::puts(kInfoHelp);
    return 0;
  }
  Args rest = args;
  std::vector<uint8_t> entry;
  std::string source, error;
  if (int status = ReadEntry(rest, &entry, &source)) return status;
  if (!rest.empty()) return UsageError("music info takes one entry");
  WadyHeader h;
  // Tells the header parser how many bytes follow the header; an entry shorter than
  // kWadyHeaderBytes gives 0 instead of an unsigned wrap-around.
  const uint64_t available = entry.size() > kWadyHeaderBytes ? entry.size() - kWadyHeaderBytes : 0;
  if (!ParseWadyHeader(entry.data(), entry.size(), available, &h, &error)) {
    return InputError(source + ": " + error);
  }
  // Duration in seconds is dataLength over channels over rate, in floating point: 882000 with 2
  // channels at 44100 Hz gives 10.000.
  const double seconds = double(h.dataLength) / h.channels / h.rate;
  // loop_start_frame is loopStart divided by the channel count in integer division, so with 2
  // channels a loopStart of 1001 shows frame 500.
  std::printf(
      "scale = %d\nchannels = %d\nrate = %u\ndata_length = %u\nloop_start = %u\n"
      "loop_start_frame = %u\nloop_left = %d\nloop_right = %d\nseconds = %.3f\n",
      h.scale, h.channels, h.rate, h.dataLength, h.loopStart, h.loopStart / h.channels, h.loopLeft,
      h.loopRight, seconds);
  return 0;
}

}  // namespace koru::tool
