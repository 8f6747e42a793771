#pragma once
// A loopback server that answers every request of one method with the body of the input being
// run; lives until the process ends.
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include <httplib.h>

namespace fuzz_support {

class BodyServer {
 public:
  enum class Method { get, post };
  BodyServer(Method method, std::string contentType);
  ~BodyServer();
  BodyServer(const BodyServer&) = delete;
  BodyServer& operator=(const BodyServer&) = delete;

  void setBody(std::string_view body);
  std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  httplib::Server server_;
  std::string contentType_;
  std::mutex mutex_;
  std::string body_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace fuzz_support
