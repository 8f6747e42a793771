/*
 * Builds engine records with just the fields the tests look at and resets the engine's global
 * containers around each test. EngineFixture empties them in its constructor and again in its
 * destructor, so a failed test leaves nothing in them for the next. Tests with tables of cases
 * call clearEngine between rows; it leaves the parameters alone, which the constructor sets once
 * per test.
 */
#include "engine/engine_test_support.h"

#include "airports/parking_position.h"
#include "engine/engine_state.h"
#include "engine/removal.h"
#include "shell/parameters.h"
#include "shell/time_slots.h"

namespace testing_support {

hvl::LiveAct makeLive(std::uint32_t hexId, std::string callsign, hvl::ActState state, hvl::LatLon position) {
  hvl::LiveAct act;
  act.hexId = hexId;
  // Object ids are the hex id plus 1000 here and plus 2000 for parked aircraft, so a live and a
  // parked record of one hex id stay apart.
  act.objectId = hexId + 1000;
  act.identity.callsign = std::move(callsign);
  act.state = state;
  act.simState.lat = position.lat;
  act.simState.lon = position.lon;
  return act;
}

hvl::Act makeParked(std::uint32_t hexId, std::string callsign, hvl::ActState state, std::int32_t standIndex) {
  hvl::Act act;
  act.hexId = hexId;
  act.objectId = hexId + 2000;
  act.identity.callsign = std::move(callsign);
  act.state = state;
  act.standIndex = standIndex;
  return act;
}

hvl::AiCreateRequest makeRequest(std::string callsign, std::uint32_t aircraftId) {
  hvl::AiCreateRequest request;
  request.callsign = std::move(callsign);
  request.aircraftId = static_cast<std::int32_t>(aircraftId);
  return request;
}

EngineFixture::EngineFixture() {
  hvl::gf_setEngineHooks();
  clearEngine();
  hvl::LOG.liveValue = true;
  hvl::WEEK.liveValue = false;
  hvl::MAX_LIVE.liveValue = -1;
  hvl::COLLISION_USER_AIR.liveValue = true;
  hvl::COLLISION_USER_GND.liveValue = true;
}

EngineFixture::~EngineFixture() { clearEngine(); }

void EngineFixture::clearEngine() {
  hvl::liveActs.clear();
  hvl::parkedActs.clear();
  hvl::liveCreateQueue.clear();
  hvl::staticCreateQueue.clear();
  hvl::pendingRemovals.clear();
  hvl::parkingPositions.clear();
  hvl::refusedModels.clear();
  hvl::engineUserState = {};
  hvl::hh_now = 0;
  hvl::gf_resetRemovalState();
}

}  // namespace testing_support
