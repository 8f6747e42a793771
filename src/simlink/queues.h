#pragma once
// The commands for the simulator: other threads queue them under simMutex, the SimClient
// thread sends them on every frame. Positions travel in a double buffer: the engine fills the
// back buffer each tick and swaps, the frame sends the front buffer.
#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/simapi/simapi.h"

namespace hvl {

// One creation of an AI aircraft.
struct AiCreateRequest {
  simapi::InitPosition position;
  std::string callsign;  // the new object's tail number, by which it is identified
  // The livery title; it refers to livery data that lives for the whole process.
  std::string_view title;
  std::int32_t aircraftId = 0;  // a live hex id, or a static parked id (10000 or less)
};

// One position of one AI object for one engine tick. The eight floats are the data block
// sent to the object, so they come first and in this order.
struct AiPositionUpdate {
  double lat = 0.0;            // latitude, degrees
  double lon = 0.0;            // longitude, degrees
  double pitch = 0.0;          // radians
  double bank = 0.0;           // radians
  double heading = 0.0;        // radians, true
  double altitude = 0.0;       // feet
  double verticalSpeed = 0.0;  // feet per second
  double trueAirspeed = 0.0;   // knots
  std::uint32_t objectId = 0;
};
inline constexpr std::size_t positionDataBytes = 8 * sizeof(double);

// The client events the link maps, for the layers above (ClientEventId::EV_FLAPS_SET ...).
using ClientEventId = simapi::ClientEventId;

// One client event for one object.
struct ClientEventRecord {
  std::uint32_t objectId = 0;
  std::uint32_t eventId = 0;
  std::uint32_t data = 0;
};

// The spoiler handle and both throttle levers of one object, in percent (reverse thrust
// below 0). Sent as one data block on the object rather than as client events.
struct EngineLeversRecord {
  std::uint32_t objectId = 0;
  double spoilers = 0.0;
  double lever1 = 0.0;
  double lever2 = 0.0;
};
inline constexpr std::size_t engineLeversDataBytes = 3 * sizeof(double);

// The seven light states of one object, in the order gf_queueLights sends them.
struct LightSet {
  std::int32_t nav = 0;
  std::int32_t beacon = 0;
  std::int32_t landing = 0;
  std::int32_t taxi = 0;
  std::int32_t strobes = 0;
  std::int32_t logo = 0;
  std::int32_t cabin = 0;
};

// A creation sent but not yet identified by the simulator's answers.
struct PendingCreate {
  std::int32_t packetId = 0;  // 0 when it could not be read
  std::int32_t aircraftId = 0;
  std::string callsign;
  std::chrono::steady_clock::time_point sentAt{};
};

// The two position vectors with their roles. Only the engine thread touches the back buffer;
// the pointers and the front buffer change under simMutex.
struct PositionBuffers {
  std::array<std::vector<AiPositionUpdate>, 2> buffers;
  std::vector<AiPositionUpdate>* back = &buffers[0];
  std::vector<AiPositionUpdate>* front = &buffers[1];

  PositionBuffers() = default;
  PositionBuffers(const PositionBuffers&) = delete;
  PositionBuffers& operator=(const PositionBuffers&) = delete;
};

// Guards createQueue, eventQueue, engineLeversQueue, removeQueue, the buffer pointers and the
// front buffer.
// Taken before the status line's and the log's locks.
extern std::mutex simMutex;
extern PositionBuffers positionBuffers;
extern std::vector<AiCreateRequest> createQueue;
extern std::vector<ClientEventRecord> eventQueue;
extern std::vector<EngineLeversRecord> engineLeversQueue;
extern std::vector<std::uint32_t> removeQueue;
// Used only on the SimClient thread (and by the restart once that thread has ended).
extern std::vector<PendingCreate> pendingCreates;

void gf_queueCreateAi(const AiCreateRequest& request);
// Every client event goes through here: nothing is queued for object 0 (not created yet) or
// for an id up to the user's (the user's aircraft, or an object that is not ours).
void gf_queueClientEvent(std::uint32_t objectId, std::uint32_t eventId, std::uint32_t data);
// False for the ids no client event may go to.
bool gf_isAiEventTarget(std::uint32_t objectId);
void gf_queueRemoveAi(std::uint32_t objectId);
// The spoiler handle and throttle levers of one object, sent with the next frame; refused for
// the same ids as a client event.
void gf_queueEngineLevers(std::uint32_t objectId, double spoilers, double lever1, double lever2);
// One event per light: nav, beacon, landing, taxi, strobes, logo, cabin.
void gf_queueLights(std::uint32_t objectId, const LightSet& lights);
void gf_queueNavLights(std::uint32_t objectId, std::uint32_t value);
void gf_queueCabinLights(std::uint32_t objectId, std::uint32_t value);

// Sends everything queued since the last frame and empties the queues; on every "Frame"
// event, SimClient thread. A busy simMutex leaves everything for the next frame.
void lf_flushSimQueues();

// One creation, remembered as a PendingCreate when the call was taken; called by the flush
// with simMutex held.
void lf_createAiInSim(const AiCreateRequest& request);
// One removal; ids not above userObjectId are only logged. Called by the flush with simMutex
// held.
void lf_removeAiFromSim(std::uint32_t objectId);

// The engine's side of the position buffers, after it filled the back buffer without the lock:
// swaps the buffers under simMutex and empties the new back buffer. When the lock is busy, the
// tick is dropped (the back buffer emptied) at 50 frames per second or less, else it waits.
// False when the tick was dropped. Engine thread.
bool gf_swapPositionBuffers();

// Empties both position buffers, keeping their roles.
void gf_clearPositionBuffers();

// Empties every queue and both buffers and gives the buffers back their first roles; for a
// new session.
void gf_resetSimQueues();

}  // namespace hvl
