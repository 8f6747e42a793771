#include "feed/parked_traffic_request.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <numbers>

#include <nlohmann/json.hpp>

#include "airports/park_airport.h"
#include "feed/reply_json.h"
#include "feed/service_client.h"
#include "feed/traffic_reader.h"
#include "platform/format.h"
#include "shell/errors.h"
#include "shell/exit_request.h"
#include "shell/geometry.h"
#include "shell/log.h"
#include "shell/parameters.h"
#include "shell/status_line.h"
#include "shell/time_slots.h"

namespace hvl {

namespace {

std::future<bool> parkedFetch;
// An abandoned fetch that may still run: it owns the parked handle and list until it ends, so
// the next fetch waits for it on its own worker.
std::future<bool> abandonedFetch;

}  // namespace

bool gf_startParkedTrafficFetch() {
  if (parkedFetch.valid()) return false;
  parkedFetch = std::async(std::launch::async, [before = std::move(abandonedFetch)]() mutable {
    if (before.valid()) before.wait();
    return gf_fetchParkedTraffic();
  });
  return true;
}

std::optional<bool> gf_takeParkedTrafficFetch() {
  if (!parkedFetch.valid()) return std::nullopt;
  if (parkedFetch.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return std::nullopt;
  std::future<bool> done = std::move(parkedFetch);
  return done.get();
}

bool gf_parkedTrafficFetchPending() { return parkedFetch.valid(); }

void gf_abandonParkedTrafficFetch() {
  if (!parkedFetch.valid()) return;
  // Its failure was logged where it happened; nobody waits for its answer any more. The fetch
  // kept aside before it has been taken over by this one, which waits for it.
  abandonedFetch = std::move(parkedFetch);
}

void gf_waitParkedTrafficFetch() {
  gf_abandonParkedTrafficFetch();
  if (abandonedFetch.valid()) abandonedFetch.wait();
  abandonedFetch = {};
}

bool requestParkedTraffic(int& status) {
  const std::string guid = trafficClient.guid();
  if (guid.empty()) return false;
  std::vector<ParkedTrafficRecord>& records = trafficClient.parkedTraffic;
  records.clear();
  bool result = false;
  // Building and sending can fail too: logged, and the static parking goes on without it.
  try {
    const FormFields fields = gf_trafficFields(guid, trafficClient.parkedBox, "parkedtraffic");
    // The start-up thread makes this request; it ends when the program does.
    const RequestResult request = gf_performServiceRequest(trafficClient.parkedHandle, trafficClient.parkedReply,
                                                           "/v4/traffic", fields, &exitRequested);
    switch (request.outcome) {
      case RequestOutcome::NoHandle:
        gf_writeLogWarning("curl init error ?");
        return false;
      case RequestOutcome::TransportFailure:
        gf_writeLogWarning(hvl::format("{} curl parkedtraffic code_pt: {}", gf_nowText(), request.errorText));
        return false;
      case RequestOutcome::Stopped:
        return false;
      case RequestOutcome::Replied:
        break;
    }
    const nlohmann::json reply = gf_parseReply(trafficClient.parkedReply);
    const int replyStatus = gf_replyInteger(reply, "status").value_or(serviceStatusNoInteger);
    if (replyStatus != 200) {
      status = replyStatus;
      if (const std::string refusal =
              lf_licenceRefusalText("parked traffic request", replyStatus, trafficClient.toffset,
                                    gf_loggedServerText(gf_replyString(reply, "message")));
          !refusal.empty())
        gf_showError(refusal);
      return false;
    }
    result = true;
    const auto data = reply.find("data");
    if (data != reply.end() && !gf_isEmptyJson(*data)) {
      for (auto item = data->begin(); item != data->end(); ++item) {
        // Fails for "data" that is not an object; the records read so far stay.
        const std::string key = item.key();
        trafficClient.jsonValues->parkedJson = item.value();
        trafficClient.processLine(key);
      }
    }
  } catch (const std::exception& e) {
    gf_writeLogWarning(hvl::format("parkedtraffic exception: {}", gf_loggedServerText(e.what())));
  }
  return result;
}

bool gf_fetchParkedTraffic() {
  const AirportRecord airport = parkAirport.get();
  const LatLon centre{airport.lat, airport.lon};
  QueryBox& parkedBox = trafficClient.parkedBox;
  parkedBox.top = airport.lat + parkedBoxHalfHeightDegrees;
  parkedBox.bottom = airport.lat - parkedBoxHalfHeightDegrees;
  parkedBox.left = gf_destinationPoint(centre, -std::numbers::pi / 2.0, parkedBoxHalfWidthFeet).lon;
  parkedBox.right = gf_destinationPoint(centre, std::numbers::pi / 2.0, parkedBoxHalfWidthFeet).lon;

  int status = 0;
  if (requestParkedTraffic(status)) {
    std::vector<ParkedTrafficRecord>& records = trafficClient.parkedTraffic;
    const int now = gf_currentHalfHour();
    for (ParkedTrafficRecord& record : records) {
      record.halfHour = now - record.halfHour;
      if (record.halfHour < 0) record.halfHour += 48;
    }
    if (!RT_PARKTRAFFIC_ONLY.value()) lf_dropStaleParked(records);
    // Equal ages keep the service's order.
    std::stable_sort(records.begin(), records.end(), [](const ParkedTrafficRecord& a, const ParkedTrafficRecord& b) {
      return a.halfHour < b.halfHour;
    });
    std::vector<ParkedTrafficRecord> unique;
    unique.reserve(records.size());
    bool changed = false;
    lf_dedupeParked(records.cbegin(), records.cend(), unique, changed);
    if (changed) records = std::move(unique);
    return true;
  }
  switch (status) {
    case 400:
      throw SysErrorException(400, "RT API parameter fault");
    case 401:
      gf_writeLogWarning(hvl::format("RT Parked traffic: re-authentication to RT API is needed {}", "VNTR_P3D"));
      return false;
    default:
      gf_writeLogWarning(hvl::format("RT parkedtraffic error status: {}", status));
      return false;
  }
}

}  // namespace hvl
