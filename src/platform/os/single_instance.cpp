#include "platform/os/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/os/app_data.h"

namespace os {

std::filesystem::path lockFileFor(std::string_view name) {
  std::string file;
  for (const char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                       c == '-' || c == '.' || c == '$';
    file.push_back(plain ? c : '_');
  }
  file += ".lock";
  std::filesystem::path dir;
  if (auto runtime = getEnv("XDG_RUNTIME_DIR"); runtime && !runtime->empty()) {
    std::error_code ec;
    if (std::filesystem::is_directory(*runtime, ec)) dir = *runtime;
  }
  if (dir.empty()) {
    std::error_code ec;
    dir = std::filesystem::temp_directory_path(ec);
    if (ec) dir = "/tmp";
  }
  return dir / file;
}

NamedMutex::NamedMutex(std::string_view name) : lockFile_(lockFileFor(name)) {
  fd_ = ::open(lockFile_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0 || ::flock(fd_, LOCK_EX | LOCK_NB) != 0) alreadyExisted_ = true;
}

NamedMutex::~NamedMutex() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

}  // namespace os
