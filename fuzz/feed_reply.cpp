// Whole replies of the live traffic service through the program's own requests: a loopback
// server answers every request with the input. The first line names the request (live, history,
// parked, weather, nearest, auth); the rest is the reply's body.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "airports/park_airport.h"
#include "feed/feed_handover.h"
#include "feed/parked_traffic_request.h"
#include "feed/reset.h"
#include "feed/service_client.h"
#include "feed/traffic_reader.h"
#include "shell/parameters.h"
#include "shell/parameters_file.h"
#include "shell/reset.h"
#include "support/body_server.h"
#include "support/fuzz_support.h"

namespace {

constexpr hvl::LatLon schiphol{52.3086, 4.7639};

fuzz_support::BodyServer& server() {
  static fuzz_support::BodyServer instance(fuzz_support::BodyServer::Method::post, "application/json");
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
