#pragma once
// What the park airport's stands learn while the program runs: real options from live
// aircraft seen on a stand, soft options from aircraft near the airport given a likely stand,
// one bit per weekday and half-hour, with short gaps filled in. Start-up thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "airports/parking_position.h"
#include "parking/park_airport_stands.h"
#include "refdata/aircraft_profile.h"
#include "shell/geometry.h"
#include "shell/time_slots.h"

namespace hvl {

// Per hex id the half-hour at which soft learning last chose or confirmed a stand for it.
struct SoftLearnSlot {
  std::uint32_t hexId = 0;
  std::int32_t halfHour = 0;
};
extern std::vector<SoftLearnSlot> softLearnSlots;
// Whether learning is allowed and the count of its updates live with the park airport's stands.

// One learning update: counted, and the window's figure repainted when it changes.
void gf_countLearnedUpdate();
// The hex id's entry in softLearnSlots gets the slot's half-hour (appended when missing).
void gf_setSoftLearnSlot(std::uint32_t hexId, DaySlot slot);

// Learns a real option of the stand for the aircraft at the slot; true when an update was
// counted. fill fills the half-hours since the aircraft's last sighting on this stand (up to 5
// back), forget drops that sighting afterwards. Errors are logged and answer false.
bool lf_addRealOption(std::int32_t standIndex, const AircraftProfile& aircraft, bool fill, DaySlot slot, bool forget);
// The same for a soft option; sightings are kept.
bool lf_addSoftOption(std::int32_t standIndex, const AircraftProfile& aircraft, bool fill, DaySlot slot);
// Marks the n - 1 half-hours before the slot and the slot itself on the option with that
// sequence.
void lf_fillOptionGap(DaySlot slot, const AircraftProfile& aircraft, std::int32_t n, std::int32_t standIndex,
                      std::int32_t sequence);
// Marks the n - 1 half-hours before the slot on option first (no callsign); with switchOver,
// the ones after half-hour 47 go to option second with the aircraft's callsign. The slot itself
// is not marked.
void lf_fillOptionGapAcrossDay(DaySlot slot, const AircraftProfile& aircraft, bool switchOver, std::int32_t second,
                               std::int32_t n, std::int32_t standIndex, std::int32_t first);
// False when the hex id was soft-learned up to 2 half-hours ago and force is clear; otherwise
// its entry takes the slot's half-hour and the answer is true.
bool lf_updateSoftLearnSlot(DaySlot slot, std::uint32_t hexId, bool force);
// Soft learning for one live aircraft without a stand near the park airport; force skips the
// height test.
void lf_learnSoftStand(const AircraftProfile& aircraft, std::int32_t standIndex, const LatLon& position,
                       double heightAboveGroundFeet, bool force);
// Copies the callsign and coupled callsign of a learned option of the same day and airline
// around the slot, whose callsigns include the aircraft's, into the aircraft's identity.
void lf_searchForCoupledCsAroundThisTime(DaySlot slot, AircraftProfile& aircraft);
// The first stand with that id; end() when none.
std::vector<ParkingPosition>::iterator lf_findStandByName(const std::string& id);
// The stand is chosen and its neighbours are taken.
void markChosen(ParkingPosition& stand);

}  // namespace hvl
