#include "simlink/link_state.h"

#include "shell/parameters.h"
#include "simlink/queues.h"
#include "simlink/user_aircraft.h"

namespace hvl {

std::atomic<bool> simRunning{false};
std::atomic<bool> simNotConnected{true};
std::atomic<bool> simConnectError{false};
std::atomic<int> p3dMajorVersion{5};
std::atomic<int> simRequestErrors{0};

void gf_resetSimLink() {
  // simConnectError stays until the next session start clears it. The connection handle and
  // the list of added objects come with the simulator connection.
  p3dMajorVersion = P3D_VERSION.value();
  simRunning = false;
  simNotConnected = true;
  simRequestErrors = 0;
  gf_resetSimQueues();
  gf_resetUserAircraft();
}

}  // namespace hvl
