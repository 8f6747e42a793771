#pragma once
// A stand-in for the live traffic service (API v4) on 127.0.0.1: sessions by licence, live
// traffic with its history buffers, parked traffic, weather and the nearest station, replayed
// from a Scenario. It logs every request (the licence masked) and can spoil the replies of each
// endpoint, so that the feed's clients can be driven through the service's failures. Tests run
// it in-process; the demo runs it as its own program.
//
// Replies are one JSON object each with "status" (also the HTTP status, unless turned off),
// "rrl", "wrrl" and "server"; a refused request adds "message".
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "fake_live_service/scenario.h"

namespace hvl::tools {

struct FakeLiveServiceOptions {
  // 0 takes any free port.
  int port = 0;
  // A service that is forgotten stops by itself after this long.
  std::chrono::milliseconds lifetime{std::chrono::minutes(10)};
  // The licences that open a session.
  std::vector<std::string> licences{"TEST-LICENCE-0001"};
  Scenario scenario = Scenario::defaultScenario();
  // Epoch seconds now; the system clock when empty. Tests pass a fixed or stepped time so that
  // the replayed positions are known.
  std::function<double()> now;
  // Whether the HTTP status line carries the reply's "status" (else it is always 200).
  bool statusInHttp = true;
  // Called with each line of the request log as it is added, on a server thread and in log
  // order; must be short. It may read the service (requests(), sessions() ...) but not stop it.
  std::function<void(const std::string&)> onRequest;
};

enum class LiveEndpoint {
  auth,          // POST /v4/auth
  deauth,        // POST /v4/deauth
  traffic,       // POST /v4/traffic, querytype=locationtraffic without buffercount
  history,       // POST /v4/traffic, querytype=locationtraffic with buffercount
  parked,        // POST /v4/traffic, querytype=parkedtraffic
  weather,       // POST /v4/weather
  nearestMetar,  // POST /v4/nearestmetar
};

enum class LiveFaultKind {
  status,         // {"status": code, "message": ...}
  malformedJson,  // a body cut off inside the JSON
  emptyBody,      // 200 with no bytes
  statusAsText,   // the normal reply with "status" as the text "200"
  dataAsText,     // the normal reply with "data" as a text
  dataAsArray,    // the normal reply with "data" as a non-empty array
  slow,           // the normal reply after the delay (cut short when the service stops)
  dropped,        // announces the whole reply, sends part of it, closes the connection
  oversized,      // a valid reply of `size` bytes, most of it a long "message"
  stall,          // the normal reply's first byte, then silence for the delay, then the rest
  drip,           // the normal reply one byte per delay, so that no stall bound ever fires
  wrrl,           // the normal reply with "wrrl" set to `pause`
  rrl,            // the normal reply with "rrl" set to `pause`
};

struct LiveFault {
  LiveFaultKind kind = LiveFaultKind::status;
  int status = 500;
  // slow and stall: the wait; drip: the wait before each byte after the first.
  std::chrono::milliseconds delay{std::chrono::seconds(2)};
  std::size_t size = 32u << 20;
  // wrrl and rrl: the pause in milliseconds the reply asks for.
  long long pause = 2000;

  static LiveFault withStatus(int code) { return {LiveFaultKind::status, code}; }
  static LiveFault of(LiveFaultKind kind) { return {kind}; }
  static LiveFault slowBy(std::chrono::milliseconds delay) { return {LiveFaultKind::slow, 200, delay}; }
  static LiveFault stallFor(std::chrono::milliseconds delay) { return {LiveFaultKind::stall, 200, delay}; }
  static LiveFault dripEvery(std::chrono::milliseconds delay) { return {LiveFaultKind::drip, 200, delay}; }
  static LiveFault askingPause(LiveFaultKind which, long long milliseconds) {
    LiveFault fault{which, 200};
    fault.pause = milliseconds;
    return fault;
  }
};

// A fault as a person writes it on the command line, "ENDPOINT=KIND[:ARG]":
//   ENDPOINT  auth, deauth, traffic, history, parked, weather, nearestmetar
//   KIND      a status (400, 401, 402, 403, 404, 405, 406, 500 ...), malformed, empty,
//             status-text, data-text, data-array, dropped (or drop), oversized[:BYTES],
//             slow[:MS], stall[:MS] (2000 ms by default), drip[:MS] (500 ms a byte by default),
//             wrrl:MS, rrl:MS
// Throws std::invalid_argument naming what is wrong.
struct LiveFaultSetting {
  LiveEndpoint endpoint = LiveEndpoint::auth;
  LiveFault fault;
};
LiveFaultSetting parseLiveFault(std::string_view text);

// One request as the log keeps it.
struct LoggedRequest {
  std::string method;
  std::string path;
  // The decoded form fields in the order sent; the value of "license" is "***".
  std::vector<std::pair<std::string, std::string>> fields;
  int status = 0;     // the HTTP status sent
  std::string fault;  // the fault that spoilt the reply, empty for none

  // "POST /v4/auth 200 license=*** software=VNTR_P3D_10.8.2", with " fault:slow" after a fault.
  std::string line() const;
};

class FakeLiveService {
 public:
  static constexpr int kPersistent = -1;

  // Binds 127.0.0.1 and serves on its own threads before returning; throws std::runtime_error
  // when the port cannot be bound.
  explicit FakeLiveService(FakeLiveServiceOptions options = {});
  // Stops and joins, also while a slow reply is under way.
  ~FakeLiveService();
  FakeLiveService(const FakeLiveService&) = delete;
  FakeLiveService& operator=(const FakeLiveService&) = delete;

  int port() const;
  // "http://127.0.0.1:PORT/": the service base address, the request paths follow it without
  // their leading slash.
  std::string baseUrl() const;

  // The next `count` requests of the endpoint get the fault (kPersistent: every one until
  // cleared); a new fault replaces the old one.
  void setFault(LiveEndpoint endpoint, LiveFault fault, int count = kPersistent);
  void clearFault(LiveEndpoint endpoint);
  void clearFaults();

  // Licences: the status an unknown licence gets (402, 403 or 404; 402 at start); a status for
  // one licence (200 accepts it, anything else refuses it); whether a licence with an open
  // session may open another (no: 405).
  void setUnknownLicenceStatus(int status);
  void setLicenceStatus(const std::string& licence, int status);
  void setAllowSecondSession(bool allow);
  // Traffic and weather requests of a session with a larger "toffset" (minutes) get 403; a
  // negative limit (the start) allows any.
  void setMaxTimeOffset(int minutes);

  // "rrl" and "wrrl" of every reply (2000 and 2000 at start).
  void setRateLimits(int rrl, int wrrl);
  // Replaces the "QNH" of every weather reply (any JSON: a number, a text, null); none: the
  // station's own.
  void setQnh(std::optional<nlohmann::json> qnh);
  // The nearest-station reply sends one object as "data" instead of a list of them.
  void setNearestMetarAsObject(bool single);

  // The GUIDs of the open sessions.
  std::vector<std::string> sessions() const;
  std::vector<LoggedRequest> requests() const;
  std::vector<std::string> requestLines() const;
  std::size_t requestCount(LiveEndpoint endpoint) const;
  // The decoded form fields of request n (0 the first), the licence as sent; empty when there
  // is no such request. A field sent twice keeps its last value.
  std::map<std::string, std::string> formFields(std::size_t n) const;
  // Returns when at least `count` requests have been logged (true) or the wait ran out (false).
  bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;

  // Stops serving and returns once the server has ended; later requests are refused.
  void stop();
  bool running() const;
  // Returns when the lifetime has ended or stop was called and the server has ended.
  void waitUntilStopped() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace hvl::tools
