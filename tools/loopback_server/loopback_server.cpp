#include "loopback_server/loopback_server.h"

#include <signal.h>
#include <sys/socket.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#include <httplib.h>

namespace hvl::tools {

struct LoopbackServer::State {
  std::string name;
  httplib::Server server;
  int port = 0;

  mutable std::mutex mutex;
  mutable std::condition_variable changed;  // stop requested, server ended
  bool stopRequested = false;
  // Until start() there is nothing to wait for.
  bool ended = true;

  std::thread serverThread;
  std::thread lifetimeThread;

  void requestStop() {
    {
      std::lock_guard lock(mutex);
      stopRequested = true;
    }
    changed.notify_all();
  }
};

LoopbackServer::LoopbackServer(std::string name) : state_(std::make_unique<State>()) {
  state_->name = std::move(name);
  httplib::Server& server = state_->server;
  // The library's default turns on SO_REUSEPORT, with which a second server binds a port that
  // is in use and the kernel shares the connections between the two. Address reuse alone lets a
  // port in TIME_WAIT be bound again but refuses one that another socket listens on.
  server.set_socket_options([](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  });
  // One request per connection and short idle waits: a worker never sits on an idle client
  // connection, so stopping (which joins the workers) does not wait for one.
  server.set_keep_alive_max_count(1);
  server.set_keep_alive_timeout(2);
  server.set_read_timeout(2);
}

LoopbackServer::~LoopbackServer() {
  stop();
  if (state_->lifetimeThread.joinable()) state_->lifetimeThread.join();
  if (state_->serverThread.joinable()) state_->serverThread.join();
}

httplib::Server& LoopbackServer::http() { return state_->server; }

void LoopbackServer::start(int port, std::chrono::milliseconds lifetime) {
  State& s = *state_;
  httplib::Server& server = s.server;
  if (port == 0) {
    s.port = server.bind_to_any_port("127.0.0.1");
  } else if (server.bind_to_port("127.0.0.1", port)) {
    s.port = port;
  }
  if (s.port <= 0) throw std::runtime_error(s.name + ": cannot bind 127.0.0.1:" + std::to_string(port));

  {
    std::lock_guard lock(s.mutex);
    s.ended = false;
  }
  s.serverThread = std::thread([&s] {
    // The workers are started from this thread and inherit its mask: a client that hangs up
    // mid-reply makes a write fail with EPIPE instead of killing the process.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    s.server.listen_after_bind();
    {
      std::lock_guard lock(s.mutex);
      s.ended = true;
    }
    s.changed.notify_all();
  });
  // The library ignores stop() until its accept loop runs.
  for (;;) {
    if (server.is_running()) break;
    {
      std::lock_guard lock(s.mutex);
      if (s.ended) break;
    }
    std::this_thread::yield();
  }
  {
    std::unique_lock lock(s.mutex);
    if (s.ended) {
      lock.unlock();
      s.serverThread.join();
      throw std::runtime_error(s.name + ": the server did not start");
    }
  }

  // Far-off lifetimes are capped so that the deadline does not overflow.
  lifetime =
      std::clamp(lifetime, std::chrono::milliseconds(0), std::chrono::milliseconds(std::chrono::hours(24 * 365)));
  s.lifetimeThread = std::thread([&s, deadline = std::chrono::steady_clock::now() + lifetime] {
    {
      std::unique_lock lock(s.mutex);
      s.changed.wait_until(lock, deadline, [&s] { return s.stopRequested; });
    }
    s.requestStop();  // wakes the replies that wait, so the workers can be joined
    s.server.stop();
  });
}

int LoopbackServer::port() const { return state_->port; }

bool LoopbackServer::stopRequested() const {
  std::lock_guard lock(state_->mutex);
  return state_->stopRequested;
}

bool LoopbackServer::waitUnlessStopped(std::chrono::milliseconds delay) const {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_for(lock, delay, [this] { return state_->stopRequested; });
}

void LoopbackServer::stop() {
  state_->requestStop();
  waitUntilStopped();
}

bool LoopbackServer::running() const {
  std::lock_guard lock(state_->mutex);
  return !state_->ended;
}

void LoopbackServer::waitUntilStopped() const {
  std::unique_lock lock(state_->mutex);
  state_->changed.wait(lock, [this] { return state_->ended; });
}

}  // namespace hvl::tools
