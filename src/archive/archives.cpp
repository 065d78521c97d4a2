/*
 * Finds the game's archives on disk and serves their entries to the rest of the player.
 * OpenArchives resolves each archive in the game directory or the install source and reads only
 * its index. It keeps upper-cased names, offsets and sizes in an ArchiveIndex. Entry bytes are
 * read later, on demand, by reopening the file at the recorded offset. Lookups accept any letter
 * case because both keys and stored names pass through UpperCaseCp932. Scripts are unpacked into a
 * ScriptSlot and pictures are decoded and optionally memoised by the platform. Movies are copied
 * out to a per-process file in the temporary directory, which DeleteExtractedMovie removes.
 */
#include "archive/archives.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "archive/picture_codec.h"
#include "debug/error_report.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/text_encoding.h"
#include "script/script_slot.h"

namespace koru {
namespace {

// 16 MiB, the most of one movie held in memory at a time while copying it out.
constexpr size_t kMovieChunkBytes = size_t(16) << 20;

bool Fail(std::string* error, const std::string& message) {
  if (error) *error = message;
  return false;
}

uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Closes a descriptor when it goes out of scope, so every early return releases the archive.
class FileDescriptor {
 public:
  // Takes ownership of fd; a negative value means no descriptor and is never closed.
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  // Closes now; false when the close reports an error (for files written, a lost write).
  bool Close() {
    // fd_ is cleared first so the destructor cannot close it a second time, even when this close
    // fails.
    int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_;
};

// Opens a regular file for reading; -1 (with the reason) for anything else.
int OpenRegularFile(const std::string& path, uint64_t* size, std::string* error) {
  // O_CLOEXEC keeps the descriptor out of any child process.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    Fail(error, path + ": " + std::strerror(errno));
    return -1;
  }
  struct stat st;
  // A directory or device under a game file's name is refused here rather than failing later in
  // read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    Fail(error, path + ": not a regular file");
    return -1;
  }
  *size = static_cast<uint64_t>(st.st_size);
  return fd;
}

// read() may deliver less than asked for large requests; loop until all of it has come.
bool ReadFully(int fd, uint8_t* data, size_t size) {
  // A return of 0 (end of file before size bytes) counts as failure, as does any error except
  // EINTR, which retries.
  while (size > 0) {
    ssize_t n = ::read(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool WriteFully(int fd, const uint8_t* data, size_t size) {
  // Same loop as ReadFully; a write of zero bytes is treated as failure.
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// A name from game data that may become a file name in the temporary directory: one component,
// no control bytes, no separators. A cp932 trail byte may be 0x5C ("\") and is not a separator.
bool IsSafeFileNameComponent(const std::string& name) {
  // "." and ".." would pass the byte test, so they are refused by name first.
  if (name.empty() || name == "." || name == "..") return false;
  for (size_t i = 0; i < name.size(); ++i) {
    uint8_t c = static_cast<uint8_t>(name[i]);
    if (IsCp932LeadByte(c)) {
      ++i;
      continue;
    }
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') return false;
  }
  return true;
}

// Decides whether a movie name goes to disk as it is or converted to UTF-8.
bool IsAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<uint8_t>(c) < 0x80; });
}

// Where a game file lives: the game directory; else, when an install source is set, that
// directory; else the plain name in the game directory (which then fails to open).
struct ResolvedFile {
  std::string path;
  std::string baseDirectory;  // the directory the path was resolved in
  bool foundNowhere = false;  // install source set and the file is in neither place
};

// Both lookups go through FindFileNoCase, so the case on disk may differ from name; an empty
// result means not found.
ResolvedFile ResolveGameFile(const ArchivePaths& paths, const std::string& name) {
  ResolvedFile r;
  r.path = FindFileNoCase(paths.gameDirectory, name);
  r.baseDirectory = paths.gameDirectory;
  if (!r.path.empty()) return r;
  if (!paths.installSourceDirectory.empty()) {
    std::string inSource = FindFileNoCase(paths.installSourceDirectory, name);
    if (!inSource.empty()) {
      r.path = inSource;
      r.baseDirectory = paths.installSourceDirectory;
      return r;
    }
    r.foundNowhere = true;
  }
  // Falls back to the joined name so the caller still has a path to try and to show in messages.
  r.path = JoinPath(paths.gameDirectory, name);
  return r;
}

// Member 0 has no number and later members count from 2: "kr_scr.kru", "kr_scr2.kru",
// "kr_scr3.kru".
std::string MemberName(const char* stem, int member) {
  if (member == 0) return std::string(stem) + ".kru";
  return std::string(stem) + std::to_string(member + 1) + ".kru";
}

enum class OpenResult { kFoundNowhere, kCannotOpen, kOpened };

// Reads one archive's index into `archive`. kOpened whenever the file could be opened, whatever
// its contents; a corrupt index is reported and leaves the archive empty.
OpenResult OpenOneArchive(ArchiveIndex& archive, ArchiveFamily family, const std::string& fileName,
                          const ArchivePaths& paths, ErrorReporter& reporter) {
  ResolvedFile resolved = ResolveGameFile(paths, fileName);
  // Kept even when nothing opens, so messages and ReloadArchiveIndex can still name the file.
  archive.path = resolved.path;
  // Not even an open is attempted for a file that is in neither directory.
  if (resolved.foundNowhere) return OpenResult::kFoundNowhere;
  ArchiveIndexFile file;
  std::string error;
  switch (ReadArchiveIndexFile(resolved.path, family, &file, &error)) {
    case IndexReadStatus::kCannotOpen:
      return OpenResult::kCannotOpen;
    // A wrong magic is silent: the archive stays empty and nothing is reported.
    case IndexReadStatus::kWrongMagic:
      return OpenResult::kOpened;
    case IndexReadStatus::kCorrupt:
      reporter.Report("archive refused: " + error);
      return OpenResult::kOpened;
    case IndexReadStatus::kRead:
      break;
  }
  const size_t count = file.entries.size();
  archive.names.reserve(count);
  archive.offsets.reserve(count);
  archive.sizes.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const ArchiveEntry& e = file.entries[i];
    archive.names.push_back(UpperCaseCp932(e.name));
    archive.offsets.push_back(e.offset);
    archive.sizes.push_back(e.size);
    // baseIndexes is filled only for script archives, so only their entries can be looked up in
    // it.
    if (family == ArchiveFamily::kScripts) archive.baseIndexes.push_back(e.baseIndex);
    // Duplicate names stay in the list; a lookup finds the first.
    archive.firstIndex.emplace(archive.names.back(), static_cast<int>(i));
  }
  archive.entryCount = static_cast<int>(count);
  return OpenResult::kOpened;
}

// The voice and effect directories are located through a ".kru" name like the archives, then
// used as the directory of that name without its extension.
std::string ResolveSoundDirectory(const ArchivePaths& paths, const std::string& fileName) {
  ResolvedFile resolved = ResolveGameFile(paths, fileName);
  // Drops the four-character ".kru": "kr_cv2.kru" becomes "kr_cv2", searched case-insensitively in
  // the directory where the archive name resolved.
  std::string stem = fileName.substr(0, fileName.size() - 4);
  std::string directory = FindFileNoCase(resolved.baseDirectory, stem);
  // A directory that does not exist still yields its joined path.
  if (directory.empty()) directory = JoinPath(resolved.baseDirectory, stem);
  return directory + "/";
}

}  // namespace

// Exact match, so callers pass UpperCaseCp932 output or upper-case literals; -1 when absent.
int ArchiveIndex::Find(const std::string& upperName) const {
  auto it = firstIndex.find(upperName);
  return it == firstIndex.end() ? -1 : it->second;
}

bool ReadFileRange(const std::string& path, uint64_t offset, uint32_t size,
                   std::vector<uint8_t>* bytes, std::string* error) {
  bytes->clear();
  uint64_t fileSize = 0;
  // Reopens the file for each call; the descriptor is closed on every return.
  FileDescriptor fd(OpenRegularFile(path, &fileSize, error));
  if (fd.get() < 0) return false;
  // The file may have changed since its index was read.
  if (offset > fileSize || size > fileSize - offset) {
    return Fail(error, path + ": entry at " + std::to_string(offset) + " with " +
                           std::to_string(size) + " bytes passes the end of the file");
  }
  if (::lseek(fd.get(), static_cast<off_t>(offset), SEEK_SET) < 0) {
    return Fail(error, path + ": " + std::strerror(errno));
  }
  // Read into a local buffer and moved out only after a full read, so *bytes stays empty on any
  // failure.
  std::vector<uint8_t> data(size);
  if (!ReadFully(fd.get(), data.data(), data.size())) {
    return Fail(error, path + ": short read");
  }
  *bytes = std::move(data);
  return true;
}

bool ReadArchiveEntry(const ArchiveIndex& archive, int index, std::vector<uint8_t>* bytes,
                      std::string* error) {
  // Checked against entryCount, which is 0 for an archive that was refused or never opened.
  if (index < 0 || index >= archive.entryCount) {
    bytes->clear();
    return Fail(error, archive.path + ": no entry " + std::to_string(index));
  }
  return ReadFileRange(archive.path, archive.offsets[index], archive.sizes[index], bytes, error);
}

IndexReadStatus ReadArchiveIndexFile(const std::string& path, std::optional<ArchiveFamily> family,
                                     ArchiveIndexFile* out, std::string* error) {
  *out = ArchiveIndexFile{};
  uint64_t fileSize = 0;
  FileDescriptor fd(OpenRegularFile(path, &fileSize, error));
  if (fd.get() < 0) return IndexReadStatus::kCannotOpen;
  out->fileSize = fileSize;
  uint8_t headerBytes[kArchiveHeaderSize];
  std::string reason;
  // The size test also guarantees that fileSize - 16 below cannot wrap.
  if (fileSize < kArchiveHeaderSize || !ReadFully(fd.get(), headerBytes, kArchiveHeaderSize)) {
    Fail(error, path + ": archive is shorter than its 16-byte header");
    return IndexReadStatus::kCorrupt;
  }
  // Cannot fail, since exactly 16 bytes are passed.
  ParseArchiveHeader(headerBytes, kArchiveHeaderSize, &out->header, nullptr);
  // With a family given, its magic is enforced; without one, the family is inferred and plain
  // accepts any header.
  if (family) {
    if (!ArchiveMagicMatches(*family, out->header)) {
      Fail(error,
           path + ": not a " + std::string(ArchiveFamilyName(*family)) + " archive (wrong magic)");
      return IndexReadStatus::kWrongMagic;
    }
    out->family = *family;
  } else {
    out->family = DetectArchiveFamily(out->header);
  }
  // Checked before reading so that a huge R x N never becomes an allocation.
  const uint64_t indexBytes =
      static_cast<uint64_t>(out->header.recordSize) * out->header.entryCount;
  if (indexBytes > fileSize - kArchiveHeaderSize) {
    Fail(error, path + ": index of " + std::to_string(out->header.entryCount) + " records of " +
                    std::to_string(out->header.recordSize) + " bytes does not fit the file of " +
                    std::to_string(fileSize) + " bytes");
    return IndexReadStatus::kCorrupt;
  }
  std::vector<uint8_t> index(static_cast<size_t>(indexBytes));
  if (!ReadFully(fd.get(), index.data(), index.size())) {
    Fail(error, path + ": short read of the index");
    return IndexReadStatus::kCorrupt;
  }
  // Given the file size so each entry's offset + size is checked against the whole file, not only
  // the index buffer.
  if (!ParseArchiveIndex(out->family, out->header, index.data(), index.size(), fileSize,
                         &out->entries, &reason)) {
    Fail(error, path + ": " + reason);
    return IndexReadStatus::kCorrupt;
  }
  return IndexReadStatus::kRead;
}

bool ReadArchiveEntryByName(const std::string& path, std::optional<ArchiveFamily> family,
                            const std::string& name, std::vector<uint8_t>* bytes,
                            std::string* error) {
  bytes->clear();
  ArchiveIndexFile file;
  if (ReadArchiveIndexFile(path, family, &file, error) != IndexReadStatus::kRead) return false;
  // Scans the records without an ArchiveSet; the first record whose upper-cased name equals the
  // key wins.
  const std::string key = UpperCaseCp932(name);
  for (const ArchiveEntry& e : file.entries) {
    if (UpperCaseCp932(e.name) == key) return ReadFileRange(path, e.offset, e.size, bytes, error);
  }
  return Fail(error, path + ": no entry named " + key);
}

bool OpenArchives(ArchiveSet& set, const ArchivePaths& paths, ErrorReporter& reporter) {
  // Resets the whole set first, so nothing from an earlier call survives.
  set = ArchiveSet{};
  set.tempDirectory = paths.tempDirectory;
  // Only a first script or picture archive that exists but cannot be opened fails start-up here.
  // One found nowhere (install source set) leaves its index empty: start-up then ends because
  // the start script cannot be found.
  for (int i = 0; i < kScriptArchiveCount; ++i) {
    // Returns true only when member 0 of the scripts or pictures cannot be opened; a later member
    // that cannot be opened just stays empty.
    if (OpenOneArchive(set.scripts[i], ArchiveFamily::kScripts, MemberName("kr_scr", i), paths,
                       reporter) == OpenResult::kCannotOpen &&
        i == 0) {
      return true;
    }
  }
  for (int i = 0; i < kPictureArchiveCount; ++i) {
    if (OpenOneArchive(set.pictures[i], ArchiveFamily::kPictures, MemberName("kr_gra", i), paths,
                       reporter) == OpenResult::kCannotOpen &&
        i == 0) {
      return true;
    }
  }
  OpenOneArchive(set.jpegPictures, ArchiveFamily::kPictures, "kr_jpg.kru", paths, reporter);
  // When both music archives open, the compressed one wins: musicFromArchive ends at 0.
  if (OpenOneArchive(set.music, ArchiveFamily::kPlain, "kr_bgm.kru", paths, reporter) ==
      OpenResult::kOpened) {
    set.musicFromArchive = 1;
  }
  if (OpenOneArchive(set.compressedMusic, ArchiveFamily::kPlain, "kr_ogm.kru", paths, reporter) ==
      OpenResult::kOpened) {
    set.musicFromArchive = 0;
  }
  OpenOneArchive(set.movies, ArchiveFamily::kPlain, "kr_anim.kru", paths, reporter);
  for (int i = 0; i < kSoundDirectoryCount; ++i) {
    // Member names count like the archives ("kr_cv.kru", "kr_cv2.kru", …) but resolve to
    // directories.
    set.voiceDirectories[i] = ResolveSoundDirectory(paths, MemberName("kr_cv", i));
  }
  for (int i = 0; i < kSoundDirectoryCount; ++i) {
    set.effectDirectories[i] = ResolveSoundDirectory(paths, MemberName("kr_se", i));
  }
  // false lets start-up go on, whatever the later archives held.
  return false;
}

bool ReloadArchiveIndex(ArchiveIndex& archive, ArchiveFamily family, ErrorReporter& reporter) {
  const std::string path = archive.path;
  archive = ArchiveIndex{};
  // The path is already resolved: the lookup finds it again as it is.
  const size_t slash = path.find_last_of('/');
  // A path without '/' is taken as a name in the current directory ".".
  const ArchivePaths paths{slash == std::string::npos ? "." : path.substr(0, slash), "", ""};
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  OpenOneArchive(archive, family, name, paths, reporter);
  // True only when the reopened index has at least one entry; a wrong magic, a corrupt file or a
  // missing file all give false.
  return archive.entryCount > 0;
}

// After the 16-byte header come the code bytes, labelCount u16 label offsets, textCount
// NUL-terminated texts and labelCount NUL-terminated label names. The header's u32 at offset 4
// gives the code length, its u16 at 8 the text count and its u16 at 10 the label count.
bool InstallScriptEntry(const uint8_t* data, size_t size, ScriptSlot* slot, std::string* error) {
  if (size < kCompiledHeaderSize) {
    return Fail(error, "entry of " + std::to_string(size) + " bytes is shorter than its header");
  }
  const size_t codeLength = ReadU32(data + 4);
  const size_t textCount = ReadU16(data + 8);
  const size_t labelCount = ReadU16(data + 10);
  // Capacities are checked before anything is allocated from these counts.
  if (codeLength > kScriptCodeCapacity) {
    return Fail(error, "code of " + std::to_string(codeLength) + " bytes exceeds the " +
                           std::to_string(kScriptCodeCapacity) + "-byte code buffer");
  }
  if (labelCount > kScriptLabelCapacity) {
    return Fail(error, std::to_string(labelCount) + " labels exceed the table of " +
                           std::to_string(kScriptLabelCapacity));
  }
  size_t pos = kCompiledHeaderSize;
  // Each section is compared with size - pos, which cannot wrap because pos never passes size.
  if (codeLength > size - pos) return Fail(error, "code runs past the end of the entry");
  std::vector<uint8_t> code(data + pos, data + pos + codeLength);
  pos += codeLength;
  if (labelCount * 2 > size - pos) return Fail(error, "label table runs past the end of the entry");
  std::vector<uint16_t> labelOffsets(labelCount);
  for (size_t i = 0; i < labelCount; ++i, pos += 2) {
    labelOffsets[i] = ReadU16(data + pos);
    // An offset equal to codeLength, the end of the code, is accepted.
    if (labelOffsets[i] > codeLength) {
      return Fail(error, "label " + std::to_string(i) + " points past the code");
    }
  }
  auto readStrings = [&](size_t count, std::vector<std::string>* out) {
    out->reserve(count);
    for (size_t i = 0; i < count; ++i) {
      // memchr over zero remaining bytes finds nothing, so a table still owed strings at the
      // entry's end fails.
      const void* nul = std::memchr(data + pos, 0, size - pos);
      if (!nul) return false;
      size_t length = static_cast<const uint8_t*>(nul) - (data + pos);
      out->emplace_back(reinterpret_cast<const char*>(data + pos), length);
      pos += length + 1;
    }
    return true;
  };
  std::vector<std::string> texts, labelNames;
  if (!readStrings(textCount, &texts)) {
    return Fail(error, "text table runs past the end of the entry (" +
                           std::to_string(texts.size()) + " of " + std::to_string(textCount) +
                           " strings)");
  }
  if (!readStrings(labelCount, &labelNames)) {
    return Fail(error, "label names run past the end of the entry");
  }
  // The slot changes only after every check has passed, so a refused entry leaves it as it was.
  slot->code = std::move(code);
  slot->texts = std::move(texts);
  slot->labelNames = std::move(labelNames);
  slot->labelOffsets = std::move(labelOffsets);
  return true;
}

int LoadScriptEntry(const ArchiveSet& set, const std::string& name, ScriptSlot& slot,
                    ErrorReporter& reporter) {
  const std::string key = UpperCaseCp932(name);
  // Searched from the last member back to the first, so a later archive overrides a same-named
  // entry in an earlier one.
  for (int a = kScriptArchiveCount - 1; a >= 0; --a) {
    const ArchiveIndex& archive = set.scripts[a];
    int i = archive.Find(key);
    if (i < 0) continue;
    std::vector<uint8_t> bytes;
    std::string error;
    if (!ReadArchiveEntry(archive, i, &bytes, &error) ||
        !InstallScriptEntry(bytes.data(), bytes.size(), &slot, &error)) {
      reporter.Report("script " + key + " refused: " + error);
      // 0 is success and 1 failure; a found entry that cannot be read or installed does not fall
      // back to an earlier archive.
      return 1;
    }
    slot.name = key;
    slot.baseIndex = archive.baseIndexes[i];
    return 0;
  }
  return 1;
}

bool FindMusicEntry(const ArchiveSet& set, int number, std::string* archivePath, uint32_t* offset,
                    uint32_t* size) {
  char name[16];
  // Number 7 gives "M07"; stored names are upper-cased, so the literal "M" matches.
  std::snprintf(name, sizeof name, "M%02d", number);
  int i = set.music.Find(name);
  if (i < 0) return false;
  *archivePath = set.music.path;
  *offset = set.music.offsets[i];
  // size is optional; archivePath and offset are always written on success.
  if (size) *size = set.music.sizes[i];
  return true;
}

PictureLocation FindPictureEntry(const ArchiveSet& set, const std::string& name) {
  PictureLocation where;
  const std::string key = UpperCaseCp932(name);
  // The JPEG archive is checked first and wins over every picture archive; its location carries no
  // archive or entry.
  if (set.jpegPictures.Find(key) >= 0) {
    where.found = true;
    where.jpeg = true;
    return where;
  }
  // Later members first, as with scripts.
  for (int a = kPictureArchiveCount - 1; a >= 0; --a) {
    int i = set.pictures[a].Find(key);
    if (i >= 0) {
      where.found = true;
      where.archive = a;
      where.entry = i;
      return where;
    }
  }
  return where;
}

int LoadPictureEntry(const ArchiveSet& set, Platform& platform, const std::string& name) {
  PictureLocation where = FindPictureEntry(set, name);
  // -1 when no archive has the name; a JPEG entry yields the fixed kJpegPictureHandle and is not
  // decoded here.
  if (!where.found) return -1;
  if (where.jpeg) return kJpegPictureHandle;
  const ArchiveIndex& archive = set.pictures[where.archive];
  PictureMemo* memo = platform.GetPictureMemo();
  std::string key;
  if (memo) {
    const size_t at = size_t(where.entry);
    // The key names one stored entry, path then newline then offset:size, such as
    // "kr_gra.kru\n4096:1200" for a relative path.
    key = archive.path + '\n' +
          std::to_string(at < archive.offsets.size() ? archive.offsets[at] : 0) + ':' +
          std::to_string(at < archive.sizes.size() ? archive.sizes[at] : 0);
    auto kept = memo->pictures.find(key);
    if (kept != memo->pictures.end()) {
      // A memoised picture becomes a new handle without reading or decoding the entry again.
      const int handle = platform.AdoptMemoryImage(*kept->second);
      platform.SealMemoryImage(handle);
      return handle;
    }
  }
  std::vector<uint8_t> bytes;
  // A failed read returns -1 as though the picture were missing; nothing is reported.
  if (!ReadArchiveEntry(archive, where.entry, &bytes)) return -1;
  const int handle = DecodePicture(platform, bytes.data(), bytes.size());
  const MemoryImage* image = memo ? platform.GetMemoryImage(handle) : nullptr;
  if (image) {
    // Charged four bytes per pixel plus one byte per element of indexes: 640 x 480 pixels with no
    // indexes cost 1228800 bytes.
    const size_t size = image->pixels.size() * 4 + image->indexes.size();
    // A picture that would pass the limit is just not kept; nothing already kept is evicted.
    if (memo->bytes + size <= memo->limitBytes) {
      memo->pictures.emplace(key, std::make_shared<const MemoryImage>(*image));
      memo->bytes += size;
    }
  }
  // A picture is mostly drawn as decoded: drawable images made from it share its pixels until
  // something writes it.
  platform.SealMemoryImage(handle);
  return handle;
}

bool PictureEntryExists(const ArchiveSet& set, const std::string& name,
                        const std::vector<std::string>& spriteSetLines,
                        const std::vector<std::string>& backgroundSetLines) {
  // An empty name is refused before key[0] is read.
  if (name.empty()) return false;
  const std::string key = UpperCaseCp932(name);
  // Names starting with '#' are matched, case-insensitively, against the sprite and background set
  // lines instead of the archives.
  if (key[0] == '#') {
    auto isLine = [&](const std::vector<std::string>& lines) {
      return std::any_of(lines.begin(), lines.end(),
                         [&](const std::string& line) { return UpperCaseCp932(line) == key; });
    };
    return isLine(spriteSetLines) || isLine(backgroundSetLines);
  }
  // A colour name ("S" and three hexadecimal digits) is never looked up.
  if (key.size() == 4 && key[0] == 'S') return true;
  if (set.jpegPictures.Find(key) >= 0) return true;
  for (const ArchiveIndex& archive : set.pictures) {
    if (archive.Find(key) >= 0) return true;
  }
  return false;
}

std::string ExtractMovieEntry(ArchiveSet& set, const std::string& name, int kind,
                              ErrorReporter& reporter) {
  // Any other kind is reported and yields the empty path, as every failure here does.
  if (kind != kMovieKindMpg && kind != kMovieKindOgg) {
    reporter.Report("movie " + name + ": unknown kind " + std::to_string(kind));
    return "";
  }
  std::string key = UpperCaseCp932(name);
  // The first ".MPG" anywhere in the key is removed ("OP.MPG" becomes "OP"), whatever the kind.
  size_t dot = key.find(".MPG");
  if (dot != std::string::npos) key.erase(dot, 4);
  // Checked because the key becomes part of a path in the temporary directory.
  if (!IsSafeFileNameComponent(key)) {
    reporter.Report("movie name refused (not a plain file name): " + name);
    return "";
  }
  // OGG movies come from the compressed music archive and MPG movies from the movie archive.
  const ArchiveIndex& archive = kind == kMovieKindOgg ? set.compressedMusic : set.movies;
  int i = archive.Find(key);
  if (i < 0) return "";

  // For key "OP", MPG kind and process 1234, the target is "OP-1234.mpg" in the temporary
  // directory.
  const std::string diskName = IsAscii(key) ? key : Cp932ToUtf8(key);
  // The process's own copy: two players of the same game (or the author's tools beside a
  // player) share the temporary folder, and each deletes its copy when its movie ends.
  const std::string target =
      JoinPath(set.tempDirectory, diskName + "-" + std::to_string(::getpid()) +
                                      (kind == kMovieKindOgg ? ".ogg" : ".mpg"));
  const std::string partial = target + ".part";
  std::string error;
  uint64_t fileSize = 0;
  FileDescriptor in(OpenRegularFile(archive.path, &fileSize, &error));
  const uint64_t offset = archive.offsets[i];
  uint64_t left = archive.sizes[i];
  bool ok = in.get() >= 0;
  // The stored range is checked again against the file as it is now; offset is tested first so the
  // subtraction cannot wrap.
  if (ok && (offset > fileSize || left > fileSize - offset)) {
    ok = Fail(&error, archive.path + ": entry passes the end of the file");
  }
  if (ok && ::lseek(in.get(), static_cast<off_t>(offset), SEEK_SET) < 0) {
    ok = Fail(&error, archive.path + ": " + std::strerror(errno));
  }
  if (!ok) {
    reporter.Report("movie " + key + ": " + error);
    return "";
  }
  // Written under a temporary name and renamed, so a player never sees half a movie.
  FileDescriptor out(::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (out.get() < 0) {
    reporter.Report("movie " + key + ": " + partial + ": " + std::strerror(errno));
    return "";
  }
  // Sized to the entry when it is under 16 MiB; a zero-size entry skips the loop and still yields
  // an empty movie file.
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min<uint64_t>(left, kMovieChunkBytes)));
  while (ok && left > 0) {
    size_t chunk = static_cast<size_t>(std::min<uint64_t>(left, buffer.size()));
    if (!ReadFully(in.get(), buffer.data(), chunk)) {
      ok = Fail(&error, archive.path + ": short read");
    } else if (!WriteFully(out.get(), buffer.data(), chunk)) {
      ok = Fail(&error, partial + ": " + std::strerror(errno));
    }
    // After a failure the loop ends on ok, even with bytes left.
    left -= chunk;
  }
  // A close error counts only when nothing failed before, so the first error is the one reported.
  if (!out.Close() && ok) ok = Fail(&error, partial + ": " + std::strerror(errno));
  if (ok && ::rename(partial.c_str(), target.c_str()) != 0) {
    ok = Fail(&error, target + ": " + std::strerror(errno));
  }
  if (!ok) {
    ::unlink(partial.c_str());
    reporter.Report("movie " + key + ": " + error);
    return "";
  }
  // Remembered so DeleteExtractedMovie can remove this copy later.
  set.extractedMoviePath = target;
  return target;
}

void DeleteExtractedMovie(ArchiveSet& set) {
  // Clearing the path makes a second call do nothing.
  if (set.extractedMoviePath.empty()) return;
  ::unlink(set.extractedMoviePath.c_str());
  set.extractedMoviePath.clear();
}

bool SavePictureAsBitmap(const std::string& path, const MemoryImage& image, std::string* error) {
  // Refuses an empty image and one whose pixel vector is shorter than width x height.
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() < static_cast<size_t>(image.width) * image.height) {
    return Fail(error, path + ": no picture to write");
  }
  // A 14-byte file header plus a 40-byte info header; the pixels start at byte 54.
  constexpr uint32_t kHeadersSize = 14 + 40;
  const uint64_t pixelBytes = static_cast<uint64_t>(image.width) * image.height * 4;
  // A 2 x 3 picture gives 24 pixel bytes and a 78-byte file.
  if (kHeadersSize + pixelBytes > 0xFFFFFFFFull) return Fail(error, path + ": picture too large");
  std::vector<uint8_t> file(kHeadersSize + static_cast<size_t>(pixelBytes), 0);
  auto put16 = [&](size_t at, uint32_t v) {
    file[at] = static_cast<uint8_t>(v);
    file[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  file[0] = 'B';
  file[1] = 'M';
  put32(2, static_cast<uint32_t>(file.size()));
  put32(10, kHeadersSize);
  put32(14, 40);  // BITMAPINFOHEADER
  put32(18, static_cast<uint32_t>(image.width));
  put32(22, static_cast<uint32_t>(image.height));  // positive: rows stored bottom-up
  put16(26, 1);                                    // planes
  put16(28, 32);                                   // bits per pixel
  put32(30, 0);                                    // BI_RGB
  put32(34, static_cast<uint32_t>(pixelBytes));
  put32(38, 2835);  // 72 dpi
  put32(42, 2835);
  const size_t rowBytes = static_cast<size_t>(image.width) * 4;
  for (int y = 0; y < image.height; ++y) {
    const uint32_t* row = image.pixels.data() + static_cast<size_t>(y) * image.width;
    // Row y of the image lands at file row height - 1 - y, turning top-down memory into the
    // bottom-up order of the file.
    uint8_t* dest = file.data() + kHeadersSize + (image.height - 1 - y) * rowBytes;
    for (int x = 0; x < image.width; ++x) {
      uint32_t v = row[x];
      // Each 32-bit value is stored least significant byte first; rows need no padding since four
      // bytes per pixel is already a multiple of four.
      dest[4 * x] = static_cast<uint8_t>(v);
      dest[4 * x + 1] = static_cast<uint8_t>(v >> 8);
      dest[4 * x + 2] = static_cast<uint8_t>(v >> 16);
      dest[4 * x + 3] = static_cast<uint8_t>(v >> 24);
    }
  }
  // The result and the error text come from WriteFileAtomically.
  return WriteFileAtomically(path, file.data(), file.size(), error);
}

}  // namespace koru
