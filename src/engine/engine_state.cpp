/*
 * Holds the single definition of the containers, flags and placement callback that the engine's
 * functions share, all of them empty, false or null at program start. One function fills the hooks
 * through which lower layers call the engine.
 */
#include "engine/engine_state.h"

#include "airports/parking_position.h"
#include "engine/admission.h"
#include "engine/parking_lock.h"
#include "engine/removal.h"
#include "engine/sim_notices.h"
#include "feed/feed_handover.h"
#include "feed/service_client.h"
#include "parking/parking_services.h"
#include "simlink/stand_lookup.h"

namespace hvl {

std::vector<LiveAct> liveActs;
std::vector<Act> parkedActs;
std::deque<AiCreateRequest> liveCreateQueue;
std::deque<AiCreateRequest> staticCreateQueue;
std::deque<std::uint32_t> pendingRemovals;
std::list<std::uint32_t> parkedCheckHexIds;
std::unordered_map<std::uint32_t, std::string_view> liveryByHexId;
std::vector<std::string> blockedCallsigns;
std::vector<std::uint32_t> pendingCreateHexIds;
std::vector<SimNotice> newObjects;
bool fastRangeRequests = false;
void (*placeNextStatic)() = nullptr;

void gf_setEngineHooks() {
  // Plain assignments, so calling this again leaves the same hooks in place.
  removeStandTraffic = gf_removeStandTraffic;
  trimLiveTraffic = gf_trimToMaxLive;
  countParkedTraffic = lf_countParkedActs;
}

}  // namespace hvl
