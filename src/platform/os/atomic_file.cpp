#include "platform/os/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <string>
#include <system_error>

namespace hvl::os {

namespace {

constexpr std::string_view temporaryMark = ".vntr-tmp-";

bool lf_allDigits(std::string_view text) {
  if (text.empty() || text.size() > 18) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// kill with signal 0 only asks: EPERM means a process of another user has the pid.
bool lf_processRuns(long pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM; }

}  // namespace

std::filesystem::path temporarySibling(const std::filesystem::path& target) {
  static std::atomic<unsigned> counter{0};
  auto name = target.filename().string();
  name += std::string(temporaryMark) + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  return target.parent_path() / name;
}

bool isTemporarySiblingName(const std::string& fileName, long* pid) {
  const auto mark = fileName.rfind(temporaryMark);
  // A name of its own before the mark: the target's.
  if (mark == std::string::npos || mark == 0) return false;
  const std::string_view rest = std::string_view(fileName).substr(mark + temporaryMark.size());
  const auto dash = rest.find('-');
  if (dash == std::string_view::npos) return false;
  const std::string_view pidText = rest.substr(0, dash);
  if (!lf_allDigits(pidText) || !lf_allDigits(rest.substr(dash + 1))) return false;
  const long value = std::stol(std::string(pidText));
  if (value <= 0) return false;
  if (pid != nullptr) *pid = value;
  return true;
}

std::vector<std::filesystem::path> removeStaleTemporaries(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> removed;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return removed;
  for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    long pid = 0;
    if (!isTemporarySiblingName(it->path().filename().string(), &pid)) continue;
    // A live process may be writing it now; the pid of a dead one may come back later, so the
    // file waits for a start at which its pid is free.
    if (pid == static_cast<long>(::getpid()) || lf_processRuns(pid)) continue;
    std::error_code typeError;
    // Not followed: a link is nothing a write of ours leaves.
    if (!it->is_regular_file(typeError) || it->is_symlink(typeError)) continue;
    std::error_code removeError;
    if (std::filesystem::remove(it->path(), removeError)) removed.push_back(it->path());
  }
  return removed;
}

bool writeFileAtomically(const std::filesystem::path& target, std::string_view bytes, mode_t mode) {
  // A name can be taken by the leftover of a crashed process that had the same pid: try the
  // next one rather than fail the save.
  std::filesystem::path temp;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temp = temporarySibling(target);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  bool ok = true;
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (ok && left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) ok = false;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

}  // namespace hvl::os
