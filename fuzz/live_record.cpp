// One live traffic record (a JSON array of the service's traffic reply) through the live record
// parser, with the user at Schiphol so that a record in range reads to its end.
#include <cstddef>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "airports/park_airport.h"
#include "feed/reply_json.h"
#include "feed/reset.h"
#include "feed/service_client.h"
#include "shell/parameters_file.h"
#include "shell/reset.h"
#include "support/fuzz_support.h"

namespace {

constexpr hvl::LatLon schiphol{52.3086, 4.7639};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  hvl_fuzz::setUp();
  nlohmann::json line = nlohmann::json::parse(hvl_fuzz::asText(data, size), nullptr, false);
  if (line.is_discarded()) return -1;
  hvl::trafficClient.setReferencePosition(schiphol);
  hvl::injectionRadiusNm = 40.0;
  hvl::parkAirport.set(hvl::AirportRecord{"EHAM", "AMS", schiphol.lat, schiphol.lon, -11.0});
  hvl::trafficClient.collectSeen = (size % 2) == 0;
  hvl::trafficClient.jsonValues->jsonSlot = std::move(line);
  hvl::trafficClient.processLine();
  hvl::gf_resetFeedState(hvl::ResetScope::whole);
  hvl::gf_resetShellState(hvl::ResetScope::whole);
  return 0;
}
