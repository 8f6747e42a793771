/*
 * Turns the simulator's answers about the user aircraft into shared state: title, wingspan, ground
 * flag, position, stand and simulated time. The full state is copied under userStateMutex, while
 * single values are atomics that other threads read directly. The position feeds the teleport test
 * and the stand lookup, and it also decides whether an on-ground answer is believed. The title
 * should arrive before the model, since the wingspan may have to be deduced from it.
 */
#include "simlink/user_aircraft.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string_view>
#include <type_traits>

#include "platform/format.h"
#include "refdata/aircraft_identity.h"
#include "refdata/reference_database.h"
#include "shell/errors.h"
#include "shell/exit_request.h"
#include "shell/log.h"
#include "shell/status_line.h"
#include "shell/string_helpers.h"
#include "shell/window_state.h"
#include "simlink/stand_lookup.h"

namespace hvl {

// The simulator fills the state byte for byte in this layout.
static_assert(std::is_standard_layout_v<UserAircraftState>);
static_assert(std::is_trivially_copyable_v<UserAircraftState>);
// Twelve fields of 8 bytes, 96 in all: padding or an added field would break the match with the
// answer block.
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
void (*keepReservedStand)(const std::string& stand) = nullptr;
UserAircraftState userState;
UserAircraftState engineUserState;
LatLon lastUserPosition;

// Leaves lastUserPosition alone, so a state stored this way does not move the teleport test's
// reference.
void gf_setUserState(const UserAircraftState& state) {
  std::lock_guard lock(userStateMutex);
  userState = state;
}

namespace {

constexpr std::size_t titleLimitBytes = 48;
constexpr double teleportNm = 10.0;

bool lf_startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

void lf_setWingspanKnown(bool known) {
  mainWindowState.userWingspanKnown = known;
  gf_invalidateBand(statusPanelBand);
}

// Sets userHalfSpan from the model, else from the title, else to maxHalfSpan, so that the
// collision test errs on the wide side. An empty model ends in error 71.
void lf_handleUserModel(const simapi::RecvSimObjectData& answer) {
  simapi::DataReader reader(answer.data);
  std::string model = reader.string32();
  if (model.empty())
    throw UserErrorException(71, "atc_model= in [General] section of your aircraft.cfg is empty or missing");
  gf_writeLogIndented(hvl::format("model raw: {} ", model));
  std::string line = "SimConnect: User aircraft model: " + model;
  // These vehicles have no wingspan to look up; they take the E190's and skip the notice about an
  // unknown span.
  if (model.find("camerapod") != std::string::npos || model.find("Crew Vessel") != std::string::npos) {
    lf_setWingspanKnown(true);
    userHalfSpan = gf_halfWingspan("E190");
    return;
  }
  // A model of more than four characters is not looked up and counts as unknown, like any span
  // equal to maxHalfSpan.
  double span = model.size() <= 4 ? gf_halfWingspan(model) : maxHalfSpan;
  userHalfSpan = span;
  bool known = span != maxHalfSpan;
  if (!known) {
    const std::string title = userTitle.get();
    for (std::string_view deduced : {"A319", "A320", "A321"}) {
      // 13 is the length of "Aerosoft A319"; longer titles match by their beginning.
      if (title.size() < 13 || !lf_startsWith(title, hvl::format("Aerosoft {}", deduced))) continue;
      model = std::string(deduced);
      line = "SimConnect: User aircraft model deduced from title: " + model;
      span = gf_halfWingspan(model);
      // A zero span would make the aircraft vanish from the collision test, so it is replaced by
      // the maximum and stays unknown.
      if (span != 0.0) {
        userHalfSpan = span;
        known = true;
      } else {
        userHalfSpan = maxHalfSpan;
      }
      break;
    }
  }
  if (known) {
    lf_setWingspanKnown(true);
    // Nautical miles to metres: 0.01 is logged as 18.5.
    line += hvl::format(", half wing span: {:.1F} meter", userHalfSpan.load() * 1852);
  } else {
    lf_setWingspanKnown(false);
    gf_showNotice("User aircraft wing span unknown, max is taken instead, please report in my Forum!", true);
  }
  line += hvl::format(", category: {}", gf_categoryName(gf_aircraftCategory(model)));
  gf_writeLogIndented(line);
}

}  // namespace

UserAircraftState gf_userStateCopy() {
  std::lock_guard lock(userStateMutex);
  return userState;
}

// A small box just north-east of 0/0, edges included: 0.0005/0.04 is unset, -0.0001/0 is a real
// position. A zeroed UserAircraftState therefore counts as unset.
bool gf_positionUnset(double lat, double lon) { return lat >= 0.0 && lat <= 0.0009 && lon >= 0.0 && lon <= 0.05; }

std::int64_t gf_zuluEpochSeconds(std::int64_t year, std::int64_t dayOfYear, std::int64_t secondsOfDay) {
  // Days from 1970-01-01 to 1 January of the year in the proleptic Gregorian calendar.
  const std::int64_t y = year - 1;
  // Whole years before this one plus their leap days. For day 1 of 2000, 730119 - 719162 gives
  // 10957 days, or 946684800 seconds at midnight.
  const std::int64_t daysBefore = y * 365 + y / 4 - y / 100 + y / 400;
  constexpr std::int64_t daysBefore1970 = 1969 * 365 + 1969 / 4 - 1969 / 100 + 1969 / 400;
  return (daysBefore - daysBefore1970 + dayOfYear - 1) * 86400 + secondsOfDay;
}

void lf_onUserTitle(std::string title) {
  if (title.empty()) {
    gf_writeLog("! title of your ac is empty?");
    return;
  }
  // Cuts at a character boundary, so a multi-byte character is not split and the result may be
  // shorter than 48 bytes. The comparison below needs the cut title, or a long one would look new
  // each time.
  title.resize(gf_cutAtCharacter(title, titleLimitBytes).size());
  if (title == userTitle.get()) return;
  mainWindowState.userTitleText.set(title);
  gf_invalidateBand(statusPanelBand);
  userTitle.set(title);
  gf_writeLogIndented("SimConnect: User aircraft title: " + title);
}

// Error 71 passes through unchanged; any other exception, such as one from reading the answer,
// becomes error 73.
void lf_onUserModel(const simapi::RecvSimObjectData& answer) {
  try {
    lf_handleUserModel(answer);
  } catch (const UserErrorException&) {
    throw;
  } catch (...) {
    throw UserErrorException(73, "It looks like you have not selected an aircraft as user vehicle");
  }
}

void lf_onUserOnGround(std::int64_t onGround) {
  const UserAircraftState state = gf_userStateCopy();
  // Until a real position has arrived the ground flag is not believed and keeps its old value; the
  // tick is still given, so the main loop goes on.
  if (!gf_positionUnset(state.lat, state.lon)) {
    userOnGround = onGround != 0;
    userPositionKnown = true;
  }
  secondTick = true;
}

void lf_onUserState(const simapi::RecvSimObjectData& answer) {
  simapi::DataReader reader(answer.data);
  UserAircraftState state;
  state.lat = reader.float64();
  state.lon = reader.float64();
  state.pitch = reader.float64();
  state.bank = reader.float64();
  state.heading = reader.float64();
  // Altitudes below sea level are stored as 0.
  state.altitude = std::max(reader.float64(), 0.0);
  state.heightAboveGround = reader.float64();
  state.groundSpeed = reader.float64();
  state.zuluTime = reader.int64();
  state.zuluDayOfYear = reader.int64();
  state.zuluYear = reader.int64();
  state.lightStates = reader.int64();

  LatLon last;
  {
    // State and reference change under one lock; the old reference is taken out first, for the
    // distance test after the lock is released.
    std::lock_guard lock(userStateMutex);
    userState = state;
    last = lastUserPosition;
    lastUserPosition = {state.lat, state.lon};
  }
  // With no real earlier position there is nothing to compare, so the first answer cannot look
  // like a teleport.
  if (!gf_positionUnset(last.lat, last.lon)) {
    if (gf_distanceNm(last, {state.lat, state.lon}) > teleportNm) {
      gf_writeLog("Teleport");
      gf_requestExit(ExitReason::RESTART, 30);
    }
  }
  // Empty in the air too, so taking off clears the stand from the panel.
  const std::string stand = gf_standNameAt(state.lat, state.lon);
  const std::string previous = userStand.get();
  if (!stand.empty() && stand != previous) {
    mainWindowState.userStandText.set(stand);
    gf_invalidateBand(statusPanelBand);
  } else if (stand.empty() && !previous.empty()) {
    mainWindowState.userStandText.set({});
    gf_invalidateBand(statusPanelBand);
  }
  userStand.set(stand);
  simTimeEpoch = gf_zuluEpochSeconds(state.zuluYear, state.zuluDayOfYear, state.zuluTime);
  userObjectId = answer.objectId;
}

// Reads the stored state and not the simulator, so it still works after the connection has closed.
// Up to 2 knots counts as standing still.
void lf_rememberUserStand() {
  if (!userPositionKnown) return;
  // The link's own copy of the state: the engine's copy belongs to the start-up thread.
  const UserAircraftState state = gf_userStateCopy();
  if (state.groundSpeed > 2.0) return;
  const std::string stand = gf_standNameAt(state.lat, state.lon);
  if (stand.empty() || keepReservedStand == nullptr) return;
  keepReservedStand(stand);
}

void gf_resetUserAircraft() {
  {
    std::lock_guard lock(userStateMutex);
    // Must be cleared along with the flag below: an old position would let the next on-ground
    // answer pass as known.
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
