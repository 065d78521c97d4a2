#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files.h"

namespace koru {

InstanceLock::~InstanceLock() { Release(); }

bool InstanceLock::Acquire(const std::string& directory, const std::string& name,
                           std::string* error) {
  Release();
#ifdef __EMSCRIPTEN__
  // A browser page has no other process to keep out: each tab plays on its own. The lock is
  // held in name only (no file, no descriptor).
  (void)directory;
  (void)name;
  (void)error;
  fd_ = kPageLock;
  return true;
#endif
  if (!MakeDirectories(directory)) {
    if (error) *error = "cannot create the settings directory " + directory;
    return false;
  }
  std::string path = JoinPath(directory, name);
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (error) *error = path + ": " + std::strerror(errno);
    return false;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (error) {
      *error = errno == EWOULDBLOCK ? "another copy of the engine is already running"
                                    : path + ": " + std::strerror(errno);
    }
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

void InstanceLock::Release() {
  if (fd_ < 0) return;
#ifdef __EMSCRIPTEN__
  fd_ = -1;
  return;
#endif
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
  fd_ = -1;
}

}  // namespace koru
