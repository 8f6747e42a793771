#pragma once
// Downloads from the update host over libcurl, straight into files.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "shell/version.h"

// libcurl's own declaration of its easy handle type, so that this header does not pull in curl.h.
typedef void CURL;

namespace hvl {

// The temporary local copy of the remote version file, in the working folder.
extern const std::filesystem::path versionJsonFile;

inline constexpr std::chrono::seconds defaultConnectTimeout{30};
// A transfer slower than 1 byte per second for this long counts as stalled.
inline constexpr std::chrono::seconds defaultStallTimeout{60};
// The whole transfer, connection included: a peer that drips a byte now and then passes the
// stall bound, so this ends it. Room for the largest file of the update host (an installer of
// tens of megabytes) on a line of about 1 Mbit/s.
inline constexpr std::chrono::seconds defaultTotalTimeout{600};
// Generous for every file of the update host, but a server that sends no Content-Length
// cannot fill the disk.
inline constexpr std::uint64_t defaultMaxDownloadBytes = std::uint64_t{512} << 20;

class CurlHandle;

// Sets libcurl up for the whole process, once, for the downloads and the feed alike; safe from
// any thread and at static initialisation. libcurl is never cleaned up again.
void gf_initCurl();

// An address the program may fetch from: https anywhere, plain http only on this computer
// (127.0.0.1, ::1, localhost), so that nothing the program reads travels in the clear.
bool gf_isPermittedAddress(const std::string& url);

// Downloads the url into the file at path. The body goes to a temporary file beside the target,
// which replaces the target only when the whole transfer succeeded; on failure the target is
// left as it was, and the temporary file is gone. A body larger than maxBytes fails. HTTP
// statuses of 400 and more fail, and so does an address that gf_isPermittedAddress refuses.
// A request to exit (exitRequested or userClosed) ends the transfer within about a second
// (CURLE_ABORTED_BY_CALLBACK), so that a slow host cannot keep the program alive. Binary
// and text mode are the same on this platform. Never throws.
bool gf_downloadFile(CurlHandle& handle, const std::string& url, const std::filesystem::path& path, bool binary,
                     std::uint64_t maxBytes = defaultMaxDownloadBytes);

// Owns one libcurl easy handle (null when libcurl could not be initialised). Downloads made
// through it one after another may share it; one thread at a time.
class CurlHandle {
 public:
  explicit CurlHandle(std::chrono::seconds connectTimeout = defaultConnectTimeout,
                      std::chrono::seconds stallTimeout = defaultStallTimeout,
                      std::chrono::seconds totalTimeout = defaultTotalTimeout);
  ~CurlHandle();
  CurlHandle(const CurlHandle&) = delete;
  CurlHandle& operator=(const CurlHandle&) = delete;

  CURL* get() const { return curl_; }
  explicit operator bool() const { return curl_ != nullptr; }
  std::chrono::seconds connectTimeout() const { return connectTimeout_; }
  std::chrono::seconds stallTimeout() const { return stallTimeout_; }
  std::chrono::seconds totalTimeout() const { return totalTimeout_; }
  // The CURLcode of the last transfer (CURLE_OK before the first); for diagnosis and tests.
  int lastResult() const { return lastResult_; }
  // What went wrong in the last transfer, for the log: libcurl's text, or the HTTP status.
  std::string lastErrorText() const;

 private:
  friend bool gf_downloadFile(CurlHandle&, const std::string&, const std::filesystem::path&, bool, std::uint64_t);

  CURL* curl_ = nullptr;
  std::chrono::seconds connectTimeout_;
  std::chrono::seconds stallTimeout_;
  std::chrono::seconds totalTimeout_;
  int lastResult_ = 0;
};

// Fetches the remote version file into versionJsonFile, parses its first line and removes the
// file again. 0.0.0 when it cannot be fetched or read. A failure to remove the file throws
// std::filesystem::filesystem_error "remove".
ProgramVersion gf_downloadVersion(CurlHandle& handle, const std::string& url);

}  // namespace hvl
