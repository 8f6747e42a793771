/*
 * Answers requests of one method with a stored body, which setBody replaces under the same mutex
 * the handler holds while copying it on a server thread.
 */
#include "support/body_server.h"

#include <stdexcept>
#include <utility>

namespace fuzz_support {

BodyServer::BodyServer(Method method, std::string contentType) : contentType_(std::move(contentType)) {
  const auto answer = [this](const httplib::Request&, httplib::Response& response) {
    std::lock_guard lock(mutex_);
    response.set_content(body_, contentType_);
  };
  if (method == Method::get) {
    // The class [\s\S] also matches line breaks, which a plain dot would not.
    server_.Get(R"([\s\S]*)", answer);
  } else {
    server_.Post(R"([\s\S]*)", answer);
  }
  port_ = server_.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("no free loopback port for the body server");
  // Bound means listening: a request made before the thread runs waits in the backlog.
  thread_ = std::thread([this] { server_.listen_after_bind(); });
}

BodyServer::~BodyServer() {
  // Ends listen_after_bind(); without it join() would wait forever.
  server_.stop();
  if (thread_.joinable()) thread_.join();
}

void BodyServer::setBody(std::string_view body) {
  std::lock_guard lock(mutex_);
  body_.assign(body);
}

}  // namespace fuzz_support
