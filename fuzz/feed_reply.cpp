// Whole replies of the live traffic service through the program's own requests: a loopback
// server answers every request with the input. The first line names the request (live, history,
// parked, weather, nearest, auth); the rest is the reply's body.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include <httplib.h>

#include "airports/park_airport.h"
#include "feed/feed_handover.h"
#include "feed/parked_traffic_request.h"
#include "feed/reset.h"
#include "feed/service_client.h"
#include "feed/traffic_reader.h"
#include "shell/parameters.h"
#include "shell/parameters_file.h"
#include "shell/reset.h"
#include "support/fuzz_support.h"

namespace {

constexpr hvl::LatLon schiphol{52.3086, 4.7639};

// Serves the body of the input being run for every path; lives until the process ends.
class ReplyServer {
 public:
  ReplyServer() {
    server_.Post(R"([\s\S]*)", [this](const httplib::Request&, httplib::Response& response) {
      std::lock_guard lock(mutex_);
      response.set_content(body_, "application/json");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("no free loopback port for the reply server");
    // Bound means listening: a request made before the thread runs waits in the backlog.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~ReplyServer() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }
  ReplyServer(const ReplyServer&) = delete;
  ReplyServer& operator=(const ReplyServer&) = delete;

  void setBody(std::string_view body) {
    std::lock_guard lock(mutex_);
    body_.assign(body);
  }
  std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  httplib::Server server_;
  std::mutex mutex_;
  std::string body_;
  int port_ = 0;
  std::thread thread_;
};

ReplyServer& server() {
  static ReplyServer instance;
  return instance;
}

void prepareSession() {
  hvl::SERVICE_HOST.setLive(server().baseUrl());
  hvl::trafficClient.setGuid("5f0c-guid");
  hvl::weatherClient.setGuid("5f0c-guid");
  hvl::trafficClient.setReferencePosition(schiphol);
  hvl::injectionRadiusNm = 40.0;
  hvl::parkAirport.set(hvl::AirportRecord{"EHAM", "AMS", schiphol.lat, schiphol.lon, -11.0});
  // The engine takes what a reply hands over; here nobody does, and the feed's reset leaves it.
  std::lock_guard lock(hvl::feedBufferMutex);
  hvl::feedBuffer.clear();
  hvl::historyBuffer.clear();
  hvl::feedBufferOpen = true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  hvl_fuzz::setUp();
  const std::string_view input = hvl_fuzz::asText(data, size);
  const std::size_t lineEnd = input.find('\n');
  if (lineEnd == std::string_view::npos) return -1;
  const std::string_view request = input.substr(0, lineEnd);
  server().setBody(input.substr(lineEnd + 1));
  prepareSession();

  int status = 0;
  if (request == "live") {
    hvl::lf_requestLiveTraffic(status);
  } else if (request == "history") {
    hvl::requestBufferedTraffic(status);
  } else if (request == "parked") {
    hvl::requestParkedTraffic(status);
  } else if (request == "weather") {
    bool endLoop = false;
    bool threw = false;
    hvl::weatherClient.requestWeather(status, endLoop, threw);
  } else if (request == "nearest") {
    hvl::weatherClient.requestNearestMetar(status);
  } else if (request == "auth") {
    hvl::requestAuth(status, "fuzz-licence");
  } else {
    return -1;
  }

  hvl::gf_resetFeedState(hvl::ResetScope::whole);
  hvl::gf_resetShellState(hvl::ResetScope::whole);
  return 0;
}
