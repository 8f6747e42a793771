#include "shell/download.h"

#include <cstdio>
#include <limits>
#include <list>
#include <memory>
#include <mutex>
#include <system_error>

#include <curl/curl.h>

#include "platform/format.h"
#include "platform/os/atomic_file.h"
#include "shell/exit_request.h"
#include "shell/log.h"
#include "shell/text_files.h"

namespace hvl {

const std::filesystem::path versionJsonFile = "version.json";

void gf_initCurl() {
  // curl_global_init is not safe to run twice at once; once per process is all it needs. No
  // cleanup: the feed's clients are static, and a reader thread may still use libcurl while
  // they are destroyed.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// What the write callback writes into, and how much it may still write.
struct DownloadTarget {
  std::FILE* file = nullptr;
  std::uint64_t written = 0;
  std::uint64_t maxBytes = 0;
};

// A short count makes libcurl abort the transfer with CURLE_WRITE_ERROR.
std::size_t lf_curlFileWriteCallback(char* data, std::size_t size, std::size_t count, void* userData) {
  auto* target = static_cast<DownloadTarget*>(userData);
  const std::uint64_t bytes = static_cast<std::uint64_t>(size) * count;
  // Content-Length is checked by libcurl; a body without one is counted here.
  if (bytes > target->maxBytes - target->written) return 0;
  const std::size_t done = std::fwrite(data, size, count, target->file);
  target->written += static_cast<std::uint64_t>(done) * size;
  return done * size;
}

// libcurl calls it about once a second also while nothing arrives; non-zero ends the transfer.
int lf_curlProgressCallback(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) { return gf_exitPending() ? 1 : 0; }

// Removes the temporary download unless it was renamed over the target.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::filesystem::path path) : path_(std::move(path)) {}
  ~TemporaryFile() {
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  const std::filesystem::path& path() const { return path_; }
  void release() { path_.clear(); }

 private:
  std::filesystem::path path_;
};

template <typename T>
void lf_setOption(CURL* curl, CURLoption option, T value) {
  const CURLcode code = curl_easy_setopt(curl, option, value);
  if (code != CURLE_OK) throw std::runtime_error(curl_easy_strerror(code));
}

}  // namespace

bool gf_isPermittedAddress(const std::string& url) {
  gf_initCurl();
  CURLU* parsed = curl_url();
  if (parsed == nullptr) return false;
  const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> owner(parsed, &curl_url_cleanup);
  if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return false;
  char* scheme = nullptr;
  char* host = nullptr;
  if (curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) return false;
  const std::string schemeText = scheme;
  curl_free(scheme);
  if (curl_url_get(parsed, CURLUPART_HOST, &host, 0) != CURLUE_OK) return false;
  const std::string hostText = host;
  curl_free(host);
  if (schemeText == "https") return true;
  return schemeText == "http" && (hostText == "127.0.0.1" || hostText == "[::1]" || hostText == "localhost");
}

CurlHandle::CurlHandle(std::chrono::seconds connectTimeout, std::chrono::seconds stallTimeout,
                       std::chrono::seconds totalTimeout)
    : connectTimeout_(connectTimeout), stallTimeout_(stallTimeout), totalTimeout_(totalTimeout) {
  gf_initCurl();
  curl_ = curl_easy_init();
}

CurlHandle::~CurlHandle() {
  if (curl_ != nullptr) curl_easy_cleanup(curl_);
}

std::string CurlHandle::lastErrorText() const {
  if (curl_ == nullptr) return "libcurl could not be initialised";
  const auto code = static_cast<CURLcode>(lastResult_);
  if (code == CURLE_HTTP_RETURNED_ERROR) {
    long status = 0;
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
    return hvl::format("HTTP status {}", status);
  }
  return curl_easy_strerror(code);
}

bool gf_downloadFile(CurlHandle& handle, const std::string& url, const std::filesystem::path& path, bool binary,
                     std::uint64_t maxBytes) {
  if (!handle) return false;
  if (!gf_isPermittedAddress(url)) {
    handle.lastResult_ = CURLE_UNSUPPORTED_PROTOCOL;
    gf_writeLogWarning(hvl::format("refused to download \"{}\": https is required", url));
    return false;
  }
  try {
    TemporaryFile temp(os::temporarySibling(path));
    // Text and binary mode are the same here; the flag matters to Windows readers only.
    FilePtr file(std::fopen(temp.path().c_str(), binary ? "wb" : "w"));
    if (!file) {
      gf_writeLog(hvl::format("could not open output file: {}", path.string()));
      return false;
    }
    DownloadTarget target{file.get(), 0, maxBytes};

    CURL* curl = handle.get();
    lf_setOption(curl, CURLOPT_URL, url.c_str());
    lf_setOption(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    lf_setOption(curl, CURLOPT_USERAGENT, "VNTR");
    lf_setOption(curl, CURLOPT_WRITEFUNCTION, &lf_curlFileWriteCallback);
    lf_setOption(curl, CURLOPT_WRITEDATA, static_cast<void*>(&target));
    lf_setOption(curl, CURLOPT_FAILONERROR, 1L);
    // The handle is shared and keeps its options: the peer's certificate and name are checked
    // on every download, whatever an earlier user of the handle set.
    lf_setOption(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    lf_setOption(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // Time-outs by signal are unsafe in a program with threads.
    lf_setOption(curl, CURLOPT_NOSIGNAL, 1L);
    lf_setOption(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(handle.connectTimeout().count()));
    lf_setOption(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    lf_setOption(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(handle.stallTimeout().count()));
    lf_setOption(curl, CURLOPT_TIMEOUT, static_cast<long>(handle.totalTimeout().count()));
    lf_setOption(curl, CURLOPT_XFERINFOFUNCTION, &lf_curlProgressCallback);
    lf_setOption(curl, CURLOPT_XFERINFODATA, static_cast<void*>(nullptr));
    lf_setOption(curl, CURLOPT_NOPROGRESS, 0L);
    constexpr auto maxCurlSize = static_cast<std::uint64_t>(std::numeric_limits<curl_off_t>::max());
    // Set every time, since the handle keeps options between downloads. 0 means no limit to
    // libcurl; the write callback enforces the bound in every case.
    lf_setOption(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBytes <= maxCurlSize ? maxBytes : 0));

    const CURLcode result = curl_easy_perform(curl);
    handle.lastResult_ = result;
    // The buffered writes reach the disk only at the close; a full disk shows up here.
    const bool closed = std::fclose(file.release()) == 0;
    if (result != CURLE_OK || !closed) return false;

    std::error_code ec;
    std::filesystem::rename(temp.path(), path, ec);
    if (ec) return false;
    temp.release();
    return true;
  } catch (const std::exception& e) {
    gf_writeLog(hvl::format("downloader exception: \"{}\", {} => {}", e.what(), url, path.string()));
    return false;
  } catch (...) {
    return false;
  }
}

ProgramVersion gf_downloadVersion(CurlHandle& handle, const std::string& url) {
  if (!gf_downloadFile(handle, url, versionJsonFile, false)) {
    gf_writeLogWarning(hvl::format("downloading \"{}\" failed", url));
    return {};
  }
  std::list<std::string> lines;
  bool opened = false;
  {
    TextFileReader reader;
    opened = reader.open(versionJsonFile);
    // Only the first line counts, so a read error further on does not matter.
    if (opened) (void)reader.readLinesToList(lines);
  }
  std::error_code ec;
  std::filesystem::remove(versionJsonFile, ec);
  if (ec) throw std::filesystem::filesystem_error("remove", versionJsonFile, ec);
  if (!opened || lines.empty()) return {};
  return gf_parseVersion(lines.front());
}

}  // namespace hvl
