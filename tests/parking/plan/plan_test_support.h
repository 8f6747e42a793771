#pragma once
// Small park airports built in code for the plan and placement tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "airports/half_hours.h"
#include "airports/parking_position.h"
#include "airports/stand_option.h"
#include "engine/engine_records.h"
#include "fake_live_service/fake_live_service.h"
#include "feed/live_service_session.h"
#include "feed/parked_traffic_record.h"
#include "shell/shell_test_support.h"
#include "shell/time_slots.h"

namespace plan_test {

// Stands lie this far apart (about 111 m), one row along the latitude.
inline constexpr double standSpacingDegrees = 0.001;
inline constexpr double firstStandLat = 52.30;
inline constexpr double standLon = 4.76;

// A real learned option of one weekday and half-hour.
hvl::StandOption option(std::string airline, std::string type, std::string registration, std::string callsign,
                        std::int32_t day, std::int32_t halfHour, std::int32_t sequence = 1, bool soft = false);

// count stands "S1".."Sn" with indexes 1..n, 30 m radius, no neighbours, no options.
void makeStands(std::size_t count);
// The two stands overlap.
void makeNeighbours(std::int32_t a, std::int32_t b);
hvl::LatLon standPosition(std::int32_t index);

// A parked traffic record standing on the stand.
hvl::ParkedTrafficRecord parkedRecord(std::uint32_t hexId, std::string callsign, std::string registration,
                                      std::int32_t standIndex, std::int32_t halfHoursAgo);

// A livery for the registration, so that placement finds one.
void installLivery(const std::string& registration);

// Settings and state every test starts from: LOG on, WEEK, PARK_SOFT, PARK_FAKE and
// RT_PARKTRAFFIC_ONLY off, MAX_FIT 47, no custom percentage or maximum, parking_percentage 100,
// Monday half-hour 10, type A320 a Large aircraft of 18 m half span.
class PlanFixture : public ::testing::Test {
 protected:
  PlanFixture();
  ~PlanFixture() override;

  bool logged(const std::string& text) const;

  testing_support::LogFixture log;
};

// An A320 the service reports parked on the stand.
hvl::tools::ParkedAircraft parkedOn(std::string key, std::int32_t standIndex, std::string callsign,
                                    double seenAgoSeconds);

// The plan fixture with the service reporting the aircraft parked at EHAM, whose four stands
// S1..S4 make the park airport, on Friday 2024-03-01 00:10 UTC (half-hour 0); only the A320
// is known.
class ServicePlanFixture : public PlanFixture {
 protected:
  explicit ServicePlanFixture(std::vector<hvl::tools::ParkedAircraft> parked);

  static constexpr std::int64_t serviceNowSeconds = 1'709'251'800;
  feed_test::LiveServiceSession session;
};

}  // namespace plan_test
