#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace hvl::os {

// A named mutex for one instance per user: an exclusive, non-blocking flock on a lock file named
// after the mutex, in a folder of the user's own (see lockFolder). Held until destruction.
class NamedMutex {
 public:
  enum class Outcome {
    owned,          // this process holds it
    heldElsewhere,  // another process holds it: an instance runs already
    failed,         // the lock file could not be used; error() says why
  };

  explicit NamedMutex(std::string_view name);
  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  Outcome outcome() const { return outcome_; }
  // Another holder had it already: do not run.
  bool alreadyExisted() const { return outcome_ == Outcome::heldElsewhere; }
  // For failed: what went wrong, naming the file or folder ("cannot open the lock file ...: ...").
  const std::string& error() const { return error_; }
  const std::filesystem::path& lockFile() const { return lockFile_; }

 private:
  int fd_ = -1;
  Outcome outcome_ = Outcome::failed;
  std::string error_;
  std::filesystem::path lockFile_;
};

// The folder of lock files: $XDG_RUNTIME_DIR when it names a folder, else "vntr-<uid>" in the
// temp folder (made with mode 0700 by the first lock, never followed as a symbolic link). Either
// must belong to the user and be closed to other users' writes (the temp one to the group's too),
// so that nobody else can take or replace the lock file.
std::filesystem::path lockFolder();

// The lock file used for a mutex name.
std::filesystem::path lockFileFor(std::string_view name);

}  // namespace hvl::os
