#pragma once
// The registration of the program's events, data definitions and client events on a new
// connection, the user aircraft requests made from other threads, and the count of failed
// requests that gives the link up.
#include <cstdint>
#include <string>

namespace hvl {

// Registers everything, right after the connection opened. SimClient thread.
void lf_defineSimConnectData();

// Subscribes to the user aircraft's on-ground flag, once a second; a failure is logged and
// counted. Start-up thread.
void gf_requestUserOnGround();

// Asks the user aircraft's title and then its model, once. Start-up thread.
void gf_requestUserTitleAndModel();

// Asks a created AI object's static attitude, once; a failed call is logged and counted.
// Start-up thread; takes simMutex.
void gf_requestStaticCg(std::uint32_t objectId);
// Gives a created AI object the flight plan of the file at path; false when the call failed.
// Start-up thread; takes simMutex.
bool gf_setAiFlightPlan(std::uint32_t objectId, const std::string& path);

// Asks for every aircraft within the radius (metres); a failure is logged and counted.
// Start-up thread; takes simMutex.
void gf_requestAircraftInRange(std::uint32_t radiusMetres);

// Counts one failed simulator call; from the third on, shows the notice, gives the link up
// (simConnectError) and asks for a restart. Called with simMutex held.
void gf_countSimRequestError();

}  // namespace hvl
