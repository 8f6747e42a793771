#include "simlink/link_state.h"

#include "shell/parameters.h"
#include "simlink/queues.h"
#include "simlink/unclaimed_objects.h"
#include "simlink/user_aircraft.h"

namespace hvl {

std::atomic<simapi::Handle> simConnectHandle{simapi::nullHandle};
std::atomic<bool> simRunning{false};
std::atomic<bool> simNotConnected{true};
std::atomic<bool> simConnectError{false};
std::atomic<int> p3dMajorVersion{5};
std::atomic<int> simRequestErrors{0};
std::atomic<float> simFrameRate{0.0F};
int simFrameCount = 0;
std::vector<std::uint32_t> addedObjectIds;

namespace {

template <class T>
void reserveAtLeast(std::vector<T>& v, std::size_t n) {
  if (v.capacity() < n) v.reserve(n);
}

}  // namespace

void gf_initSimLink(int majorVersion) {
  constexpr std::size_t room = 256;
  p3dMajorVersion = majorVersion;
  {
    std::lock_guard lock(simMutex);
    for (auto& buffer : positionBuffers.buffers) reserveAtLeast(buffer, room);
    reserveAtLeast(createQueue, room);
    reserveAtLeast(removeQueue, room);
  }
  reserveAtLeast(pendingCreates, room);
  reserveAtLeast(addedObjectIds, room);
  reserveAtLeast(assignedCreations, room);
  simConnectError = false;
}

void gf_resetSimLink() {
  // simConnectError stays until the next session start clears it; simFrameRate keeps its
  // last sample.
  p3dMajorVersion = P3D_VERSION.value();
  // A thread that ended on a user error left its connection open for the message to stay;
  // the next session opens its own.
  if (const simapi::Handle h = simConnectHandle.exchange(simapi::nullHandle); h != simapi::nullHandle) simapi::close(h);
  simRunning = false;
  simNotConnected = true;
  simRequestErrors = 0;
  simFrameCount = 0;
  addedObjectIds.clear();
  gf_resetUnclaimedObjects();
  gf_resetSimQueues();
  gf_resetUserAircraft();
}

}  // namespace hvl
