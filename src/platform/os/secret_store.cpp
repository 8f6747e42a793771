/*
 * Reads and stores one credential, with the environment taking precedence over a private file in
 * the data folder. Reading opens the file once and makes its checks of kind, owner and permissions
 * on that descriptor before taking any bytes. Writing trims the key, creates the folder and
 * replaces the file with mode 0600, which is what the reader's permission check asks for. Both
 * functions clear the problem text on entry and fill it with a message for the user when something
 * goes wrong.
 */
#include "platform/os/secret_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/os/app_data.h"
#include "platform/os/atomic_file.h"
#include "platform/os/file_descriptor.h"

namespace hvl::os {
namespace {

// A licence is a few dozen characters; anything this long is not one.
constexpr std::size_t maxKeyFileBytes = 4096;

// Removes spaces and the range from tab to carriage return, at the end only; leading and inner
// white space stays part of the key. The result points into the caller's text and must not outlive
// it.
std::string_view trimTrailingSpace(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || (text.back() >= '\t' && text.back() <= '\r'))) text.remove_suffix(1);
  return text;
}

// Used where the kind, owner or mode of the file rules it out; system call failures carry the
// strerror text instead.
std::string refusal(const std::filesystem::path& file, const char* why) {
  return "The service key file " + file.string() + " " + why + "; make it yours alone with: chmod 600 " + file.string();
}

}  // namespace

std::filesystem::path serviceKeyFile() {
  const std::filesystem::path base = appDataFolder();
  if (base.empty()) return {};
  return base / programDataFolderName / serviceKeyFileName;
}

std::optional<std::string> readServiceKey(std::string& problem) {
  problem.clear();
  // A variable that is set but blank does not count and the file is tried next. While it holds a
  // key, one stored by writeServiceKey has no effect on what is read here.
  if (const auto fromEnv = getEnv(serviceKeyVariable)) {
    const std::string_view key = trimTrailingSpace(*fromEnv);
    if (!key.empty()) return std::string(key);
  }
  const std::filesystem::path file = serviceKeyFile();
  if (file.empty()) return std::nullopt;
  // The checks are made on the opened file itself, so the file cannot be swapped in between;
  // a link is not followed and a pipe does not block the open.
  const FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) {
    // A missing file or folder is the normal state before a key is stored, so problem stays empty
    // and callers can tell it from a refusal.
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    // O_NOFOLLOW makes the open fail with ELOOP when the last path component is a symbolic link.
    if (errno == ELOOP) {
      problem = refusal(file, "is a link, not a regular file");
    } else {
      problem = "The service key file " + file.string() + " cannot be read: " + std::strerror(errno);
    }
    return std::nullopt;
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) {
    problem = "The service key file " + file.string() + " cannot be read: " + std::strerror(errno);
    return std::nullopt;
  }
  if (!S_ISREG(info.st_mode)) {
    problem = refusal(file, "is not a regular file");
    return std::nullopt;
  }
  if (info.st_uid != ::geteuid()) {
    problem = refusal(file, "belongs to another user");
    return std::nullopt;
  }
  // Any group or other bit refuses the file, execute bits included: 0600 and 0400 pass, 0640 does
  // not.
  if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    problem = refusal(file, "can be read by others");
    return std::nullopt;
  }
  // One byte more than the limit, so that an oversized file shows itself by filling the buffer:
  // 4096 bytes are accepted, 4097 are not.
  std::string bytes(maxKeyFileBytes + 1, '\0');
  std::size_t got = 0;
  // A read may return fewer bytes than asked for, so it is repeated until end of file or a full
  // buffer; a call interrupted by a signal is simply tried again.
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      problem = "The service key file " + file.string() + " cannot be read: " + std::strerror(errno);
      return std::nullopt;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > maxKeyFileBytes) {
    problem = "The service key file " + file.string() + " is too large to hold a licence";
    return std::nullopt;
  }
  bytes.resize(got);
  const std::string_view key = trimTrailingSpace(bytes);
  if (key.empty()) {
    problem = "The service key file " + file.string() + " is empty";
    return std::nullopt;
  }
  // Copied because key is a view into the local buffer.
  return std::string(key);
}

bool writeServiceKey(std::string_view key, std::string& problem) {
  problem.clear();
  key = trimTrailingSpace(key);
  if (key.empty()) {
    problem = "An empty service key is not stored";
    return false;
  }
  const std::filesystem::path file = serviceKeyFile();
  if (file.empty()) {
    problem = "There is no application data folder for the service key file";
    return false;
  }
  // With an error code a folder that exists already is no failure, and nothing is thrown for one
  // that cannot be made.
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) {
    problem = "The folder " + file.parent_path().string() + " cannot be created: " + ec.message();
    return false;
  }
  std::string bytes(key);
  // The line end is for people who open the file; readServiceKey trims it off again.
  bytes += '\n';
  if (!writeFileAtomically(file, bytes, 0600)) {
    problem = "The service key file " + file.string() + " cannot be written";
    return false;
  }
  return true;
}

}  // namespace hvl::os
