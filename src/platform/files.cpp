/*
 * Names split on either separator are checked component by component, joined with "/", and
 * resolved against the disk one component at a time, trying an exact stat before a case-folded
 * directory scan. Writes go to a per-process temporary file beside the target, are fsynced unless
 * the process-wide durable flag is off, and are then renamed over the target.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef __EMSCRIPTEN__
#include "platform/web/browser.h"
#endif

namespace koru {
namespace {

std::vector<std::string> SplitComponents(const std::string& name) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : name) {
    // Every separator ends a component, so "a//b", "/a" and "a/" each yield an empty component,
    // which IsSafeRelativeName rejects.
    if (c == '\\' || c == '/') {
      parts.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  parts.push_back(current);
  return parts;
}

bool EqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = a[i], y = b[i];
    // Only ASCII letters fold; bytes above 127 compare exactly.
    if (x >= 'a' && x <= 'z') x -= 32;
    if (y >= 'a' && y <= 'z') y -= 32;
    if (x != y) return false;
  }
  return true;
}

}  // namespace

bool IsSafeRelativeName(const std::string& name) {
  if (name.empty()) return false;
  if (name[0] == '/' || name[0] == '\\') return false;
  if (name.size() >= 2 && name[1] == ':') return false;
  if (name.find('\0') != std::string::npos) return false;
  for (const std::string& part : SplitComponents(name)) {
    if (part.empty() || part == "." || part == "..") return false;
  }
  return true;
}

std::string JoinPath(const std::string& directory, const std::string& name) {
  std::string tail = name;
  for (char& c : tail) {
    if (c == '\\') c = '/';
  }
  if (directory.empty()) return tail;
  // Only the backslashes in `name` are converted; `directory` is used as given.
  if (directory.back() == '/') return directory + tail;
  return directory + "/" + tail;
}

std::string FindFileNoCase(const std::string& directory, const std::string& name) {
  if (!IsSafeRelativeName(name)) return "";
  std::string path = directory.empty() ? "." : directory;
  for (const std::string& part : SplitComponents(name)) {
    std::string exact = JoinPath(path, part);
    struct stat st;
    // An exact hit needs no scan, and it also accepts directories and other entry types.
    if (::stat(exact.c_str(), &st) == 0) {
      path = exact;
      continue;
    }
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return "";
    std::string found;
    // The first case-folded match in readdir order is taken, so when two names differ only by
    // case, the one found depends on that order.
    while (dirent* e = ::readdir(dir)) {
      if (EqualNoCase(e->d_name, part)) {
        found = e->d_name;
        break;
      }
    }
    ::closedir(dir);
    if (found.empty()) return "";
    path = JoinPath(path, found);
  }
  return path;
}

bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeDirectories(const std::string& path) {
  if (path.empty() || DirectoryExists(path)) return true;
  size_t slash = path.find_last_of('/');
  // The slash > 0 test stops the recursion at a leading "/", so the root is never made; only "/"
  // splits the path, not "\".
  if (slash != std::string::npos && slash > 0) {
    if (!MakeDirectories(path.substr(0, slash))) return false;
  }
  // EEXIST counts as success, so a directory made by another process between the check and mkdir
  // is accepted.
  return ::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

int64_t FileSize(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* data, std::string* error,
                   size_t maxBytes) {
  data->clear();
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    if (error) *error = path + ": " + std::strerror(errno);
    return false;
  }
  // The size comes from the path after opening, and a file over maxBytes is refused before any
  // buffer is allocated.
  int64_t size = FileSize(path);
  if (size < 0 || static_cast<uint64_t>(size) > maxBytes) {
    std::fclose(f);
    if (error) *error = path + ": not a regular file or too large";
    return false;
  }
  data->resize(static_cast<size_t>(size));
  // An empty file skips fread and succeeds with no data.
  size_t got = size ? std::fread(data->data(), 1, data->size(), f) : 0;
  std::fclose(f);
  if (got != data->size()) {
    data->clear();
    if (error) *error = path + ": short read";
    return false;
  }
  return true;
}

namespace {
// Atomic so that one thread may change it while another is writing.
std::atomic<bool> durableWrites{true};
}  // namespace

void SetDurableWrites(bool durable) { durableWrites.store(durable); }
bool DurableWrites() { return durableWrites.load(); }

bool WriteFileAtomically(const std::string& path, const void* data, size_t size,
                         std::string* error) {
  // The process id keeps two processes that write the same path from sharing one temporary file,
  // and staying in the same directory lets the rename replace the target in one step.
  std::string temp = path + ".tmp" + std::to_string(::getpid());
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    if (error) *error = temp + ": " + std::strerror(errno);
    return false;
  }
  const char* p = static_cast<const char*>(data);
  size_t left = size;
  while (left > 0) {
    // write may store fewer bytes than asked, so the loop advances by n; EINTR retries the call.
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (error) *error = temp + ": " + std::strerror(errno);
      ::close(fd);
      ::unlink(temp.c_str());
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  // With durable writes off, fsync is skipped, but the close and rename still happen.
  bool synced = !DurableWrites() || ::fsync(fd) == 0;
  bool closed = ::close(fd) == 0;
  if (!synced || !closed) {
    if (error) *error = temp + ": " + std::strerror(errno);
    ::unlink(temp.c_str());
    return false;
  }
  // rename replaces an existing target, so readers see either the old file or the new one.
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    if (error) *error = path + ": " + std::strerror(errno);
    ::unlink(temp.c_str());
    return false;
  }
#ifdef __EMSCRIPTEN__
  BrowserPersistFiles();
#endif
  return true;
}

void SyncDirectoryEntries(const std::string& directory) {
#ifdef __EMSCRIPTEN__
  (void)directory;
  BrowserPersistFiles();
#else
  if (!DurableWrites()) return;
  int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
#endif
}

}  // namespace koru
