/*
 * Turns a RecordSpec into a feed record and sets up what the engine step needs: known types, tick
 * 1000, a user aircraft and, on request, a livery for a hex id. makeRecord derives the airborne
 * flag and the speed from the altitude, so a record at 0 ft is on the ground.
 */
#include "engine/flow_test_support.h"

#include "engine/engine_state.h"
#include "engine/engine_step.h"
#include "feed/feed_handover.h"
#include "refdata/reference_database.h"
#include "simlink/user_aircraft.h"

namespace testing_support {

hvl::LiveTrafficRecord makeRecord(const RecordSpec& row) {
  hvl::LiveTrafficRecord record;
  record.hexId = row.hexId;
  record.timestamp = row.timestamp;
  record.identity.callsign = row.callsign;
  record.identity.type = row.type;
  record.identity.registration = row.registration;
  record.point.lat = row.position.lat;
  record.point.lon = row.position.lon;
  record.point.altitude = row.altitude;
  record.point.airborne = row.altitude > 0.0;
  record.point.groundSpeed = row.groundSpeed;
  record.point.track = row.track;
  record.point.speed = row.altitude > 0.0 ? 250.0 : 180.0;
  record.point.dueTick = row.dueTick;
  return record;
}

FlowFixture::FlowFixture() {
  for (const char* type : {"A320", "B738", "R44", "C172"}) hvl::validModels.insert(type);
  hvl::largeTypes.insert({"A320", "B738"});
  hvl::rotorcraftTypes.insert("R44");
  hvl::halfSpans["A320"] = 17.9 / 1852.0;
  hvl::engineTick = 1000;
  placeUser({0.0, 0.0}, false);
}

FlowFixture::~FlowFixture() { hvl::gf_setUserState({}); }

void FlowFixture::giveLivery(std::uint32_t hexId) { hvl::liveryByHexId[hexId] = testTitle; }

void FlowFixture::placeUser(hvl::LatLon position, bool onGround, double altitude) {
  hvl::UserAircraftState state;
  state.lat = position.lat;
  state.lon = position.lon;
  state.altitude = altitude;
  state.heightAboveGround = altitude;
  hvl::gf_setUserState(state);
  // Written to the engine's copy as well, so code called before the next step already sees the new
  // position.
  hvl::engineUserState = state;
  hvl::userOnGround = onGround;
}

// A tick already reached runs no step, and the step of the given tick itself is still to come on
// return.
void FlowFixture::stepTo(std::int32_t tick) {
  while (hvl::engineTick.load() < tick) hvl::gf_trafficStep();
}

}  // namespace testing_support
