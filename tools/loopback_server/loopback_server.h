#pragma once
// The part of a fake server that has nothing to do with what it serves: an HTTP server on
// 127.0.0.1 on its own thread, a lifetime after which a forgotten one stops by itself, and a
// stop that also wakes the replies that wait.
#include <chrono>
#include <memory>
#include <string>

namespace httplib {
class Server;
}

namespace hvl::tools {

class LoopbackServer {
 public:
  // Matches every path, so that no method falls through to the library's own answer unlogged.
  static constexpr const char* kAnyPath = "[\\s\\S]*";

  // `name` starts the messages of the exceptions ("fake update host").
  explicit LoopbackServer(std::string name);
  // Stops and joins.
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // For the routes and limits, which must be set before start().
  httplib::Server& http();

  // Binds 127.0.0.1:port (0: any free port) and returns once the server accepts; throws
  // std::runtime_error when the port cannot be bound or the server does not start. Once only.
  void start(int port, std::chrono::milliseconds lifetime);

  int port() const;
  // Set by stop() and by the end of the lifetime; replies that take long look at it.
  bool stopRequested() const;
  // Waits for the delay; true when the server was told to stop meanwhile.
  bool waitUnlessStopped(std::chrono::milliseconds delay) const;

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
