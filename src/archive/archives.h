// The archive set: the in-memory indexes of every archive of the game (scripts, pictures, the
// JPEG picture names, music, compressed music, movies), the voice and sound-effect directories,
// where music comes from, and the temporary movie file most recently extracted.
//
// Owns `ArchiveSet` (built once by OpenArchives, never rebuilt). Archive files are found without
// regard to case in the game directory (or the install-source directory) and are never held
// open between reads: each read opens, seeks, reads and closes. Names are compared upper-cased
// (cp932-aware). A failed lookup is quiet; a corrupt index or entry is reported.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "archive/archive_file.h"

namespace koru {

class ErrorReporter;
class Platform;
struct MemoryImage;
struct ScriptSlot;

// One archive's index. An archive that is absent, unopenable, of the wrong magic or corrupt
// keeps every list empty, so lookups in it fail.
struct ArchiveIndex {
  std::string path;                // resolved path (kept even when absent)
  std::vector<std::string> names;  // upper-cased
  std::vector<uint32_t> offsets;
  std::vector<uint32_t> sizes;
  std::vector<uint32_t> baseIndexes;  // script archives only
  int entryCount = 0;
  std::unordered_map<std::string, int> firstIndex;  // name -> first record with that name

  // Index of the first record named `upperName` (already upper-cased), or -1.
  int Find(const std::string& upperName) const;
};

constexpr int kScriptArchiveCount = 3;
constexpr int kPictureArchiveCount = 5;
constexpr int kSoundDirectoryCount = 3;

// The kinds of ExtractMovieEntry.
constexpr int kMovieKindMpg = 0;
constexpr int kMovieKindOgg = 1;

// LoadPictureEntry's answer for a name held by the JPEG archive: a fixed non-negative value in
// place of a handle. Nothing is loaded for such names and the drawing operations draw nothing.
// The value can equal a real memory image handle; a caller that must tell the two apart asks
// FindPictureEntry first.
constexpr int kJpegPictureHandle = 1;

struct ArchiveSet {
  std::array<ArchiveIndex, kScriptArchiveCount> scripts;    // kr_scr, kr_scr2, kr_scr3
  std::array<ArchiveIndex, kPictureArchiveCount> pictures;  // kr_gra, kr_gra2 .. kr_gra5
  ArchiveIndex jpegPictures;                                // kr_jpg (names only)
  ArchiveIndex music;                                       // kr_bgm
  ArchiveIndex compressedMusic;                             // kr_ogm
  ArchiveIndex movies;                                      // kr_anim
  // Directories the voice and effect channels look in; each ends in "/".
  std::array<std::string, kSoundDirectoryCount> voiceDirectories;   // kr_cv, kr_cv2, kr_cv3
  std::array<std::string, kSoundDirectoryCount> effectDirectories;  // kr_se, kr_se2, kr_se3
  // 1 when music plays from kr_bgm: set when kr_bgm opens, cleared when kr_ogm opens after it.
  int musicFromArchive = 0;
  // The temporary file most recently written by ExtractMovieEntry, or empty.
  std::string extractedMoviePath;
  // Where ExtractMovieEntry writes (from ArchivePaths).
  std::string tempDirectory;
};

struct ArchivePaths {
  std::string gameDirectory;
  std::string installSourceDirectory;  // empty unless the game runs from its install medium
  std::string tempDirectory;
};

// Locates and indexes every archive, in the order scripts, pictures, JPEG, music, compressed
// music, movies, then the voice and sound-effect directories. Returns true (failed) when the
// first script archive or the first picture archive cannot be opened; every other missing,
// unopenable or wrong-magic archive is left empty. A corrupt index is reported and left empty.
bool OpenArchives(ArchiveSet& set, const ArchivePaths& paths, ErrorReporter& reporter);

// Reads the index of an archive already located (`archive.path`) again, after the file was
// replaced: the live reload of the scripts. A file that cannot be read or is corrupt leaves the
// archive empty (and is reported); false then.
bool ReloadArchiveIndex(ArchiveIndex& archive, ArchiveFamily family, ErrorReporter& reporter);

// Checks a compiled script entry and installs it into `slot`: code, text table, label names and
// label offsets. Refuses (leaving `slot` unchanged) an entry whose code exceeds the slot's code
// buffer, whose labels exceed the label table, whose blocks or strings run past the entry, or
// whose label offsets point past the code. `slot.name` and `slot.baseIndex` are not touched.
bool InstallScriptEntry(const uint8_t* data, size_t size, ScriptSlot* slot, std::string* error);

// Finds `name` in the script archives (third to first: later archives override earlier ones)
// and installs it into `slot`, with its upper-cased name and base index. 0 when loaded; 1 when
// not found or refused (a refused or unreadable entry is also reported).
int LoadScriptEntry(const ArchiveSet& set, const std::string& name, ScriptSlot& slot,
                    ErrorReporter& reporter);

// Finds the music entry "M%02d" of `number` in the music archive. The music decoder reads the
// archive from the entry's offset itself; this only finds the entry. False when not found.
bool FindMusicEntry(const ArchiveSet& set, int number, std::string* archivePath, uint32_t* offset,
                    uint32_t* size = nullptr);

// Where LoadPictureEntry would take `name` from.
struct PictureLocation {
  bool found = false;
  bool jpeg = false;  // held by the JPEG archive: not loaded
  int archive = -1;   // 0..4, the picture archive
  int entry = -1;
};

// The JPEG archive first, then the picture archives from the fifth down to the first.
PictureLocation FindPictureEntry(const ArchiveSet& set, const std::string& name);

// Decodes picture `name` into a new memory image owned by the caller. -1 when not found, when
// the entry cannot be read or when the decoder refuses it; kJpegPictureHandle for a name held
// by the JPEG archive.
int LoadPictureEntry(const ArchiveSet& set, Platform& platform, const std::string& name);

// Whether a picture name that a script or save file refers to exists: empty → no; "#" names →
// a line of the sprite-set or background-set list; a four-character name beginning with "S"
// (a colour) → yes; else the JPEG archive or any picture archive holds it.
bool PictureEntryExists(const ArchiveSet& set, const std::string& name,
                        const std::vector<std::string>& spriteSetLines,
                        const std::vector<std::string>& backgroundSetLines);

// Copies movie (kind kMovieKindMpg, from kr_anim) or compressed music (kMovieKindOgg, from
// kr_ogm) entry `name` to a temporary file: the name is upper-cased and its first ".MPG"
// removed; the file is tempDirectory + name + ".mpg" / ".ogg", written in 16 MiB chunks and
// renamed into place (a name outside ASCII is stored on disk in UTF-8). Names that are not a
// plain single file name are refused and reported. Returns the path and sets
// `extractedMoviePath`; empty when not found or not written. The previous file is not deleted
// here: its owner calls DeleteExtractedMovie when the movie or music stops.
std::string ExtractMovieEntry(ArchiveSet& set, const std::string& name, int kind,
                              ErrorReporter& reporter);

// Deletes the file named by `extractedMoviePath`, if any, and empties it.
void DeleteExtractedMovie(ArchiveSet& set);

// Reads entry `index` of `archive`: one open, one seek, one read, close.
bool ReadArchiveEntry(const ArchiveIndex& archive, int index, std::vector<uint8_t>* bytes,
                      std::string* error = nullptr);

// Reads `size` bytes at `offset` of the file at `path` (one open, seek, read, close).
bool ReadFileRange(const std::string& path, uint64_t offset, uint32_t size,
                   std::vector<uint8_t>* bytes, std::string* error);

// An archive's header and index read from disk, without its entry data.
struct ArchiveIndexFile {
  ArchiveFamily family = ArchiveFamily::kPlain;
  ArchiveHeader header;
  uint64_t fileSize = 0;
  std::vector<ArchiveEntry> entries;
};

enum class IndexReadStatus { kRead, kCannotOpen, kWrongMagic, kCorrupt };

// Reads the header and index of the archive at `path` with one read for each. `family` fixes
// the layout and magic test; with no family it is taken from the magic. `error` says why for
// every status but kRead.
IndexReadStatus ReadArchiveIndexFile(const std::string& path, std::optional<ArchiveFamily> family,
                                     ArchiveIndexFile* out, std::string* error);

// Reads the first entry named `name` (compared upper-cased) of the archive at `path`, for the
// tools. With no family, the layout is taken from the magic.
bool ReadArchiveEntryByName(const std::string& path, std::optional<ArchiveFamily> family,
                            const std::string& name, std::vector<uint8_t>* bytes,
                            std::string* error);

// Writes `image` as a 32-bit uncompressed Windows bitmap (BITMAPINFOHEADER, bottom-up rows, the
// usual orientation every viewer reads; bytes blue, green, red, alpha as in memory). Written
// atomically. False for an empty image or a write failure.
bool SavePictureAsBitmap(const std::string& path, const MemoryImage& image,
                         std::string* error = nullptr);

}  // namespace koru
