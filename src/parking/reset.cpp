#include "parking/reset.h"

#include <mutex>

#include "parking/occupancy_learning.h"
#include "parking/park_airport_choice.h"
#include "parking/park_airport_list.h"
#include "parking/park_airport_stands.h"
#include "parking/park_airport_work.h"
#include "parking/parked_id.h"
#include "parking/parking_services.h"

namespace hvl {

void gf_resetParkingState(ResetScope scope) {
  // A worker still fetching for the park airport ends before the session state goes.
  lf_waitParkAirportWork();
  if (scope == ResetScope::restart) return;
  softLearnSlots.clear();
  learningAllowed = false;
  learnedUpdateCount = 0;
  {
    std::lock_guard lock(parkAirportsMutex);
    parkAirports.clear();
  }
  apfChanged = false;
  parkLoadPending = false;
  cycleUserPosition = {};
  learningAllowed = false;
  learnedUpdateCount = 0;
  parkedIdCounter = 0;
}

}  // namespace hvl
