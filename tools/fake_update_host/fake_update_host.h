#pragma once
// A stand-in for the update host: serves a folder of static files over plain HTTP on 127.0.0.1,
// logs every request and can spoil the reply for chosen files, so that the update check and the
// reference downloads can be driven through their failures. Tests run it in-process; the demo
// runs it as its own program.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace hvl::tools {

struct FakeUpdateHostOptions {
  // The static tree served below the prefix.
  std::filesystem::path root;
  // 0 takes any free port.
  int port = 0;
  // A host that is forgotten stops by itself after this long.
  std::chrono::milliseconds lifetime{std::chrono::minutes(10)};
  // The path below which the tree is served; starts and ends with '/'.
  std::string prefix = "/downloads/";
  // Called with each line of the request log as it is added, on a server thread and in log
  // order; must be short and must not call back into the host.
  std::function<void(const std::string&)> onRequest;
};

enum class HostFault {
  none,
  notFound,     // 404
  serverError,  // 500
  truncated,    // the full Content-Length, about half the body, then the connection drops
  corruptZip,   // 200 with the full length, bytes damaged so that no zip reader opens it
  slow,         // waits the delay before the reply headers, then replies normally
  stall,        // headers and the first byte, then silence for the delay (or until stopped),
                // then the rest
  drip,         // headers, then one byte of the body per delay (until stopped)
};

class FakeUpdateHost {
 public:
  // Binds 127.0.0.1 and serves on its own thread before returning; throws std::runtime_error
  // when the port cannot be bound or the root is not a folder, std::invalid_argument for a bad
  // prefix.
  explicit FakeUpdateHost(FakeUpdateHostOptions options);
  // Stops and joins, also while a slow or stalled reply is under way.
  ~FakeUpdateHost();
  FakeUpdateHost(const FakeUpdateHost&) = delete;
  FakeUpdateHost& operator=(const FakeUpdateHost&) = delete;

  int port() const;
  // "http://127.0.0.1:PORT" followed by the prefix.
  std::string baseUrl() const;

  // relativePath is below the base ("dbase.zip", "release/version_P3D.json"). The delay is
  // used by slow, stall and drip. Takes effect for requests that arrive afterwards.
  void setFault(const std::string& relativePath, HostFault fault,
                std::chrono::milliseconds delay = std::chrono::seconds(2));
  void clearFaults();

  // One line per request in arrival order: method, target as sent, status
  // ("GET /downloads/dbase.zip 200").
  std::vector<std::string> requests() const;
  // Requests of any method whose decoded path is that path below the prefix.
  std::size_t requestCount(const std::string& relativePath) const;

  // Stops serving and returns once the server has ended; later requests are refused.
  void stop();
  bool running() const;
  // Returns when the lifetime has ended or stop was called and the server has ended.
  void waitUntilStopped() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace hvl::tools
