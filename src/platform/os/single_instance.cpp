/*
 * Takes a per-user lock by name and keeps it for the lifetime of a NamedMutex. The constructor
 * turns the name into a path, then takeLock opens the folder, checks its owner and mode, opens the
 * lock file relative to it and tries flock without waiting. The lock belongs to the open
 * descriptor, not to the file's existence, so a lock file left on disk by an earlier run blocks
 * nobody. Failures are reported through the outcome and a message naming the path.
 */
#include "platform/os/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "platform/os/app_data.h"
#include "platform/os/file_descriptor.h"

namespace hvl::os {
namespace {

// Replaces the system wording for the errors that mean something of the wrong kind sits at the
// path.
std::string reasonFor(int error) {
  switch (error) {
    case ELOOP:
      return "it is a symbolic link";
    case EISDIR:
      return "it is a folder";
    case ENOTDIR:
      return "it is not a folder";
    default:
      return std::strerror(error);
  }
}

// Unset, empty or not naming a folder all count as absent, which sends lockFolder to the temp
// folder.
std::optional<std::filesystem::path> runtimeFolder() {
  auto runtime = getEnv("XDG_RUNTIME_DIR");
  if (!runtime || runtime->empty()) return std::nullopt;
  std::error_code ec;
  if (!std::filesystem::is_directory(*runtime, ec)) return std::nullopt;
  return std::filesystem::path(*runtime);
}

}  // namespace

std::filesystem::path lockFolder() {
  if (auto runtime = runtimeFolder()) return *runtime;
  std::error_code ec;
  std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
  if (ec) temp = "/tmp";
  // The effective user id keeps users apart in a shared temp folder: user 1000 gets vntr-1000.
  return temp / ("vntr-" + std::to_string(::geteuid()));
}

// Other bytes become underscores, so a slash in the name cannot lead out of the folder: Local\App
// gives Local_App.lock. Different names can share a file, as "a b" and "a/b" do, and then exclude
// each other.
std::filesystem::path lockFileFor(std::string_view name) {
  std::string file;
  for (const char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                       c == '-' || c == '.' || c == '$';
    file.push_back(plain ? c : '_');
  }
  file += ".lock";
  return lockFolder() / file;
}

namespace {

struct Taken {
  NamedMutex::Outcome outcome = NamedMutex::Outcome::failed;
  std::string error;
  int fd = -1;
};

Taken takeLock(const std::filesystem::path& lockFile) {
  const std::filesystem::path folder = lockFile.parent_path();
  // Repeats the choice lockFolder made for this path, so XDG_RUNTIME_DIR must not change between
  // the two calls. It decides whether the folder is created here, whether a link is refused and
  // how strict the mode check is: mode 0775 passes for the runtime folder but not for the temp
  // one.
  const bool ownFolder = !runtimeFolder();
  auto fail = [](const std::string& what, const std::filesystem::path& path, const std::string& reason) {
    return Taken{NamedMutex::Outcome::failed, what + " " + path.string() + ": " + reason};
  };

  // The per-user folder in the shared temp folder is ours only if we made it or it is already
  // ours; the checks below run on the opened folder, so it cannot be swapped in between.
  if (ownFolder && ::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return fail("cannot create the lock folder", folder, std::strerror(errno));
  const FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (ownFolder ? O_NOFOLLOW : 0)));
  if (dir.get() < 0) {
    // Saved before lstat, which may overwrite errno.
    const int error = errno;
    struct stat link {};
    // With O_DIRECTORY a link is reported as no folder.
    const bool isLink = error == ENOTDIR && ::lstat(folder.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
    return fail("cannot open the lock folder", folder, reasonFor(isLink ? ELOOP : error));
  }
  struct stat folderStat {};
  if (::fstat(dir.get(), &folderStat) != 0) return fail("cannot open the lock folder", folder, std::strerror(errno));
  if (folderStat.st_uid != ::geteuid()) return fail("cannot use the lock folder", folder, "it belongs to another user");
  // The runtime folder may be shared with the user's own group (a umask of 002).
  if ((folderStat.st_mode & (ownFolder ? S_IWGRP | S_IWOTH : S_IWOTH)) != 0)
    return fail("cannot use the lock folder", folder, "other users may write to it");

  // Only the file name goes to openat, so the file is looked up in the folder just checked, even
  // if its path is renamed meanwhile. O_CLOEXEC matters too: a program started from here would
  // otherwise inherit the descriptor and keep the lock after this process ends.
  const std::string file = lockFile.filename().string();
  // Non-blocking so that a FIFO put in its place cannot hold the start.
  FileDescriptor lock(::openat(dir.get(), file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600));
  if (lock.get() < 0) return fail("cannot open the lock file", lockFile, reasonFor(errno));
  struct stat fileStat {};
  if (::fstat(lock.get(), &fileStat) != 0) return fail("cannot open the lock file", lockFile, std::strerror(errno));
  if (!S_ISREG(fileStat.st_mode)) return fail("cannot open the lock file", lockFile, "it is not a plain file");

  int result = 0;
  do {
    result = ::flock(lock.get(), LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    // The one failure that means a running instance. flock works per open file, so a second
    // NamedMutex of the same name in this process ends here as well.
    if (errno == EWOULDBLOCK) return Taken{NamedMutex::Outcome::heldElsewhere, {}};
    return fail("cannot lock the lock file", lockFile, std::strerror(errno));
  }
  // The descriptor leaves its wrapper because the lock must outlive this call; the NamedMutex
  // closes it.
  return Taken{NamedMutex::Outcome::owned, {}, lock.release()};
}

}  // namespace

NamedMutex::NamedMutex(std::string_view name) : lockFile_(lockFileFor(name)) {
  Taken taken = takeLock(lockFile_);
  outcome_ = taken.outcome;
  error_ = std::move(taken.error);
  // Stays -1 unless the lock was won, so the destructor has nothing to close in the other cases.
  fd_ = taken.fd;
}

NamedMutex::~NamedMutex() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

}  // namespace hvl::os
