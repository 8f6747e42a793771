/*
 * Carries form requests to the traffic service over libcurl, reads its JSON replies and keeps the
 * login session that the traffic and weather clients share. A request goes from a field list
 * through gf_formBody and gf_serviceUrl into gf_performServiceRequest, which collects the reply in
 * the caller's string; gf_parseReply and the member readers then take it apart. gf_authenticate
 * comes first and puts one GUID into both clients, which gf_deauthenticate later logs out. Stop
 * flags and a pending program exit cut short transfers and pauses. The resets clear buffers and
 * handle slots without a lock, so they belong after the readers and the parked fetch have ended.
 */
#include "feed/service_client.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <stdexcept>

#include <curl/curl.h>

#include "feed/reply_json.h"
#include "platform/format.h"
#include "platform/os/clock.h"
#include "platform/os/secret_store.h"
#include "shell/download.h"
#include "shell/errors.h"
#include "shell/exit_request.h"
#include "shell/log.h"
#include "shell/parameters.h"
#include "shell/status_line.h"
#include "shell/string_helpers.h"
#include "shell/time_slots.h"
#include "shell/version.h"
#include "shell/window_state.h"

namespace hvl {

namespace {
constexpr std::size_t replyReserve = 16384;
constexpr std::size_t liveTrafficReserve = 384;
// Pauses are slept in slices of this, so that a stop request ends them soon.
constexpr std::chrono::milliseconds pauseSlice{100};
// A second session for the licence: the login is tried again this many times, this far apart.
constexpr int secondSessionRetries = 3;
// With three retries a licence that stays in use elsewhere costs four logins and three waits,
// about 30 s plus the pause that ends each requestAuth.
constexpr std::chrono::seconds secondSessionWait{10};

const std::string secondSessionText =
    "More than one RealTraffic session is not possible, do not run the RealTraffic app";

}  // namespace

// gf_performServiceRequest copies the limits when a request starts, but callbackwriter reads
// maxReplyBytes from here for each chunk, so a change during a transfer would affect the size
// bound and not the time-outs.
ServiceRequestLimits serviceRequestLimits;

// Defined in this order so that the traffic client is built first.
TrafficClient trafficClient;
WeatherClient weatherClient;

// Filled by gf_takeSeenAircraft from the traffic client's collected sets, and emptied by the whole
// reset but not by a restart.
std::set<std::string> seenCallsigns;
std::set<std::uint32_t> seenHexIds;

// Both clients are globals, so this runs before main; gf_initCurl therefore comes here, ahead of
// the first handle.
RtClient::RtClient() : jsonValues(std::make_unique<ClientJson>()) {
  gf_initCurl();
  reply.reserve(replyReserve);
}

RtClient::~RtClient() = default;

// Returns a copy made under the lock, so a caller can go on using it while another thread logs in
// or out and replaces the GUID.
std::string RtClient::guid() const {
  std::lock_guard lock(mutex_);
  return guid_;
}

void RtClient::setGuid(std::string guid) {
  std::lock_guard lock(mutex_);
  guid_ = std::move(guid);
}

// Brings back the session start for what both clients have in common. No request of this client
// may be running: the buffers and the handle slot are changed without a lock.
void RtClient::resetSession() {
  sessionReply.clear();
  setGuid({});
  reply.clear();
  // Nothing is leaked by this: RequestHandle has already cleaned up the handle and emptied the
  // slot when the request ended.
  easyHandle = nullptr;
  stopRequested = false;
  toffset = 0;
  // Keeps the value's kind: members dropped, texts emptied, numbers 0, booleans false.
  jsonValues->jsonSlot.clear();
}

bool RtClient::stopWanted() const { return stopRequested.load() || gf_exitPending(); }

// Waits for the given time or until a stop is wanted, whichever comes first. A pause of 250 ms is
// slept as 100, 100 and 50 ms, so a stop is noticed within about one slice. Zero or a negative
// value returns at once, because the deadline has then been reached already.
void RtClient::pauseMilliseconds(int milliseconds) const {
  os::Clock& clock = os::clock();
  const auto deadline = clock.steadyNow() + std::chrono::milliseconds(milliseconds);
  while (!stopWanted()) {
    const auto now = clock.steadyNow();
    if (now >= deadline) break;
    clock.sleepUntil(std::min(deadline, now + pauseSlice));
  }
}

TrafficClient::TrafficClient() { liveTraffic.reserve(liveTrafficReserve); }

TrafficClient::~TrafficClient() = default;

// Copied as a whole under the lock, so that the four edges come from the same setLiveBox call and
// not half from an older box.
QueryBox TrafficClient::liveBox() const {
  std::lock_guard lock(mutex_);
  return liveBox_;
}

void TrafficClient::setLiveBox(const QueryBox& box) {
  std::lock_guard lock(mutex_);
  liveBox_ = box;
}

LatLon TrafficClient::referencePosition() const {
  std::lock_guard lock(mutex_);
  return referencePosition_;
}

void TrafficClient::setReferencePosition(const LatLon& position) {
  std::lock_guard lock(mutex_);
  referencePosition_ = position;
}

LatLon TrafficClient::boxInputPosition() const {
  std::lock_guard lock(mutex_);
  return boxInputPosition_;
}

void TrafficClient::setBoxInputPosition(const LatLon& position) {
  std::lock_guard lock(mutex_);
  boxInputPosition_ = position;
}

// Clears what belongs to one session and keeps what outlives a restart: the request pauses,
// recentHexIds, the reference position and the parked list, box and handle. Those go back in
// resetWhole.
void TrafficClient::resetForRestart() {
  resetSession();
  dataTime = 0.0;
  {
    // The inner block releases recentMutex before mutex_ is taken further down, so the two locks
    // are not held together here.
    std::lock_guard lock(recentMutex);
    recentCallsigns.clear();
  }
  collectSeen = false;
  liveTraffic.clear();
  liveCount = 0;
  parkElevationSet = false;
  qnh = defaultQnh;
  boxInputRange = -1.0;
  {
    std::lock_guard lock(mutex_);
    boxInputPosition_ = LatLon{};
    liveBox_ = initialQueryBox;
  }
  trafficLightEdge = true;
  blockReportPending = true;
  setGuid({});
}

// Starts with the restart's reset and then overrides it. The order matters for trafficLightEdge,
// which resetForRestart sets to true and which must end as false here.
void TrafficClient::resetWhole() {
  resetForRestart();
  rrl = defaultRequestPause;
  wrrl = defaultRequestPause;
  trafficLightEdge = false;
  {
    std::lock_guard lock(recentMutex);
    recentHexIds.clear();
  }
  setReferencePosition(LatLon{});
  parkedTraffic.clear();
  parkedBox = initialQueryBox;
  parkedReply.clear();
  jsonValues->parkedJson = nlohmann::json();
  // The parked worker writes to this slot and to the list during its request; gf_resetFeedState
  // waits for that fetch before it gets here.
  parkedHandle = nullptr;
  parkElevation = 0.0;
}

WeatherClient::WeatherClient() = default;

WeatherClient::~WeatherClient() = default;

void WeatherClient::resetForRestart() {
  resetSession();
  lastQnh = defaultQnh;
  realQnhKnown = false;
  weatherOk = false;
  weatherLightEdge = true;
  nearestIcao.set({});
}

// As for the traffic client, the restart's part has to run first, because it sets weatherLightEdge
// to true and the whole reset leaves it false.
void WeatherClient::resetWhole() {
  resetForRestart();
  rrl = defaultRequestPause;
  wrrl = defaultRequestPause;
  weatherLightEdge = false;
}

// ---- The request procedure ----

FormFields gf_trafficFields(const std::string& guid, const QueryBox& box, std::string_view queryType) {
  // The edges are sent with two decimals, so 50.126 goes out as 50.13 and an edge can shift by up
  // to 0.005 degrees. The time offset comes from the traffic client, whichever request the fields
  // are for.
  return {{"GUID", guid},
          {"top", hvl::format("{:.2F}", box.top)},
          {"bottom", hvl::format("{:.2F}", box.bottom)},
          {"left", hvl::format("{:.2F}", box.left)},
          {"right", hvl::format("{:.2F}", box.right)},
          {"querytype", std::string(queryType)},
          {"toffset", hvl::format("{}", trafficClient.toffset.load())}};
}

// Joins the fields as name=value with & between them. Only the values are escaped, so a name must
// already be fit for a URL: the field x with the value "a b" becomes x=a%20b. An empty value
// leaves "x=".
std::string gf_formBody(const FormFields& fields) {
  std::string body;
  for (const auto& [name, value] : fields) {
    if (!body.empty()) body += '&';
    body += name;
    body += '=';
    // The handle argument is not used by this libcurl.
    char* escaped = curl_easy_escape(nullptr, value.data(), static_cast<int>(value.size()));
    if (escaped == nullptr) throw std::bad_alloc();
    // Hands the buffer to curl_free, which must release it, also when the append below throws.
    const std::unique_ptr<char, decltype(&curl_free)> owner(escaped, &curl_free);
    body += escaped;
  }
  return body;
}

// Drops trailing slashes of the configured host, so the path has to bring its own leading slash; a
// host ending in two slashes still gives a single one before v4.
std::string gf_serviceUrl(std::string_view path) {
  std::string base = SERVICE_HOST.value();
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + std::string(path);
}

// libcurl's write callback: appends one chunk to the string behind target. A return value other
// than the chunk's size makes libcurl end the transfer with CURLE_WRITE_ERROR, which is how the
// refusals below take effect.
std::size_t callbackwriter(char* data, std::size_t size, std::size_t count, void* target) {
  if (target == nullptr) return 0;
  // Keeps the product below from wrapping round to a small number that would pass the size check.
  if (count != 0 && size > std::numeric_limits<std::size_t>::max() / count) return 0;
  const std::size_t bytes = size * count;
  auto* text = static_cast<std::string*>(target);
  // Written as a subtraction so that the sum cannot overflow; the first test keeps the subtraction
  // from going below zero. With a limit of 100 and 90 bytes held, a chunk of 10 is taken and one
  // of 11 is refused.
  if (bytes > serviceRequestLimits.maxReplyBytes || text->size() > serviceRequestLimits.maxReplyBytes - bytes) return 0;
  // libcurl is C code, so no exception may leave this callback.
  try {
    text->append(data, bytes);
  } catch (...) {
    // Out of memory: a short count ends the transfer.
    return 0;
  }
  return bytes;
}

namespace {

// What the transfer's progress callback looks at.
struct StopWatch {
  // Null means that there is no flag to look at; a login or logout passes none.
  const std::atomic<bool>* stopFlag = nullptr;
  bool endsAtExit = true;
  bool stopWanted() const { return (stopFlag != nullptr && stopFlag->load()) || (endsAtExit && gf_exitPending()); }
};

// A non-zero answer makes libcurl end the transfer with CURLE_ABORTED_BY_CALLBACK.
int lf_abortOnStop(void* watch, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const StopWatch*>(watch)->stopWanted() ? 1 : 0;
}

// curl_easy_setopt is variadic and converts nothing, so T must be exactly the type the option
// expects. That is why the callers write 1L and cast to long or curl_off_t. A refused option
// becomes an exception, which the requests in this program catch and log.
template <typename T>
void lf_setOption(CURL* curl, CURLoption option, T value) {
  const CURLcode code = curl_easy_setopt(curl, option, value);
  if (code != CURLE_OK) throw std::runtime_error(curl_easy_strerror(code));
}

// Releases the request's handle and empties the client's slot, however the request ends.
class RequestHandle {
 public:
  // Overwrites the slot without looking at it, so a slot can serve one request at a time. A failed
  // init leaves null there, which get() passes on.
  explicit RequestHandle(CURL*& slot) : slot_(slot) { slot_ = curl_easy_init(); }
  ~RequestHandle() {
    if (slot_ != nullptr) curl_easy_cleanup(slot_);
    slot_ = nullptr;
  }
  // A copy would clean up the same handle twice.
  RequestHandle(const RequestHandle&) = delete;
  RequestHandle& operator=(const RequestHandle&) = delete;
  CURL* get() const { return slot_; }

 private:
  CURL*& slot_;
};

}  // namespace

// Makes one blocking POST with a fresh handle and tells how it ended; on Replied the body is in
// reply, while the HTTP status is not looked at. After the other outcomes reply is empty. A
// failure to build the body or to set an option is thrown, not returned.
RequestResult gf_performServiceRequest(CURL*& handleSlot, std::string& reply, std::string_view path,
                                       const FormFields& fields, const std::atomic<bool>* stopFlag, AtExit atExit) {
  reply.clear();
  const RequestHandle handle(handleSlot);
  CURL* curl = handle.get();
  if (curl == nullptr) return {RequestOutcome::NoHandle, {}};

  const std::string url = gf_serviceUrl(path);
  if (!gf_isPermittedAddress(url))
    return {RequestOutcome::TransportFailure,
            hvl::format("the address \"{}\" is refused: https is required (plain http only on this computer)", url)};

  // CURLOPT_POSTFIELDS keeps the pointer and does not copy the text, so body has to live until the
  // transfer is over.
  const std::string body = gf_formBody(fields);
  const ServiceRequestLimits limits = serviceRequestLimits;
  // For a bounded logout the exit does not count as a stop: the logout is made during the exit and
  // would otherwise end itself at once. The shorter total time-out bounds it instead.
  const StopWatch watch{stopFlag, atExit == AtExit::abandon};
  std::chrono::milliseconds total = limits.totalTimeout;
  if (atExit == AtExit::boundedLogout) total = std::min(total, limits.logoutTimeout);
  lf_setOption(curl, CURLOPT_URL, url.c_str());
  lf_setOption(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // libcurl unpacks the reply before it calls callbackwriter, so the bound there counts unpacked
  // bytes, and a small packed reply cannot grow without limit.
  lf_setOption(curl, CURLOPT_ACCEPT_ENCODING, "deflate,gzip");
  lf_setOption(curl, CURLOPT_POSTFIELDS, body.c_str());
  lf_setOption(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  lf_setOption(curl, CURLOPT_WRITEFUNCTION, &callbackwriter);
  lf_setOption(curl, CURLOPT_WRITEDATA, static_cast<void*>(&reply));
  lf_setOption(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  lf_setOption(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  // Time-outs by signal are unsafe in a program with threads.
  lf_setOption(curl, CURLOPT_NOSIGNAL, 1L);
  lf_setOption(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(limits.connectTimeout.count()));
  // Together with the next option this ends a transfer that stays below one byte per second for
  // the length of stallTimeout.
  lf_setOption(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  lf_setOption(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.stallTimeout.count()));
  // Also bounds the connection, whatever the connect time-out says.
  lf_setOption(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(total.count()));
  // Turns away a reply whose announced size is too large; callbackwriter stops one that announces
  // no size or grows while it is unpacked.
  lf_setOption(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxReplyBytes));
  // libcurl calls it at least about once a second, also while the peer is silent.
  lf_setOption(curl, CURLOPT_XFERINFOFUNCTION, &lf_abortOnStop);
  lf_setOption(curl, CURLOPT_XFERINFODATA, const_cast<void*>(static_cast<const void*>(&watch)));
  // Progress reports are off by default, and without this libcurl would not call lf_abortOnStop.
  lf_setOption(curl, CURLOPT_NOPROGRESS, 0L);

  const CURLcode code = curl_easy_perform(curl);
  if (code == CURLE_OK) return {RequestOutcome::Replied, {}};
  // A wanted stop gets an outcome of its own, so that callers can end quietly instead of logging a
  // transport failure.
  if (code == CURLE_ABORTED_BY_CALLBACK && watch.stopWanted()) {
    reply.clear();
    return {RequestOutcome::Stopped, {}};
  }
  std::string text = curl_easy_strerror(code);
  // Looks at what has been collected so far, so it must come before the clear below.
  if (code == CURLE_FILESIZE_EXCEEDED || (code == CURLE_WRITE_ERROR && !reply.empty()))
    text += hvl::format(" (the reply exceeds {} bytes)", limits.maxReplyBytes);
  reply.clear();
  return {RequestOutcome::TransportFailure, std::move(text)};
}

nlohmann::json gf_parseReply(const std::string& text) {
  nlohmann::json parsed = nlohmann::json::parse(text);
  if (!parsed.is_object())
    throw std::invalid_argument(hvl::format("the reply is a JSON {} where an object is expected", parsed.type_name()));
  return parsed;
}

std::optional<int> gf_replyInteger(const nlohmann::json& parsed, const char* key) {
  if (!parsed.is_object()) return std::nullopt;
  const auto it = parsed.find(key);
  if (it == parsed.end()) return std::nullopt;
  // Has to come before is_number_integer, which is true for unsigned values as well. The library
  // stores a parsed non-negative integer as unsigned, so 200 is handled here and -1 in the next
  // branch.
  if (it->is_number_unsigned()) {
    const auto value = it->get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return std::nullopt;
    return static_cast<int>(value);
  }
  if (it->is_number_integer()) {
    const auto value = it->get<std::int64_t>();
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(value);
  }
  if (it->is_number_float()) {
    const double value = it->get<double>();
    if (!std::isfinite(value) || std::trunc(value) != value) return std::nullopt;
    // The range is tested before the cast, because casting a floating-point number that does not
    // fit an int is undefined. Thus 200.0 gives 200, while 200.5 has already failed the trunc test
    // and 1e12 fails here.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(value);
  }
  return std::nullopt;
}

std::string gf_replyString(const nlohmann::json& parsed, const char* key) {
  if (!parsed.is_object()) return {};
  const auto it = parsed.find(key);
  if (it == parsed.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

// The result refers into value, or to the static null, so it is valid as long as value is neither
// changed nor destroyed.
const nlohmann::json& gf_replyMember(const nlohmann::json& value, const char* key) {
  static const nlohmann::json null;
  if (value.is_null()) return null;
  // at() throws the type error for a value that has no members.
  if (!value.is_object()) return value.at(key);
  const auto it = value.find(key);
  return it == value.end() ? null : *it;
}

bool gf_isEmptyJson(const nlohmann::json& value) {
  return value.is_null() || ((value.is_array() || value.is_object()) && value.empty());
}

int gf_replyPause(const nlohmann::json& parsed, const char* key) {
  if (!parsed.is_object()) return defaultRequestPause;
  const auto it = parsed.find(key);
  if (it == parsed.end()) return defaultRequestPause;
  // Any whole number, also one beyond an int: a huge pause is cut, not thrown away.
  if (it->is_number_unsigned()) {
    const auto value = it->get<std::uint64_t>();
    if (value < 1) return defaultRequestPause;
    // The minimum is taken in 64 bits and narrowed afterwards; narrowing first could turn a huge
    // pause into a small or negative one.
    return static_cast<int>(std::min<std::uint64_t>(value, maxRequestPause));
  }
  if (it->is_number_integer()) {
    const auto value = it->get<std::int64_t>();
    if (value < 1) return defaultRequestPause;
    return static_cast<int>(std::min<std::int64_t>(value, maxRequestPause));
  }
  // A whole number written as a float (3000.0) counts like the integer.
  if (it->is_number_float()) {
    const double value = it->get<double>();
    // A fraction is not rounded: 0.5 and 1500.5 both give the default.
    if (!std::isfinite(value) || std::trunc(value) != value || value < 1) return defaultRequestPause;
    return static_cast<int>(std::min<double>(value, maxRequestPause));
  }
  return defaultRequestPause;
}

namespace {

// The licence as it is sent and as a server may quote it back URL-encoded; empty until the
// first login. Written by the login, read by every thread that logs a service text.
struct MaskedLicence {
  std::mutex mutex;  // a leaf
  std::vector<std::string> forms;
};

// Built at its first use, which the language makes thread-proof, so it exists however early a text
// is logged.
MaskedLicence& lf_maskedLicence() {
  static MaskedLicence masked;
  return masked;
}

// The search goes on behind the inserted mask, since a form made of asterisks would otherwise be
// found in its own replacement for ever. The form must not be empty, as an empty text is found at
// every position; gf_setMaskedLicence stores no empty one.
void lf_maskAll(std::string& text, const std::string& form) {
  constexpr std::string_view mask = "***";
  for (std::size_t at = text.find(form); at != std::string::npos; at = text.find(form, at + mask.size()))
    text.replace(at, form.size(), mask);
}

}  // namespace

// Replaces the forms of an earlier licence; an empty licence leaves nothing to mask. The forms are
// built before the lock is taken, so that logging threads wait just for the move.
void gf_setMaskedLicence(const std::string& licence) {
  std::vector<std::string> forms;
  if (!licence.empty()) {
    forms.push_back(licence);
    const std::string body = gf_formBody({{"x", licence}});
    // Removes the "x=" of the one-field body, which leaves the value as it is sent: for a/b the
    // body is x=a%2Fb and the second form a%2Fb.
    const std::string encoded = body.substr(2);
    if (encoded != licence) forms.push_back(encoded);
  }
  MaskedLicence& masked = lf_maskedLicence();
  std::lock_guard lock(masked.mutex);
  masked.forms = std::move(forms);
}

std::string gf_loggedServerText(std::string_view text) {
  std::string result(text);
  {
    MaskedLicence& masked = lf_maskedLicence();
    std::lock_guard lock(masked.mutex);
    // Masked before the text is cut, because a cut through the licence would leave a part that no
    // longer matches a form.
    for (const std::string& form : masked.forms) lf_maskAll(result, form);
  }
  if (result.size() <= maxLoggedServerText) return result;
  const std::size_t size = result.size();
  // Cut at a character, so that the log line stays valid UTF-8.
  result.resize(gf_cutAtCharacter(result, maxLoggedServerText).size());
  return result + hvl::format("... ({} characters)", size);
}

std::string gf_nowText() { return gf_utcAsctime(os::systemSeconds()); }

// ---- The service session ----

namespace {

void lf_repaintStatusPanel() { gf_invalidateBand(statusPanelBand); }

}  // namespace

// Makes one login with the weather client's handle and gives the GUID to both clients. Status
// changes only when a readable reply has arrived, so the caller's start value shows that none did.
// ServerMessage is likewise left alone without one. It returns after a pause of wrrl, also after a
// failure.
bool requestAuth(int& status, const std::string& licence, std::string* serverMessage, std::string* problem) {
  bool result = false;
  std::string why;
  try {
    // The licence never reaches the log or the window, even where the service quotes it.
    gf_setMaskedLicence(licence);
    const FormFields fields = {{"license", licence}, {"software", "VNTR_P3D_" + programVersion.toString()}};
    const RequestResult request =
        gf_performServiceRequest(weatherClient.easyHandle, weatherClient.sessionReply, "/v4/auth", fields, nullptr);
    if (request.outcome == RequestOutcome::NoHandle) {
      why = "no login request could be made";
    } else if (request.outcome == RequestOutcome::TransportFailure) {
      gf_writeLog(hvl::format("{} Authentication code: {}", gf_nowText(), request.errorText));
      why = hvl::format("the login reply did not arrive ({})", request.errorText);
    } else if (request.outcome == RequestOutcome::Replied) {
      const nlohmann::json parsed = gf_parseReply(weatherClient.sessionReply);
      const std::string message = gf_loggedServerText(gf_replyString(parsed, "message"));
      if (serverMessage != nullptr) *serverMessage = message;
      const std::optional<int> replyStatus = gf_replyInteger(parsed, "status");
      const std::string guid = gf_replyString(parsed, "GUID");
      // Only a 200 with a GUID is a session; anything else would send a made-up GUID.
      if (!replyStatus) {
        status = serviceStatusNoInteger;
        gf_writeLogWarning(
            hvl::format("authentication reply without a status: {}", gf_loggedServerText(weatherClient.sessionReply)));
        why = "the login reply has no status";
      } else if (*replyStatus != 200) {
        status = *replyStatus;
        gf_writeLogWarning(hvl::format("authentication refused, status {}: \"{}\"", *replyStatus, message));
        why = message.empty()
                  ? hvl::format("the service refused the login with status {}", *replyStatus)
                  : hvl::format("the service refused the login with status {} (\"{}\")", *replyStatus, message);
      } else if (guid.empty()) {
        status = *replyStatus;
        gf_writeLogWarning("authentication reply without a GUID: no service session");
        why = "the login reply has no session GUID";
      } else {
        status = *replyStatus;
        // Read before the pause at the end, so a successful login already waits for the time the
        // service asks for; a refused one waits for the former value.
        weatherClient.wrrl = gf_replyPause(parsed, "wrrl");
        const auto server = parsed.find("server");
        gf_writeLog(
            hvl::format("Authenticated at RT server \"{}\"", server != parsed.end() && server->is_string()
                                                                 ? gf_loggedServerText(server->get<std::string>())
                                                                 : std::string("?")));
        weatherClient.setGuid(guid);
        // At once, not after the pause: an exit meanwhile logs out with the traffic client's.
        trafficClient.setGuid(guid);
        // Set once both clients hold the GUID: an exception after this point is logged, but the
        // login still counts.
        result = true;
        mainWindowState.serviceAuthenticated = true;
        lf_repaintStatusPanel();
      }
    }
  } catch (const std::exception& e) {
    gf_writeLogWarning(hvl::format("authentication exception: {}", gf_loggedServerText(e.what())));
    if (!result) why = hvl::format("the login reply could not be read ({})", gf_loggedServerText(e.what()));
  }
  if (problem != nullptr) *problem = result ? std::string() : why;
  // Ends at an exit request like every pause of the feed.
  weatherClient.pauseMilliseconds(weatherClient.wrrl.load());
  return result;
}

// Logs in and sorts the failures. An empty text means success or a pending exit. Refusals the user
// or the service must settle are thrown, and the rest, such as a reply that did not arrive, comes
// back as text so that the caller can go on.
std::string gf_authenticate() {
  std::string problem;
  const std::optional<std::string> licence = os::readServiceKey(problem);
  if (!licence) {
    if (problem.empty()) {
      const std::filesystem::path file = os::serviceKeyFile();
      problem = hvl::format(
          "No RealTraffic licence: put it into the file {} (readable only by you: chmod 600) or into the "
          "environment variable {}",
          file.empty() ? std::string("service_key of the data folder") : file.string(), os::serviceKeyVariable);
    }
    throw UserErrorException(99, problem);
  }
  const std::string url = gf_serviceUrl("/v4/auth");
  // gf_performServiceRequest makes the same test, but would report it as a transport failure; here
  // it ends the login with a message that names the setting.
  if (!gf_isPermittedAddress(url))
    throw UserErrorException(99, hvl::format("The service address \"{}\" (SERVICE_HOST) is refused: https is required",
                                             SERVICE_HOST.value()));

  for (int attempt = 0;; ++attempt) {
    // Set anew for each attempt, so that a 405 from the attempt before cannot be taken for the
    // answer to this one.
    int status = serviceStatusNoReply;
    std::string message;
    std::string problem;
    const bool ok = requestAuth(status, *licence, &message, &problem);
    // Tested before the status, since an exit aborts the login and leaves a failure that is not
    // worth a message.
    if (gf_exitPending()) {
      // The exit logs out what was opened; nothing more is to be said.
      trafficClient.setGuid(weatherClient.guid());
      return {};
    }
    if (!ok && status == 405) {
      gf_showNotice(secondSessionText, true);
      // Attempts count from 0, so 0, 1 and 2 wait and go round again and attempt 3 throws.
      if (attempt >= secondSessionRetries) throw UserErrorException(405, secondSessionText);
      // The service closes a session that was left open after a while: wait and try again,
      // unless the program is asked to end meanwhile.
      const auto deadline = os::clock().steadyNow() + secondSessionWait;
      while (os::clock().steadyNow() < deadline) {
        if (gf_exitPending()) return {};
        os::clock().sleepUntil(std::min(deadline, os::clock().steadyNow() + pauseSlice));
      }
      continue;
    }
    if (!ok && status == 500) throw SysErrorException(500, "No RT database connection");
    const auto withMessage = [&message](const char* text) {
      return message.empty() ? std::string(text) : hvl::format("{} (\"{}\")", text, message);
    };
    if (!ok && status == 402) throw UserErrorException(402, withMessage("The RealTraffic licence has expired"));
    if (!ok && status == 403)
      throw UserErrorException(
          403, withMessage("The RealTraffic licence type does not include the data asked for (for example the "
                           "history or a time shift with a standard licence)"));
    if (!ok && status == 404)
      throw UserErrorException(404, withMessage("The RealTraffic licence is not found; check the licence key"));
    // Without a GUID no request could be made: the session would wait and go on without traffic.
    if (!ok && status == 200)
      throw UserErrorException(200, withMessage("The RealTraffic service accepted the login but sent no session GUID"));
    trafficClient.setGuid(weatherClient.guid());
    return ok ? std::string() : problem;
  }
}

// Logs out the GUID the traffic client holds; without one there is no session to close. Failures
// are logged and not thrown, and the GUID is dropped only on status 200, so a failed logout can be
// tried again.
void gf_deauthenticate() {
  const std::string guid = trafficClient.guid();
  if (guid.empty()) return;
  try {
    // A handle of its own: a reader may still be ending its last request with the client's.
    CURL* handle = nullptr;
    const RequestResult request = gf_performServiceRequest(handle, trafficClient.sessionReply, "/v4/deauth",
                                                           {{"GUID", guid}}, nullptr, AtExit::boundedLogout);
    if (request.outcome == RequestOutcome::TransportFailure) {
      gf_writeLog(hvl::format("{} Deauthentication code: {}", gf_nowText(), request.errorText));
    } else if (request.outcome == RequestOutcome::Replied) {
      const nlohmann::json parsed = gf_parseReply(trafficClient.sessionReply);
      const int status = gf_replyInteger(parsed, "status").value_or(serviceStatusNoInteger);
      if (status == 200) {
        mainWindowState.serviceAuthenticated = false;
        lf_repaintStatusPanel();
        trafficClient.setGuid({});
        gf_writeLog(hvl::format("{} RT server \"{}\"", gf_loggedServerText(gf_replyString(parsed, "message")),
                                gf_loggedServerText(gf_replyString(parsed, "server"))));
      } else {
        gf_writeLogWarning(hvl::format("Deauthentication failed, status: {}", status));
      }
    }
  } catch (const std::exception& e) {
    gf_writeLogWarning(hvl::format("deauthentication exception: {} ", gf_loggedServerText(e.what())));
  }
}

// Raises both flags before waiting, so that the readers wind down side by side and share one
// bound. It returns at the deadline even if a reader still runs; a caller that needs them ended
// must look at readerRunning. The flags stay up until resetSession.
void gf_stopReaders(std::chrono::milliseconds bound) {
  weatherClient.stopRequested = true;
  trafficClient.stopRequested = true;
  os::Clock& clock = os::clock();
  const auto deadline = clock.steadyNow() + bound;
  while (weatherClient.readerRunning.load() || trafficClient.readerRunning.load()) {
    const auto now = clock.steadyNow();
    if (now >= deadline) break;
    clock.sleepUntil(std::min(deadline, now + std::chrono::milliseconds(20)));
  }
}

void lf_logReaderConnected(std::string_view name) { gf_writeLogIndented(hvl::format("{} connected", name)); }

// Moves the collected callsigns and hex ids into the global sets, replacing what was there.
// Copying and clearing happen under one lock, so an entry added by a reader is either in the copy
// or still in the collection afterwards, and is not lost between the two.
void gf_takeSeenAircraft() {
  trafficClient.collectSeen = false;
  std::lock_guard lock(trafficClient.recentMutex);
  seenCallsigns = trafficClient.recentCallsigns;
  trafficClient.recentCallsigns.clear();
  seenHexIds = trafficClient.recentHexIds;
  trafficClient.recentHexIds.clear();
}

void gf_resetFeedClients() {
  trafficClient.resetForRestart();
  weatherClient.resetForRestart();
}

void gf_resetFeedClientsWhole() {
  trafficClient.resetWhole();
  weatherClient.resetWhole();
  seenCallsigns.clear();
  seenHexIds.clear();
}

void gf_setReferencePosition(double lat, double lon) { trafficClient.setReferencePosition(LatLon{lat, lon}); }

}  // namespace hvl
