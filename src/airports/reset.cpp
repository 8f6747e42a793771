#include "airports/reset.h"

#include "airports/addon_scan.h"
#include "airports/learned_parking.h"
#include "airports/park_airport.h"
#include "airports/parking_file.h"
#include "airports/parking_position.h"

namespace hvl {

void gf_resetAirportsState(ResetScope scope) {
  if (scope == ResetScope::restart) return;
  tbloAirportCount = 0;
  parkingActive = false;
  parkRtTrafficWeek = 0;
  parkingPositions.clear();
  handmadeApf = false;
  parkLearnedApf = {};
  parkAirport.set(AirportRecord{});
  reservedStand.set({});
}

}  // namespace hvl
