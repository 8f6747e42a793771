#pragma once
// The fake live service with an open session, for the tests that ask it for parked traffic.
#include <cstdint>
#include <string>
#include <vector>

#include "fake_live_service/fake_live_service.h"
#include "platform/os/clock.h"
#include "shell/geometry.h"

namespace feed_test {

// The service runs on a manual clock that stands for the whole process while the session
// lives; the traffic client holds the session's guid, no time offset and no parked traffic, and
// the reference data is empty. Closing forgets the guid and the reference data again.
class LiveServiceSession {
 public:
  LiveServiceSession(std::int64_t nowSeconds, hvl::tools::Scenario scenario);
  ~LiveServiceSession();
  LiveServiceSession(const LiveServiceSession&) = delete;
  LiveServiceSession& operator=(const LiveServiceSession&) = delete;

  // In this order: the service reads the clock.
  hvl::os::ManualClock clock;
  hvl::os::ScopedClock scopedClock;
  hvl::tools::FakeLiveService service;
};

// An aircraft the service reports at EHAM: stand "EHAM_<stand>", registration "PH-" and the
// first three characters of the key.
hvl::tools::ParkedAircraft parkedAircraft(std::string key, hvl::LatLon at, std::string stand, std::string type,
                                          std::string callsign, double seenAgoSeconds);

// A scenario of the aircraft parked at EHAM.
hvl::tools::Scenario parkedAtEham(std::vector<hvl::tools::ParkedAircraft> parked);

inline const hvl::LatLon schiphol{52.3086, 4.7639};

// An aircraft parked near the Schiphol reference point, a B738.
hvl::tools::ParkedAircraft parkedNearSchiphol(std::string key, double dLat, std::string stand, std::string callsign,
                                              double seenAgoSeconds);

// The user is not on the ground, Schiphol is the park airport with nothing reserved, only the
// B738 is known (as a large type) and parked traffic up to 4 half-hours old fits.
void parkAtSchiphol();

}  // namespace feed_test
