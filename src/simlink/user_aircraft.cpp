#include "simlink/user_aircraft.h"

#include <type_traits>

namespace hvl {

// The simulator fills the state byte for byte in this layout.
static_assert(std::is_standard_layout_v<UserAircraftState>);
static_assert(std::is_trivially_copyable_v<UserAircraftState>);
static_assert(sizeof(UserAircraftState) == 8 * sizeof(double) + 4 * sizeof(std::int64_t));

std::atomic<bool> secondTick{false};
std::atomic<bool> userOnGround{false};
std::atomic<bool> userPositionKnown{false};
std::atomic<std::int64_t> simTimeEpoch{0};
std::atomic<double> userHalfSpan{0.0};
std::atomic<std::uint32_t> userObjectId{initialUserObjectId};

SharedText userTitle;
SharedText userStand;

std::mutex userStateMutex;
UserAircraftState userState;
LatLon lastUserPosition;

void gf_setUserState(const UserAircraftState& state) {
  std::lock_guard lock(userStateMutex);
  userState = state;
}

void gf_resetUserAircraft() {
  {
    std::lock_guard lock(userStateMutex);
    userState = UserAircraftState{};
    lastUserPosition = LatLon{};
  }
  userPositionKnown = false;
  secondTick = false;
  userObjectId = initialUserObjectId;
  userTitle.set({});
  userStand.set({});
}

}  // namespace hvl
