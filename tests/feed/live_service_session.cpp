/*
 * Logs in to the fake live service on a manual clock and builds the parked aircraft that the
 * service reports. The aircraft go into a scenario, which is handed over when the session is
 * opened. The clients and the reference data are globals, so opening a session resets them, and
 * closing it clears the traffic guid and the reference data for the next test.
 */
#include "live_service_session.h"

#include <chrono>
#include <utility>

#include "airports/park_airport.h"
#include "feed/service_client.h"
#include "refdata/reference_database.h"
#include "shell/parameters.h"
#include "simlink/user_aircraft.h"

namespace feed_test {

namespace {

hvl::tools::FakeLiveServiceOptions serviceOptions(hvl::os::ManualClock& clock, hvl::tools::Scenario scenario) {
  hvl::tools::FakeLiveServiceOptions options;
  options.scenario = std::move(scenario);
  // The clock is captured by reference and must outlive the service; in the session it is an
  // earlier member and so is destroyed later.
  options.now = [&clock] { return std::chrono::duration<double>(clock.systemNow().time_since_epoch()).count(); };
  return options;
}

}  // namespace

LiveServiceSession::LiveServiceSession(std::int64_t nowSeconds, hvl::tools::Scenario scenario)
    : clock(nowSeconds), scopedClock(clock), service(serviceOptions(clock, std::move(scenario))) {
  hvl::SERVICE_HOST.setLive(service.baseUrl());
  int status = 0;
  hvl::requestAuth(status, "TEST-LICENCE-0001");
  // The login leaves the guid with the weather client, so the traffic client has to be given its
  // own copy.
  hvl::trafficClient.setGuid(hvl::weatherClient.guid());
  hvl::trafficClient.toffset = 0;
  hvl::trafficClient.parkedTraffic.clear();
  hvl::lf_clearDbase();
}

LiveServiceSession::~LiveServiceSession() {
  hvl::trafficClient.setGuid({});
  hvl::lf_clearDbase();
}

hvl::tools::ParkedAircraft parkedAircraft(std::string key, hvl::LatLon at, std::string stand, std::string type,
                                          std::string callsign, double seenAgoSeconds) {
  hvl::tools::ParkedAircraft p;
  p.key = std::move(key);
  p.lat = at.lat;
  p.lon = at.lon;
  p.stand = "EHAM_" + std::move(stand);
  p.type = std::move(type);
  p.registration = "PH-" + p.key.substr(0, 3);
  p.callsign = std::move(callsign);
  p.seenAgoSeconds = seenAgoSeconds;
  return p;
}

hvl::tools::Scenario parkedAtEham(std::vector<hvl::tools::ParkedAircraft> parked) {
  hvl::tools::Scenario scenario;
  scenario.airport = "EHAM";
  scenario.parked = std::move(parked);
  return scenario;
}

hvl::tools::ParkedAircraft parkedNearSchiphol(std::string key, double dLat, std::string stand, std::string callsign,
                                              double seenAgoSeconds) {
  // Offsets are in degrees; the fixed 0.002 of longitude is about 136 m at this latitude.
  return parkedAircraft(std::move(key), {schiphol.lat + dLat, schiphol.lon + 0.002}, std::move(stand), "B738",
                        std::move(callsign), seenAgoSeconds);
}

void parkAtSchiphol() {
  hvl::validModels = {"B738"};
  hvl::largeTypes = {"B738"};
  hvl::parkAirport.set(hvl::AirportRecord{"EHAM", "AMS", schiphol.lat, schiphol.lon, -11.0});
  hvl::reservedStand.set("");
  hvl::userOnGround = false;
  hvl::gf_setUserState({});
  hvl::MAX_FIT.setClamped(4);
  hvl::RT_PARKTRAFFIC_ONLY.liveValue = false;
}

}  // namespace feed_test
