#pragma once
// The engine's containers, queues and shared values, and its step. Unless a line says
// otherwise, everything here belongs to the start-up thread, which runs the main loop.
#include <atomic>
#include <cstdint>
#include <deque>
#include <list>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/engine_records.h"
#include "feed/feed_handover.h"
#include "feed/live_traffic_record.h"
#include "feed/weather_reader.h"
#include "liveries/matching_reports.h"
#include "parking/occupancy_learning.h"
#include "simlink/queues.h"
#include "simlink/user_aircraft.h"

namespace hvl {

extern std::vector<LiveAct> liveActs;
// The static parked aircraft.
extern std::vector<Act> parkedActs;
// Creation requests not yet handed to the simulator link, oldest first.
extern std::deque<AiCreateRequest> liveCreateQueue;
extern std::deque<AiCreateRequest> staticCreateQueue;
// Object ids waiting to be handed to the simulator link for removal, oldest first.
extern std::deque<std::uint32_t> pendingRemovals;
// Hex ids of live aircraft to compare with the parked aircraft, one per second.
extern std::list<std::uint32_t> parkedCheckHexIds;
// The livery title last given to a hex id; the titles outlive the map.
extern std::unordered_map<std::uint32_t, std::string_view> liveryByHexId;
// Callsigns that may not be created.
extern std::vector<std::string> blockedCallsigns;
// Hex ids of placed live aircraft whose creation request is still to be built; taken from
// the back.
extern std::vector<std::uint32_t> pendingCreateHexIds;
// Creation notices counted towards activation; walked under simNoticeMutex.
extern std::vector<SimNotice> newObjects;
// softLearnSlots lives with the occupancy learning (parking/occupancy_learning.h).
// A live aircraft is in its landing flare: the in-range request runs more often.
extern bool fastRangeRequests;
// The engine's tick counter (engineTick) lives with the feed hand-over, its copy of the user
// aircraft (engineUserState) with the link, and the aircraft the feed saw while static parking
// was calculated (seenCallsigns, seenHexIds) with the feed client, which fill them.

// Places the next entry of the static plan; set by static parking at start-up (null: nothing
// is placed).
extern void (*placeNextStatic)();

// Takes every queued notice; every step, also while no flight runs.
void gf_drainSimNotices();
// Reserves the containers at the start of a session (defined with the feed intake).
void gf_reserveTrafficContainers();
// Sets the hooks through which the layers below reach the engine; once at start-up.
void gf_setEngineHooks();
// Empties the engine's and static parking's containers for a restart.
void gf_resetTraffic();

}  // namespace hvl
