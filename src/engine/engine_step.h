#pragma once
// The engine's 10 ms step while a flight runs. Start-up thread.
#include <cstdint>

#include "engine/engine_records.h"
#include "simlink/queues.h"

namespace hvl {

// Drains the notices, moves the live aircraft, hands the link one removal (every 10 ticks) and
// one creation (every 50, live before static), takes the history batches and up to two live
// records, builds one creation request, asks the simulator for the aircraft in range and the
// user's state every 100 ticks, and counts the tick.
void gf_trafficStep();
// The creation request of a placed live aircraft.
AiCreateRequest gf_liveCreateRequest(const LiveAct& act);

}  // namespace hvl
