#pragma once
// Static parking as the rest of the program calls it: the park airport list and cycle, the
// reserved stand, the periodic adjustments, the reset and the parked statistics.
#include <atomic>
#include <cstdint>
#include <string>

#include "parking/occupancy_learning.h"
#include "parking/park_airport_list.h"
#include "refdata/aircraft_identity.h"
#include "refdata/airport_record.h"
#include "shell/geometry.h"
#include "shell/time_slots.h"

namespace hvl {

// The park airport's parking file has changes of the parking settings to save when the park
// airport is closed; set by the window, cleared when the file is read or saved.
extern std::atomic<bool> apfChanged;

// What static parking asks of the traffic engine, which lies above it: the engine's functions,
// set at start-up. Null does nothing (counts nothing). Start-up thread.
// The parked aircraft go, and the live ones at (or about to leave) stands lose their stand and go.
extern void (*removeStandTraffic)();
// Live aircraft go until MAX_LIVE are left.
extern void (*trimLiveTraffic)();
// The static parked aircraft in state active or removing, with their half-hours parked in all.
extern int (*countParkedTraffic)(DaySlot now, std::int64_t& halfHours);

// What the park airport cycle asks of the static plan, which lies above the engine: set by
// static parking's plan at start-up. Null does nothing. Start-up thread.
// Builds the plan of the park airport whose stands were just loaded.
extern void (*calculateStaticParking)();
// The placement has emptied the plan: the controls unlocked (when locked), the window's figures
// refreshed.
extern void (*finishStaticPlacement)();
// A calculation or renewal waits for the service's parked traffic.
extern bool (*staticParkingPending)();
// Forgets that calculation or renewal (the park airport is left).
extern void (*cancelStaticParking)();
// The engine's locking of the parking controls while static parking is calculated.
extern void (*lockParkingControls)();

// Moves the destination airport to the front of the park airport list (adding it when it is
// missing) and rewrites my_park_airports.txt.
void gf_destinationToFront(const std::string& icao, const LatLon& position);
// One pass of the park airport cycle; first only for the first call of a session.
void gf_parkAirportCycle(bool first);
// Re-reads the park airport list (with reread) and applies the first entry's reserved stand;
// true when it put a message for the user into text.
bool gf_setReservedStand(bool reread, std::string& text);
// Opens or closes the gate of the feed buffer, under feedBufferMutex.
void gf_setFeedBufferGate(bool open);
// Removes the parked aircraft and the live ones at (or about to leave) stands, closes the park
// airport and puts the user's MAX_LIVE back.
void gf_resetParking();
// Leaves the park airport: no park airport, no stands, no plan, its window figures cleared; a
// load or calculation still waiting for its answer is forgotten.
void lf_closeParkAirport();
// Static parked aircraft in state active or removing; withAverage (and WEEK off) also
// refreshes the window's average parked time.
int gf_parkedStats(bool withAverage);
// A copy of the park airport; an empty code means there is none.
AirportRecord gf_parkAirport();

}  // namespace hvl
