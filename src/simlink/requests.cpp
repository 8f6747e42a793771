/*
 * Tells the simulator which variables, system events and client events the program uses, and sends
 * its data requests. The tables below drive lf_defineSimConnectData, which needs an open
 * connection and has to run before a request or a flush refers to the definitions. The request
 * functions only send under simMutex; the data comes back later as messages on the SimClient
 * thread. Refused data requests are logged and counted, and the third one in a session stops the
 * link and asks for a restart.
 */
#include "simlink/requests.h"

#include <array>
#include <mutex>
#include <string_view>

#include "platform/format.h"
#include "platform/simapi/simapi.h"
#include "shell/exit_request.h"
#include "shell/log.h"
#include "shell/status_line.h"
#include "simlink/link_state.h"
#include "simlink/queues.h"
#include "simlink/user_aircraft.h"

namespace hvl {

namespace {

using namespace simapi;

// One row of the table below: a variable and the definition it belongs to. Rows of one definition
// are laid out one after another in its data block, so their order and types must agree with the
// structure that is sent or received. For DEF_AI_POSITION the third row, pitch, lies at byte 16,
// as it does in AiPositionUpdate.
struct Variable {
  std::uint32_t defineId;
  std::string_view name;
  std::string_view units;
  DataType type;
};

// Every definition's variables in the order the answers carry them, the definitions in the
// order they are registered.
constexpr std::array<Variable, 33> variables{{
    {DEF_USER_TITLE, "TITLE", "", DataType::stringV},
    {DEF_USER_MODEL, "ATC MODEL", "", DataType::string32},
    {DEF_USER_ON_GROUND, "SIM ON GROUND", "Bool", DataType::int64},
    {DEF_AI_POSITION, "Plane Latitude", "degree", DataType::float64},
    {DEF_AI_POSITION, "Plane Longitude", "degree", DataType::float64},
    {DEF_AI_POSITION, "Plane Pitch degrees", "radians", DataType::float64},
    {DEF_AI_POSITION, "Plane Bank degrees", "radians", DataType::float64},
    {DEF_AI_POSITION, "Plane Heading degrees true", "radians", DataType::float64},
    {DEF_AI_POSITION, "Plane Altitude", "feet", DataType::float64},
    {DEF_AI_POSITION, "Vertical Speed", "feet per second", DataType::float64},
    {DEF_AI_POSITION, "Airspeed True", "knots", DataType::float64},
    {DEF_USER_STATE, "Plane Latitude", "degree", DataType::float64},
    {DEF_USER_STATE, "Plane Longitude", "degree", DataType::float64},
    {DEF_USER_STATE, "Plane Pitch degrees", "radians", DataType::float64},
    {DEF_USER_STATE, "Plane Bank degrees", "radians", DataType::float64},
    {DEF_USER_STATE, "Plane Heading degrees true", "radians", DataType::float64},
    {DEF_USER_STATE, "Plane Altitude", "feet", DataType::float64},
    {DEF_USER_STATE, "Plane Alt Above Ground", "feet", DataType::float64},
    {DEF_USER_STATE, "Ground Velocity", "knots", DataType::float64},
    {DEF_USER_STATE, "ZULU TIME", "Seconds", DataType::int64},
    {DEF_USER_STATE, "ZULU DAY OF YEAR", "Number", DataType::int64},
    {DEF_USER_STATE, "ZULU YEAR", "Number", DataType::int64},
    {DEF_USER_STATE, "LIGHT STATES", "Mask", DataType::int64},
    {DEF_STATIC_CG, "Static CG to Ground", "feet", DataType::float64},
    {DEF_STATIC_CG, "Static Pitch", "radians", DataType::float64},
    {DEF_LIGHT_STATES, "Light On States", "Mask", DataType::int64},
    {DEF_IN_RANGE, "Plane Alt Above Ground", "feet", DataType::float64},
    {DEF_IN_RANGE, "Ground Altitude", "feet", DataType::float64},
    {DEF_IN_RANGE, "SIM ON GROUND", "Bool", DataType::int64},
    {DEF_IN_RANGE, "ATC ID", "", DataType::string32},
    // Registered after the client events are mapped.
    {DEF_AI_ENGINE, "SPOILERS HANDLE POSITION", "percent", DataType::float64},
    {DEF_AI_ENGINE, "GENERAL ENG THROTTLE LEVER POSITION:1", "percent", DataType::float64},
    {DEF_AI_ENGINE, "GENERAL ENG THROTTLE LEVER POSITION:2", "percent", DataType::float64},
}};

constexpr std::array<std::uint32_t, 6> systemEventOrder{
    EVENT_SIM, EVENT_OBJECT_ADDED, EVENT_OBJECT_REMOVED, EVENT_POSITION_CHANGED, EVENT_FLIGHT_LOADED, EVENT_FRAME};

// An event has to be listed here before the flush can transmit it, since the mapping is what ties
// its id to a simulator event name.
constexpr std::array<std::uint32_t, 17> mapOrder{EV_GEAR_SET,
                                                 EV_ENGINE_AUTO_START,
                                                 EV_ENGINE_AUTO_SHUTDOWN,
                                                 EV_THROTTLE_SET,
                                                 EV_FLAPS_SET,
                                                 EV_SPOILERS_SET,
                                                 EV_NAV_LIGHTS_SET,
                                                 EV_BEACON_LIGHTS_SET,
                                                 EV_LANDING_LIGHTS_SET,
                                                 EV_TAXI_LIGHTS_SET,
                                                 EV_STROBES_SET,
                                                 EV_LOGO_LIGHTS_SET,
                                                 EV_CABIN_LIGHTS_SET,
                                                 EV_ALL_LIGHTS_TOGGLE,
                                                 EV_FREEZE_LATITUDE_LONGITUDE_SET,
                                                 EV_FREEZE_ALTITUDE_SET,
                                                 EV_FREEZE_ATTITUDE_SET};

// ENGINE_AUTO_START is mapped but stays out of the group.
constexpr std::array<std::uint32_t, 16> groupOrder{EV_NAV_LIGHTS_SET,
                                                   EV_BEACON_LIGHTS_SET,
                                                   EV_LANDING_LIGHTS_SET,
                                                   EV_TAXI_LIGHTS_SET,
                                                   EV_STROBES_SET,
                                                   EV_LOGO_LIGHTS_SET,
                                                   EV_CABIN_LIGHTS_SET,
                                                   EV_ALL_LIGHTS_TOGGLE,
                                                   EV_FLAPS_SET,
                                                   EV_SPOILERS_SET,
                                                   EV_GEAR_SET,
                                                   EV_ENGINE_AUTO_SHUTDOWN,
                                                   EV_THROTTLE_SET,
                                                   EV_FREEZE_LATITUDE_LONGITUDE_SET,
                                                   EV_FREEZE_ALTITUDE_SET,
                                                   EV_FREEZE_ATTITUDE_SET};

// Registers either the DEF_AI_ENGINE rows or all the others, in table order. Called with false it
// adds 30 of the 33 variables, with true the remaining 3, so the two calls together cover the
// table once.
void addVariables(Handle h, bool engineDefinition) {
  for (const Variable& v : variables) {
    if ((v.defineId == DEF_AI_ENGINE) != engineDefinition) continue;
    addToDataDefinition(h, v.defineId, v.name, v.units, v.type);
  }
}

// One data request under simMutex (which the caller holds); a refusal is logged and counted.
void lf_requestOrCount(Handle h, std::uint32_t request, std::uint32_t definition, ObjectId object, Period period,
                       const char* warning) {
  // Success only means that the request was sent; the values arrive in a later message.
  if (failed(requestDataOnSimObject(h, request, definition, object, period))) {
    gf_writeLogWarning(warning);
    gf_countSimRequestError();
  }
}

}  // namespace

void lf_defineSimConnectData() {
  const Handle h = simConnectHandle.load();
  for (std::uint32_t id : systemEventOrder) subscribeToSystemEvent(h, id, systemEventName(id));
  addVariables(h, false);
  // The mapping comes before the group loop below, which refers to the events by these ids.
  for (std::uint32_t id : mapOrder) mapClientEventToSimEvent(h, id, clientEventName(id));
  addVariables(h, true);
  for (std::uint32_t id : groupOrder) addClientEventToNotificationGroup(h, GROUP_AI, id, true);
  setNotificationGroupPriority(h, GROUP_AI, GROUP_PRIORITY_HIGHEST);
}

// Asks for a fresh state but does not wait for it: the returned copy is what earlier answers left
// in userState. Once simConnectError is set nothing more is requested and the last known state is
// still returned. simMutex is released before userStateMutex is taken, so the two are not held
// together here.
UserAircraftState gf_requestUserState() {
  if (!simConnectError) {
    std::lock_guard lock(simMutex);
    lf_requestOrCount(simConnectHandle.load(), REQ_USER_STATE, DEF_USER_STATE, OBJECT_ID_USER, Period::once,
                      "SimConnect request user ac position fails");
  }
  std::lock_guard lock(userStateMutex);
  return userState;
}

// Title and model are separate definitions and need a request each. Both refusals are counted, so
// one call can add 2 to the error count.
void gf_requestUserTitleAndModel() {
  std::lock_guard lock(simMutex);
  const Handle h = simConnectHandle.load();
  lf_requestOrCount(h, REQ_USER_TITLE, DEF_USER_TITLE, OBJECT_ID_USER, Period::once,
                    "SimConnect request user ac title fails");
  lf_requestOrCount(h, REQ_USER_MODEL, DEF_USER_MODEL, OBJECT_ID_USER, Period::once,
                    "SimConnect reques user ac model fails");
}

void gf_requestAircraftInRange(std::uint32_t radiusMetres) {
  std::lock_guard lock(simMutex);
  // Asks by object type and radius instead of for one object, so it cannot go through
  // lf_requestOrCount and repeats its error handling.
  if (failed(requestDataOnSimObjectType(simConnectHandle.load(), REQ_AIRCRAFT_IN_RANGE, DEF_IN_RANGE, radiusMetres,
                                        SimObjectType::aircraft))) {
    gf_writeLogWarning("SimConnect request ac within range fails");
    gf_countSimRequestError();
  }
}

// Must not lock simMutex: the functions here call it with that mutex held, and a std::mutex cannot
// be locked twice by one thread. A successful request does not lower the count; gf_resetSimLink
// sets it back to 0, so the three failures need not follow each other.
void gf_countSimRequestError() {
  // The atomic increment gives each caller its own number. Counts 1 and 2 return below; 3 shows
  // the notice, sets the flag and requests the restart, and so does any later failure.
  const int count = ++simRequestErrors;
  if (count < 3) return;
  gf_showNotice(hvl::format("SimConnect request error {}, see Log.txt", count), true);
  // From the next frame on the flush discards what is queued instead of sending it.
  simConnectError = true;
  gf_requestExit(ExitReason::RESTART, 10);
}

void gf_requestUserOnGround() {
  std::lock_guard lock(simMutex);
  // Period::second makes the simulator repeat the answer, so one call keeps the on-ground state
  // coming, unlike the Period::once requests.
  lf_requestOrCount(simConnectHandle.load(), REQ_USER_ON_GROUND, DEF_USER_ON_GROUND, OBJECT_ID_USER, Period::second,
                    "SimConnect request ac gnd/air fails");
}

// Every object is asked for under the same request id, so answers for different aircraft are told
// apart by the object id they carry.
void gf_requestStaticCg(std::uint32_t objectId) {
  std::lock_guard lock(simMutex);
  lf_requestOrCount(simConnectHandle.load(), REQ_STATIC_CG, DEF_STATIC_CG, objectId, Period::once,
                    "SimConnect request StaticCG fails");
}

// A refusal is neither logged nor counted here; the caller gets false and has to deal with it.
// True means only that the call was taken, so the file at the path has to stay in place for the
// simulator to read afterwards.
bool gf_setAiFlightPlan(std::uint32_t objectId, const std::string& path) {
  std::lock_guard lock(simMutex);
  return simapi::succeeded(
      simapi::aiSetAircraftFlightPlan(simConnectHandle.load(), objectId, path, simapi::REQ_AI_FLIGHT_PLAN));
}

}  // namespace hvl
