#pragma once
// A scripted live traffic service on a loopback port for the client tests: each path answers
// with its list of replies in turn (the last one again once the list is used up), records
// every request, and can hold a reply back until the test ends.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "platform/os/clock.h"

namespace feed_test {

struct ScriptedReply {
  std::string body;
  // Sent in pieces without a length, so that only the client's count can bound it.
  bool chunked = false;
  // Never answered: the handler waits until the server is stopped.
  bool hold = false;
};

struct RecordedRequest {
  std::string path;
  std::string body;
  std::string acceptEncoding;
  std::string contentType;
  std::chrono::steady_clock::time_point at;  // the program clock's time
};

class ServiceTestServer {
 public:
  ServiceTestServer() {
    server_.Post(R"(/v4/.*)", [this](const httplib::Request& request, httplib::Response& response) {
      ScriptedReply reply;
      std::size_t index = 0;
      std::function<void(const std::string&, std::size_t)> hook;
      {
        std::lock_guard lock(mutex_);
        hook = onRequest_;
        index = served_[request.path]++;
        requests_.push_back({request.path, request.body, request.get_header_value("Accept-Encoding"),
                             request.get_header_value("Content-Type"), hvl::os::clock().steadyNow()});
        const auto it = script_.find(request.path);
        if (it == script_.end() || it->second.empty()) {
          response.status = 404;
          return;
        }
        reply = it->second[std::min(index, it->second.size() - 1)];
      }
      if (hook) hook(request.path, index);
      if (reply.hold) {
        std::unique_lock lock(mutex_);
        released_.wait(lock, [this] { return stopping_; });
        return;
      }
      if (reply.chunked) {
        auto body = std::make_shared<std::string>(reply.body);
        response.set_chunked_content_provider("application/json", [body](std::size_t offset, httplib::DataSink& sink) {
          if (offset >= body->size()) {
            sink.done();
            return true;
          }
          const std::size_t n = std::min<std::size_t>(512, body->size() - offset);
          sink.write(body->data() + offset, n);
          return true;
        });
        return;
      }
      response.set_content(reply.body, "application/json");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("no free port");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }

  ~ServiceTestServer() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    released_.notify_all();
    server_.stop();
    thread_.join();
  }

  ServiceTestServer(const ServiceTestServer&) = delete;
  ServiceTestServer& operator=(const ServiceTestServer&) = delete;

  std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

  void script(const std::string& path, std::vector<ScriptedReply> replies) {
    std::lock_guard lock(mutex_);
    script_[path] = std::move(replies);
  }
  void script(const std::string& path, const std::vector<std::string>& bodies) {
    std::vector<ScriptedReply> replies;
    for (const auto& body : bodies) replies.push_back({body});
    script(path, std::move(replies));
  }

  // Called on the server's thread with the path and the request's index on that path, before
  // the reply goes out.
  void onRequest(std::function<void(const std::string&, std::size_t)> hook) {
    std::lock_guard lock(mutex_);
    onRequest_ = std::move(hook);
  }

  std::vector<RecordedRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  std::vector<RecordedRequest> requests(const std::string& path) const {
    std::vector<RecordedRequest> found;
    for (auto& r : requests())
      if (r.path == path) found.push_back(r);
    return found;
  }

 private:
  httplib::Server server_;
  mutable std::mutex mutex_;
  std::condition_variable released_;
  bool stopping_ = false;
  std::map<std::string, std::vector<ScriptedReply>> script_;
  std::map<std::string, std::size_t> served_;
  std::vector<RecordedRequest> requests_;
  std::function<void(const std::string&, std::size_t)> onRequest_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace feed_test
