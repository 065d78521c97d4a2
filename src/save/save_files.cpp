#include "save/save_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/files.h"

namespace koru {
namespace {

constexpr char kTempSuffix[] = ".koru-tmp";
constexpr char kPendingSuffix[] = ".pending";
constexpr char kSwapSuffix[] = ".swap";

SaveWriteFault& WriteFault() {
  static SaveWriteFault fault;
  return fault;
}

// Keeps errno across the clean-up after a failure (closing, removing the temporary file), so
// the caller still sees the reason of the failure itself.
class KeepErrno {
 public:
  KeepErrno() : saved_(errno) {}
  ~KeepErrno() { errno = saved_; }

 private:
  int saved_;
};

std::string PendingPath(const std::string& directory, int first, int fill) {
  char name[32];
  std::snprintf(name, sizeof name, "save%02d-%02d%s", first, fill, kPendingSuffix);
  return directory + "/" + name;
}

// Makes the folder's entries (new names, renames) durable.
void SyncDirectory(const std::string& directory) { SyncDirectoryEntries(directory); }

bool Rename(const std::string& from, const std::string& to, std::string* error) {
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  KeepErrno keep;
  if (error) *error = from + " -> " + to + ": " + std::strerror(errno);
  return false;
}

// Ends the ring move recorded by the pending file `pending`: the files of first..fill move up
// one number, from the top down, continuing where an earlier attempt stopped, and the pending
// file becomes slot `first`.
bool CompleteRingMove(const std::string& directory, int first, int fill, const std::string& pending,
                      std::string* error) {
  // While the move runs at most one slot of first..fill is missing: the one the next rename
  // fills. None missing means no rename has happened yet and `fill` is the ring's last slot
  // (its old file is the one the move discards).
  int gap = fill;
  for (int j = first; j <= fill; ++j) {
    if (!FileExists(SaveFilePath(directory, j))) {
      gap = j;
      break;
    }
  }
  for (int j = gap; j > first; --j) {
    const std::string below = SaveFilePath(directory, j - 1);
    if (!FileExists(below)) continue;
    if (!Rename(below, SaveFilePath(directory, j), error)) return false;
    SyncDirectory(directory);
  }
  if (!Rename(pending, SaveFilePath(directory, first), error)) return false;
  SyncDirectory(directory);
  return true;
}

std::string SwapPath(const std::string& directory, int from, int to) {
  char name[32];
  std::snprintf(name, sizeof name, "save%02d-%02d%s", from, to, kSwapSuffix);
  return directory + "/" + name;
}

// Ends the swap of slots `from` and `to` whose first rename (the target's file to the swap
// name `swap`) is done: the source's file moves to the target unless it already has, then the
// swap file becomes the source.
bool CompleteSwap(const std::string& directory, int from, int to, const std::string& swap,
                  std::string* error) {
  const std::string source = SaveFilePath(directory, from);
  const std::string target = SaveFilePath(directory, to);
  if (FileExists(source)) {
    if (FileExists(target)) {
      // Not a state a swap passes through: both slots are whole, the swap file is kept.
      if (error) *error = "both slots still have files";
      errno = EEXIST;
      return false;
    }
    if (!Rename(source, target, error)) return false;
    SyncDirectory(directory);
  }
  if (!Rename(swap, source, error)) return false;
  SyncDirectory(directory);
  return true;
}

bool EndsWith(const std::string& s, const char* suffix) {
  const size_t n = std::strlen(suffix);
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

}  // namespace

std::string SaveFilePath(const std::string& directory, int slot) {
  char name[16];
  std::snprintf(name, sizeof name, "save%02d.sav", slot);
  return directory + "/" + name;
}

bool WriteSaveBytes(const std::string& path, const std::vector<uint8_t>& bytes,
                    std::string* error) {
  // The process id keeps two engines that share a save folder (tests, a second copy started
  // with its own settings) from writing into one temporary file.
  const std::string temp = path + kTempSuffix + std::to_string(::getpid());
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    KeepErrno keep;
    if (error) *error = temp + ": " + std::strerror(errno);
    return false;
  }
  const uint8_t* p = bytes.data();
  size_t left = bytes.size();
  int failure = 0;  // the errno of the first step that failed
  if (WriteFault()) failure = WriteFault()(path);
  while (failure == 0 && left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failure = n < 0 ? errno : ENOSPC;  // a write that takes nothing: the disk is full
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (failure == 0 && DurableWrites() && ::fsync(fd) != 0) failure = errno;
  // A full disk may show only here, when the file system writes the data out.
  if (::close(fd) != 0 && failure == 0) failure = errno;
  if (failure != 0) {
    ::unlink(temp.c_str());
    if (error) *error = temp + ": " + std::strerror(failure);
    errno = failure;
    return false;
  }
  if (!Rename(temp, path, error)) {
    KeepErrno keep;
    ::unlink(temp.c_str());
    return false;
  }
  const size_t slash = path.find_last_of('/');
  SyncDirectory(slash == std::string::npos ? "." : path.substr(0, slash));
  return true;
}

bool DeleteSaveFile(const std::string& directory, int slot, std::string* error) {
  const std::string path = SaveFilePath(directory, slot);
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    KeepErrno keep;
    if (error) *error = path + ": " + std::strerror(errno);
    return false;
  }
  SyncDirectory(directory);
  return true;
}

bool WriteRingSave(const std::string& directory, int first, const std::vector<uint8_t>& bytes,
                   std::string* error) {
  const int last = first + kRingLength - 1;
  int fill = last;
  for (int j = first; j <= last; ++j) {
    if (!FileExists(SaveFilePath(directory, j))) {
      fill = j;
      break;
    }
  }
  const std::string pending = PendingPath(directory, first, fill);
  if (!WriteSaveBytes(pending, bytes, error)) return false;
  return CompleteRingMove(directory, first, fill, pending, error);
}

bool CopySaveFile(const std::string& source, const std::string& target, std::string* error) {
  std::vector<uint8_t> bytes;
  errno = 0;
  if (!ReadWholeFile(source, &bytes, error, size_t(64) << 20)) {
    if (errno == 0) errno = EIO;  // read, but not a save file's size
    return false;
  }
  return WriteSaveBytes(target, bytes, error);
}

bool MoveSaveFile(const std::string& directory, int from, int to, std::string* error) {
  if (from < 1 || from > kSlotCount || to < 1 || to > kSlotCount || from == to) {
    if (error) *error = "no such move";
    errno = EINVAL;
    return false;
  }
  const std::string source = SaveFilePath(directory, from);
  const std::string target = SaveFilePath(directory, to);
  if (!FileExists(source)) {
    if (error) *error = source + ": no such file";
    errno = ENOENT;
    return false;
  }
  if (!FileExists(target)) {
    if (!Rename(source, target, error)) return false;
    SyncDirectory(directory);
    return true;
  }
  const std::string swap = SwapPath(directory, from, to);
  if (!Rename(target, swap, error)) return false;
  SyncDirectory(directory);
  return CompleteSwap(directory, from, to, swap, error);
}

void SetSaveWriteFaultForTests(SaveWriteFault fault) { WriteFault() = std::move(fault); }

void RepairSaveFolder(const std::string& directory, std::vector<std::string>* notes) {
  DIR* dir = ::opendir(directory.c_str());
  if (!dir) return;
  std::vector<std::string> names;
  while (dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
  ::closedir(dir);

  for (const std::string& name : names) {
    if (name.find(kTempSuffix) != std::string::npos) {
      // A write that a kill interrupted: the file it would have replaced is still whole.
      if (::unlink((directory + "/" + name).c_str()) == 0 && notes) {
        notes->push_back("removed the unfinished temporary file " + name);
      }
    }
  }
  for (const std::string& name : names) {
    int first = 0, fill = 0;
    char tail[16] = {};
    if (!EndsWith(name, kPendingSuffix) ||
        std::sscanf(name.c_str(), "save%2d-%2d%15s", &first, &fill, tail) != 3 ||
        PendingPath(directory, first, fill) != directory + "/" + name ||
        (first != kQuickRingFirst && first != kAutoRingFirst) || fill < first ||
        fill >= first + kRingLength) {
      continue;
    }
    std::string why;
    if (CompleteRingMove(directory, first, fill, directory + "/" + name, &why)) {
      if (notes)
        notes->push_back("completed the interrupted save into slot " + std::to_string(first));
    } else if (notes) {
      notes->push_back("cannot complete the interrupted save " + name + ": " + why);
    }
  }
  for (const std::string& name : names) {
    int from = 0, to = 0;
    char tail[16] = {};
    if (!EndsWith(name, kSwapSuffix) ||
        std::sscanf(name.c_str(), "save%2d-%2d%15s", &from, &to, tail) != 3 ||
        SwapPath(directory, from, to) != directory + "/" + name || from < 1 || from > kSlotCount ||
        to < 1 || to > kSlotCount || from == to) {
      continue;
    }
    std::string why;
    if (CompleteSwap(directory, from, to, directory + "/" + name, &why)) {
      if (notes) {
        notes->push_back("completed the interrupted swap of slots " + std::to_string(from) +
                         " and " + std::to_string(to));
      }
    } else if (notes) {
      notes->push_back("cannot complete the interrupted swap " + name + ": " + why);
    }
  }
}

}  // namespace koru
