#pragma once
// Which airport is the park airport: the one under the user on the ground, or the first listed
// airport in sight while flying; left again when out of sight or another listed airport comes
// into sight that is not farther away. Start-up thread, driven by the main loop; what may wait for
// the update host runs on a worker (park_airport_work.h).
#include <string>

#include "shell/geometry.h"

namespace hvl {

// The park airport's stands are loaded by the next cycle.
extern bool parkLoadPending;
// The user position of the previous cycle (the list is re-sorted only when it changed).
extern LatLon cycleUserPosition;

// On the ground the park airport lies within this distance of the user.
inline constexpr double groundAirportRangeNm = 5.0;

// Takes what the cycle's workers have brought (the ground airport's file test, the stands of an
// archived file) and goes on with the cycle as it would have gone had it come at once. Every
// step of the main loop.
void gf_parkAirportStep();
// Prepares a calculation: the parking controls locked, the feed collecting what it sees.
void lf_announceCalculation();
// Looks for a park airport when there is none.
void lf_chooseParkAirport(const LatLon& position, bool now);
// Leaves the park airport when it is out of sight, or for a listed airport that came in sight.
void lf_leaveParkAirport(const LatLon& position);
// Makes an airport of the airports database the park airport; false for an unknown code.
bool lf_setParkAirport(const std::string& icao);
// Loads the stands now, or marks them for the next cycle.
void lf_loadParkAirport(bool now);

}  // namespace hvl
