#pragma once
#include <filesystem>
#include <string_view>

namespace os {

// A named mutex for one instance per user session: an exclusive, non-blocking flock on a lock
// file named after the mutex, in $XDG_RUNTIME_DIR or the temp folder. Held until destruction.
class NamedMutex {
 public:
  explicit NamedMutex(std::string_view name);
  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  // Another holder had it already (or the lock file could not be made): do not run.
  bool alreadyExisted() const { return alreadyExisted_; }
  const std::filesystem::path& lockFile() const { return lockFile_; }

 private:
  int fd_ = -1;
  bool alreadyExisted_ = false;
  std::filesystem::path lockFile_;
};

// The lock file used for a mutex name.
std::filesystem::path lockFileFor(std::string_view name);

}  // namespace os
