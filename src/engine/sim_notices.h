#pragma once
// What the engine does with the simulator link's notices about its own objects: a created
// aircraft gets its object id, its static attitude request and its flight plan, and becomes
// active some ticks later; a removed object's record goes. Start-up thread (and the exit thread
// once the main loop has ended).
#include <cstdint>
#include <vector>

#include "engine/engine_records.h"
#include "simlink/sim_notice_queue.h"

namespace hvl {

// Ticks from the step that drained a creation notice to the aircraft's activation.
inline constexpr std::int32_t activationTicks = 200;
// Ticks a creation may stay unanswered once its request left the engine's queues. The link
// sends a request at the next frame and the simulator names the object at the next in-range
// answer (once a second), a few seconds even while it loads scenery; after 30 s the request
// is taken for lost, and the aircraft can come back with the next feed reply.
inline constexpr std::int32_t creationTimeoutTicks = 3000;

// Takes every queued notice, then counts the new objects on; every step, also while no flight
// runs.
void gf_drainSimNotices();
// Handles one notice taken from simNotices.
void lf_handleSimNotice(const SimNotice& notice);
// A LiveCreated notice for its aircraft: the object id, the height, the stand it takes, the
// flight plan and the static attitude request. False when the id is no AI object.
bool liveAIAdded(LiveAct& act, const SimNotice& notice);
// After a creation: the flight plan file and the simulator's flight plan, when both route ends
// are known.
void assignFlightPlan(LiveAct& act);
// One tick of a new object's count; done is set when the entry is finished.
void lf_stepNewObject(SimNotice& entry, bool& done);
// The live aircraft's object is taken over: engines, lights and configuration for where it is.
void activate(LiveAct& act);
// The parked aircraft of the entry becomes active in its parked configuration; false when the
// entry is not its own.
bool lf_activateParked(SimNotice& entry, bool& done, Act& parked);
// An ObjectRemoved notice: the record of the object goes (or is kept for its new creation).
void lf_objectRemoved(std::uint32_t objectId);
// Creations that the simulator never answered are dropped; called by the drain.
void lf_dropUnansweredCreations();

// The parked configuration: engines off, flaps and throttle back, parked lights.
void shutDownParkedAct(Act& act);
// The gear down or up; nothing for a Rotorcraft.
void setGear(const Act& act, bool down);

// Forgets the new objects and the creations waited for, for a new session.
void gf_resetNoticeState();

}  // namespace hvl
