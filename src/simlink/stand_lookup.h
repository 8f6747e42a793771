#pragma once
// The stand names the simulator link and the parked record parser ask for. Both run on other
// threads than the start-up thread, which owns the park airport's stands, so they read a copy
// that the start-up thread publishes after every change of the stands.
#include <string>

namespace hvl {

// Publishes the current stands of the park airport (parkingPositions). Start-up thread, after
// the stands were loaded or cleared.
void gf_publishParkingStands();

// The name of the park airport's stand nearest to the position within 55 m while the user
// aircraft is on the ground and the stands are loaded; else empty. Any thread.
std::string gf_standNameAt(double lat, double lon);

}  // namespace hvl
