#pragma once
// The two clients of the live traffic service: everything the program knows about the
// service session, the query boxes, the last replies and the records handed to the engine;
// and the one procedure every request to the service follows.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "feed/live_traffic_record.h"
#include "feed/parked_traffic_record.h"
#include "shell/geometry.h"
#include "shell/shared_text.h"

// libcurl's own declaration of its easy handle type, so that this header does not pull in curl.h.
typedef void CURL;

namespace hvl {

// The JSON values of a client; complete in feed/reply_json.h, so that this header does not
// carry the JSON library.
struct ClientJson;

// The rectangle of a traffic query in degrees; the request bodies send it in this order.
struct QueryBox {
  double top = 0.0;     // latitude
  double bottom = 0.0;  // latitude
  double left = 0.0;    // longitude
  double right = 0.0;   // longitude
};

// The box used until the first position of the user is known.
inline constexpr QueryBox initialQueryBox{52.44, 52.17, 4.54, 4.98};
inline constexpr int defaultQnh = 1013;
// The station the service names when it knows none near the user; its QNH is a placeholder.
inline constexpr std::string_view unknownStation = "UNKN";
inline constexpr int defaultRequestPause = 2000;  // milliseconds
// The longest pause the service may ask for between two requests; a longer one is cut to it.
inline constexpr int maxRequestPause = 60'000;  // milliseconds

// The program's own statuses beside the service's.
inline constexpr int serviceStatusNoReply = 0;
inline constexpr int serviceStatusNoInteger = 100;
inline constexpr int serviceStatusStopped = 9999;

// Bounds of every request, so that a silent or endless peer cannot hold a reader. Tests
// shorten them; they are read when a request starts.
struct ServiceRequestLimits {
  std::chrono::seconds connectTimeout{10};
  // Less than one byte per second for this long ends the transfer.
  std::chrono::seconds stallTimeout{15};
  std::chrono::seconds totalTimeout{60};
  // The logout is made while the program ends: it must not hold the exit up for long.
  std::chrono::milliseconds logoutTimeout{2000};
  std::size_t maxReplyBytes = std::size_t{16} << 20;
};
extern ServiceRequestLimits serviceRequestLimits;

// Texts of the service that go to the log are cut to this many characters.
inline constexpr std::size_t maxLoggedServerText = 512;

// The base of both clients.
class RtClient {
 public:
  RtClient();
  virtual ~RtClient();
  RtClient(const RtClient&) = delete;
  RtClient& operator=(const RtClient&) = delete;

  // The service session GUID; a request that carries it is not made while it is empty.
  std::string guid() const;
  void setGuid(std::string guid);

  // Empties the session and the last replies for a new program session.
  void resetSession();

  // jsonSlot and, in the traffic client, parkedJson (see ClientJson); never null.
  const std::unique_ptr<ClientJson> jsonValues;
  // Handle of the request in progress; made and released per request.
  CURL* easyHandle = nullptr;
  // Body of the last data request's reply.
  std::string reply;
  // Body of the auth or deauth reply.
  std::string sessionReply;
  // Time offset in minutes sent with every data request; set by the time shift.
  std::atomic<int> toffset{0};
  // Pauses in milliseconds between two traffic and between two weather requests.
  std::atomic<int> rrl{defaultRequestPause};
  std::atomic<int> wrrl{defaultRequestPause};
  // Asks the client's reader loop to end; tested between requests, and a transfer in
  // progress is abandoned when it is set.
  std::atomic<bool> stopRequested{false};
  // The client's reader thread is running; the exit waits for it to end before the logout.
  std::atomic<bool> readerRunning{false};

  // stopRequested, or the program is asked to end: the reader loop ends either way.
  bool stopWanted() const;
  // Sleeps for the pause in slices, ending early once stopWanted().
  void pauseMilliseconds(int milliseconds) const;

 protected:
  // The client's lock: the GUID and, in the traffic client, the live box and the reference
  // position. A leaf.
  mutable std::mutex mutex_;

 private:
  std::string guid_;
};

// Marks the client's reader thread as running for as long as it is in scope.
class ReaderRunning {
 public:
  explicit ReaderRunning(RtClient& client) : client_(client) { client_.readerRunning = true; }
  ~ReaderRunning() { client_.readerRunning = false; }
  ReaderRunning(const ReaderRunning&) = delete;
  ReaderRunning& operator=(const ReaderRunning&) = delete;

 private:
  RtClient& client_;
};

class TrafficClient : public RtClient {
 public:
  TrafficClient();
  ~TrafficClient() override;

  // Box of the live traffic requests.
  QueryBox liveBox() const;
  void setLiveBox(const QueryBox& box);
  // The point the live record parser measures its range test from.
  LatLon referencePosition() const;
  void setReferencePosition(const LatLon& position);
  // User position used by the last query box computation.
  LatLon boxInputPosition() const;
  void setBoxInputPosition(const LatLon& position);

  // Puts back what a new program session expects; recentHexIds keeps its entries.
  void resetForRestart();
  // Back to the construction values (the start of the process).
  void resetWhole();

  // The live record parser: reads the array in jsonValues->jsonSlot and appends a record to
  // liveTraffic or drops it. Never throws. Its steps follow.
  void processLine();
  bool parseRegistration(LiveTrafficRecord& record);
  bool isRealAircraft(LiveTrafficRecord& record);
  bool parseHexId(LiveTrafficRecord& record);
  void computeAltitude(TrackPoint& point);
  bool acceptCallsign(LiveTrafficRecord& record);

  // The parked record parser: reads the array in jsonValues->parkedJson, the key being the
  // member's name (the hex id), and appends a record to parkedTraffic or drops it. Never throws.
  void processLine(const std::string& key);
  void parseParkedRegistration(ParkedTrafficRecord& record);

  // liveCount was above 0 at the last light update.
  std::atomic<bool> trafficLightEdge{false};
  // The parked traffic of the last parked request; start-up thread.
  std::vector<ParkedTrafficRecord> parkedTraffic;
  // Box of the parked traffic request; start-up thread.
  QueryBox parkedBox = initialQueryBox;
  // Reply and handle of the parked request, which runs on the start-up thread while the
  // Traffic Reader may be using reply and easyHandle (its array is jsonValues->parkedJson).
  std::string parkedReply;
  CURL* parkedHandle = nullptr;
  // The records of the live reply or history buffer being handed to the engine; used by the
  // Traffic Reader only.
  std::vector<LiveTrafficRecord> liveTraffic;
  // Timestamp (epoch seconds) of the last live array read; 0 when a reply yields no record.
  std::atomic<double> dataTime{0.0};
  // Radius in nautical miles used by the last query box computation.
  std::atomic<double> boxInputRange{-1.0};
  // Elevation (ft) of the park airport, valid while parkElevationSet is set.
  std::atomic<double> parkElevation{0.0};
  std::atomic<bool> parkElevationSet{false};
  // QNH in hPa for the live record parser's altitude correction.
  std::atomic<int> qnh{defaultQnh};
  // Number of records of the last live reply or history buffer handled.
  std::atomic<std::int64_t> liveCount{0};
  // While set, the live record parser collects the callsigns and hex ids it sees.
  std::atomic<bool> collectSeen{false};
  // The live record parser's blocked-callsign report is due.
  std::atomic<bool> blockReportPending{true};

  // Guards the two sets: an insertion that passed the collectSeen test never overlaps the
  // hand-over to the static parking. A leaf.
  std::mutex recentMutex;
  std::set<std::string> recentCallsigns;
  std::set<std::uint32_t> recentHexIds;

 private:
  QueryBox liveBox_ = initialQueryBox;
  LatLon referencePosition_;
  LatLon boxInputPosition_;
};

class WeatherClient : public RtClient {
 public:
  WeatherClient();
  ~WeatherClient() override;

  // Puts back what a new program session expects.
  void resetForRestart();
  // Back to the construction values (the start of the process).
  void resetWhole();

  // The Weather Reader's loop: one station request and one weather request per cycle until
  // stopRequested is set or the service refuses. Always false; status tells why it ended.
  bool weatherLoop(int& status);
  // The nearest weather station to the user; true when one was found.
  bool requestNearestMetar(int& status);
  // The weather at the user's position, and its QNH. True for a good reply; endLoop is set
  // when the reply ends the loop (status then tells why); threw is set after an exception.
  bool requestWeather(int& status, bool& endLoop, bool& threw);
  // weatherOk was set at the last light update.
  std::atomic<bool> weatherLightEdge{false};
  // ICAO code of the nearest weather station.
  SharedText nearestIcao;
  // The last QNH published.
  std::atomic<int> lastQnh{defaultQnh};
  // A QNH of a real station was published in this program session.
  std::atomic<bool> realQnhKnown{false};
  // The last weather cycle succeeded.
  std::atomic<bool> weatherOk{false};
};

// Built at static initialisation, the traffic client first. The weather client opens the
// service session, so its GUID is the session's.
extern TrafficClient trafficClient;
extern WeatherClient weatherClient;

// The aircraft the Traffic Reader saw, for the static parking; start-up thread.
extern std::set<std::string> seenCallsigns;
extern std::set<std::uint32_t> seenHexIds;

// ---- The request procedure ----

// Fields of a form body, in the order they are sent.
using FormFields = std::vector<std::pair<std::string, std::string>>;

// "name=value&..." with every value URL-encoded; letters, digits and "-._~" stay as they are.
std::string gf_formBody(const FormFields& fields);

// The fields of a traffic request of the session guid for the box ("locationtraffic" for the
// live, "parkedtraffic" for the parked traffic), with the traffic client's time offset.
FormFields gf_trafficFields(const std::string& guid, const QueryBox& box, std::string_view queryType);

// The service's base address (SERVICE_HOST) followed by the path ("/v4/auth" ...).
std::string gf_serviceUrl(std::string_view path);

enum class RequestOutcome {
  Replied,           // a reply is in the reply string
  NoHandle,          // libcurl gave no handle; nothing was sent
  TransportFailure,  // errorText says why; the reply is not to be looked at
  Stopped,           // the stop flag was set, or the program asked to end, while it ran
};

// What the program's exit request does to a request in progress.
enum class AtExit {
  abandon,  // the request ends at once
  // The logout, made during the exit: it goes on, bounded by serviceRequestLimits.logoutTimeout.
  boundedLogout,
};

struct RequestResult {
  RequestOutcome outcome = RequestOutcome::NoHandle;
  std::string errorText;
};

// POSTs the form to the service: the reply string is emptied first and then receives the
// body; a handle is made into handleSlot and released (slot null again) before the return.
// Plain http only to this computer, certificates verified, bounded by serviceRequestLimits.
// Setting the stop flag (when there is one) or the program's exit flags abandons the transfer
// within about a second, unless atExit says otherwise. Never throws for a transport problem.
RequestResult gf_performServiceRequest(CURL*& handleSlot, std::string& reply, std::string_view path,
                                       const FormFields& fields, const std::atomic<bool>* stopFlag,
                                       AtExit atExit = AtExit::abandon);

// libcurl's write callback: appends size x count bytes to the std::string target. 0 (libcurl
// then ends the transfer) for a null target, or when the reply would exceed the bound.
std::size_t callbackwriter(char* data, std::size_t size, std::size_t count, void* target);

// A text of the service (or a whole reply, or an error read from one) made fit for the log,
// the status line and the window: the licence masked wherever the service quotes it, then cut
// to maxLoggedServerText. Every service text that is logged or shown goes through it.
std::string gf_loggedServerText(std::string_view text);
// The licence that gf_loggedServerText masks; set by the login with the licence it sends.
void gf_setMaskedLicence(const std::string& licence);
// The current UTC date and time as the transport failure lines write it.
std::string gf_nowText();

// ---- The service session ----

// The auth request with the user's licence; true when the service opened a session (a 200
// with a GUID). status receives the service's status when it sent one (200 also for a 200
// without a GUID); serverMessage its "message", made fit for the log; problem, when no session
// was opened, why, for the user ("the login reply did not arrive (...)"). Ends at once at an
// exit request, and so does the pause of "wrrl" after it.
bool requestAuth(int& status, const std::string& licence, std::string* serverMessage = nullptr,
                 std::string* problem = nullptr);

// Opens the service session for this program session. Throws UserErrorException when there
// is no usable credential, the address is refused, the licence is refused (402 expired, 403
// data the licence type does not include, 404 not found), a 200 carries no GUID, or a second
// session stays open (405, after three retries 10 s apart); SysErrorException 500 when the
// service has no database. Otherwise (also without a reply) the traffic client gets the
// weather client's GUID, which may be empty; the result then says why no session was opened
// (empty after a session was opened, or when an exit request ended the login).
std::string gf_authenticate();

// Ends the service session, bounded by serviceRequestLimits.logoutTimeout.
void gf_deauthenticate();

// Asks both readers to stop and waits until both have ended, at most for the bound.
void gf_stopReaders(std::chrono::milliseconds bound);
// "{} connected" with the reader's name, as a continuation line.
void lf_logReaderConnected(std::string_view name);

// Hands the callsigns and hex ids the Traffic Reader saw to the static parking.
void gf_takeSeenAircraft();

// Both clients back to their state for a new program session (the restart).
void gf_resetFeedClients();
// Both clients and the handed-over aircraft as at the start of the process.
void gf_resetFeedClientsWhole();

// Turns the readers' data flags into the status panel's lights (with the Traffic Reader).
void gf_updateReaderLights();
// Recomputes the live query box around the user (with the Traffic Reader).
void gf_updateQueryBox();
// The traffic client's reference position.
void gf_setReferencePosition(double lat, double lon);

}  // namespace hvl
