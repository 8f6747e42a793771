/*
 * Holds the function pointers through which the parking code calls out, and the closing of the
 * park airport. The pointers start out null, so they are tested before each call. gf_resetParking
 * is the full way out, with the stand traffic removed and the live limit restored, while
 * lf_closeParkAirport alone, as after a failed load, does neither.
 */
#include "parking/parking_services.h"

#include <cstdint>
#include <mutex>

#include "airports/learned_parking.h"
#include "airports/park_airport.h"
#include "airports/parking_file.h"
#include "airports/parking_position.h"
#include "feed/feed_handover.h"
#include "feed/service_client.h"
#include "parking/park_airport_choice.h"
#include "parking/park_airport_stands.h"
#include "parking/park_airport_work.h"
#include "parking/static_plan_data.h"
#include "shell/lifecycle_threads.h"
#include "shell/parameters.h"
#include "shell/window_state.h"
#include "simlink/stand_lookup.h"

namespace hvl {

std::atomic<bool> apfChanged{false};
void (*removeStandTraffic)() = nullptr;
void (*trimLiveTraffic)() = nullptr;
int (*countParkedTraffic)(DaySlot now, std::int64_t& halfHours) = nullptr;
void (*calculateStaticParking)() = nullptr;
void (*finishStaticPlacement)() = nullptr;
bool (*staticParkingPending)() = nullptr;
void (*cancelStaticParking)() = nullptr;
void (*lockParkingControls)() = nullptr;

void gf_setFeedBufferGate(bool open) {
  std::lock_guard lock(feedBufferMutex);
  feedBufferOpen = open;
}

void lf_closeParkAirport() {
  // Saving comes first, because it needs the airport's code and stands, which are cleared below.
  // An airport that is not active is not written; lf_standsLoaded relies on this after a failed
  // load.
  if (parkingActive && (apfChanged || learnedUpdateCount > 0)) lf_saveAirportFile();
  learnedUpdateCount = 0;
  parkLoadPending = false;
  // Answers for this airport that are still on their way are not wanted any more.
  lf_dropParkAirportWork();
  if (cancelStaticParking != nullptr) cancelStaticParking();
  parkedRemovals.clear();
  staticPlan.clear();
  handmadeApf = false;
  parkingActive = false;
  FLUSH_STATIC_BUTTON.setEnabled(false);
  parking_percentage.setEnabled(false);
  reservedStand.set({});
  parkRtTrafficWeek = 0;
  // The empty code is what makes gf_parkAirportCycle look for a new park airport.
  parkAirport.set(AirportRecord{});
  trafficClient.parkElevationSet = false;
  parkingPositions.clear();
  gf_publishParkingStands();
  // What was learned went with the stands; the next park airport starts its own count.
  learningAllowed = false;
  learnedUpdateCount = 0;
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
  // The hook runs while staticPlan and the stands still exist; closing clears both.
  if (removeStandTraffic != nullptr) removeStandTraffic();
  lf_closeParkAirport();
  if (MAX_LIVE.value() != maxLiveSaved) {
    MAX_LIVE.setClamped(maxLiveSaved);
    MAX_LIVE.showValue();
    if (trimLiveTraffic != nullptr) trimLiveTraffic();
  }
}

int gf_parkedStats(bool withAverage) {
  std::int64_t halfHours = 0;
  const int count = countParkedTraffic != nullptr ? countParkedTraffic(hh_now, halfHours) : 0;
  if (withAverage && !WEEK.value()) {
    // A halfHours of 20 for 4 aircraft gives 20 / 8 + 0.5 = 3.0. A count of 0 gives 0 without
    // dividing.
    const float average = count == 0 ? 0.0f : static_cast<float>(static_cast<double>(halfHours) / (2.0 * count) + 0.5);
    // exchange returns the previous value, so the band is redrawn only on a change. The -1 set at
    // closing differs from 0, so a first average of 0 is drawn too.
    if (mainWindowState.staticAverageFit.exchange(average) != average) gf_invalidateBand(statisticsBand);
  }
  return count;
}

AirportRecord gf_parkAirport() { return parkAirport.get(); }

}  // namespace hvl
