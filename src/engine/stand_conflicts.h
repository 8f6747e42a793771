#pragma once
// The live aircraft at stands and their conflicts with the static parked ones. Start-up thread.

namespace hvl {

// Removes the live aircraft that have stood at their stands too long and lists the others in
// liveStandList, shortest parked first.
void lf_liveParkedAge();

}  // namespace hvl
