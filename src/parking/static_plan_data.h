#pragma once
// The static parking plan and the lists of one calculation or renewal. Plain values that the
// engine (which reserves and empties them) and static parking share; start-up thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "shell/time_slots.h"

namespace hvl {

// One planned static parked aircraft.
struct ParkPlanEntry {
  std::uint32_t ptHexId = 0;  // the service's parked aircraft it shows; 0 for a learned option
  std::int32_t halfHoursAgo = 0;
  std::string airline;
  std::string type;
  std::int32_t standIndex = 0;
  std::string callsign;
  std::string coupledCallsign;
  std::string registration;
  bool fromParkedTraffic = false;
  bool useFirstCallsign = true;  // shows callsign (true) or coupledCallsign (false)
};

// A stand found by one search pass of the learned options.
struct StandCandidate {
  std::string airline;
  std::string type;
  std::int32_t standIndex = 0;
  std::int32_t halfHourOffset = 0;
  std::string registration;
  std::string callsign;
  std::string coupledCallsign;
  bool staysNextHalfHour = false;
};

// A live aircraft standing at a stand, listed by a renewal.
struct LiveStandEntry {
  std::string callsign;
  std::uint64_t unused = 0;
  std::int32_t standIndex = 0;
  std::int32_t minutesParked = 0;
};

// A static aircraft that stays through a renewal.
struct StayerEntry {
  std::string callsign;  // as shown, with its "*"
  std::string earlierCallsign;
  std::string coupledCallsign;
  std::string registration;
  std::string airline;
  std::string type;
  DaySlot parkedSince = 0;
  std::int32_t standIndex = 0;
  bool switchCallsign = false;
};

// A static aircraft a renewal removes.
struct ParkedRemoval {
  std::string callsign;
  std::int32_t standIndex = 0;
};

// The entry to place next is at the back.
extern std::vector<ParkPlanEntry> staticPlan;
extern std::vector<LiveStandEntry> liveStandList;
extern std::vector<StayerEntry> stayerList;
extern std::vector<ParkedRemoval> parkedRemovals;
// The half-hour offset reached by the last real search pass, and by the last soft one (-1
// after a real pass).
extern std::int32_t realFit;
extern std::int32_t softFit;
// The wanted count and its percentage, and whether soft options were used, are the window's
// figures maxParkShown, maxParkPercentShown and softMarker (shell/window_state.h).

// Empties the plan and its lists (their storage is kept) and the search figures.
void gf_clearStaticPlanData();

}  // namespace hvl
