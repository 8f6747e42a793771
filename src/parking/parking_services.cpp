#include "parking/parking_services.h"

#include <cstdint>
#include <mutex>

#include "airports/park_airport.h"
#include "airports/parking_file.h"
#include "airports/parking_position.h"
#include "engine/engine_state.h"
#include "engine/removal.h"
#include "feed/service_client.h"
#include "shell/main_window.h"
#include "shell/parameters.h"
#include "shell/startup.h"
#include "simlink/stand_lookup.h"

namespace hvl {

std::atomic<bool> apfChanged{false};

// Putting the destination first comes with static parking.
void gf_destinationToFront(const std::string&, const LatLon&) {}

// The park airport cycle comes with static parking.
void gf_parkAirportCycle(bool) {}

// The park airport list and its reserved stands come with static parking.
bool gf_setReservedStand(bool, std::string&) { return false; }

// The learned stand occupancies come with static parking.
void lf_searchForCoupledCsAroundThisTime(DaySlot, LiveAct&) {}

void gf_setFeedBufferGate(bool open) {
  std::lock_guard lock(feedBufferMutex);
  feedBufferOpen = open;
}

// The static plan and its adjustments come with static parking.
void gf_parkingAdjustments(bool) {}

void lf_closeParkAirport() {
  // Saving the learned data and the parking file comes with static parking.
  parkingActive = false;
  parkRtTrafficWeek = 0;
  parkAirport.set(AirportRecord{});
  trafficClient.parkElevationSet = false;
  parkingPositions.clear();
  gf_publishParkingStands();
  MainWindowState& window = mainWindowState;
  window.parkAirportName.set({});
  window.parkAirportPublisher.set({});
  window.userStandText.set({});
  window.parkAirportLoaded = false;
  window.handmadeFile = false;
  window.reservedStandOk = false;
  window.softMarker = false;
  window.maxParkShown = 0;
  window.maxParkPercentShown = 0;
  window.staticAverageFit = -1.0f;
  window.learnUpdateCount = 0;
  gf_invalidateBand(statusPanelBand);
  gf_invalidateBand(controlsBand);
  gf_invalidateBand(statisticsBand);
}

void gf_resetParking() {
  gf_removeAllParked();
  // Live aircraft at a stand or not yet off the ground lose their stand and go.
  std::size_t i = 0;
  while (i < liveActs.size()) {
    LiveAct& live = liveActs[i];
    const FlightPhase phase = live.phase;
    if (phase != FlightPhase::atStand && phase != FlightPhase::pushBack && phase != FlightPhase::pushedBack &&
        phase != FlightPhase::taxi && phase != FlightPhase::takeOff) {
      ++i;
      continue;
    }
    if (ParkingPosition* stand = gf_findStandByIndex(live.standIndex)) stand->occupied = false;
    live.standPosition = {};
    live.standHeading = 0.0;
    live.standIndex = 0;
    live.cargoStand = false;
    if (live.state == ActState::active) {
      gf_removeAct(live);
    } else if (live.state == ActState::createRequested) {
      const std::uint32_t hexId = live.hexId;
      if (!gf_dropQueuedCreations(live.identity.callsign)) {
        live.removeWhenCreated = true;
      } else if (i >= liveActs.size() || liveActs[i].hexId != hexId) {
        continue;  // the last aircraft took its place: look at that one
      }
    }
    ++i;
  }
  lf_closeParkAirport();
  if (MAX_LIVE.value() != maxLiveSaved) {
    MAX_LIVE.setClamped(maxLiveSaved);
    MAX_LIVE.showValue();
    gf_trimToMaxLive();
  }
}

int gf_parkedStats(bool withAverage) {
  int count = 0;
  std::int64_t halfHours = 0;
  const DaySlot now = hh_now;
  for (const Act& parked : parkedActs) {
    if (parked.state != ActState::active && parked.state != ActState::removing) continue;
    ++count;
    halfHours += gf_parkedHalfHours(parked.parkedSince, now);
  }
  if (withAverage && !WEEK.value()) {
    const float average =
        count == 0 ? 0.0f : static_cast<float>(static_cast<double>(halfHours) / (2.0 * count) + 0.5);
    if (mainWindowState.staticAverageFit.exchange(average) != average) gf_invalidateBand(statisticsBand);
  }
  return count;
}

AirportRecord gf_parkAirport() { return parkAirport.get(); }

}  // namespace hvl
