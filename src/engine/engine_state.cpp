#include "engine/engine_state.h"

#include "airports/parking_position.h"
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
std::vector<SoftLearnSlot> softLearnSlots;
bool fastRangeRequests = false;

// Moving the live aircraft, the feed intake and the traffic with the simulator come with the
// engine's own work.
void gf_trafficStep() {
  gf_drainSimNotices();
  ++engineTick;
}

void gf_drainSimNotices() {
  // Both vectors keep their room from step to step; handling runs without the lock.
  static std::vector<SimNotice> taken;
  taken.clear();
  {
    std::lock_guard lock(simNoticeMutex);
    taken.insert(taken.end(), simNotices.begin(), simNotices.end());
    simNotices.clear();
  }
  for (const SimNotice& notice : taken) gf_handleSimNotice(notice);
}

void gf_reserveTrafficContainers() {
  liveActs.reserve(512);
  parkedActs.reserve(256);
  parkingPositions.reserve(512);
  blockedCallsigns.reserve(64);
  pendingCreateHexIds.reserve(64);
  std::lock_guard lock(simNoticeMutex);
  simNotices.reserve(256);
  newObjects.reserve(128);
}

void gf_setEngineHooks() {
  removeStandTraffic = gf_removeStandTraffic;
  trimLiveTraffic = gf_trimToMaxLive;
  countParkedTraffic = lf_countParkedActs;
}

void gf_resetTraffic() {
  lf_closeParkAirport();
  {
    std::lock_guard lock(simNoticeMutex);
    simNotices.clear();
    newObjects.clear();
  }
  liveCreateQueue.clear();
  staticCreateQueue.clear();
  pendingRemovals.clear();
  pendingCreateHexIds.clear();
  parkedCheckHexIds.clear();
  parkedActs.clear();
  liveActs.clear();
  {
    std::lock_guard lock(feedBufferMutex);
    feedBuffer.clear();
    historyBuffer.clear();
  }
  parkingPositions.clear();
  gf_publishParkingStands();
  refusedModels.clear();
  blockedCallsigns.clear();
  softLearnSlots.clear();
  seenCallsigns.clear();
  seenHexIds.clear();
  fastRangeRequests = false;
  gf_resetRemovalState();
  parkingBusy = false;
  engineQnh = 1013;
}

}  // namespace hvl
