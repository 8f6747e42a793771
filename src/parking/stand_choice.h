#pragma once
// The stand a live aircraft at the park airport is likely to take: one that suits its class
// and size, is free at the slot, and preferably was used by it or its airline and type before.
// Start-up thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "airports/parking_position.h"
#include "refdata/aircraft_profile.h"
#include "shell/time_slots.h"

namespace hvl {

struct StandGrade {
  std::string standId;
  std::int32_t grade = 0;  // size steps between stand and aircraft; lower fits closer
  std::int32_t score = 0;  // 1 when the stand was used by this aircraft or its airline and type
};

// The stand chosen among parkingPositions; end() when none suits. retry allows one more try at
// the next half-hour at airports of fewer than 11 stands. A half-hour above 47 throws
// std::out_of_range.
std::vector<ParkingPosition>::iterator lf_chooseStand(DaySlot slot, const AircraftProfile& aircraft, bool retry);
// The candidates of one class, appended to list.
void lf_collectStandCandidates(DaySlot slot, bool nonRamp, const AircraftProfile& aircraft,
                               std::vector<StandGrade>& list);
void lf_collectCargoStands(DaySlot slot, const AircraftProfile& aircraft, std::vector<StandGrade>& list);
void lf_collectHeliStands(DaySlot slot, const AircraftProfile& aircraft, std::vector<StandGrade>& list);
// Higher score first, then lower grade.
void lf_sortStandGrades(std::vector<StandGrade>& list);

}  // namespace hvl
