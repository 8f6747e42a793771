#pragma once
// The choice of an installed livery for a live or a parked aircraft, from the most exact step
// (its registration) to the loosest (any livery of a similar model), no deeper than
// MATCHING_DEPTH. Start-up thread only; the indexes are read-only by the time it runs.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "refdata/aircraft_profile.h"

namespace hvl {

struct ParkingPosition;

// The steps of a match, as they are counted and logged.
inline constexpr std::int32_t stepRegistration = 1;
inline constexpr std::int32_t stepAirlineModel = 2;
inline constexpr std::int32_t stepAirlineSubstitute = 3;
inline constexpr std::int32_t stepGenericAirline = 4;
inline constexpr std::int32_t stepAnyLivery = 5;
inline constexpr std::int32_t stepSubstituteModel = 6;
inline constexpr std::size_t matchStepCount = 6;

// Live aircraft given a livery at each step (index 0 = step 1) since the process started;
// a restart keeps them.
extern std::array<std::int32_t, matchStepCount> matchCounts;

// Sets liveryTitle (empty: no livery) and fsltlTitle of a live aircraft that has no livery yet.
void gf_matchLiveLivery(AircraftProfile& aircraft);
// Sets liveryTitle and cargo of a parked aircraft on the stand; true when it got a livery.
bool gf_matchParkedLivery(AircraftProfile& aircraft, const ParkingPosition& stand);

// The single lookups; each expects liveryTitle empty and answers whether it is set afterwards.
bool lf_matchByRegistration(AircraftProfile& aircraft);
bool lf_matchAirlineModel(AircraftProfile& aircraft, const std::string& airline, const std::string& model);
bool lf_matchGenericModel(AircraftProfile& aircraft, const std::string& model);
// Draws one of the (non-empty) candidates that is not a special livery, or none.
void lf_pickLivery(AircraftProfile& aircraft, const std::vector<std::string_view>& candidates);

// True when the title is one of specialLiveries (by text).
bool gf_isSpecialLivery(std::string_view title);
// Forgets the lookup set of the special liveries; the next match builds it again.
void gf_forgetSpecialLiverySet();

}  // namespace hvl
