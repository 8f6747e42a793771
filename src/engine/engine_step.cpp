/*
 * Advances the traffic by one tick and spreads the slow work over many ticks. Feed records update
 * or add live aircraft, hex ids in pendingCreateHexIds become requests in liveCreateQueue, and the
 * queue fronts go to the link. The hand-over runs before the building, so a request built in one
 * step leaves in a later one at the earliest.
 */
#include "engine/engine_step.h"

#include <algorithm>
#include <limits>
#include <mutex>

#include "engine/air_movement.h"
#include "engine/engine_state.h"
#include "engine/feed_intake.h"
#include "feed/feed_handover.h"
#include "parking/static_plan_data.h"
#include "shell/parameters_file.h"
#include "simlink/link_state.h"
#include "simlink/requests.h"
#include "simlink/user_aircraft.h"

namespace hvl {

namespace {

void lf_handOverQueued(std::int32_t t) {
  if (t % 10 != 0) return;
  if (!pendingRemovals.empty()) {
    gf_queueRemoveAi(pendingRemovals.front());
    pendingRemovals.pop_front();
  }
  // 50 is a multiple of 10, so the return above never hides a creation tick: tick 60 hands over a
  // removal only, tick 100 a removal and a creation.
  if (t % 50 != 0) return;
  if (!liveCreateQueue.empty()) {
    gf_queueCreateAi(liveCreateQueue.front());
    liveCreateQueue.pop_front();
    // Static requests and the static plan wait until no live request is left.
    return;
  }
  if (!staticCreateQueue.empty()) {
    gf_queueCreateAi(staticCreateQueue.front());
    staticCreateQueue.pop_front();
  }
  if (!staticPlan.empty() && placeNextStatic != nullptr) placeNextStatic();
}

// The history first, in arrival order, then two records of the live reply from its back.
void lf_takeFeedRecords() {
  // Held for the whole intake, so the buffers cannot change between the emptiness tests and the
  // removals.
  std::lock_guard lock(feedBufferMutex);
  if (!historyBuffer.empty()) {
    for (LiveTrafficRecord& record : historyBuffer) lf_takeFeedRecord(std::move(record));
    historyBuffer.clear();
  }
  // At 10 ms a step this takes at most 200 live records a second; the rest stay in the buffer for
  // later steps.
  for (int taken = 0; taken < 2 && !feedBuffer.empty(); ++taken) {
    LiveTrafficRecord record = std::move(feedBuffer.back());
    feedBuffer.pop_back();
    lf_takeFeedRecord(std::move(record));
  }
}

void lf_buildOneCreation() {
  if (pendingCreateHexIds.empty()) return;
  const std::uint32_t hexId = pendingCreateHexIds.back();
  pendingCreateHexIds.pop_back();
  // The aircraft may have been erased since its id was queued; the id is then used up without a
  // request.
  if (const LiveAct* act = gf_findLiveAct(hexId)) liveCreateQueue.push_back(gf_liveCreateRequest(*act));
}

// A step without a connection has no simulator to ask; counting those calls as the
// simulator's failures would give the link up.
bool lf_linkUsable() { return !simConnectError && simConnectHandle.load() != simapi::nullHandle; }

}  // namespace

AiCreateRequest gf_liveCreateRequest(const LiveAct& act) {
  AiCreateRequest request;
  request.position.latitude = act.simState.lat;
  request.position.longitude = act.simState.lon;
  request.position.altitude = act.simState.altitude;
  // simState keeps its angles in radians and the request takes degrees: a heading of pi/2 becomes
  // 90.
  request.position.pitch = act.simState.pitch * radiansToDegrees;
  request.position.bank = act.simState.bank * radiansToDegrees;
  request.position.heading = act.simState.heading * radiansToDegrees;
  // Without any track point the aircraft counts as not on the ground.
  request.position.onGround = !act.points.empty() && !act.points.front().airborne ? 1u : 0u;
  request.position.airspeed = 0;
  request.callsign = act.identity.callsign;
  request.title = act.liveryTitle;
  // lf_dropQueued casts this back to the hex id to find the aircraft of a queued request.
  request.aircraftId = static_cast<std::int32_t>(act.hexId);
  return request;
}

void gf_trafficStep() {
  const std::int32_t t = engineTick.load();
  gf_drainSimNotices();
  lf_moveLiveActs();
  lf_handOverQueued(t);
  lf_takeFeedRecords();
  lf_buildOneCreation();
  const bool linked = lf_linkUsable();
  // Every 20 ticks is five requests a second, every 100 is one. The radius is held at 0 or more
  // because a negative value would turn into a huge unsigned one.
  if (linked && t % (fastRangeRequests ? 20 : 100) == 0)
    gf_requestAircraftInRange(static_cast<std::uint32_t>(std::max(0, injectionRadiusMeters.load())));
  if (t % 100 == 0) engineUserState = linked ? gf_requestUserState() : gf_userStateCopy();
  // The count runs on across sessions; at the end of its range it starts again from 0.
  engineTick.store(t == std::numeric_limits<std::int32_t>::max() ? 0 : t + 1);
}

}  // namespace hvl
