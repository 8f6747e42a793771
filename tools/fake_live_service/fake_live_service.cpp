/*
 * Plays a live traffic and weather service over HTTP from a scenario, with sessions, refusals and
 * injected faults. A worker thread enters serve, which decodes the form, finds the endpoint and
 * takes a pending fault. It then writes the fault's own body or calls answer, which runs a handler
 * under the state's mutex and turns a thrown Refusal into a JSON reply. A request that serve
 * handles is logged before its reply leaves. The public setters and getters reach the same State
 * under that mutex from other threads, while parseLiveFault turns text into a setting that
 * setFault can use.
 */
#include "fake_live_service/fake_live_service.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string_view>
#include <utility>

#include <httplib.h>

#include "loopback_server/loopback_server.h"

namespace hvl::tools {

namespace {

using nlohmann::json;

constexpr const char* kServerName = "fake-live-service-1";

// Set by our handlers, read and cleared by the logger, which the library calls after each reply
// on the same worker thread: a reply the library gave by itself reaches only the logger.
thread_local bool tl_answeredByHandler = false;

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Form decoding: '+' is a blank, %XX a byte; a broken escape stays as it was.
std::string decodeFormValue(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
      // For %2B this is 2 x 16 + 11 = 43, a plus sign. It goes straight to the output, so it is
      // not taken for a blank.
      out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// Splits first and decodes afterwards, so an encoded %26 or %3D inside a value does not cut it.
// Order and duplicates are kept: "a=1&&b" gives a with "1" and b with an empty value, and the
// empty part is skipped.
std::vector<std::pair<std::string, std::string>> parseForm(std::string_view body) {
  std::vector<std::pair<std::string, std::string>> fields;
  while (!body.empty()) {
    const auto amp = body.find('&');
    const std::string_view part = body.substr(0, amp);
    body = amp == std::string_view::npos ? std::string_view() : body.substr(amp + 1);
    if (part.empty()) continue;
    const auto eq = part.find('=');
    // The first '=' divides the field; later ones stay in the value.
    fields.emplace_back(decodeFormValue(part.substr(0, eq)),
                        eq == std::string_view::npos ? std::string() : decodeFormValue(part.substr(eq + 1)));
  }
  return fields;
}

// Both spellings are masked in the log, although auth reads just "license".
bool isLicenceField(const std::string& name) { return name == "license" || name == "licence"; }

const char* faultName(LiveFaultKind k) {
  switch (k) {
    case LiveFaultKind::status:
      return "status";
    case LiveFaultKind::malformedJson:
      return "malformed";
    case LiveFaultKind::emptyBody:
      return "empty";
    case LiveFaultKind::statusAsText:
      return "status-text";
    case LiveFaultKind::dataAsText:
      return "data-text";
    case LiveFaultKind::dataAsArray:
      return "data-array";
    case LiveFaultKind::slow:
      return "slow";
    case LiveFaultKind::dropped:
      return "dropped";
    case LiveFaultKind::oversized:
      return "oversized";
    case LiveFaultKind::stall:
      return "stall";
    case LiveFaultKind::drip:
      return "drip";
    case LiveFaultKind::wrrl:
      return "wrrl";
    case LiveFaultKind::rrl:
      return "rrl";
  }
  return "?";
}

// The endpoint names that parseLiveFault accepts before the '='.
constexpr std::pair<const char*, LiveEndpoint> kEndpointNames[] = {
    {"auth", LiveEndpoint::auth},
    {"deauth", LiveEndpoint::deauth},
    {"traffic", LiveEndpoint::traffic},
    {"history", LiveEndpoint::history},
    {"parked", LiveEndpoint::parked},
    {"weather", LiveEndpoint::weather},
    {"nearestmetar", LiveEndpoint::nearestMetar},
};

// The named kinds; a status is written as its number.
constexpr std::pair<const char*, LiveFaultKind> kFaultNames[] = {
    {"malformed", LiveFaultKind::malformedJson},
    {"empty", LiveFaultKind::emptyBody},
    {"status-text", LiveFaultKind::statusAsText},
    {"data-text", LiveFaultKind::dataAsText},
    {"data-array", LiveFaultKind::dataAsArray},
    {"slow", LiveFaultKind::slow},
    {"dropped", LiveFaultKind::dropped},
    {"drop", LiveFaultKind::dropped},
    {"oversized", LiveFaultKind::oversized},
    {"stall", LiveFaultKind::stall},
    {"drip", LiveFaultKind::drip},
    {"wrrl", LiveFaultKind::wrrl},
    {"rrl", LiveFaultKind::rrl},
};

// The whole text must be a decimal number: "12x", "+5", a blank or a value beyond long long gives
// nothing. A minus sign is accepted, so callers check the range themselves.
std::optional<long long> parseWhole(std::string_view text) {
  long long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// strtod stops at the first character it cannot use, so the end is compared with the text's
// length. It also reads "inf" and "nan", which the finite test refuses.
std::optional<double> parseNumber(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Same rules as parseWhole, used for the form fields of a request.
std::optional<long long> parseInteger(const std::string& text) {
  long long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Great-circle distance by the haversine formula; one degree of latitude comes to about 60.04.
double distanceNm(double lat1, double lon1, double lat2, double lon2) {
  constexpr double rad = 3.14159265358979323846 / 180.0;
  const double a = std::pow(std::sin((lat2 - lat1) * rad / 2), 2) +
                   std::cos(lat1 * rad) * std::cos(lat2 * rad) * std::pow(std::sin((lon2 - lon1) * rad / 2), 2);
  // Rounding can lift the root just above 1 for points on opposite sides of the globe, and asin
  // would then return NaN.
  return 2 * std::asin(std::min(1.0, std::sqrt(a))) * 3440.065;
}

double bearingDeg(double lat1, double lon1, double lat2, double lon2) {
  constexpr double rad = 3.14159265358979323846 / 180.0;
  const double y = std::sin((lon2 - lon1) * rad) * std::cos(lat2 * rad);
  const double x = std::cos(lat1 * rad) * std::sin(lat2 * rad) -
                   std::sin(lat1 * rad) * std::cos(lat2 * rad) * std::cos((lon2 - lon1) * rad);
  double b = std::atan2(y, x) / rad;
  // atan2 gives -180 to 180; due west comes out as -90 and is returned as 270.
  if (b < 0) b += 360;
  return b;
}

// A rectangle from the request's four edges. Edges count as inside, and top and bottom or left and
// right may come in either order. Left 170 with right -170 is thus the span from -170 to 170.
struct Box {
  double top, bottom, left, right;
  bool contains(double lat, double lon) const {
    return lat >= std::min(top, bottom) && lat <= std::max(top, bottom) && lon >= std::min(left, right) &&
           lon <= std::max(left, right);
  }
};

// What a handler decided: the JSON reply, or nothing (the fault writes its own body).
struct Reply {
  int status = 200;
  json body;
};

// A request the handlers refuse; the message goes into the reply.
struct Refusal {
  // Thrown by the handlers and their helpers and caught in answer, which builds the reply from it.
  int status;
  std::string message;
};

struct FaultSlot {
  LiveFault fault;
  // Uses left; kPersistent is not counted down.
  int remaining = FakeLiveService::kPersistent;
};

// Each request is kept twice: masked for the log that callers read, and raw for requestCount and
// formFields.
struct LogEntry {
  LoggedRequest masked;
  std::map<std::string, std::string> raw;
};

}  // namespace

std::string LoggedRequest::line() const {
  // A reply the library gave by itself may have no method or path, and a dash then keeps the
  // columns in place. A login reads like "POST /v4/auth 200 license=*** software=x".
  std::string text = (method.empty() ? "-" : method) + " " + (path.empty() ? "-" : path) + " " + std::to_string(status);
  for (const auto& [name, value] : fields) text += " " + name + "=" + value;
  if (!fault.empty()) text += " fault:" + fault;
  return text;
}

// What the worker threads and the public methods share. The mutex guards the members from faults
// to random. The options and the start time are set before the server starts and are not written
// afterwards, so they are read without it.
struct FakeLiveService::State {
  FakeLiveServiceOptions options;
  double serviceStartEpoch = 0;

  std::mutex callbackMutex;  // taken before `mutex`, never after it
  mutable std::mutex mutex;
  mutable std::condition_variable logged;
  std::map<LiveEndpoint, FaultSlot> faults;
  std::vector<LogEntry> log;
  std::map<std::string, std::string> sessions;  // GUID -> licence
  std::map<std::string, int> licenceStatus;
  int unknownLicenceStatus = 402;
  bool allowSecondSession = false;
  // In minutes; a negative value means no limit, while 0 permits just the present.
  int maxTimeOffset = -1;
  int rrl = 2000;
  int wrrl = 2000;
  // Empty means each station's own QNH. A JSON null or a text is a real override and is sent as
  // such.
  std::optional<json> qnhOverride;
  bool nearestAsObject = false;
  std::mt19937_64 random{std::random_device{}()};

  // Last, so that it stops and joins the workers before the state they use goes.
  LoopbackServer loop{"fake live service"};

  double now() const {
    // The handlers call this with the mutex held, so a supplied clock must not call methods of the
    // service that lock it.
    if (options.now) return options.now();
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  }

  void record(LoggedRequest entry, std::map<std::string, std::string> raw) {
    // The callback's own lock keeps the lines in log order without holding the state's lock,
    // so that the callback may look at the service.
    std::lock_guard callbackLock(callbackMutex);
    // Built now, because the entry is moved into the log below.
    const std::string line = entry.line();
    {
      std::lock_guard lock(mutex);
      log.push_back(LogEntry{std::move(entry), std::move(raw)});
    }
    // Other requests wait at the callback's lock meanwhile, so a callback that waits for a further
    // request to be logged would just run into its timeout.
    if (options.onRequest) options.onRequest(line);
    // Sent after the callback, so this wake-up reaches a waiting thread once the line has been
    // passed on.
    logged.notify_all();
  }

  // Takes one use of the endpoint's fault, if it has one.
  std::optional<LiveFault> takeFault(LiveEndpoint endpoint) {
    std::lock_guard lock(mutex);
    const auto it = faults.find(endpoint);
    if (it == faults.end()) return std::nullopt;
    // Copied before the count goes down, since the erase below destroys the slot.
    LiveFault fault = it->second.fault;
    // With two uses left the first request leaves one, and the second brings it to zero and
    // removes the slot. A persistent fault stays until it is cleared or replaced.
    if (it->second.remaining != kPersistent && --it->second.remaining <= 0) faults.erase(it);
    return fault;
  }

  // Called with the mutex held.
  json base(int status) const {
    return json{{"status", status}, {"rrl", rrl}, {"wrrl", wrrl}, {"server", kServerName}};
  }

  // Reads the rate limits through base, so the mutex must be held here too.
  Reply refused(const Refusal& r) const {
    Reply reply{r.status, base(r.status)};
    reply.body["message"] = r.message;
    return reply;
  }

  // 32 random hex digits grouped 8-4-4-4-12. The generator is shared, so the caller must hold the
  // mutex.
  std::string newGuid() {
    std::uniform_int_distribution<int> digit(0, 15);
    std::string guid;
    for (int i = 0; i < 32; ++i) {
      if (i == 8 || i == 12 || i == 16 || i == 20) guid += '-';
      guid += "0123456789abcdef"[digit(random)];
    }
    return guid;
  }

  using Fields = std::map<std::string, std::string>;

  // Null means that the field is missing, which callers can tell from a field that is present but
  // empty. The pointer is valid as long as the map is unchanged.
  static const std::string* field(const Fields& f, const char* name) {
    const auto it = f.find(name);
    return it == f.end() ? nullptr : &it->second;
  }

  // Missing, empty, unreadable and non-finite values all end in the same 400, which names the
  // parameter.
  static double numberField(const Fields& f, const char* name) {
    const std::string* text = field(f, name);
    const auto value = text ? parseNumber(*text) : std::nullopt;
    if (!value) throw Refusal{400, std::string("parameter fault: ") + name};
    return *value;
  }

  // The session's licence; 401 for a GUID without a session.
  std::string sessionOf(const Fields& f) const {
    const std::string* guid = field(f, "GUID");
    const auto it = guid ? sessions.find(*guid) : sessions.end();
    if (it == sessions.end()) throw Refusal{401, "GUID not valid, please authenticate"};
    return it->second;
  }

  // The request's time: now shifted back by "toffset" minutes.
  double requestEpoch(const Fields& f) const {
    // Without the field the request is for the present. A toffset of 30 gives now minus 1800
    // seconds.
    long long minutes = 0;
    if (const std::string* text = field(f, "toffset")) {
      const auto value = parseInteger(*text);
      if (!value || *value < 0) throw Refusal{400, "parameter fault: toffset"};
      minutes = *value;
    }
    if (maxTimeOffset >= 0 && minutes > maxTimeOffset)
      throw Refusal{403, "time offset of " + std::to_string(minutes) + " minutes not permitted by this license"};
    return now() - static_cast<double>(minutes) * 60.0;
  }

  Box boxOf(const Fields& f) const {
    // The braces evaluate from left to right, so with several bad edges the reply names the first
    // of them in this order.
    return Box{numberField(f, "top"), numberField(f, "bottom"), numberField(f, "left"), numberField(f, "right")};
  }

  json liveData(const Box& box, double epoch) const {
    json data = json::object();
    const Scenario& s = options.scenario;
    for (const auto& a : s.aircraft) {
      // A report with an age shows where the aircraft was that many seconds before the requested
      // time. The position is looked up for that moment, and the same moment goes into the array.
      const double at = epoch - a.ageSeconds;
      const auto state = a.stateAt(s.scenarioTime(at, serviceStartEpoch));
      // Aircraft without a state at that moment are left out, as are those outside the box.
      if (state && box.contains(state->lat, state->lon)) data[a.key] = liveArray(a, *state, at);
    }
    return data;
  }

  // Opens a session. Missing fields are refused first, then the licence is judged, and the check
  // for an existing session comes last, so a refused licence gets its own status and not 405.
  Reply auth(const Fields& f) {
    const std::string* licence = field(f, "license");
    if (!licence || licence->empty()) throw Refusal{400, "parameter fault: license"};
    const std::string* software = field(f, "software");
    if (!software || software->empty()) throw Refusal{400, "parameter fault: software"};
    int status = unknownLicenceStatus;
    // A status set for this licence wins over the list in the options, so a listed licence can be
    // made to expire. A licence found in neither place keeps the status for unknown ones.
    if (const auto it = licenceStatus.find(*licence); it != licenceStatus.end()) status = it->second;
    else if (std::find(options.licences.begin(), options.licences.end(), *licence) != options.licences.end())
      status = 200;
    switch (status) {
      case 200:
        // 200 can also come from the setters, which then lets an unlisted licence in.
        break;
      case 402:
        throw Refusal{402, "License not found"};
      case 403:
        throw Refusal{403, "License expired"};
      case 404:
        throw Refusal{404, "License not valid for this software"};
      default:
        throw Refusal{status, "License refused"};
    }
    if (!allowSecondSession &&
        std::any_of(sessions.begin(), sessions.end(), [&](const auto& s) { return s.second == *licence; }))
      throw Refusal{405, "There is already an active session for this license"};
    std::string guid = newGuid();
    sessions.emplace(guid, *licence);
    Reply reply{200, base(200)};
    reply.body["GUID"] = std::move(guid);
    return reply;
  }

  Reply deauth(const Fields& f) {
    // Throws for an unknown GUID, so past this line the field exists and names an open session.
    sessionOf(f);
    sessions.erase(*field(f, "GUID"));
    Reply reply{200, base(200)};
    reply.body["message"] = "Session closed";
    return reply;
  }

  // Serves the live, parked and history requests, which share the session, box and time checks.
  // The session comes first, so a bad GUID gives 401 even when other fields are wrong as well.
  Reply traffic(const Fields& f, LiveEndpoint endpoint) {
    sessionOf(f);
    const Box box = boxOf(f);
    const double epoch = requestEpoch(f);
    Reply reply{200, base(200)};
    // Rounded down to whole seconds for the reply only; positions are computed from the exact
    // time.
    reply.body["dataepoch"] = static_cast<std::int64_t>(std::floor(epoch));
    if (endpoint == LiveEndpoint::parked) {
      json data = json::object();
      for (const auto& p : options.scenario.parked)
        if (box.contains(p.lat, p.lon)) data[p.key] = parkedArray(p, epoch);
      reply.body["data"] = std::move(data);
      return reply;
    }
    if (endpoint == LiveEndpoint::traffic) {
      json data = liveData(box, epoch);
      // Read before data is moved into the body on the next line.
      reply.body["full_count"] = data.size();
      reply.body["data"] = std::move(data);
      return reply;
    }
    // The dereference relies on endpointOf, which picks history just when buffercount is present.
    const auto count = parseInteger(*field(f, "buffercount"));
    if (!count || *count < 1 || *count > 10) throw Refusal{400, "parameter fault: buffercount"};
    long long spacing = 6;
    if (const std::string* text = field(f, "buffertime")) {
      const auto value = parseInteger(*text);
      if (!value || *value < 1 || *value > 60) throw Refusal{400, "parameter fault: buffertime"};
      spacing = *value;
    }
    // Buffers go back in time from the requested moment, and the first is already one step old.
    // With an epoch of 1000, a spacing of 6 and a count of 3 they show 994, 988 and 982.
    json data = json::object();
    for (long long k = 0; k < *count; ++k)
      data["buffer_" + std::to_string(k)] = liveData(box, epoch - static_cast<double>(spacing * (k + 1)));
    reply.body["data"] = std::move(data);
    return reply;
  }

  // Null when the scenario has no stations. Of two at equal distance the earlier one in the
  // scenario wins.
  const WeatherStation* nearestStation(double lat, double lon) const {
    const WeatherStation* best = nullptr;
    double bestDistance = 0;
    for (const auto& st : options.scenario.stations) {
      const double d = distanceNm(lat, lon, st.lat, st.lon);
      if (!best || d < bestDistance) {
        best = &st;
        bestDistance = d;
      }
    }
    return best;
  }

  Reply weather(const Fields& f) {
    sessionOf(f);
    const std::string* query = field(f, "querytype");
    if (!query || *query != "locwx") throw Refusal{400, "parameter fault: querytype"};
    const double lat = numberField(f, "lat"), lon = numberField(f, "lon");
    // The altitude is optional and is checked but not used for the answer.
    if (const std::string* alt = field(f, "alt"); alt && !parseInteger(*alt))
      throw Refusal{400, "parameter fault: alt"};
    // Called for its checks alone: a bad or too large toffset is refused, but the weather does not
    // change with time.
    requestEpoch(f);
    // A station named in "airports" is preferred, and if two share the code the later one is
    // taken. A code that matches none falls back to the nearest station. Without any stations the
    // data stays an empty object.
    const WeatherStation* station = nullptr;
    if (const std::string* airports = field(f, "airports"))
      for (const auto& st : options.scenario.stations)
        if (st.icao == *airports) station = &st;
    if (!station) station = nearestStation(lat, lon);
    Reply reply{200, base(200)};
    json data = json::object();
    if (station) {
      // An override replaces the QNH here but leaves the METAR text as it is. SLP below follows it
      // if it is a number and is null otherwise.
      const json qnh = qnhOverride ? *qnhOverride : station->qnh;
      data["ICAO"] = station->icao;
      data["QNH"] = qnh;
      data["METAR"] = station->metar;
      data["locWX"] = {
          {"SLP", qnh.is_number() ? qnh : json(nullptr)}, {"WDIR", 240}, {"WSPD", 12}, {"T", 8}, {"DP", 4}};
    }
    reply.body["data"] = std::move(data);
    return reply;
  }

  Reply nearestMetar(const Fields& f) {
    sessionOf(f);
    const double lat = numberField(f, "lat"), lon = numberField(f, "lon");
    requestEpoch(f);
    std::vector<const WeatherStation*> stations;
    // Pointers are sorted, so the scenario itself keeps its order. They stay valid because the
    // options do not change while the service runs.
    for (const auto& st : options.scenario.stations) stations.push_back(&st);
    std::sort(stations.begin(), stations.end(), [&](const WeatherStation* a, const WeatherStation* b) {
      return distanceNm(lat, lon, a->lat, a->lon) < distanceNm(lat, lon, b->lat, b->lon);
    });
    // At most the three nearest are sent.
    if (stations.size() > 3) stations.resize(3);
    // Distances are rounded to a tenth and bearings to whole degrees, so 359.7 is sent as 360 and
    // not as 0.
    json list = json::array();
    for (const WeatherStation* st : stations)
      list.push_back({{"ICAO", st->icao},
                      {"Dist", std::round(distanceNm(lat, lon, st->lat, st->lon) * 10) / 10},
                      {"BrgTo", std::round(bearingDeg(lat, lon, st->lat, st->lon))},
                      {"METAR", st->metar}});
    Reply reply{200, base(200)};
    // In the single form the nearest station stands alone as an object, which is empty if there
    // are no stations.
    reply.body["data"] = nearestAsObject ? (list.empty() ? json::object() : list[0]) : list;
    return reply;
  }

  // The endpoint of a request, or none for a path the service does not have.
  static std::optional<LiveEndpoint> endpointOf(const std::string& path, const Fields& f) {
    if (path == "/v4/auth") return LiveEndpoint::auth;
    if (path == "/v4/deauth") return LiveEndpoint::deauth;
    if (path == "/v4/weather") return LiveEndpoint::weather;
    if (path == "/v4/nearestmetar") return LiveEndpoint::nearestMetar;
    if (path == "/v4/traffic") {
      // Live, history and parked share this path, and the fields tell them apart. "parkedtraffic"
      // wins even with a buffercount. A missing or strange querytype still counts as traffic here,
      // and answer refuses it later.
      const std::string* query = field(f, "querytype");
      if (query && *query == "parkedtraffic") return LiveEndpoint::parked;
      return field(f, "buffercount") ? LiveEndpoint::history : LiveEndpoint::traffic;
    }
    return std::nullopt;
  }

  Reply answer(LiveEndpoint endpoint, const Fields& f) {
    // Held for the whole handler, which is why handlers and their helpers do not lock. The mutex
    // is not recursive, so a helper that locked it again would hang.
    std::lock_guard lock(mutex);
    try {
      switch (endpoint) {
        case LiveEndpoint::auth:
          return auth(f);
        case LiveEndpoint::deauth:
          return deauth(f);
        case LiveEndpoint::traffic:
        case LiveEndpoint::history:
        case LiveEndpoint::parked: {
          const std::string* query = field(f, "querytype");
          if (!query || (*query != "locationtraffic" && *query != "parkedtraffic"))
            throw Refusal{400, "parameter fault: querytype"};
          return traffic(f, endpoint);
        }
        case LiveEndpoint::weather:
          return weather(f);
        case LiveEndpoint::nearestMetar:
          return nearestMetar(f);
      }
    } catch (const Refusal& r) {
      return refused(r);
    }
    return refused({500, "no such endpoint"});
  }

  // The body carries the true status either way; this decides whether the HTTP status line shows
  // it too or stays at 200.
  int httpStatus(int status) const { return options.statusInHttp ? status : 200; }

  void serve(const httplib::Request& req, httplib::Response& res) {
    // Set before anything else, so that the logger skips this request, whichever way serve
    // returns.
    tl_answeredByHandler = true;
    const auto ordered = parseForm(req.body);
    Fields fields;
    LoggedRequest entry{req.method, req.path, {}, 0, {}};
    for (const auto& [name, value] : ordered) {
      // For a repeated name the map keeps the last value, which the handlers see, while the log
      // entry keeps each occurrence.
      fields[name] = value;
      entry.fields.emplace_back(name, isLicenceField(name) ? "***" : value);
    }
    // Known paths are answered for POST alone; another method gets the same 404 as an unknown
    // path.
    const auto endpoint = req.method == "POST" ? endpointOf(req.path, fields) : std::nullopt;
    if (!endpoint) {
      entry.status = 404;
      // Logged before the reply is set up, here and in the branches below, so a client that has
      // its answer already finds the request in the log.
      record(std::move(entry), std::move(fields));
      res.status = 404;
      res.set_content(json{{"status", 404}, {"message", "not found"}}.dump(), "application/json");
      return;
    }

    // Takes one use even if the handler would refuse the request. Requests that end in the 404
    // above use up none.
    const std::optional<LiveFault> fault = takeFault(*endpoint);
    if (fault) entry.fault = faultName(fault->kind);
    // Without a fault this value is a filler, so later tests on kind check the fault as well.
    const LiveFaultKind kind = fault ? fault->kind : LiveFaultKind::slow;
    // These faults change or delay a real answer, so the handler runs and a login does open its
    // session. The others (status, malformed, empty, dropped, oversized) reply without it and
    // leave the sessions untouched.
    const bool sideEffects = !fault || kind == LiveFaultKind::slow || kind == LiveFaultKind::statusAsText ||
                             kind == LiveFaultKind::dataAsText || kind == LiveFaultKind::dataAsArray ||
                             kind == LiveFaultKind::stall || kind == LiveFaultKind::drip ||
                             kind == LiveFaultKind::wrrl || kind == LiveFaultKind::rrl;

    if (!sideEffects) {
      // Copied under the lock, because setRateLimits may change them from another thread while the
      // body is built.
      int rrlNow, wrrlNow;
      {
        std::lock_guard lock(mutex);
        rrlNow = rrl;
        wrrlNow = wrrl;
      }
      // Ends inside an open string, so filler can follow and a closing quote and brace make it
      // whole JSON again.
      const std::string head = "{\"rrl\":" + std::to_string(rrlNow) + ",\"server\":\"" + kServerName +
                               "\",\"status\":200,\"wrrl\":" + std::to_string(wrrlNow) + ",\"message\":\"";
      switch (kind) {
        case LiveFaultKind::status: {
          entry.status = httpStatus(fault->status);
          record(std::move(entry), std::move(fields));
          json body{{"status", fault->status},
                    {"rrl", rrlNow},
                    {"wrrl", wrrlNow},
                    {"server", kServerName},
                    {"message", "fault " + std::to_string(fault->status) + " injected"}};
          res.status = httpStatus(fault->status);
          res.set_content(body.dump(), "application/json");
          return;
        }
        case LiveFaultKind::malformedJson:
          entry.status = 200;
          record(std::move(entry), std::move(fields));
          res.status = 200;
          // Breaks off inside an array, so a parser fails although status and content type look
          // right.
          res.set_content(R"({"status":200,"rrl":2000,"data":{"484506":[52.3127,4.766,)", "application/json");
          return;
        case LiveFaultKind::emptyBody:
          entry.status = 200;
          record(std::move(entry), std::move(fields));
          res.status = 200;
          res.set_content("", "application/json");
          return;
        case LiveFaultKind::dropped: {
          entry.status = 200;
          record(std::move(entry), std::move(fields));
          // Shared, because the library calls the provider after serve has returned and its locals
          // are gone.
          auto body = std::make_shared<const std::string>(head + std::string(4096, 'x') + "\"}");
          const std::size_t half = body->size() / 2;
          res.status = 200;
          // The full length is announced but half of it is sent, so the client sees a reply that
          // ends too early.
          res.set_content_provider(body->size(), "application/json",
                                   [body, half](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                     if (offset < half) sink.write(body->data() + offset, half - offset);
                                     return false;  // drops the connection
                                   });
          return;
        }
        case LiveFaultKind::oversized: {
          entry.status = 200;
          record(std::move(entry), std::move(fields));
          const std::string tail = "\"}";
          // Never shorter than head and tail together, so the reply stays well-formed JSON and
          // just its size is unusual.
          const std::size_t size = std::max(fault->size, head.size() + tail.size());
          auto edges = std::make_shared<const std::pair<std::string, std::string>>(head, tail);
          res.status = 200;
          res.set_content_provider(
              size, "application/json",
              [this, edges, size](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                // Lets stop end a very long reply instead of waiting for its last byte.
                if (loop.stopRequested()) return false;
                const auto& [first, last] = *edges;
                std::string piece;
                // At most 65536 bytes per call; the library calls again with the offset moved on,
                // so the whole body is never in memory at once.
                const std::size_t end = std::min(size, offset + std::min<std::size_t>(length, 1 << 16));
                // Each byte follows from its position: the head first, the tail in the last two
                // places and 'x' between them.
                for (std::size_t at = offset; at < end; ++at) {
                  if (at < first.size()) piece += first[at];
                  else if (at >= size - last.size()) piece += last[at - (size - last.size())];
                  else piece += 'x';
                }
                return sink.write(piece.data(), piece.size());
              });
          return;
        }
        default:
          break;
      }
    }

    Reply reply = answer(*endpoint, fields);
    // A refusal keeps its real shape; the wrong types go into successful replies alone.
    if (fault && reply.status == 200) {
      if (kind == LiveFaultKind::statusAsText) reply.body["status"] = "200";
      if (kind == LiveFaultKind::dataAsText) reply.body["data"] = "no data available";
      if (kind == LiveFaultKind::dataAsArray) reply.body["data"] = json::array({json::array({"484506", 52.31, 4.76})});
    }
    // Unlike the type faults, the two pauses go into refusals as well.
    if (fault && kind == LiveFaultKind::wrrl) reply.body["wrrl"] = fault->pause;
    if (fault && kind == LiveFaultKind::rrl) reply.body["rrl"] = fault->pause;
    entry.status = httpStatus(reply.status);
    record(std::move(entry), std::move(fields));
    // Waits after logging and without the state's mutex, so tests can see the request and other
    // workers can answer meanwhile. A stop ends the wait early.
    if (fault && kind == LiveFaultKind::slow) loop.waitUnlessStopped(fault->delay);
    res.status = httpStatus(reply.status);
    if (fault && (kind == LiveFaultKind::stall || kind == LiveFaultKind::drip)) {
      // A provider with the whole length: the library then sends the body as it is given.
      auto body = std::make_shared<const std::string>(reply.body.dump());
      const auto delay = fault->delay;
      if (kind == LiveFaultKind::stall) {
        // One byte: libcurl averages its speed over a few seconds, so a larger first part
        // would hide the stall from a client's short stall bound.
        auto waited = std::make_shared<bool>(false);
        res.set_content_provider(
            body->size(), "application/json",
            [this, body, waited, delay](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
              if (offset < 1) return sink.write(body->data(), 1);
              // The exchange makes the pause happen once, before the second part. If the service
              // is stopped during it, false ends the reply unfinished.
              if (!std::exchange(*waited, true) && loop.waitUnlessStopped(delay)) return false;
              return sink.write(body->data() + offset, length);
            });
      } else {
        res.set_content_provider(body->size(), "application/json",
                                 [this, body, delay](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                   // The first byte goes out at once and each later one waits. A
                                   // body of 300 bytes at 500 ms takes 299 pauses, about 150
                                   // seconds.
                                   if (offset > 0 && loop.waitUnlessStopped(delay)) return false;
                                   return sink.write(body->data() + offset, 1);
                                 });
      }
      return;
    }
    res.set_content(reply.body.dump(), "application/json");
  }
};

// Reads texts such as "traffic=503", "auth=slow:2000" or "weather=drop". Anything not understood
// throws std::invalid_argument with the offending text, so a setting that is returned is complete.
LiveFaultSetting parseLiveFault(std::string_view text) {
  const auto equals = text.find('=');
  if (equals == std::string_view::npos || equals == 0 || equals + 1 == text.size())
    throw std::invalid_argument("a fault is ENDPOINT=KIND[:ARG]: " + std::string(text));
  const std::string_view endpointName = text.substr(0, equals);
  std::string_view kind = text.substr(equals + 1);
  std::optional<std::string_view> argument;
  // "slow:" has an empty argument, which differs from none: it is refused below, whereas plain
  // "slow" keeps its default.
  if (const auto colon = kind.find(':'); colon != std::string_view::npos) {
    argument = kind.substr(colon + 1);
    kind = kind.substr(0, colon);
  }

  LiveFaultSetting setting;
  bool knownEndpoint = false;
  for (const auto& [name, endpoint] : kEndpointNames)
    if (endpointName == name) {
      setting.endpoint = endpoint;
      knownEndpoint = true;
    }
  if (!knownEndpoint) throw std::invalid_argument("unknown endpoint: " + std::string(endpointName));

  // For arguments that must be present and not negative; what names the value in the message.
  const auto number = [&](const char* what) {
    const auto value = argument ? parseWhole(*argument) : std::nullopt;
    if (!value || *value < 0) throw std::invalid_argument(std::string("bad ") + what + " in " + std::string(text));
    return *value;
  };
  // A kind that is a number is an HTTP status from 100 to 599. It takes no argument, so "503:1" is
  // refused.
  if (const auto code = parseWhole(kind)) {
    if (*code < 100 || *code > 599 || argument) throw std::invalid_argument("bad status fault: " + std::string(text));
    setting.fault = LiveFault::withStatus(static_cast<int>(*code));
    return setting;
  }
  bool knownKind = false;
  for (const auto& [name, faultKind] : kFaultNames)
    if (kind == name) {
      setting.fault = LiveFault::of(faultKind);
      knownKind = true;
    }
  if (!knownKind) throw std::invalid_argument("unknown fault kind: " + std::string(kind));
  LiveFault& fault = setting.fault;
  // Slow, stall and oversized keep the value from LiveFault::of when no argument is given, while
  // drip gets its own 500 ms between bytes.
  switch (fault.kind) {
    case LiveFaultKind::slow:
    case LiveFaultKind::stall:
      if (argument) fault.delay = std::chrono::milliseconds(number("delay"));
      break;
    case LiveFaultKind::drip:
      fault.delay = argument ? std::chrono::milliseconds(number("delay")) : std::chrono::milliseconds(500);
      break;
    case LiveFaultKind::oversized:
      if (argument) fault.size = static_cast<std::size_t>(number("size"));
      break;
    case LiveFaultKind::wrrl:
    case LiveFaultKind::rrl:
      // Any whole number, so that a zero or negative pause can be tried too.
      if (!argument || !parseWhole(*argument))
        throw std::invalid_argument(std::string(kind) + " needs its milliseconds: " + std::string(text));
      fault.pause = *parseWhole(*argument);
      break;
    default:
      if (argument) throw std::invalid_argument("no argument is taken by " + std::string(text));
  }
  return setting;
}

FakeLiveService::FakeLiveService(FakeLiveServiceOptions options) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.options = std::move(options);
  // Needs the options in place, since they may supply the clock. Scenario times are counted from
  // this moment.
  s.serviceStartEpoch = s.now();

  httplib::Server& server = s.loop.http();
  // The service's requests are small forms.
  server.set_payload_max_length(1 << 16);

  // Captures the State, which lives on the heap behind state_ and keeps its address.
  const auto serve = [&s](const httplib::Request& req, httplib::Response& res) { s.serve(req, res); };
  // The common methods are all routed to serve, so that a wrong one is logged with its fields and
  // gets this service's own 404.
  server.Get(LoopbackServer::kAnyPath, serve);
  server.Post(LoopbackServer::kAnyPath, serve);
  server.Put(LoopbackServer::kAnyPath, serve);
  server.Patch(LoopbackServer::kAnyPath, serve);
  server.Delete(LoopbackServer::kAnyPath, serve);
  server.Options(LoopbackServer::kAnyPath, serve);
  server.set_logger([&s](const httplib::Request& req, const httplib::Response& res) {
    // Clearing the flag matters because the same thread goes on to later requests, and a stale
    // flag would hide a reply the library gives by itself.
    if (std::exchange(tl_answeredByHandler, false)) return;
    LoggedRequest entry{req.method, req.path, {}, res.status, {}};
    s.record(std::move(entry), {});
  });
  // Comes last, because requests may arrive as soon as the server runs and need the handlers,
  // options and start time.
  s.loop.start(s.options.port, s.options.lifetime);
}

// Defined here because the unique_ptr needs the complete State to delete it.
FakeLiveService::~FakeLiveService() = default;

int FakeLiveService::port() const { return state_->loop.port(); }

std::string FakeLiveService::baseUrl() const { return "http://127.0.0.1:" + std::to_string(state_->loop.port()) + "/"; }

// The fault replaces one still pending for the endpoint and starts a new count. A count of 3
// covers the next three requests, kPersistent has no end, and 0 or another negative number removes
// the fault.
void FakeLiveService::setFault(LiveEndpoint endpoint, LiveFault fault, int count) {
  std::lock_guard lock(state_->mutex);
  if (count == 0 || (count < 0 && count != kPersistent)) state_->faults.erase(endpoint);
  else state_->faults[endpoint] = FaultSlot{fault, count};
}

void FakeLiveService::clearFault(LiveEndpoint endpoint) {
  std::lock_guard lock(state_->mutex);
  state_->faults.erase(endpoint);
}

void FakeLiveService::clearFaults() {
  std::lock_guard lock(state_->mutex);
  state_->faults.clear();
}

// Takes effect at the next login; sessions that are already open stay.
void FakeLiveService::setUnknownLicenceStatus(int status) {
  std::lock_guard lock(state_->mutex);
  state_->unknownLicenceStatus = status;
}

// Goes before the list of licences in the options, and an entry can be overwritten but not taken
// back.
void FakeLiveService::setLicenceStatus(const std::string& licence, int status) {
  std::lock_guard lock(state_->mutex);
  state_->licenceStatus[licence] = status;
}

void FakeLiveService::setAllowSecondSession(bool allow) {
  std::lock_guard lock(state_->mutex);
  state_->allowSecondSession = allow;
}

// A negative number lifts the limit. The check is made per request, so open sessions feel a change
// at once.
void FakeLiveService::setMaxTimeOffset(int minutes) {
  std::lock_guard lock(state_->mutex);
  state_->maxTimeOffset = minutes;
}

void FakeLiveService::setRateLimits(int rrl, int wrrl) {
  std::lock_guard lock(state_->mutex);
  state_->rrl = rrl;
  state_->wrrl = wrrl;
}

// An empty optional brings back the stations' own values, whereas a JSON null inside it is sent as
// null.
void FakeLiveService::setQnh(std::optional<nlohmann::json> qnh) {
  std::lock_guard lock(state_->mutex);
  state_->qnhOverride = std::move(qnh);
}

void FakeLiveService::setNearestMetarAsObject(bool single) {
  std::lock_guard lock(state_->mutex);
  state_->nearestAsObject = single;
}

// A copy in the order of the GUIDs, which are random, so it does not tell which session was opened
// first.
std::vector<std::string> FakeLiveService::sessions() const {
  std::lock_guard lock(state_->mutex);
  std::vector<std::string> guids;
  for (const auto& [guid, licence] : state_->sessions) guids.push_back(guid);
  return guids;
}

// Copies with the licence masked, oldest first; later requests do not change them.
std::vector<LoggedRequest> FakeLiveService::requests() const {
  std::lock_guard lock(state_->mutex);
  std::vector<LoggedRequest> entries;
  for (const auto& e : state_->log) entries.push_back(e.masked);
  return entries;
}

std::vector<std::string> FakeLiveService::requestLines() const {
  std::lock_guard lock(state_->mutex);
  std::vector<std::string> lines;
  for (const auto& e : state_->log) lines.push_back(e.masked.line());
  return lines;
}

// Works the endpoint out again from the raw fields by the rule that serve uses. Refused and
// faulted requests count too, since the status is not looked at.
std::size_t FakeLiveService::requestCount(LiveEndpoint endpoint) const {
  std::lock_guard lock(state_->mutex);
  return static_cast<std::size_t>(std::count_if(state_->log.begin(), state_->log.end(), [&](const LogEntry& e) {
    return e.masked.method == "POST" && State::endpointOf(e.masked.path, e.raw) == endpoint;
  }));
}

// The values as sent, licence included, so they should not go into a log. The index is that of
// requests(); one past the end gives an empty map.
std::map<std::string, std::string> FakeLiveService::formFields(std::size_t n) const {
  std::lock_guard lock(state_->mutex);
  return n < state_->log.size() ? state_->log[n].raw : std::map<std::string, std::string>{};
}

// Counts from the start of the service, not from this call, so it returns at once if enough
// requests are already logged. False means that the time ran out first.
bool FakeLiveService::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(state_->mutex);
  return state_->logged.wait_for(lock, timeout, [&] { return state_->log.size() >= count; });
}

void FakeLiveService::stop() { state_->loop.stop(); }

bool FakeLiveService::running() const { return state_->loop.running(); }

void FakeLiveService::waitUntilStopped() const { state_->loop.waitUntilStopped(); }

}  // namespace hvl::tools
