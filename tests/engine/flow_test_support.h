#pragma once
// Feed records as the feed builds them from the service's live arrays, and a fixture with a
// manual clock, known types and a livery remembered for every hex id the tests use.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/engine_test_support.h"
#include "feed/live_traffic_record.h"
#include "platform/os/clock.h"

namespace testing_support {

struct RecordSpec {
  std::uint32_t hexId = 0x400001;
  std::string callsign = "DLH123";
  double timestamp = 1'700'000'000.0;
  hvl::LatLon position{50.0, 8.5};
  double altitude = 0.0;  // 0 = on the ground
  double groundSpeed = 0.0;
  double track = 90.0;
  std::string type = "A320";
  std::string registration;
  std::int32_t dueTick = 0;

  RecordSpec& withHex(std::uint32_t v) { return hexId = v, *this; }
  RecordSpec& withCallsign(std::string v) { return callsign = std::move(v), *this; }
  RecordSpec& withPosition(hvl::LatLon v) { return position = v, *this; }
  RecordSpec& withAltitude(double v) { return altitude = v, *this; }
  RecordSpec& withGroundSpeed(double v) { return groundSpeed = v, *this; }
  RecordSpec& withType(std::string v) { return type = std::move(v), *this; }
};

hvl::LiveTrafficRecord makeRecord(const RecordSpec& row);

// A title that outlives every aircraft, as the livery indexes' titles do.
inline constexpr const char* testTitle = "Airbus A320 Test Livery";

class FlowFixture : public EngineFixture {
 protected:
  FlowFixture();
  ~FlowFixture() override;
  // The livery the engine remembers for the hex id, so that no matching runs.
  static void giveLivery(std::uint32_t hexId);
  // The user aircraft as the simulator last reported it (the step refreshes its copy).
  static void placeUser(hvl::LatLon position, bool onGround, double altitude = 0.0);
  // Steps until engineTick reaches the tick.
  static void stepTo(std::int32_t tick);

  hvl::os::ManualClock clock{1'700'000'000};
  hvl::os::ScopedClock scoped{clock};
};

}  // namespace testing_support
