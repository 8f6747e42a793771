/*
 * Turns the park airport's file into parkingPositions, marks the user's reserved stand there and
 * writes learned options back. A local file is read within lf_loadParkAirportStands; otherwise a
 * fetch starts and lf_takeParkAirportStands finishes the job, both by way of
 * lf_readParkAirportStands. The reservation is held in the front entry of parkAirports, in the
 * blocked mark of the stand and in reservedStand, so a change has to reach all three. parkAirport
 * must be set before a load and still be set when saving, since both go by its code.
 */
#include "parking/park_airport_stands.h"

#include <filesystem>
#include <mutex>
#include <optional>

#include "airports/airport_files.h"
#include "airports/learned_parking.h"
#include "airports/park_airport.h"
#include "airports/parking_file.h"
#include "airports/parking_position.h"
#include "feed/service_client.h"
#include "parking/park_airport_list.h"
#include "parking/park_airport_work.h"
#include "parking/parking_services.h"
#include "platform/format.h"
#include "shell/log.h"
#include "shell/parameters.h"
#include "shell/status_line.h"
#include "shell/time_slots.h"
#include "shell/window_state.h"
#include "simlink/stand_lookup.h"
#include "simlink/user_aircraft.h"

namespace hvl {

bool learningAllowed = false;
std::atomic<std::int32_t> learnedUpdateCount{0};

namespace {

// Learning at a well-known airport would only dilute what the archive already knows.
void lf_allowLearning(std::size_t standCount) {
  // Either limit is enough: quality 44 with 200 stands still learns, and so does quality 60 with
  // 19 stands, while 45 with 20 does not.
  learningAllowed = parkQualityFactors.first < learningQualityLimit || standCount < learningStandCount;
  if (learningAllowed) {
    LEARN_SOFT.setEnabled(true);
  } else if (LEARN_SOFT.value()) {
    LEARN_SOFT.liveValue = false;
    LEARN_SOFT.showCheck();
    LEARN_SOFT.setEnabled(false);
    // Switching the option off counts as a parameter change, so lf_closeParkAirport saves an
    // active airport even when nothing was learned.
    apfChanged = true;
  }
}

// The stand under the user becomes the park airport's reserved stand in the list (and its file);
// then the list's reserved stand is taken when the airport has it.
void lf_takeReservedStand(const AirportRecord& airport) {
  std::string userStandName;
  const bool positionKnown = userPositionKnown.load();
  // Looked up before the list is locked, as parkAirportsMutex is a leaf lock under which only the
  // log's lock may be taken.
  if (positionKnown) userStandName = gf_standNameAt(engineUserState.lat, engineUserState.lon);
  bool rewrite = false;
  std::string listed;
  bool listedFirst = false;
  {
    std::lock_guard lock(parkAirportsMutex);
    if (positionKnown) {
      if (!parkAirports.empty() && parkAirports.front().icao == airport.code) {
        // With D14 listed and the user on D18, the entry becomes D18 and the file is rewritten.
        // When gf_standNameAt finds no stand, D14 stays.
        if (!userStandName.empty() && userStandName != parkAirports.front().reservedStand) {
          parkAirports.front().reservedStand = userStandName;
          rewrite = true;
        }
      } else {
        parkAirports.push_front({airport.code, userStandName, {airport.lat, airport.lon}, 0.0});
        rewrite = true;
      }
    }
    listedFirst = !parkAirports.empty() && parkAirports.front().icao == airport.code;
    if (listedFirst) listed = parkAirports.front().reservedStand;
  }
  if (rewrite) gf_writeParkAirports();

  if (!listedFirst || listed.empty()) {
    reservedStand.set({});
    return;
  }
  ParkingPosition* stand = nullptr;
  for (ParkingPosition& candidate : parkingPositions)
    if (candidate.id == listed) stand = &candidate;
  if (stand != nullptr) {
    stand->blocked = true;
    reservedStand.set(listed);
    mainWindowState.reservedStandOk = true;
  } else {
    // A listed stand that the airport's file does not have is not reserved, but its name stays in
    // the list.
    reservedStand.set({});
    mainWindowState.reservedStandOk = false;
  }
}

}  // namespace

namespace {

std::string lf_readParkAirportStands(const ApfFetch& fetched) {
  parkingPositions.clear();
  const AirportRecord airport = parkAirport.get();
  if (fetched.path.empty()) return hvl::format("{} not found", airport.code);

  // A fresh header, so that nothing of an earlier airport survives a failed read.
  parkApfHeader = ApfHeader{};
  std::string error = gf_readFetchedApf(fetched, parkApfHeader, parkQualityFactors, parkingPositions);
  if (error.empty()) {
    // The file's altitude is the one the feed's ground test and the placement go by.
    trafficClient.parkElevation = static_cast<double>(parkApfHeader.altitude);
    trafficClient.parkElevationSet = true;
    // Cleared before lf_allowLearning, which sets it again when it switches LEARN_SOFT off; the
    // other order would lose that change.
    apfChanged = false;
    gf_publishParkingStands();
    lf_allowLearning(parkingPositions.size());
    lf_takeReservedStand(parkAirport.get());
    parkingPositions.shrink_to_fit();
    // Published again because the reserved stand may have been blocked meanwhile and shrink_to_fit
    // may have moved the stands to other memory.
    gf_publishParkingStands();
  }
  mainWindowState.parkAirportLoaded = error.empty();
  mainWindowState.parkAirportName.set(parkApfHeader.airportName);
  gf_invalidateBand(statisticsBand);
  gf_invalidateBand(statusPanelBand);
  learnedUpdateCount = 0;
  return error;
}

}  // namespace

std::optional<std::string> lf_loadParkAirportStands() {
  // Emptied at once, so that no stands of an earlier airport remain while a fetch runs.
  parkingPositions.clear();
  const std::string code = parkAirport.get().code;
  // A generated file is read at once; a link or the stock archive waits for the update host.
  const std::string local = gf_findLocalApf(code);
  if (!local.empty() && gf_isLocalApfPath(local)) return lf_readParkAirportStands({local, local, {}});
  lf_startStandsFetch(code);
  return std::nullopt;
}

std::optional<std::string> lf_takeParkAirportStands() {
  std::optional<ApfFetch> fetched = lf_takeStandsFetch();
  if (!fetched) return std::nullopt;
  return lf_readParkAirportStands(*fetched);
}

// Reads the list again and, with apply, moves the reservation to the stand now listed. It returns
// false for an unknown airport or a folder that cannot be listed, and then leaves message alone.
// The caller passes message empty, as a text already in it would suppress the default one.
bool gf_setReservedStand(bool apply, std::string& message) {
  try {
    if (!gf_readParkAirports()) return false;
  } catch (const std::filesystem::filesystem_error& e) {
    gf_writeLogWarning(hvl::format("park airports not read again: {}", e.what()));
    return false;
  }
  // The caller asks only while no calculation is busy.
  if (apply && userPositionKnown.load()) {
    const std::string code = parkAirport.get().code;
    std::string listed;
    {
      std::lock_guard lock(parkAirportsMutex);
      if (!parkAirports.empty() && parkAirports.front().icao == code) listed = parkAirports.front().reservedStand;
    }
    const std::string old = reservedStand.get();
    // An empty listed stand changes nothing: the old reservation stays, as it does while
    // userStandText is set.
    if (!code.empty() && mainWindowState.userStandText.get().empty() && !listed.empty() && listed != old) {
      message = hvl::format("reserved stand changed from \"{}\" to \"{}\"", old, listed);
      for (ParkingPosition& stand : parkingPositions) {
        // Going from D14 to D18 frees D14 and blocks D18. The test of old keeps stands with an
        // empty id from being freed when nothing was reserved.
        if (!old.empty() && stand.id == old) stand.blocked = false;
        if (stand.id == listed) stand.blocked = true;
      }
      reservedStand.set(listed);
      // An aircraft standing on it goes at the main loop's next 15-second pass.
      gf_invalidateBand(statusPanelBand);
    }
  }
  if (message.empty()) message = "park airports and stands are okay";
  return true;
}

void lf_saveAirportFile() {
  const std::string code = parkAirport.get().code;
  const bool ok = gf_writeLearnedApf(code, parkApfHeader, parkingPositions);
  const std::string path = parkLearnedApf.path.string();
  const std::int32_t updates = learnedUpdateCount.load();
  if (ok) {
    gf_showNotice(hvl::format("{}{} \"{}\" saved with {} update{} {}", gf_utcTimeOfDay(),
                              handmadeApf.load() ? " handmade" : "", path, updates, updates == 1 ? "" : "s",
                              apfChanged.load() ? "and one or more parameter changes" : ""),
                  true);
  } else {
    gf_showNotice(hvl::format("{} saving \"{}\" did not succeed", gf_utcTimeOfDay(), path), true);
  }
  // Cleared after a failed save too, so lf_closeParkAirport writes again only after a further
  // change.
  learnedUpdateCount = 0;
  apfChanged = false;
}

}  // namespace hvl
