/*
 * Turns an aircraft's type into the movement figures of its category. The constructor determines
 * the category once and uses its number as the key into one table per figure. The tables are
 * filled by dynamic initialisation at program start, so no profile may be built from an identity
 * before that has run.
 */
#include "refdata/aircraft_profile.h"

#include <cmath>

#include "refdata/reference_database.h"
#include "shell/geometry.h"
#include "shell/string_helpers.h"

namespace hvl {

const CategoryTable<std::int32_t> flareTicksByCategory = gf_categoryTable<std::int32_t>({250, 300, 400, 450, 150, 100});
const CategoryTable<std::int32_t> touchdownTicksByCategory =
    gf_categoryTable<std::int32_t>({250, 300, 350, 450, 150, 100});
const CategoryTable<std::int32_t> rotationTicksByCategory =
    gf_categoryTable<std::int32_t>({100, 200, 200, 250, 100, 100});
const CategoryTable<std::int32_t> climbPitchTicksByCategory =
    gf_categoryTable<std::int32_t>({200, 250, 300, 400, 200, 100});
const CategoryTable<double> rotationPitchByCategory = gf_categoryTable<double>({-9, -8, -6, -5, -6, -20});
const CategoryTable<double> climbPitchByCategory = gf_categoryTable<double>({-15, -18, -16.5, -12.5, -20, -30});

AircraftProfile::AircraftProfile(const AircraftIdentity& from) : identity(from) {
  halfSpan = gf_halfWingspan(identity.type);
  // Only a lookup key: the category member keeps its default. A number outside 0 to 5 makes at()
  // throw std::out_of_range and ends the construction.
  const auto kind = static_cast<std::int32_t>(gf_aircraftCategory(identity.type));
  flareTicks = flareTicksByCategory.at(kind);
  touchdownTicks = touchdownTicksByCategory.at(kind);
  rotationTicks = rotationTicksByCategory.at(kind);
  climbPitchTicks = climbPitchTicksByCategory.at(kind);
  // Every aircraft of a class would otherwise rotate and climb at exactly the same angle.
  rotationPitch = gf_jitter(rotationPitchByCategory.at(kind), 2.5) * degreesToRadians;
  // The spread is given in degrees, so the conversion must follow it; -15 degrees without spread
  // is about -0.262 radians.
  climbPitch = gf_jitter(climbPitchByCategory.at(kind), 5.0) * degreesToRadians;
}

}  // namespace hvl
