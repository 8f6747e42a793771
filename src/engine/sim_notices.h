#pragma once
// What the engine does with the simulator link's notices about its own objects, as far as the
// link needs it: a created live aircraft gets its object id, its static attitude request and
// its flight plan; a removed object loses its flight plan file.
#include <cstdint>

#include "engine/engine_records.h"

namespace hvl {

// A LiveCreated notice: stores the object id and asks the object's static attitude.
void liveAIAdded(LiveAct& act, std::uint32_t objectId);
// After a creation: the flight plan file and the simulator's flight plan, when both route ends
// are known.
void assignFlightPlan(LiveAct& act);
// An ObjectRemoved notice: the object's flight plan file goes when one was written.
void lf_objectRemoved(std::uint32_t objectId);
// Handles one notice taken from simNotices. Start-up thread.
void gf_handleSimNotice(const SimNotice& notice);

}  // namespace hvl
