#pragma once
// The user aircraft as the simulator reports it. The SimClient thread writes it from the
// simulator's answers; the start-up thread and the exit read it.
#include <atomic>
#include <cstdint>
#include <mutex>

#include <string>

#include "platform/simapi/simapi.h"
#include "shell/geometry.h"
#include "shell/shared_text.h"

namespace hvl {

// The answer block of the user aircraft state definition, field by field: eight 64-bit
// floats, then four 64-bit integers.
struct UserAircraftState {
  double lat = 0.0;                // latitude, degrees
  double lon = 0.0;                // longitude, degrees
  double pitch = 0.0;              // radians
  double bank = 0.0;               // radians
  double heading = 0.0;            // radians, true
  double altitude = 0.0;           // feet
  double heightAboveGround = 0.0;  // feet
  double groundSpeed = 0.0;        // knots
  std::int64_t zuluTime = 0;       // seconds of the day
  std::int64_t zuluDayOfYear = 0;
  std::int64_t zuluYear = 0;
  std::int64_t lightStates = 0;  // bit mask
};

// Set by every once-a-second answer; the main loop consumes it.
extern std::atomic<bool> secondTick;
extern std::atomic<bool> userOnGround;
// A once-a-second answer arrived while the user position was set.
extern std::atomic<bool> userPositionKnown;
// The simulator's zulu date and time in seconds since 1970-01-01 00:00 UTC.
extern std::atomic<std::int64_t> simTimeEpoch;

// Half wingspan of the user aircraft in nautical miles, for the engine's collision test.
extern std::atomic<double> userHalfSpan;

// The user aircraft's object id; only objects above it are the program's AI objects.
extern std::atomic<std::uint32_t> userObjectId;
inline constexpr std::uint32_t initialUserObjectId = 2;

// At most 48 bytes.
extern SharedText userTitle;
// The stand the user aircraft stands on; empty when none.
extern SharedText userStand;

// The last state answer and the position of the one before it (the teleport test's
// reference). Both are under userStateMutex, a leaf lock.
extern std::mutex userStateMutex;
extern UserAircraftState userState;
extern LatLon lastUserPosition;

// The start-up thread's copy of the user aircraft's state, which the engine and the feed's
// query box read; refreshed by the session and the main loop. Start-up thread only.
extern UserAircraftState engineUserState;

// Stores a state answer under userStateMutex.
void gf_setUserState(const UserAircraftState& state);

// Asks the simulator for a fresh state answer (unless the link has given up) and returns a copy
// of the last one that arrived. Start-up thread.
UserAircraftState gf_requestUserState();

// A copy of the last state answer, without asking for a new one.
UserAircraftState gf_userStateCopy();

// The position the simulator reports before it knows a real one.
bool gf_positionUnset(double lat, double lon);

// Seconds since 1970-01-01 00:00 UTC of a zulu year, day of the year (1-based) and time of day.
std::int64_t gf_zuluEpochSeconds(std::int64_t year, std::int64_t dayOfYear, std::int64_t secondsOfDay);

// The user aircraft's answers, on the SimClient thread.
void lf_onUserTitle(std::string title);
void lf_onUserModel(const simapi::RecvSimObjectData& answer);
void lf_onUserOnGround(std::int64_t onGround);
void lf_onUserState(const simapi::RecvSimObjectData& answer);

// Keeps the stand the user stands on as the reserved stand of the park airport: hands it to
// keepReservedStand, when the user stands still on a known stand.
void lf_rememberUserStand();
// Where the stand goes: static parking's park airport list (above the link), set at start-up.
// Null keeps nothing. SimClient thread.
extern void (*keepReservedStand)(const std::string& stand);

// Puts the user aircraft state back to its starting values for a new session. userOnGround,
// simTimeEpoch and userHalfSpan keep their last values until the next answers.
void gf_resetUserAircraft();

}  // namespace hvl
