/*
 * Builds the aircraft records, sends flaps and throttle steps to the simulator and looks up
 * movement constants by category. setFlaps and setThrottle compare the wanted step with the one
 * remembered in the record, queue an event with the table's value when it differs, and then
 * remember the new step. Each constant has its own table, with angles turned from degrees into
 * radians when it is built.
 */
#include "engine/engine_records.h"

#include <array>
#include <cstddef>
#include <utility>

#include "refdata/reference_database.h"
#include "simlink/queues.h"

namespace hvl {

// A field added to one of the two structs alone, or one that shifts heading or trueAirspeed, stops
// the build.
static_assert(sizeof(SimState) == positionDataBytes);
static_assert(offsetof(SimState, heading) == offsetof(AiPositionUpdate, heading));
static_assert(offsetof(SimState, trueAirspeed) == offsetof(AiPositionUpdate, trueAirspeed));

namespace {

// Steps 0 and 4 share the value 0. An Act starts at flaps step 4, so a first request for step 0
// still counts as a change and is sent.
constexpr std::array<std::uint32_t, flapsStepCount> flapsValues{0, 3072, 10240, 16383, 0};
constexpr std::array<std::uint32_t, flapsStepCount> throttleValues{0, 4914, 8191, 11468, 16383};

}  // namespace

Act::Act(AircraftProfile&& profile, std::int32_t standIndex, const LatLon& standPosition, double standHeading,
         bool cargoStand)
    : AircraftProfile(std::move(profile)),
      standPosition(standPosition),
      standHeading(standHeading),
      standIndex(standIndex),
      cargoStand(cargoStand) {}

// Starts without a stand and with a single track point; startLeg needs a second one to form a leg.
LiveAct::LiveAct(const TrackPoint& first, AircraftProfile&& profile, double feedTimestamp)
    : Act(std::move(profile), 0, {}, 0.0, false), points{first}, feedTimestamp(feedTimestamp) {}

std::int32_t gf_parkedHalfHours(DaySlot parkedSince, DaySlot now) {
  // A slot without a weekday was never set: counting from it would add days that never were.
  if (gf_daySlotWeekday(parkedSince) == 0 || gf_isLaterInWeek(parkedSince, now)) return 0;
  return gf_daySlotDistance(now, parkedSince);
}

std::uint32_t gf_flapsValue(std::int32_t step) { return flapsValues.at(static_cast<std::size_t>(step)); }

std::uint32_t gf_throttleValue(std::int32_t step) { return throttleValues.at(static_cast<std::size_t>(step)); }

// Callers ask for the step their situation wants, often again and again; only a change is sent.
void setFlaps(Act& act, std::int32_t step) {
  if (step == act.flapsIndex || act.category == static_cast<std::int32_t>(AircraftCategory::Rotorcraft)) return;
  gf_queueClientEvent(act.objectId, ClientEventId::EV_FLAPS_SET, gf_flapsValue(step));
  act.flapsIndex = step;
}

void setThrottle(Act& act, std::int32_t step) {
  if (step == act.throttleIndex) return;
  // Step 5 lies outside the five-entry table, where at() would throw, so it is not sent.
  // Remembering it makes the next real step differ and go out.
  if (step != noThrottleStep) gf_queueClientEvent(act.objectId, ClientEventId::EV_THROTTLE_SET, gf_throttleValue(step));
  act.throttleIndex = step;
}

namespace {

double lf_lookUp(const CategoryTable<double>& table, std::int32_t category) { return table.at(category); }

}  // namespace

double gf_turnRateOf(std::int32_t category) {
  static const auto table = gf_categoryTable<double>({0.15, 0.1, 0.07, 0.05, 0.1, 0.2}, degreesToRadians);
  return lf_lookUp(table, category);
}

double gf_maxClimbStepOf(std::int32_t category) {
  // 0.5 feet per tick is 3000 feet per minute at 100 ticks a second.
  static const auto table = gf_categoryTable<double>({0.5, 0.75, 0.6, 0.5, 1.0, 0.75});
  return lf_lookUp(table, category);
}

double gf_pushBackSpeedOf(std::int32_t category) {
  static const auto table = gf_categoryTable<double>({5, 4.5, 4, 3, 4.5, 5});
  return lf_lookUp(table, category);
}

double gf_rotationSpeedOf(std::int32_t category) {
  static const auto table = gf_categoryTable<double>({90, 110, 140, 150, 220, 0});
  return lf_lookUp(table, category);
}

double gf_maxBankOf(std::int32_t category) {
  static const auto table = gf_categoryTable<double>({40, 35, 30, 20, 90, 75}, degreesToRadians);
  return lf_lookUp(table, category);
}

double gf_rollRateOf(std::int32_t category) {
  // At 0.035 degrees per tick a roll of 7 degrees takes 200 ticks, or 2 seconds.
  static const auto table = gf_categoryTable<double>({0.035, 0.0275, 0.02, 0.015, 0.1, 0.06}, degreesToRadians);
  return lf_lookUp(table, category);
}

double gf_maxPitchRateOf(std::int32_t category) {
  static const auto table = gf_categoryTable<double>({0.01, 0.0085, 0.0075, 0.005, 0.03, 0.03}, degreesToRadians);
  return lf_lookUp(table, category);
}

}  // namespace hvl
