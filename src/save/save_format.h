// The two save-file formats as pure code: bytes in, result or error out. Nothing here touches an
// engine, a file or the clock, so koru-tool, the fuzz targets and the engine share it.
//
// The global file (kGlobalFileSize bytes) holds what belongs to the player: read flags, gallery
// flags, reserved flags, E, G (all under a checksum) and B20000..B29999 after it. A slot file
// (SlotFileSize(W, H) bytes) is one game in progress: a 32768-byte header of strings and
// backlog entries, a W x H thumbnail and the seven per-game variable blocks. Numbers are
// little-endian, strings cp932 with a terminating zero.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "script/variables.h"

namespace koru {

// ---- Global file ----

constexpr size_t kGlobalFileSize = 78629;
constexpr size_t kGlobalReadFlagsOffset = 4;
constexpr size_t kGlobalGalleryOffset = 65540;
constexpr size_t kGlobalReservedFlagsOffset = 67588;
constexpr size_t kGlobalEOffset = 68100;
constexpr size_t kGlobalGOffset = 68225;
constexpr size_t kGlobalChecksumOffset = 68625;
constexpr size_t kGlobalBOffset = 68629;

// The checksum of the global file: the common CRC-32 table (reflected 0xEDB88320) with the
// register starting at 0 and no final inversion, so an all-zero area sums to 0.
uint32_t SaveChecksum(const uint8_t* data, size_t size);

enum class GlobalFileStatus { kOk, kWrongSize, kBadChecksum };
GlobalFileStatus CheckGlobalFile(const uint8_t* data, size_t size);
const char* GlobalFileStatusText(GlobalFileStatus status);

// The global file for `vars`: the flag areas and E merged by OR over `previous` (a whole, valid
// global file, or empty for none), G copied, the checksum, then B20000..B29999. The reserved
// first four bytes are carried over from `previous`.
std::vector<uint8_t> BuildGlobalFile(const Variables& vars, const std::vector<uint8_t>& previous);

// Takes a checked global file into `vars`: the flag areas and E by OR, G and B20000..B29999
// copied. `data` must hold kGlobalFileSize bytes that passed CheckGlobalFile.
void ApplyGlobalFile(const uint8_t* data, Variables& vars);

// ---- Slot files ----

constexpr size_t kSlotHeaderSize = 32768;
constexpr size_t kSlotFixedSize = 100018;  // everything but the thumbnail
// Header strings after the caption: script name, 10 call-stack names, background, overlay,
// rule picture, 15 sprites, speaker name, last voice, message lines, 10 name strings, loop
// effect, 32 objects, face, custom text window.
constexpr int kSlotStringCount = 77;
constexpr int kSlotStringScript = 0;
constexpr int kSlotStringCallStack = 1;  // 10 entries
constexpr int kSlotStringBackground = 11;
constexpr int kSlotStringOverlay = 12;
constexpr int kSlotStringRule = 13;
constexpr int kSlotStringSprites = 14;  // 15 entries
constexpr int kSlotStringSpeaker = 29;
constexpr int kSlotStringLastVoice = 30;
constexpr int kSlotStringMessage = 31;
constexpr int kSlotStringNames = 32;  // 10 entries
constexpr int kSlotStringLoopEffect = 42;
constexpr int kSlotStringObjects = 43;  // 32 entries
constexpr int kSlotStringFace = 75;
constexpr int kSlotStringTextWindow = 76;

// The size of a slot file for a W x H thumbnail (0 for a negative size).
size_t SlotFileSize(int thumbWidth, int thumbHeight);

struct SlotBacklogEntry {
  std::string scene;
  std::string voice;
  std::string text;
};

// The per-game banks a slot carries. B20000..B29999 are written but never taken back.
struct SlotVariables {
  std::array<int16_t, kVBankSize> v{};
  std::array<uint8_t, kBBankSize> b{};
  std::array<uint8_t, kFBankSize / 8> f{};
  std::array<int32_t, kDBankSize> d{};
  std::array<int32_t, kRBankSize> r{};
  std::array<int16_t, kLBankSize> l{};
  std::array<int32_t, kSBankSize> s{};
};

struct SlotData {
  std::string caption;
  std::array<std::string, kSlotStringCount> strings;
  std::vector<SlotBacklogEntry> backlog;  // newest first
  int thumbWidth = 0, thumbHeight = 0;
  std::vector<uint32_t> thumbnail;  // thumbWidth x thumbHeight, rows from the top
  SlotVariables vars;
};

// The slot file's bytes. Fails (false, `error` set) when the caption and the fixed strings alone
// do not fit in the header, or the thumbnail is not thumbWidth x thumbHeight. Backlog entries
// are taken newest first while they fit; the entry that reaches the header's end is cut off and
// not counted.
bool BuildSlotFile(const SlotData& slot, std::vector<uint8_t>* out, std::string* error);

// Reads a slot file made for a W x H thumbnail. Fails on a wrong size or a header whose fixed
// strings are not terminated inside it. The repeated S half-block is ignored.
bool ParseSlotFile(const uint8_t* data, size_t size, int thumbWidth, int thumbHeight, SlotData* out,
                   std::string* error);

// The caption as the slot list shows it, from the first 256 bytes of a slot file (the string
// at offset 2, cut at 256 bytes when unterminated).
std::string SlotCaptionFromPrefix(const uint8_t* data, size_t size);

// The caption of a save made at the given local time: "Y/MM/DD hh:mm:ss", a line feed, then the
// caption text. A text of "0" counts as empty and an empty text is written "(null)". A text
// longer than 20 bytes gets one line feed: before byte 20 (counted from 1) when that byte
// starts a double-byte character, else after byte 20.
std::string MakeSlotCaption(int year, int month, int day, int hour, int minute, int second,
                            const std::string& captionText);

// Thumbnail sampling. From a picture prepared for thumbnails (fixed point 1/256) and from a
// scene capture (fixed point 1/16): pixel (x, y) is the source pixel at column (fx * x) / unit,
// row (fy * y) / unit, with fx = SW * unit / W and fy = SH * unit / H.
std::vector<uint32_t> SampleThumbnail(const uint32_t* source, int sourceWidth, int sourceHeight,
                                      int width, int height, int unit);

}  // namespace koru
