/*
 * Builds by hand the shared state that the plan and placement tests work on: a row of stands,
 * learned options, parked traffic records and liveries. The helpers write straight into globals
 * such as parkingPositions and regcodeMap, so makeStands has to run before makeNeighbours.
 * PlanFixture sets known parameters and empties the shared containers again at the end;
 * ServicePlanFixture adds a service session, a park airport and four stands. A stand index gives
 * both name and position, so records, reports and stands made from one index agree.
 */
#include "plan_test_support.h"

#include <deque>

#include "airports/park_airport.h"
#include "engine/engine_state.h"
#include "parking/static_plan_data.h"
#include "refdata/livery_indexes.h"
#include "refdata/reference_database.h"
#include "shell/parameters.h"
#include "simlink/user_aircraft.h"

namespace plan_test {

namespace {

// The titles outlive the index views into them.
std::deque<std::string> liveryTitles;

}  // namespace

hvl::StandOption option(std::string airline, std::string type, std::string registration, std::string callsign,
                        std::int32_t day, std::int32_t halfHour, std::int32_t sequence, bool soft) {
  return hvl::StandOption(std::move(airline), std::move(type), std::move(registration), std::move(callsign),
                          hvl::HalfHourSet::of(halfHour), sequence, day, true, soft);
}

// Indexes start at 1: stand 1 lies at latitude 52.300 and stand 3 at 52.302, on one longitude.
hvl::LatLon standPosition(std::int32_t index) { return {firstStandLat + standSpacingDegrees * (index - 1), standLon}; }

void makeStands(std::size_t count) {
  hvl::parkingPositions.clear();
  for (std::size_t i = 0; i < count; ++i) {
    const auto index = static_cast<std::int32_t>(i + 1);
    const hvl::LatLon at = standPosition(index);
    hvl::parkingPositions.push_back(
        hvl::ParkingPosition::make("S" + std::to_string(index), {}, at.lat, at.lon, 0.5, 30.0, false, false, false));
    // make is not given the index, so it is set afterwards; plan entries and neighbour lists refer
    // to stands by it.
    hvl::parkingPositions.back().index = index;
  }
}

void makeNeighbours(std::int32_t a, std::int32_t b) {
  // Each stand lists the other, so the overlap is found from either side. Both stands must already
  // exist, as the lookup result is used unchecked.
  hvl::gf_findStandByIndex(a)->neighbours.push_back(b);
  hvl::gf_findStandByIndex(b)->neighbours.push_back(a);
}

hvl::ParkedTrafficRecord parkedRecord(std::uint32_t hexId, std::string callsign, std::string registration,
                                      std::int32_t standIndex, std::int32_t halfHoursAgo) {
  hvl::ParkedTrafficRecord record;
  record.identity.callsign = std::move(callsign);
  record.identity.registration = std::move(registration);
  record.identity.type = "A320";
  const hvl::LatLon at = standPosition(standIndex);
  record.lat = at.lat;
  record.lon = at.lon;
  record.hexId = hexId;
  // Here halfHour takes an age in half-hours, not a slot of the week.
  record.halfHour = halfHoursAgo;
  record.standName = "S" + std::to_string(standIndex);
  return record;
}

void installLivery(const std::string& registration) {
  // A deque that grows at its end leaves its existing strings in place, so titles installed
  // earlier stay valid for the map.
  hvl::regcodeMap[registration] = liveryTitles.emplace_back("Test Livery " + registration);
}

PlanFixture::PlanFixture() {
  hvl::LOG.liveValue = true;
  hvl::WEEK.liveValue = false;
  hvl::PARK_SOFT.liveValue = false;
  hvl::PARK_FAKE.liveValue = false;
  hvl::RT_PARKTRAFFIC_ONLY.liveValue = false;
  hvl::HELICOPTERS.liveValue = false;
  hvl::MAX_FIT.setClamped(47);
  hvl::CUSTOM_PARKING_PERCENTAGE.setClamped(-1);
  hvl::CUSTOM_MAX_PARK.setClamped(-1);
  hvl::parking_percentage.setClamped(100);
  hvl::hh_now = hvl::gf_makeDaySlot(1, 10);
  hvl::largeTypes = {"A320"};
  // Half spans are kept in nautical miles, hence the conversion of the 18 m.
  hvl::halfSpans["A320"] = 18.0 * hvl::nmPerMetre;
  hvl::parkAirport.set(hvl::AirportRecord{});
  hvl::reservedStand.set("");
  hvl::userOnGround = false;
}

PlanFixture::~PlanFixture() {
  hvl::parkingPositions.clear();
  hvl::liveActs.clear();
  hvl::parkedActs.clear();
  hvl::staticCreateQueue.clear();
  hvl::pendingRemovals.clear();
  hvl::gf_clearStaticPlanData();
  hvl::regcodeMap.clear();
}

bool PlanFixture::logged(const std::string& text) const {
  for (const std::string& line : log.lines())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

hvl::tools::ParkedAircraft parkedOn(std::string key, std::int32_t standIndex, std::string callsign,
                                    double seenAgoSeconds) {
  return feed_test::parkedAircraft(std::move(key), standPosition(standIndex), "S" + std::to_string(standIndex), "A320",
                                   std::move(callsign), seenAgoSeconds);
}

// The base constructor runs first, then the session starts, then this body replaces the empty park
// airport and the Monday slot that the base has set.
ServicePlanFixture::ServicePlanFixture(std::vector<hvl::tools::ParkedAircraft> parked)
    : session(serviceNowSeconds, feed_test::parkedAtEham(std::move(parked))) {
  hvl::validModels = {"A320"};
  hvl::parkAirport.set(hvl::AirportRecord{"EHAM", "AMS", firstStandLat, standLon, -11.0});
  hvl::hh_now = hvl::gf_makeDaySlot(5, 0);
  makeStands(4);
}

}  // namespace plan_test
