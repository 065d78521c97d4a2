// The one-instance rule: a second copy of the engine started while one runs ends at once. The
// lock is an exclusive flock on a file named after the lock ("KORU_EXEC") in the settings
// directory; the system drops it when the process ends, however it ends.
#pragma once

#include <string>

namespace koru {

class InstanceLock {
 public:
  InstanceLock() = default;
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // False when another process holds the lock, or the lock file cannot be made (`error` says
  // which).
  bool Acquire(const std::string& directory, const std::string& name, std::string* error);
  void Release();
  bool Held() const { return fd_ >= 0; }

 private:
  static constexpr int kPageLock = 0x7FFFFFFF;  // held in a browser page, where nothing locks
  int fd_ = -1;
};

}  // namespace koru
