/*
 * Polls the live traffic service for the air pressure near the user and publishes it as a whole
 * number of hPa. Each cycle of weatherLoop first asks for the nearest station, then sends that
 * station's code with the weather request, and lf_readQnh turns the reply into the value stored
 * for the engine, the Traffic Reader and the window. Both requests share the client's curl handle
 * and reply buffer, so they run one after the other on this thread. The status passed by reference
 * through all levels decides at the end whether the reader stopped on request or failed, and a
 * failure also stops the Traffic Reader.
 */
#include "feed/weather_reader.h"

#include <cmath>
#include <exception>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "feed/reply_json.h"
#include "feed/service_client.h"
#include "platform/format.h"
#include "shell/exit_request.h"
#include "shell/lifecycle_threads.h"
#include "shell/log.h"
#include "shell/window_state.h"
#include "simlink/user_aircraft.h"

namespace hvl {

// Starts at the standard pressure, so the engine has a usable value before the first weather
// reply.
std::atomic<int> engineQnh{1013};

namespace {

constexpr const char* readerName = "Weather Reader";

void lf_repaintStatusPanel() { gf_invalidateBand(statusPanelBand); }

// The user's position: the simulator link's last answer, taken under its lock (the engine's
// copy belongs to the start-up thread).
UserAircraftState lf_userState() { return gf_userStateCopy(); }

// Reads the QNH of a good weather reply and publishes it.
void lf_readQnh(WeatherClient& client, const nlohmann::json& parsed) {
  const nlohmann::json& data = gf_replyMember(parsed, "data");
  // Returning here leaves the values published by earlier replies in force.
  if (gf_isEmptyJson(data) || gf_isEmptyJson(gf_replyMember(data, "QNH"))) {
    gf_writeLogWarning(hvl::format("No QNH found in {}", gf_loggedServerText(client.reply)));
    return;
  }
  const nlohmann::json& field = gf_replyMember(data, "QNH");
  // Wide enough for any JSON integer and any converted value, so nothing overflows.
  double value = defaultQnh;
  // Unsigned is tested first because is_number_integer is also true for unsigned numbers, and
  // reading a huge one as a signed integer would change its value.
  if (field.is_number_unsigned()) {
    value = static_cast<double>(field.get<std::uint64_t>());
  } else if (field.is_number_integer()) {
    value = static_cast<double>(field.get<std::int64_t>());
  } else if (field.is_number_float()) {
    // The step through float comes before the rounding and can tip a value just below a half:
    // 1013.49999 becomes 1013.5 as a float and rounds to 1014.
    value = std::round(static_cast<double>(static_cast<float>(field.get<double>())));
  } else if (field.is_string()) {
    try {
      // stoi takes the leading integer and ignores what follows, so "1013.7" gives 1013. Text
      // without a leading number, or with one too large for int, falls back to the default in the
      // handlers below.
      value = std::stoi(field.get<std::string>());
    } catch (const std::invalid_argument&) {
      gf_writeLogWarning(hvl::format("QNH string invalid arg: {}", "invalid stoi argument"));
      value = defaultQnh;
    } catch (const std::out_of_range&) {
      gf_writeLogWarning(hvl::format("QNH string out of range: {}", "stoi argument out of range"));
      value = defaultQnh;
    }
  } else {
    gf_writeLogWarning(hvl::format("No QNH found in {}", gf_loggedServerText(client.reply)));
    value = defaultQnh;
  }
  // A value above 1080 is taken as hundredths of an inch: 2992 * 0.33865307 is about 1013.25 and
  // becomes 1013. The range test must follow this step, as it applies to hPa.
  if (value > maxQnh) value = std::round(value * hpaPerHundredthInch);
  // Both limits are accepted values. The negated form also rejects a NaN, for which every
  // comparison is false, and what passes is small enough for the cast to int.
  if (!(value >= minQnh && value <= maxQnh)) {
    gf_writeLogWarning(hvl::format("Strange QNH {} found in {}", value, gf_loggedServerText(client.reply)));
    return;
  }
  const int qnh = static_cast<int>(value);
  // The service's answer when it knows no station near the user carries a placeholder QNH:
  // a real one known before stays, or every corrected altitude would shift.
  const nlohmann::json& replyStation = gf_replyMember(data, "ICAO");
  // A reply without a station text is judged by the station that was asked for.
  const std::string station = replyStation.is_string() ? replyStation.get<std::string>() : client.nearestIcao.get();
  if (station == unknownStation) {
    if (client.realQnhKnown.load()) return;
  } else {
    client.realQnhKnown = true;
  }
  // An unchanged QNH needs no second publication. The default is exempt, so a reply with exactly
  // that value still reaches the light and the window when lastQnh already holds it.
  if (qnh == client.lastQnh.load() && qnh != defaultQnh) return;
  client.lastQnh = qnh;
  trafficClient.qnh.exchange(qnh);
  engineQnh.exchange(qnh);
  mainWindowState.qnhShown = qnh;
  int idle = 2;
  // Only a light in state 2 changes to 1; the exchange fails for any other state and leaves it
  // alone, such as the 3 that gf_weatherReader sets at the end.
  mainWindowState.weatherLight.compare_exchange_strong(idle, 1);
  lf_repaintStatusPanel();
}

}  // namespace

// The outcome is carried by status, as the return value is false on every path. Without a session
// the status stays as the caller set it, which gf_weatherReader then treats as a failure.
bool WeatherClient::weatherLoop(int& status) {
  if (guid().empty()) return false;
  while (!stopWanted()) {
    // The weather request needs the station code stored by this call, so it is left out in a cycle
    // where the station request fails.
    const bool ok = requestNearestMetar(status);
    if (ok) {
      bool endLoop = false;
      bool threw = false;
      const bool good = requestWeather(status, endLoop, threw);
      if (endLoop) {
        // A stop asked for while the request was running outranks its status, so that a wanted end
        // is not reported as an error.
        if (stopWanted()) status = serviceStatusStopped;
        return false;
      }
      // A request that threw leaves the flag as it was; otherwise the flag tells whether a reply
      // with status 200 arrived.
      if (!threw) weatherOk = good;
    } else if (status == 400 || status == 401) {
      if (stopWanted()) status = serviceStatusStopped;
      return false;
    }
    if (stopWanted()) break;
    pauseMilliseconds(wrrl.load());
  }
  status = serviceStatusStopped;
  return false;
}

bool WeatherClient::requestNearestMetar(int& status) {
  const std::string session = guid();
  if (session.empty()) return false;
  bool result = false;
  bool stored = false;
  try {
    const UserAircraftState user = lf_userState();
    const FormFields fields = {{"GUID", session},
                               {"toffset", hvl::format("{}", toffset.load())},
                               {"lat", hvl::format("{:.4F}", user.lat)},
                               {"lon", hvl::format("{:.4F}", user.lon)}};
    const RequestResult request =
        gf_performServiceRequest(easyHandle, reply, "/v4/nearestmetar", fields, &stopRequested);
    if (request.outcome == RequestOutcome::TransportFailure) {
      gf_writeLogWarning(hvl::format("{} nearestmetar code_w: {}", gf_nowText(), request.errorText));
    } else if (request.outcome == RequestOutcome::Replied) {
      if (reply.empty()) {
        gf_writeLogWarning("nearest metar: empty content");
      } else {
        const nlohmann::json parsed = gf_parseReply(reply);
        const std::optional<int> replyStatus = gf_replyInteger(parsed, "status");
        if (!replyStatus) {
          status = serviceStatusNoInteger;
          // Retried with every cycle like any failed station request, but never in silence.
          gf_writeLogWarning("nearest metar: reply without a status number");
        } else if (*replyStatus == 200) {
          const nlohmann::json& data = gf_replyMember(parsed, "data");
          // The service may send the one station as an object where a list is expected.
          const nlohmann::json* station = &data;
          // A list is represented by its first element. For a value that is neither list nor
          // object at() throws, and the handler below makes that a failed station request.
          if (!gf_isEmptyJson(data) && !data.is_object()) station = &data.at(std::size_t{0});
          const nlohmann::json& element = *station;
          const nlohmann::json* icao = nullptr;
          if (!gf_isEmptyJson(data) && !gf_isEmptyJson(element)) {
            const nlohmann::json& code = gf_replyMember(element, "ICAO");
            if (code.is_string()) icao = &code;
          }
          if (icao != nullptr) {
            nearestIcao.set(icao->get<std::string>());
            stored = true;
            weatherOk = true;
            result = true;
          } else {
            // Clears the station of an earlier cycle; result stays false, so no weather is
            // requested for an outdated place.
            nearestIcao.set({});
          }
        } else {
          status = *replyStatus;
          // Every refusal is named, not only 406 and 500: a 403 would otherwise cost the QNH unseen.
          gf_writeLogWarning(hvl::format("{} json nearestmetar {}", *replyStatus,
                                         gf_loggedServerText(gf_replyString(parsed, "message"))));
        }
      }
    }
  } catch (const std::exception& e) {
    gf_writeLogWarning(hvl::format("nearestmetar exception: {}", gf_loggedServerText(e.what())));
    // Once the station is stored, a later exception does not turn the request into a failure.
    result = stored;
  }
  // Separates this request from the weather request. With the pause at the end of weatherLoop's
  // cycle, a cycle that is not stopped holds two pauses of wrrl.
  if (!stopWanted()) pauseMilliseconds(wrrl.load());
  return result;
}

bool WeatherClient::requestWeather(int& status, bool& endLoop, bool& threw) {
  bool result = false;
  try {
    const UserAircraftState user = lf_userState();
    const double altitude = std::trunc(user.altitude);
    // The bounds come before the cast because converting a double that does not fit is undefined.
    // An altitude of 35012.8 is sent as 35012; negative, huge and NaN values are sent as 0.
    const long long alt = altitude > 0.0 && altitude < 1.0e9 ? static_cast<long long>(altitude) : 0;
    const FormFields fields = {{"GUID", guid()},
                               {"querytype", "locwx"},
                               {"toffset", hvl::format("{}", toffset.load())},
                               {"lat", hvl::format("{:.4F}", user.lat)},
                               {"lon", hvl::format("{:.4F}", user.lon)},
                               {"alt", hvl::format("{}", alt)},
                               {"airports", nearestIcao.get()}};
    const RequestResult request = gf_performServiceRequest(easyHandle, reply, "/v4/weather", fields, &stopRequested);
    if (request.outcome == RequestOutcome::NoHandle) {
      gf_writeLogWarning("curl init error ?");
    } else if (request.outcome == RequestOutcome::TransportFailure) {
      gf_writeLogWarning(hvl::format("{} weather code_w: {}", gf_nowText(), request.errorText));
    } else if (request.outcome == RequestOutcome::Replied) {
      if (reply.empty()) {
        gf_writeLogWarning("Empty content?, no QNH to be found");
      } else {
        const nlohmann::json parsed = gf_parseReply(reply);
        const std::optional<int> replyStatus = gf_replyInteger(parsed, "status");
        if (!replyStatus) {
          status = serviceStatusNoInteger;
          endLoop = true;
        } else if (*replyStatus == 200) {
          // The pause and the result are set before the QNH is read, so an exception in lf_readQnh
          // does not lose the new interval.
          wrrl = gf_replyPause(parsed, "wrrl");
          result = true;
          lf_readQnh(*this, parsed);
        } else if (*replyStatus == 406 || *replyStatus == 500) {
          status = *replyStatus;
          gf_writeLogWarning(
              hvl::format("{} json weather {}", *replyStatus, gf_loggedServerText(gf_replyString(parsed, "message"))));
        } else {
          status = *replyStatus;
          endLoop = true;
        }
      }
    }
  } catch (const std::exception& e) {
    gf_writeLogWarning(hvl::format("weather exception: {}", gf_loggedServerText(e.what())));
    threw = true;
  }
  return result;
}

void gf_weatherReader() {
  const CountedThread counted;
  const ReaderRunning running(weatherClient);
  // This value remains, and is reported, when the loop ends before any status was received.
  int status = serviceStatusNoReply;
  try {
    lf_logReaderConnected(readerName);
    mainWindowState.weatherLight = 1;
    lf_repaintStatusPanel();
    weatherClient.weatherLoop(status);
    mainWindowState.weatherLight = 3;
    lf_repaintStatusPanel();
    if (status == 401) {
      gf_writeLogWarning(hvl::format("re-authentication to RT API is needed, restart {}", "VNTR_P3D"));
    } else if (status == 400) {
      gf_writeLogWarning("Weather RT API: parameter fault");
    } else if (status != serviceStatusStopped) {
      gf_writeLogWarning(hvl::format("Weather RT API error: {}", status));
    }
  } catch (const std::exception& e) {
    mainWindowState.weatherLight = 3;
    lf_repaintStatusPanel();
    gf_writeLogWarning(hvl::format("Weather RT API exception: {}", e.what()));
  }
  // A requested stop leaves the Traffic Reader alone. After a failure its stop flag is set before
  // the stop is reported, and only a 401 asks for a restart.
  if (status != serviceStatusStopped) {
    trafficClient.stopRequested = true;
    gf_onReaderStopped("WeatherReader", status == 401);
  }
}

}  // namespace hvl
