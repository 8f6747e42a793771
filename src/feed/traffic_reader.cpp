/*
 * Fetches live traffic on a thread of its own: one history request first, then live requests until
 * a stop is asked for or the service refuses. Each array of a reply goes through
 * jsonValues->jsonSlot to processLine, which fills liveTraffic, and gf_scheduleTrafficReply then
 * gets the records with a delay. How the loop ended travels back as a status to gf_trafficReader,
 * which picks the log line, the message and the follow-up. The query box and light updates meet
 * this thread in trafficClient: the next request reads the box, and liveCount drives the light.
 * The session GUID must be set beforehand, or no request is made.
 */
#include "feed/traffic_reader.h"

#include <array>
#include <atomic>
#include <cmath>
#include <exception>
#include <numbers>
#include <optional>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "feed/feed_handover.h"
#include "feed/reply_json.h"
#include "feed/service_client.h"
#include "platform/format.h"
#include "shell/exit_request.h"
#include "shell/geometry.h"
#include "shell/lifecycle_threads.h"
#include "shell/log.h"
#include "shell/parameters_file.h"
#include "shell/status_line.h"
#include "shell/window_state.h"
#include "simlink/user_aircraft.h"

namespace hvl {

void gf_onTrafficReaderStopped(bool restart) { gf_onReaderStopped("TrafficReader", restart); }

// gf_trafficReader calls through this pointer, so another function can be put in its place.
void (*trafficReaderStopped)(bool restart) = gf_onTrafficReaderStopped;

namespace {

constexpr std::string_view programName = "VNTR_P3D";
constexpr std::string_view trafficPath = "/v4/traffic";
// The order sets the playback: lf_processBuffer gives buffer_4 a delay of 0 and buffer_0 the
// longest. The number of keys matches the "buffercount" that requestBufferedTraffic sends, so
// change both together.
constexpr std::array<std::string_view, 5> bufferKeys = {"buffer_4", "buffer_3", "buffer_2", "buffer_1", "buffer_0"};

// The server's words with the status that ended the live loop, for the user's message.
// Traffic Reader thread; read by the same thread after the loop.
SharedText endingServerText;

// A missing key and a non-object both come back as JSON null. The null is static because a
// reference is returned; any other result lives only as long as the object passed in.
const nlohmann::json& member(const nlohmann::json& object, std::string_view key) {
  static const nlohmann::json none;
  if (!object.is_object()) return none;
  const auto it = object.find(key);
  return it == object.end() ? none : *it;
}

// A reply without an integer "status" counts as 100, which ends the live loop like any other
// unexpected status.
int statusOf(const nlohmann::json& reply) { return gf_replyInteger(reply, "status").value_or(serviceStatusNoInteger); }

std::string messageOf(const nlohmann::json& reply) { return gf_loggedServerText(gf_replyString(reply, "message")); }

FormFields trafficFields(const QueryBox& box) { return gf_trafficFields(trafficClient.guid(), box, "locationtraffic"); }

RequestResult trafficRequest(const FormFields& fields) {
  return gf_performServiceRequest(trafficClient.easyHandle, trafficClient.reply, trafficPath, fields,
                                  &trafficClient.stopRequested);
}

// The value is stored before the band is invalidated, so the repaint finds the new one.
void repaintLight(std::atomic<std::int32_t>& light, std::int32_t value) {
  light = value;
  gf_invalidateBand(statusPanelBand);
}

}  // namespace

// The query box and the lights -------------------------------------------------------------

void gf_updateQueryBox() {
  const double lat = engineUserState.lat;
  const double lon = engineUserState.lon;
  // A position this close to 0/0 counts as not known yet and the box stays as it is. Only the
  // north-east side is covered: 0.0005/0.03 is skipped, 0.0005/-0.03 is not.
  if (lat >= 0.0 && lat <= 0.0009 && lon >= 0.0 && lon <= 0.05) return;
  const double r = injectionRadiusNm.load();
  const LatLon last = trafficClient.boxInputPosition();
  // Compared with the position of the last computed box, not of the last call, so slow movement
  // adds up until it passes the threshold (0.00015 degrees of latitude is about 17 m). A changed
  // radius forces a new box even when standing still.
  if (std::abs(lat - last.lat) < 0.00015 && std::abs(lon - last.lon) < 0.00015 && r == trafficClient.boxInputRange)
    return;
  trafficClient.boxInputRange = r;
  trafficClient.setBoxInputPosition(LatLon{lat, lon});
  // Nautical miles to kilometres to degrees of latitude: a radius of 40 gives 74.08 km, or about
  // 0.666 degrees, so at latitude 52 the box runs from about 51.334 to 52.666.
  const double d = r * 1.852 / 111.2;
  const double feet = r * feetPerNm;
  QueryBox box;
  box.top = lat + d;
  box.bottom = lat - d;
  // A degree of longitude shrinks towards the poles, so the sides come from points due west and
  // due east at the radius instead of from d.
  box.left = gf_destinationPoint(LatLon{lat, lon}, -std::numbers::pi / 2.0, feet).lon;
  box.right = gf_destinationPoint(LatLon{lat, lon}, std::numbers::pi / 2.0, feet).lon;
  trafficClient.setLiveBox(box);
}

// Paints on changes only; the edge flags remember the last state seen. Live counts of 0, 12, 30, 0
// paint the traffic light 1 at 12, nothing at 30 and 2 at the last 0. A count of 0 with no traffic
// before it leaves the light alone.
void gf_updateReaderLights() {
  if (!mainWindowState.serviceAuthenticated) return;
  if (weatherClient.weatherOk) {
    if (!weatherClient.weatherLightEdge) {
      weatherClient.weatherLightEdge = true;
      repaintLight(mainWindowState.weatherLight, 1);
    }
  } else {
    if (weatherClient.weatherLightEdge) repaintLight(mainWindowState.weatherLight, 2);
    weatherClient.weatherLightEdge = false;
  }
  if (trafficClient.liveCount > 0) {
    if (!trafficClient.trafficLightEdge) {
      trafficClient.trafficLightEdge = true;
      repaintLight(mainWindowState.trafficLight, 1);
    }
  } else {
    if (trafficClient.trafficLightEdge) repaintLight(mainWindowState.trafficLight, 2);
    trafficClient.trafficLightEdge = false;
  }
}

// The reader thread --------------------------------------------------------------------------

std::string lf_licenceRefusalText(std::string_view request, int status, int toffset, const std::string& serverText) {
  if (status != 402 && status != 403 && status != 404) return {};
  if (status == 403 && toffset != 0)
    return hvl::format(
        "{}: the RealTraffic licence does not allow the {} with a time shift of {} minutes; set the time shift "
        "to 0 or use a licence that allows it",
        status, request, toffset);
  std::string text = hvl::format("{}: the RealTraffic service refused the {} for this licence", status, request);
  if (!serverText.empty()) text += hvl::format(" (\"{}\")", serverText);
  text += "; check the licence key";
  return text;
}

// Both guards are declared first so that they are released last, after the follow-up below. A
// status of 0 remains when trafficLoop found no GUID, and is reported as an error like any other
// unknown status.
void gf_trafficReader() {
  const CountedThread counted;
  const ReaderRunning running(trafficClient);
  int status = serviceStatusNoReply;
  bool refusedForLicence = false;
  try {
    lf_logReaderConnected("Traffic Reader");
    repaintLight(mainWindowState.trafficLight, 1);
    trafficLoop(status);
    repaintLight(mainWindowState.trafficLight, 3);
    const std::string refusal =
        lf_licenceRefusalText("traffic request", status, trafficClient.toffset, endingServerText.get());
    if (status == serviceStatusStopped) {
      // Stopped on request: nothing to report.
    } else if (status == 401) {
      gf_writeLogWarning(hvl::format("re-authentication to RT API is needed, restart {}", programName));
    } else if (status == 400) {
      gf_writeLogWarning("Traffic RT API: parameter fault");
    } else if (!refusal.empty()) {
      // The user can act on this; a system error would only hide the cause.
      refusedForLicence = true;
      gf_writeLogWarning(refusal);
      gf_showError(refusal);
    } else {
      gf_writeLogWarning(hvl::format("Traffic RT API error: {}", status));
    }
  } catch (const std::exception& e) {
    repaintLight(mainWindowState.trafficLight, 3);
    gf_writeLogWarning(hvl::format("Traffic RT API exception: {}", e.what()));
  }
  // A requested stop leaves the weather client alone; any other end, an exception included, asks
  // its loop to end too.
  if (status == serviceStatusStopped) return;
  weatherClient.stopRequested = true;
  // The user has already been told what to do about the licence, so the stop hook is not called.
  if (refusedForLicence) return;
  try {
    // Only a 401 passes true for restart.
    trafficReaderStopped(status == 401);
  } catch (const std::exception& e) {
    gf_writeLogWarning(hvl::format("Traffic RT API exception: {}", e.what()));
  }
}

// The Traffic Reader's requests --------------------------------------------------------------

void lf_processBuffer(const nlohmann::json& data, std::string_view key, int& counter) {
  if (!data.is_object()) throw std::invalid_argument("the history \"data\" is not an object");
  const nlohmann::json& buffer = member(data, key);
  if (!gf_isEmptyJson(buffer)) {
    for (auto item = buffer.begin(); item != buffer.end(); ++item) {
      // Throws for a buffer that is not an object: the reply is malformed.
      static_cast<void>(item.key());
      if (gf_isEmptyJson(item.value())) continue;
      trafficClient.jsonValues->jsonSlot = item.value();
      trafficClient.processLine();
    }
  }
  trafficClient.liveCount = static_cast<std::int64_t>(trafficClient.liveTraffic.size());
  gf_scheduleTrafficReply(trafficClient, 6 * counter);
  ++counter;
}

// True once the hand-over of the history has begun. A failure is not final: trafficLoop logs it
// and goes on to live requests. The status is written only for a refusal or a stop, so a transport
// failure or a 200 without data leaves it unchanged.
bool requestBufferedTraffic(int& status) {
  if (trafficClient.guid().empty()) return false;
  bool result = false;
  bool handingOver = false;
  // Building and sending can fail too; the history is then missing, not the reader.
  try {
    FormFields fields = trafficFields(trafficClient.liveBox());
    fields.emplace_back("buffercount", "5");
    fields.emplace_back("buffertime", "6");
    const RequestResult request = trafficRequest(fields);
    switch (request.outcome) {
      case RequestOutcome::NoHandle:
        gf_writeLogWarning("curl init error ?");
        break;
      case RequestOutcome::TransportFailure:
        gf_writeLogWarning(hvl::format("{} buffer traffic code_t: {}", gf_nowText(), request.errorText));
        break;
      case RequestOutcome::Stopped:
        break;
      case RequestOutcome::Replied: {
        if (trafficClient.reply.empty()) {
          gf_writeLogWarning("buffer traffic: empty content");
          break;
        }
        const nlohmann::json reply = gf_parseReply(trafficClient.reply);
        const int replyStatus = statusOf(reply);
        if (replyStatus == 200) {
          trafficClient.rrl = gf_replyPause(reply, "rrl");
          trafficClient.collectSeen = true;
          const nlohmann::json& data = member(reply, "data");
          if (!gf_isEmptyJson(data)) {
            handingOver = true;
            int counter = 0;
            for (const std::string_view key : bufferKeys) lf_processBuffer(data, key, counter);
            result = true;
          }
        } else {
          status = replyStatus;
          if (replyStatus == 406) gf_writeLogWarning(hvl::format(" buffer traffic msg {}", messageOf(reply)));
        }
        break;
      }
    }
  } catch (const std::exception& e) {
    // Nothing half-read may go out with the next reply.
    trafficClient.liveTraffic.clear();
    gf_writeLogWarning(hvl::format("buffer traffic exception: {}", gf_loggedServerText(e.what())));
    // Buffers before the faulty one may already be scheduled, so an exception during the hand-over
    // still counts as success.
    result = handingOver;
  }
  // Made after failures too, so that the first live request does not follow at once. It lasts as
  // long as the reply asked, or the earlier value when there was no good reply.
  trafficClient.pauseMilliseconds(trafficClient.rrl);
  if (trafficClient.stopWanted()) {
    status = serviceStatusStopped;
    return false;
  }
  return result;
}

// True means the loop goes on, false that it ends with the reason in status. Transport failures,
// empty or malformed replies and a 406 are logged and tried again after the pause; any other
// status than 200 ends the loop.
bool lf_requestLiveTraffic(int& status) {
  // Building and sending can fail too: logged like a bad reply, and the loop goes on.
  try {
    const RequestResult request = trafficRequest(trafficFields(trafficClient.liveBox()));
    switch (request.outcome) {
      case RequestOutcome::NoHandle:
        gf_writeLogWarning("curl init error ?");
        return true;
      case RequestOutcome::TransportFailure:
        gf_writeLogWarning(hvl::format("{} curl traffic code_t: {}", gf_nowText(), request.errorText));
        return true;
      case RequestOutcome::Stopped:
        status = serviceStatusStopped;
        return false;
      case RequestOutcome::Replied:
        break;
    }
    if (trafficClient.reply.empty()) {
      gf_writeLogWarning("traffic receive: empty content");
      return true;
    }
    nlohmann::json reply = gf_parseReply(trafficClient.reply);
    const int replyStatus = statusOf(reply);
    if (replyStatus == 200) {
      // Taken before the data is looked at, so the requested pace holds even if the records turn
      // out malformed.
      trafficClient.rrl = gf_replyPause(reply, "rrl");
      if (!gf_isEmptyJson(member(reply, "data"))) {
        // The reply is not read again: each array is moved into the slot rather than copied.
        nlohmann::json& data = reply.at("data");
        for (auto item = data.begin(); item != data.end(); ++item) {
          // Throws for "data" that is not an object: the reply is malformed.
          static_cast<void>(item.key());
          trafficClient.jsonValues->jsonSlot = std::move(item.value());
          trafficClient.processLine();
        }
      }
      // Reached with empty "data" as well: the count becomes 0, and gf_updateReaderLights can then
      // change the light.
      trafficClient.liveCount = static_cast<std::int64_t>(trafficClient.liveTraffic.size());
      gf_scheduleTrafficReply(trafficClient, liveReplyDelaySeconds);
      return true;
    }
    if (replyStatus == 406) {
      gf_writeLogWarning(hvl::format("curl traffic msg {}", messageOf(reply)));
      return true;
    }
    status = replyStatus;
    endingServerText.set(messageOf(reply));
    return false;
  } catch (const std::exception& e) {
    // Records read before the exception are dropped, or they would go out with the next reply.
    trafficClient.liveTraffic.clear();
    gf_writeLogWarning(hvl::format("traffic exception: {}", gf_loggedServerText(e.what())));
    return true;
  }
}

// Always returns false; the status tells why it ended. Without a GUID it returns at once and
// leaves the status as the caller set it.
bool trafficLoop(int& status) {
  if (trafficClient.guid().empty()) return false;
  // Cleared so that the words of an earlier run cannot appear in this run's refusal message.
  endingServerText.set({});
  if (!requestBufferedTraffic(status) && !trafficClient.stopWanted())
    gf_writeLogWarning(hvl::format("buffer failed {}", status));
  while (!trafficClient.stopWanted()) {
    if (!lf_requestLiveTraffic(status)) {
      // A stop asked for while a refusal came in takes precedence, so gf_trafficReader treats the
      // end as requested and reports nothing.
      if (trafficClient.stopWanted()) status = serviceStatusStopped;
      return false;
    }
    if (trafficClient.stopWanted()) break;
    trafficClient.pauseMilliseconds(trafficClient.rrl);
  }
  status = serviceStatusStopped;
  return false;
}

}  // namespace hvl
