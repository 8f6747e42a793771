#pragma once
#include <atomic>

namespace hvl {

// Set while a static parking computation or placement runs: set when the parking controls are
// locked, cleared when they are unlocked again. Read by the window and by static parking.
extern std::atomic<bool> parkingBusy;

// Enables the parking controls that the settings allow; the application sets it at start-up.
extern std::atomic<void (*)()> updateParkingControlsHook;

// Disables the parking controls while static parking is computed or placed.
void gf_lockParkingControls();
// Enables them again and shows the minutes to the next renewal.
void lf_unlockParkingControls();

}  // namespace hvl
