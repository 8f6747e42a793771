/*
 * Receives each simulator message and routes it by id to a handler, which updates the shared link
 * and window state, posts a notice or requests a restart. An aircraft made by the program passes
 * through several messages: the added event puts its object id in addedObjectIds, and a later
 * in-range answer supplies the callsign that finds its entry in pendingCreates. It is then frozen
 * and announced as static or live. If creation fails, an exception message removes the pending
 * entry instead. Connections of the wrong kind or version leave the handlers as
 * UserErrorException.
 */
#include "simlink/dispatch.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <stdexcept>

#include "platform/format.h"
#include "shell/errors.h"
#include "shell/exit_request.h"
#include "shell/log.h"
#include "shell/parameters.h"
#include "shell/status_line.h"
#include "shell/window_state.h"
#include "simlink/link_state.h"
#include "simlink/queues.h"
#include "simlink/sim_client.h"
#include "simlink/sim_notice_queue.h"
#include "simlink/unclaimed_objects.h"
#include "simlink/user_aircraft.h"

namespace hvl {

namespace {

using namespace simapi;

// The aircraft id alone tells the kinds apart: 10000 is still static, 10001 is live.
constexpr std::int32_t lastStaticAircraftId = 10000;
constexpr double inRangeCeilingFeet = 2500.0;

// Removes one element without shifting the rest, so the order of the list is lost. The iterator
// must point to an element, not to the end, and afterwards refers to a different element or to the
// end; copy what is needed from it first.
template <class T>
void removeSwapLast(std::vector<T>& v, typename std::vector<T>::iterator it) {
  *it = std::move(v.back());
  v.pop_back();
}

bool lf_contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

void lf_onObjectAddRemove(const RecvEventObjectAddRemove& m) {
  if (m.objectType != SimObjectType::aircraft) return;
  if (m.eventId == EVENT_OBJECT_ADDED) {
    // Ids up to the user's own object are left out here, and lf_onInRangeAnswer skips them by the
    // same comparison.
    if (m.data > userObjectId.load()) addedObjectIds.push_back(m.data);
  } else if (m.eventId == EVENT_OBJECT_REMOVED) {
    // A removed object is never named: its id would wait in the list until the restart.
    if (const auto it = std::find(addedObjectIds.begin(), addedObjectIds.end(), m.data); it != addedObjectIds.end())
      removeSwapLast(addedObjectIds, it);
    gf_postSimNotice({m.data, 0, 0, SimNoticeKind::ObjectRemoved, 0.0, 0.0});
  }
}

void lf_onFrame(const RecvEventFrame& m) {
  lf_flushSimQueues();
  // The count runs from 1 to 29 and returns to 0 on the 30th frame. Only then is the frame rate
  // taken over and true passed to lf_unclaimedObjectsOnFrame.
  if (++simFrameCount >= 30) {
    simFrameCount = 0;
    simFrameRate = m.frameRate;
  }
  lf_unclaimedObjectsOnFrame(simFrameCount == 0);
}

void lf_onOtherObjectData(const RecvSimObjectData& m);
void lf_onInRangeAnswer(const RecvSimObjectDataByType& m);

// An answer shorter than its definition is dropped, not taken for a broken connection.
void lf_logShortAnswer(std::uint32_t requestId) {
  gf_writeLogWarning(hvl::format("answer to request {} shorter than its definition, skipped", requestId));
}

void lf_restartIn30(std::string_view warning) {
  gf_writeLogWarning(warning);
  gf_requestExit(ExitReason::RESTART, 30);
}

}  // namespace

// Each cast relies on the id naming the real type of the message, so a new case must pair the two
// correctly. Exceptions from the open and exception handlers are not caught here and reach the
// caller.
void lf_onSimConnectDispatch(const Recv* message, std::uint32_t /*size*/, void* /*context*/) {
  if (message == nullptr) return;
  switch (message->id) {
    case RecvId::exception:
      lf_onSimException(static_cast<const RecvException&>(*message));
      break;
    case RecvId::open:
      lf_onSimOpen(static_cast<const RecvOpen&>(*message));
      break;
    case RecvId::quit:
      simRunning = false;
      // The simulator is going away: the link ends and takes the program with it.
      simQuitReceived = true;
      break;
    case RecvId::event:
      lf_onSimEvent(static_cast<const RecvEvent&>(*message));
      break;
    case RecvId::eventObjectAddRemove:
      lf_onObjectAddRemove(static_cast<const RecvEventObjectAddRemove&>(*message));
      break;
    case RecvId::eventFilename:
      gf_writeLogWarning("New file loaded");
      // The user's stand is remembered before the restart is requested, as for a loaded flight. A
      // changed position requests the restart without this step.
      lf_rememberUserStand();
      gf_requestExit(ExitReason::RESTART, 30);
      break;
    case RecvId::eventFrame:
      lf_onFrame(static_cast<const RecvEventFrame&>(*message));
      break;
    case RecvId::simObjectData:
      lf_onSimObjectData(static_cast<const RecvSimObjectData&>(*message));
      break;
    case RecvId::simObjectDataByType:
      lf_onAircraftInRange(static_cast<const RecvSimObjectDataByType&>(*message));
      break;
    case RecvId::assignedObjectId:
      lf_onAssignedObjectId(static_cast<const RecvAssignedObjectId&>(*message));
      break;
    // Accepted without action, so that it is not logged as unknown.
    case RecvId::clientData:
      break;
    default:
      gf_writeLog(hvl::format("! Unknown Dispatch dwID {}", static_cast<std::uint32_t>(message->id)));
      break;
  }
}

void lf_onSimOpen(const RecvOpen& m) {
  if (m.applicationName.empty()) {
    gf_writeLog("! Simulator name empty?");
    return;
  }
  // Set before name and version are judged, so the panel reports the connection even when one of
  // the checks below throws.
  mainWindowState.simConnected = true;
  gf_invalidateBand(statusPanelBand);
  std::string name;
  for (const char c : m.applicationName) {
    const auto u = static_cast<unsigned char>(c);
    // Keeps only ASCII letters, digits and white space. Dots go too, so "v5.4" becomes "v54",
    // which the search for "v5" below still finds.
    if (u < 0x80 && (std::isalnum(u) || std::isspace(u))) name += c;
  }
  if (name == "KittyHawk" || name == "SunRise")
    throw UserErrorException(78, name + ", (MSFS) not being P3D connects ... ?");
  const std::string text = hvl::format("{} ({}.{}.{}.{})", name, m.applicationVersionMajor, m.applicationVersionMinor,
                                       m.applicationBuildMajor, m.applicationBuildMinor);
  gf_writeLog(text + " connected ");
  mainWindowState.simulatorText.set(text);
  gf_invalidateBand(statusPanelBand);
  const std::string installPath = SIM_INSTALL_PATH.value();
  const int major = p3dMajorVersion.load();
  // Two sources must agree: the name the simulator reports, and either the install path or the
  // major version known to the program. A name with "v5" is refused when the path names only v6
  // and the major version is 6.
  const bool v5 =
      lf_contains(text, "v5") && (lf_contains(installPath, "v5") || lf_contains(installPath, "V5") || major == 5);
  const bool v6 =
      lf_contains(text, "v6") && (lf_contains(installPath, "v6") || lf_contains(installPath, "V6") || major == 6);
  if (v5 || v6) {
    gf_clearNotice();
    return;
  }
  ALL_INSTALL_PATH.enable();
  throw UserErrorException(78, hvl::format("wrong P3D version \"{}\" connects ... ?", text));
}

void lf_onSimException(const RecvException& m) {
  switch (m.exception) {
    case EXCEPTION_UNRECOGNIZED_ID: {
      const UserAircraftState state = gf_userStateCopy();
      // Logged only once the user's aircraft has a position; before that the exception passes
      // silently.
      if (!gf_positionUnset(state.lat, state.lon)) gf_writeLogWarning("SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID");
      break;
    }
    case EXCEPTION_VERSION_MISMATCH:
      throw UserErrorException(95, hvl::format("Simconnect Version Mismatch, dwindex: {} ", m.index));
    case EXCEPTION_TOO_MANY_OBJECTS:
      gf_showNotice("SimConnect: too many objects (max 1000)", true);
      break;
    case EXCEPTION_INVALID_DATA_SIZE:
      gf_writeLog("SIMCON EXCEP 19");
      break;
    case EXCEPTION_CREATE_OBJECT_FAILED: {
      // The exception carries no aircraft id, only the number of the packet that caused it, which
      // is matched with the one kept for each pending creation. A number that matches none belongs
      // to no pending creation and is ignored.
      const auto it = std::find_if(pendingCreates.begin(), pendingCreates.end(), [&](const PendingCreate& p) {
        return static_cast<std::uint32_t>(p.packetId) == m.sendId;
      });
      if (it == pendingCreates.end()) break;
      const std::int32_t aircraftId = it->aircraftId;
      removeSwapLast(pendingCreates, it);
      // An entry with aircraft id 0 is dropped from the list without a notice, since there is no
      // aircraft to report it for.
      if (aircraftId != 0) gf_postSimNotice({0, aircraftId, 0, SimNoticeKind::CreateFailed, 0.0, 0.0});
      break;
    }
    case EXCEPTION_LOAD_FLIGHTPLAN_FAILED:
      gf_writeLogWarning("Simconnect Exception: load flight plan failed");
      break;
    case EXCEPTION_OPERATION_INVALID_FOR_OBJECT_TYPE:
      gf_writeLog("SIMCON EXCEP 24");
      break;
    default:
      gf_writeLogWarning(hvl::format("SIMCON EXCEP {}", m.exception));
      break;
  }
}

void lf_onSimEvent(const RecvEvent& m) {
  switch (m.eventId) {
    case EVENT_SIM: {
      // Any value other than 1 counts as not running.
      const bool running = m.data == 1;
      simRunning = running;
      mainWindowState.simRunningShown = running;
      gf_invalidateBand(statusPanelBand);
      break;
    }
    case EVENT_POSITION_CHANGED:
      lf_restartIn30("User ac position changed");
      break;
    case EVENT_FLIGHT_LOADED:
      gf_writeLogWarning("Flight loaded");
      lf_rememberUserStand();
      gf_requestExit(ExitReason::RESTART, 30);
      break;
    default:
      break;
  }
}

void lf_onSimObjectData(const RecvSimObjectData& m) {
  // The model answer turns every failure into its own message.
  if (m.requestId == REQ_USER_MODEL) {
    lf_onUserModel(m);
    return;
  }
  // The catch covers the user aircraft handlers called from there as well, so an out_of_range from
  // any of them is logged as a short answer and the connection goes on.
  try {
    lf_onOtherObjectData(m);
  } catch (const std::out_of_range&) {
    lf_logShortAnswer(m.requestId);
  }
}

void lf_onAircraftInRange(const RecvSimObjectDataByType& m) {
  if (m.requestId != REQ_AIRCRAFT_IN_RANGE) return;
  try {
    lf_onInRangeAnswer(m);
  } catch (const std::out_of_range&) {
    lf_logShortAnswer(m.requestId);
  }
}

namespace {

void lf_onOtherObjectData(const RecvSimObjectData& m) {
  switch (m.requestId) {
    case REQ_STATIC_CG: {
      DataReader reader(m.data);
      // The reader moves on with each call, so the calls must keep the order of the fields in the
      // data.
      const double cg = reader.float64();
      const double pitch = reader.float64();
      gf_postSimNotice({m.objectId, 0, 0, SimNoticeKind::StaticCg, cg, pitch});
      break;
    }
    case REQ_USER_TITLE: {
      DataReader reader(m.data);
      lf_onUserTitle(reader.stringV());
      break;
    }
    case REQ_USER_ON_GROUND: {
      DataReader reader(m.data);
      lf_onUserOnGround(reader.int64());
      break;
    }
    case REQ_USER_STATE:
      lf_onUserState(m);
      break;
    default:
      break;
  }
}

// Handles two cases: an object still waiting in addedObjectIds is identified once and leaves the
// list, while any other is reported as traffic in range. All four fields are read before a list is
// touched, so a short answer throws with the lists unchanged and the object can be identified by a
// later answer.
void lf_onInRangeAnswer(const RecvSimObjectDataByType& m) {
  const std::uint32_t id = m.objectId;
  if (id <= userObjectId.load()) return;
  DataReader reader(m.data);
  const double heightAboveGround = reader.float64();
  const double groundAltitude = reader.float64();
  const std::int64_t onGround = reader.int64();
  const std::string atc = reader.string32();

  const auto added = std::find(addedObjectIds.begin(), addedObjectIds.end(), id);
  if (added != addedObjectIds.end()) {
    removeSwapLast(addedObjectIds, added);
    // Called before the callsign is compared, so the creation is taken off whether or not a
    // pending entry matches.
    const bool ours = lf_takeAssignedCreation(id);
    std::int32_t aircraftId = 0;
    if (!atc.empty()) {
      // The first entry with this callsign wins. An empty callsign is never compared, so it cannot
      // match an entry that has none.
      const auto it = std::find_if(pendingCreates.begin(), pendingCreates.end(),
                                   [&](const PendingCreate& p) { return p.callsign == atc; });
      if (it != pendingCreates.end()) {
        aircraftId = it->aircraftId;
        removeSwapLast(pendingCreates, it);
      }
    }
    if (aircraftId == 0) {
      gf_writeLogWarning(lf_notCreatedByUsText(id, atc));
      // Made for one of our requests all the same: nobody would ever remove it.
      if (ours) gf_queueRemoveAi(id);
      return;
    }
    // Frozen before the notice is posted, so whoever handles the notice finds the freeze already
    // requested.
    lf_freezeNewAi(id);
    if (aircraftId <= lastStaticAircraftId)
      gf_postSimNotice({id, aircraftId, 0, SimNoticeKind::StaticCreated, 0.0, 0.0});
    else gf_postSimNotice({id, aircraftId, 0, SimNoticeKind::LiveCreated, 0.0, heightAboveGround});
    return;
  }
  // Exactly 2500 feet still counts as in range; a callsign that is empty or ends in an asterisk is
  // passed over. In this notice the second field carries the on-ground value, where the creation
  // notices carry the aircraft id.
  if (heightAboveGround <= inRangeCeilingFeet && !atc.empty() && atc.back() != '*')
    gf_postSimNotice(
        {id, static_cast<std::int32_t>(onGround), 0, SimNoticeKind::InRange, groundAltitude, heightAboveGround});
}

}  // namespace

// Takes control of the object away from the simulator's AI, then queues the events that hold its
// position, altitude and attitude. The release is called directly, while the three events wait in
// eventQueue. One lock spans both, so other holders of simMutex see the three events together.
void lf_freezeNewAi(std::uint32_t objectId) {
  if (!gf_isAiEventTarget(objectId)) return;
  std::lock_guard lock(simMutex);
  aiReleaseControl(simConnectHandle.load(), objectId, REQ_AI_RELEASE_CONTROL);
  for (std::uint32_t event : {EV_FREEZE_LATITUDE_LONGITUDE_SET, EV_FREEZE_ALTITUDE_SET, EV_FREEZE_ATTITUDE_SET})
    eventQueue.push_back({objectId, event, 1});
}

std::string lf_notCreatedByUsText(std::uint32_t objectId, std::string_view atcId) {
  return hvl::format("just created, but not by {}, oid: {}, callsign \"{}\" unknown", "VNTR_P3D", objectId, atcId);
}

}  // namespace hvl
