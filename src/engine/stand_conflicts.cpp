#include "engine/stand_conflicts.h"

namespace hvl {

// Placeholder until the live/parked conflicts are written: no live aircraft is listed.
void lf_liveParkedAge() {}

}  // namespace hvl
