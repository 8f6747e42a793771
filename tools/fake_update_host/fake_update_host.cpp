#include "fake_update_host/fake_update_host.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <utility>

#include <httplib.h>

#include "loopback_server/loopback_server.h"

namespace hvl::tools {

namespace fs = std::filesystem;

namespace {

// Set by our handlers, read and cleared by the logger, which the library calls after each reply
// on the same worker thread: a reply the library gave by itself (a malformed request, a method
// without a route) reaches only the logger and is logged there.
thread_local bool tl_answeredByHandler = false;

std::string contentTypeFor(const fs::path& file) {
  std::string ext = file.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (ext == ".json") return "application/json";
  if (ext == ".zip") return "application/zip";
  if (ext == ".xml") return "text/xml";
  return "application/octet-stream";
}

std::optional<std::string> readWholeFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return std::nullopt;
  return bytes;
}

// Breaks every record signature a zip reader could start from: the end records it searches
// for from the back, the central directory and the local headers a streaming reader walks.
// A file without any of them is not a zip to begin with; it is inverted so that it still
// arrives different.
void damageZip(std::string& bytes) {
  static constexpr std::array<std::string_view, 5> kSignatures = {
      std::string_view("PK\x01\x02", 4), std::string_view("PK\x03\x04", 4), std::string_view("PK\x05\x06", 4),
      std::string_view("PK\x06\x06", 4), std::string_view("PK\x06\x07", 4)};
  bool damaged = false;
  for (const auto signature : kSignatures) {
    for (auto pos = bytes.find(signature); pos != std::string::npos; pos = bytes.find(signature, pos + 4)) {
      bytes.replace(pos, 4, "XXXX");
      damaged = true;
    }
  }
  if (!damaged)
    for (char& c : bytes) c = static_cast<char>(~c);
}

bool isInside(const fs::path& candidate, const fs::path& root) {
  auto [rootEnd, candidateAt] = std::mismatch(root.begin(), root.end(), candidate.begin(), candidate.end());
  return rootEnd == root.end() && candidateAt != candidate.end();
}

struct FaultSetting {
  HostFault fault = HostFault::none;
  std::chrono::milliseconds delay{0};
};

struct LogEntry {
  std::string method;
  std::string target;
  std::string path;
  int status = 0;

  std::string line() const {
    return (method.empty() ? "-" : method) + " " + (target.empty() ? "-" : target) + " " + std::to_string(status);
  }
};

}  // namespace

struct FakeUpdateHost::State {
  FakeUpdateHostOptions options;
  fs::path root;  // canonical

  mutable std::mutex mutex;
  std::map<std::string, FaultSetting> faults;
  std::vector<LogEntry> log;

  // Last, so that it stops and joins the workers before the state they use goes.
  LoopbackServer loop{"fake update host"};

  void record(const httplib::Request& req, int status) {
    LogEntry entry{req.method, req.target, req.path, status};
    std::lock_guard lock(mutex);
    log.push_back(std::move(entry));
    if (options.onRequest) options.onRequest(log.back().line());
  }

  // The file below root that a decoded request path names, if it is a regular file inside it.
  std::optional<fs::path> resolve(const std::string& path) const {
    if (!path.starts_with(options.prefix)) return std::nullopt;
    const std::string relative = path.substr(options.prefix.size());
    if (relative.empty() || relative.front() == '/' || relative.find('\\') != std::string::npos ||
        relative.find('\0') != std::string::npos)
      return std::nullopt;
    std::istringstream parts(relative);
    for (std::string part; std::getline(parts, part, '/');)
      if (part.empty() || part == "." || part == "..") return std::nullopt;
    std::error_code ec;
    const fs::path file = fs::canonical(root / relative, ec);
    if (ec || !isInside(file, root) || !fs::is_regular_file(file, ec)) return std::nullopt;
    return file;
  }

  void notFound(const httplib::Request& req, httplib::Response& res) {
    tl_answeredByHandler = true;
    record(req, 404);
    res.status = 404;
    res.set_content("not found\n", "text/plain");
  }

  void serve(const httplib::Request& req, httplib::Response& res) {
    // HEAD reaches the GET routes too; only GET is served.
    const auto file = req.method == "GET" ? resolve(req.path) : std::nullopt;
    auto bytes = file ? readWholeFile(*file) : std::nullopt;
    if (!bytes) return notFound(req, res);

    FaultSetting setting;
    {
      std::lock_guard lock(mutex);
      if (auto it = faults.find(req.path.substr(options.prefix.size())); it != faults.end()) setting = it->second;
    }
    if (setting.fault == HostFault::notFound) return notFound(req, res);
    tl_answeredByHandler = true;
    if (setting.fault == HostFault::serverError) {
      record(req, 500);
      res.status = 500;
      res.set_content("server error\n", "text/plain");
      return;
    }
    record(req, 200);
    res.status = 200;
    if (setting.fault == HostFault::corruptZip) damageZip(*bytes);
    if (setting.fault == HostFault::slow) loop.waitUnlessStopped(setting.delay);

    const std::string type = contentTypeFor(*file);
    auto data = std::make_shared<const std::string>(std::move(*bytes));
    const std::size_t size = data->size();
    if (size == 0) {
      // A content provider of length 0 leaves the client waiting for a body that never comes.
      res.set_content("", type);
      return;
    }
    // Replies go through a content provider with the full length: the library then neither
    // compresses them nor changes the announced length, and a fault can cut the body short.
    if (setting.fault == HostFault::truncated) {
      const std::size_t half = size / 2;
      res.set_content_provider(size, type, [data, half](std::size_t offset, std::size_t, httplib::DataSink& sink) {
        if (offset < half) sink.write(data->data() + offset, half - offset);
        return false;  // drops the connection
      });
    } else if (setting.fault == HostFault::stall) {
      auto waited = std::make_shared<bool>(false);
      const auto delay = setting.delay;
      // One byte: libcurl averages its speed over about five seconds, so a larger first part
      // would keep a client's stall bound of a second from firing for that long.
      const std::size_t first = size > 1 ? 1 : 0;
      res.set_content_provider(
          size, type,
          [this, data, first, waited, delay](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            if (offset < first) return sink.write(data->data() + offset, first - offset);
            if (!std::exchange(*waited, true) && loop.waitUnlessStopped(delay)) return false;
            return sink.write(data->data() + offset, length);
          });
    } else if (setting.fault == HostFault::drip) {
      const auto delay = setting.delay;
      res.set_content_provider(size, type,
                               [this, data, delay](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 // The first byte at once, so that a client sees the transfer begin.
                                 if (offset > 0 && loop.waitUnlessStopped(delay)) return false;
                                 return sink.write(data->data() + offset, 1);
                               });
    } else {
      res.set_content_provider(size, type, [data](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        return sink.write(data->data() + offset, length);
      });
    }
  }
};

FakeUpdateHost::FakeUpdateHost(FakeUpdateHostOptions options) : state_(std::make_unique<State>()) {
  State& s = *state_;
  if (options.prefix.empty() || options.prefix.front() != '/' || options.prefix.back() != '/')
    throw std::invalid_argument("fake update host: the prefix must start and end with '/': " + options.prefix);
  std::error_code ec;
  s.root = fs::canonical(options.root, ec);
  if (ec || !fs::is_directory(s.root, ec))
    throw std::runtime_error("fake update host: no folder " + options.root.string());
  s.options = std::move(options);

  httplib::Server& server = s.loop.http();
  const auto serve = [&s](const httplib::Request& req, httplib::Response& res) { s.serve(req, res); };
  const auto refuse = [&s](const httplib::Request& req, httplib::Response& res) { s.notFound(req, res); };
  server.Get(LoopbackServer::kAnyPath, serve);
  server.Post(LoopbackServer::kAnyPath, refuse);
  server.Put(LoopbackServer::kAnyPath, refuse);
  server.Patch(LoopbackServer::kAnyPath, refuse);
  server.Delete(LoopbackServer::kAnyPath, refuse);
  server.Options(LoopbackServer::kAnyPath, refuse);
  server.set_logger([&s](const httplib::Request& req, const httplib::Response& res) {
    if (!std::exchange(tl_answeredByHandler, false)) s.record(req, res.status);
  });
  s.loop.start(s.options.port, s.options.lifetime);
}

FakeUpdateHost::~FakeUpdateHost() = default;

int FakeUpdateHost::port() const { return state_->loop.port(); }

std::string FakeUpdateHost::baseUrl() const {
  return "http://127.0.0.1:" + std::to_string(state_->loop.port()) + state_->options.prefix;
}

void FakeUpdateHost::setFault(const std::string& relativePath, HostFault fault, std::chrono::milliseconds delay) {
  std::lock_guard lock(state_->mutex);
  if (fault == HostFault::none) state_->faults.erase(relativePath);
  else state_->faults[relativePath] = FaultSetting{fault, delay};
}

void FakeUpdateHost::clearFaults() {
  std::lock_guard lock(state_->mutex);
  state_->faults.clear();
}

std::vector<std::string> FakeUpdateHost::requests() const {
  std::lock_guard lock(state_->mutex);
  std::vector<std::string> lines;
  lines.reserve(state_->log.size());
  for (const auto& entry : state_->log) lines.push_back(entry.line());
  return lines;
}

std::size_t FakeUpdateHost::requestCount(const std::string& relativePath) const {
  const std::string path = state_->options.prefix + relativePath;
  std::lock_guard lock(state_->mutex);
  return static_cast<std::size_t>(
      std::count_if(state_->log.begin(), state_->log.end(), [&](const LogEntry& e) { return e.path == path; }));
}

void FakeUpdateHost::stop() { state_->loop.stop(); }

bool FakeUpdateHost::running() const { return state_->loop.running(); }

void FakeUpdateHost::waitUntilStopped() const { state_->loop.waitUntilStopped(); }

}  // namespace hvl::tools
