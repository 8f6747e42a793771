/*
 * Collects the commands other threads have for the simulator and sends them from the SimClient
 * thread, frame by frame. Callers append to the queues under simMutex; the flush sends positions,
 * events, engine levers, creations and removals in that order and empties the queues. Positions
 * take their own way: the engine fills the back buffer without the lock and swaps it to the front,
 * where the flush finds it. Creations the simulator took are remembered in pendingCreates, to be
 * matched with its later answers.
 */
#include "simlink/queues.h"

#include <array>
#include <cstddef>
#include <mutex>
#include <type_traits>
#include <utility>

#include "platform/format.h"
#include "platform/os/clock.h"
#include "platform/simapi/ids.h"
#include "shell/log.h"
#include "shell/status_line.h"
#include "shell/step_timing.h"
#include "shell/time_slots.h"
#include "simlink/link_state.h"
#include "simlink/requests.h"
#include "simlink/user_aircraft.h"

namespace hvl {

// The flush passes the address of a whole record as the data block, so the eight doubles must fill
// bytes 0 to 63 and objectId must start at byte 64. A field inserted before objectId stops the
// build here.
static_assert(std::is_standard_layout_v<AiPositionUpdate>);
static_assert(offsetof(AiPositionUpdate, objectId) == positionDataBytes);

std::mutex simMutex;
PositionBuffers positionBuffers;
std::vector<AiCreateRequest> createQueue;
std::vector<ClientEventRecord> eventQueue;
std::vector<EngineLeversRecord> engineLeversQueue;
std::vector<std::uint32_t> removeQueue;
std::vector<PendingCreate> pendingCreates;

void gf_queueCreateAi(const AiCreateRequest& request) {
  AiCreateRequest copy = request;  // copied outside the lock
  std::lock_guard lock(simMutex);
  createQueue.push_back(std::move(copy));
}

// Takes any id: the check against the user's id is made in lf_removeAiFromSim when the flush sends
// the removal.
void gf_queueRemoveAi(std::uint32_t objectId) {
  std::lock_guard lock(simMutex);
  removeQueue.push_back(objectId);
}

// The comparison is strict and unsigned: with a user id of 5, ids 0 to 5 are refused and 6 is the
// first accepted.
bool gf_isAiEventTarget(std::uint32_t objectId) { return objectId > userObjectId.load(); }

void gf_queueClientEvent(std::uint32_t objectId, std::uint32_t eventId, std::uint32_t data) {
  // Dropped without a log line: callers that run every tick would flood the log.
  if (!gf_isAiEventTarget(objectId)) return;
  std::lock_guard lock(simMutex);
  eventQueue.push_back({objectId, eventId, data});
}

void gf_queueEngineLevers(std::uint32_t objectId, double spoilers, double lever1, double lever2) {
  if (!gf_isAiEventTarget(objectId)) return;
  std::lock_guard lock(simMutex);
  engineLeversQueue.push_back({objectId, spoilers, lever1, lever2});
}

void gf_queueLights(std::uint32_t objectId, const LightSet& lights) {
  using namespace simapi;
  if (!gf_isAiEventTarget(objectId)) return;
  const auto value = [](std::int32_t state) { return static_cast<std::uint32_t>(state); };
  // One lock around all seven events, so a flush sends the whole set in one frame or none of it.
  std::lock_guard lock(simMutex);
  eventQueue.push_back({objectId, EV_NAV_LIGHTS_SET, value(lights.nav)});
  eventQueue.push_back({objectId, EV_BEACON_LIGHTS_SET, value(lights.beacon)});
  eventQueue.push_back({objectId, EV_LANDING_LIGHTS_SET, value(lights.landing)});
  eventQueue.push_back({objectId, EV_TAXI_LIGHTS_SET, value(lights.taxi)});
  eventQueue.push_back({objectId, EV_STROBES_SET, value(lights.strobes)});
  eventQueue.push_back({objectId, EV_LOGO_LIGHTS_SET, value(lights.logo)});
  eventQueue.push_back({objectId, EV_CABIN_LIGHTS_SET, value(lights.cabin)});
}

void gf_queueNavLights(std::uint32_t objectId, std::uint32_t value) {
  gf_queueClientEvent(objectId, simapi::EV_NAV_LIGHTS_SET, value);
}

void gf_queueCabinLights(std::uint32_t objectId, std::uint32_t value) {
  gf_queueClientEvent(objectId, simapi::EV_CABIN_LIGHTS_SET, value);
}

void lf_createAiInSim(const AiCreateRequest& request) {
  using namespace simapi;
  const Handle h = simConnectHandle.load();
  // Passed as a view, never through .data(): a title may be a piece of a longer text with no
  // terminator of its own.
  if (failed(aiCreateNonATCAircraft(h, request.title, request.callsign, request.position, REQ_AI_CREATE))) {
    gf_writeLog(hvl::format("! Simcon call to create ac in sim failed, hexid:{}, liv: \"{}\", callsign: {}",
                            request.aircraftId, request.title, request.callsign));
    gf_countSimRequestError();
    return;
  }
  // Must directly follow the creation: any other call sent in between would make its own packet
  // the last one.
  std::uint32_t packetId = 0;
  if (failed(getLastSentPacketId(h, packetId))) {
    gf_writeLogWarning("GetLastSentPacketID");
    packetId = 0;
  }
  pendingCreates.push_back(
      {static_cast<std::int32_t>(packetId), request.aircraftId, request.callsign, os::clock().steadyNow()});
}

void lf_removeAiFromSim(std::uint32_t objectId) {
  using namespace simapi;
  if (objectId <= userObjectId.load()) {
    gf_writeLog(hvl::format("{}!Simconnect call to remove AI ac with objectId {}", gf_utcTimeOfDay(), objectId));
    return;
  }
  if (failed(aiRemoveObject(simConnectHandle.load(), objectId, REQ_AI_REMOVE))) {
    gf_writeLog(hvl::format("{}!Simconnect call to remove AI ac from sim failed, id {}?", gf_utcTimeOfDay(), objectId));
    gf_countSimRequestError();
  }
}

void lf_flushSimQueues() {
  using namespace simapi;
  const TimedScope timed(frameFlushTiming);
  // Never waits: a busy lock leaves everything for the next frame.
  std::unique_lock lock(simMutex, std::try_to_lock);
  if (!lock.owns_lock()) return;
  std::vector<AiPositionUpdate>& front = *positionBuffers.front;

  // The queueing functions do not look at simConnectError, so the queues are emptied here on every
  // frame; otherwise they would keep growing.
  if (simConnectError) {
    front.clear();
    eventQueue.clear();
    engineLeversQueue.clear();
    createQueue.clear();
    removeQueue.clear();
    return;
  }

  const Handle h = simConnectHandle.load();
  const std::uint32_t userId = userObjectId.load();
  for (const AiPositionUpdate& p : front) {
    if (p.objectId <= userId) continue;
    // The eight floats at the start of the record are the definition's data block.
    setDataOnSimObject(h, DEF_AI_POSITION, p.objectId, 0, 0, static_cast<std::uint32_t>(positionDataBytes), &p);
  }
  // Without this the same positions would be sent again if the next frame comes before the
  // engine's next swap.
  front.clear();

  for (const ClientEventRecord& e : eventQueue) {
    // An object's flaps are set between two releases from the simulator's AI.
    const bool flaps = e.eventId == EV_FLAPS_SET;
    if (flaps) aiReleaseControl(h, e.objectId, REQ_AI_RELEASE_CONTROL);
    // A failed event shows a notice but does not count towards the request errors that stop the
    // link.
    if (failed(transmitClientEvent(h, e.objectId, e.eventId, e.data, GROUP_AI, 0))) {
      gf_showNotice(hvl::format("SimConnect TransmitClientEvent: {} fails", e.eventId), true);
    } else if (flaps) {
      aiReleaseControl(h, e.objectId, REQ_AI_RELEASE_CONTROL);
    }
  }
  eventQueue.clear();

  // Set like the positions, after the events of the same frame; the result is not examined.
  for (const EngineLeversRecord& e : engineLeversQueue) {
    // The order must match the DEF_AI_ENGINE rows in requests.cpp. The values are copied because
    // the record begins with objectId and cannot serve as the block itself.
    const std::array<double, 3> block{e.spoilers, e.lever1, e.lever2};
    static_assert(sizeof(block) == engineLeversDataBytes);
    setDataOnSimObject(h, DEF_AI_ENGINE, e.objectId, 0, 0, static_cast<std::uint32_t>(engineLeversDataBytes),
                       block.data());
  }
  engineLeversQueue.clear();

  for (const AiCreateRequest& request : createQueue) lf_createAiInSim(request);
  createQueue.clear();

  for (std::uint32_t objectId : removeQueue) lf_removeAiFromSim(objectId);
  removeQueue.clear();
}

bool gf_swapPositionBuffers() {
  std::unique_lock lock(simMutex, std::try_to_lock);
  if (!lock.owns_lock()) {
    // Until the first sample the rate is 0, so a busy lock drops the tick then too.
    if (simFrameRate.load() <= 50.0F) {
      positionBuffers.back->clear();
      return false;
    }
    lock.lock();
  }
  // If no frame has sent the front buffer since the last swap, its positions move to the back and
  // are discarded on the next line: the newest tick replaces them.
  std::swap(positionBuffers.back, positionBuffers.front);
  positionBuffers.back->clear();
  return true;
}

void gf_clearPositionBuffers() {
  std::lock_guard lock(simMutex);
  positionBuffers.back->clear();
  positionBuffers.front->clear();
}

void gf_resetSimQueues() {
  {
    std::lock_guard lock(simMutex);
    for (auto& buffer : positionBuffers.buffers) buffer.clear();
    positionBuffers.back = &positionBuffers.buffers[0];
    positionBuffers.front = &positionBuffers.buffers[1];
    createQueue.clear();
    eventQueue.clear();
    engineLeversQueue.clear();
    removeQueue.clear();
  }
  // Outside the lock, because simMutex does not guard this list; the SimClient thread that uses it
  // must have ended.
  pendingCreates.clear();
}

}  // namespace hvl
