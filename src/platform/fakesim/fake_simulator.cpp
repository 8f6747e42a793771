/*
 * Plays the simulator's side of the simapi interface in memory, driven by os::clock(). Most client
 * calls take mutex_, pass beginCall, which applies scheduled changes that have fallen due and
 * hands out a packet id, then change an object or the connection and end in record. Replies,
 * exceptions and events are queued per connection and reach the client only when callDispatch
 * hands them to its routine. Frames and once-a-second answers are queued by pumping, which
 * callDispatch, pump and falling-due changes do. Methods ending in Locked, and those under
 * Internals, expect mutex_ to be held already.
 */
#include "platform/fakesim/fake_simulator.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/format.h"
#include "platform/os/atomic_file.h"

namespace hvl::fakesim {
namespace {

using simapi::DataType;
using simapi::Handle;
using simapi::ObjectId;
using simapi::Result;

// Poses keep their angles in radians, while the position given at a creation is in degrees and is
// converted with this.
constexpr double degToRad = 0.017453292519943295;
constexpr double earthRadiusMeters = 6'371'008.8;

// Names are compared in lower case throughout, so clients may write them in any case. The lambda
// takes unsigned char because std::tolower is undefined for negative values.
std::string lower(std::string_view s) {
  std::string r(s);
  std::transform(r.begin(), r.end(), r.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return r;
}

// Great-circle distance by the haversine formula. One degree of latitude gives about 111,195 m.
// The min keeps rounding from pushing the root above 1 for nearly opposite points, where asin
// would return NaN.
double distanceMeters(double lat0, double lon0, double lat1, double lon1) {
  const double p0 = lat0 * degToRad, p1 = lat1 * degToRad;
  const double dp = p1 - p0, dl = (lon1 - lon0) * degToRad;
  const double h =
      std::sin(dp / 2) * std::sin(dp / 2) + std::cos(p0) * std::cos(p1) * std::sin(dl / 2) * std::sin(dl / 2);
  return 2 * earthRadiusMeters * std::asin(std::min(1.0, std::sqrt(h)));
}

// The bytes a datum takes in the packed block of setDataOnSimObject. A stringV has no fixed size
// and counts as 0, so that call has to look for it separately.
std::size_t datumBytes(DataType t) {
  switch (t) {
    case DataType::int64:
    case DataType::float64:
      return 8;
    case DataType::string32:
      return 32;
    case DataType::stringV:
      return 0;  // variable
  }
  return 0;
}

// A variable's value on an object: a number or a text.
struct Value {
  // Selects which of the two fields below counts; the other keeps its default.
  bool isText = false;
  double number = 0.0;
  std::string text;
};

// The pose field a variable names, or null.
double* poseField(Pose& p, const std::string& name) {
  // One table of names serves both directions: answerBlock reads through the pointer and
  // setDataOnSimObject writes through it. The name must already be in lower case, and the pointer
  // is good only as long as p exists.
  if (name == "plane latitude") return &p.lat;
  if (name == "plane longitude") return &p.lon;
  if (name == "plane altitude") return &p.altitude;
  if (name == "plane pitch degrees") return &p.pitch;
  if (name == "plane bank degrees") return &p.bank;
  if (name == "plane heading degrees true") return &p.heading;
  if (name == "vertical speed") return &p.verticalSpeed;
  if (name == "airspeed true") return &p.trueAirspeed;
  return nullptr;
}

}  // namespace

namespace {
// Both conversions below read this table, so a new kind needs a row here as well as a case in
// applyLocked.
constexpr std::pair<ScheduledChange::Kind, std::string_view> scheduledKindNames[] = {
    {ScheduledChange::Kind::quit, "quit"},   {ScheduledChange::Kind::lost, "lost"},
    {ScheduledChange::Kind::stop, "stop"},   {ScheduledChange::Kind::start, "start"},
    {ScheduledChange::Kind::pause, "pause"}, {ScheduledChange::Kind::resume, "resume"},
};
}  // namespace

std::string_view scheduledKindName(ScheduledChange::Kind kind) {
  for (const auto& [k, name] : scheduledKindNames)
    if (k == kind) return name;
  return "?";
}

// The comparison is exact, so "Quit" or an unknown word gives nullopt.
std::optional<ScheduledChange::Kind> scheduledKindFromName(std::string_view name) {
  for (const auto& [k, n] : scheduledKindNames)
    if (n == name) return k;
  return std::nullopt;
}

// A parked aircraft: altitude and ground altitude are equal, and the heading of 90 degrees is
// stored as about 1.571 radians. applyGround leaves the user aircraft alone, so the ground fields
// have to agree here.
AircraftState FakeSimulator::defaultUser() {
  AircraftState u;
  u.title = "Fake Airliner VNTR";
  u.atcId = "PH-VNT";
  u.model = "A320";
  u.pose.lat = 52.308613;
  u.pose.lon = 4.763889;
  u.pose.altitude = -11.0;
  u.pose.heading = 90.0 * degToRad;
  u.groundAltitude = -11.0;
  u.onGround = true;
  return u;
}

// The parameter is moved from at once, so the ids are read from the member settings_. Members are
// initialised in the order of their declaration, which means settings_ has to stay declared before
// them.
FakeSimulator::FakeSimulator(FakeSimSettings settings, AircraftState user)
    : settings_(std::move(settings)),
      nextAiId_(settings_.firstAiObjectId),
      nextPacketId_(settings_.firstPacketId),
      start_(os::clock().steadyNow()),
      simTimeBase_(os::systemSeconds()) {
  FakeObject u;
  u.id = settings_.userObjectId;
  u.isUser = true;
  u.state = std::move(user);
  // Read from u.state, because user has just been moved from.
  u.initial = u.state.pose;
  objects_.emplace(u.id, std::move(u));
}

FakeSimulator::~FakeSimulator() = default;

// ---------------------------------------------------------------------------------------------
// Scripting

void FakeSimulator::setRunning(bool running) {
  // quit takes mutex_ itself, so it has to finish before the lock below is taken.
  if (!running) quit();
  std::lock_guard lock(mutex_);
  running_ = running;
  // Ends a loss, after which handles that were lost but not quit work again. A connection marked
  // quit stays so, and its client has to open a new one.
  if (running) lost_ = false;
}

void FakeSimulator::setFlightRunning(bool running) {
  std::lock_guard lock(mutex_);
  setFlightRunningLocked(running);
}

void FakeSimulator::setFlightRunningLocked(bool running) {
  // Only a real change is announced; setting the same state twice posts one "sim" event, not two.
  if (flightRunning_ == running) return;
  flightRunning_ = running;
  postToSubscribers("sim", running ? 1 : 0);
}

void FakeSimulator::setPaused(bool paused) {
  std::lock_guard lock(mutex_);
  // Posts no event. The flag only decides, through framesFlowing and answersFlowing, whether
  // frames and periodic answers are queued.
  paused_ = paused;
}

void FakeSimulator::setUserAircraft(const AircraftState& state) {
  std::lock_guard lock(mutex_);
  // Replaces the whole state at once, but keeps the object's id, its initial pose and its recorded
  // positions.
  user().state = state;
}

void FakeSimulator::installTitle(std::string title, std::string model) {
  std::lock_guard lock(mutex_);
  // A creation must name a title from this map exactly, case included. Installing a title again
  // replaces its model for later creations only, since each object copies the model.
  installedTitles_[std::move(title)] = std::move(model);
}

void FakeSimulator::setSimTime(std::int64_t secondsSince1970) {
  std::lock_guard lock(mutex_);
  simTimeBase_ = secondsSince1970;
  // Remembers when the time was set, so that simEpochSeconds counts on from here and not from the
  // start.
  simTimeSetAt_ = secondsSinceStart();
}

// Such an aircraft shares the id sequence and the maxAiObjects cap with those the clients create.
// As createdByClient is not set here, applyGround does not adjust it and aiObjects does not list
// it.
ObjectId FakeSimulator::addForeignAircraft(const AircraftState& state) {
  std::lock_guard lock(mutex_);
  FakeObject o;
  o.id = nextAiId_++;
  o.state = state;
  o.initial = state.pose;
  o.createdAt = secondsSinceStart();
  // The id is copied first because o is moved into the map before the event is posted.
  const ObjectId id = o.id;
  objects_.emplace(id, std::move(o));
  postObjectEvent("objectadded", id);
  return id;
}

void FakeSimulator::fireSystemEvent(std::string_view name, std::uint32_t data) {
  std::lock_guard lock(mutex_);
  // Subscriptions are stored in lower case, so the name has to be lowered to match. A name nobody
  // has subscribed to does nothing.
  postToSubscribers(lower(name), data);
}

void FakeSimulator::loadFlight(const std::string& fileName) {
  std::lock_guard lock(mutex_);
  // The setting chooses between two message forms for the same event: a plain one with data 0, or
  // one that carries the file name.
  if (!settings_.flightLoadedAsFilenameMessage) {
    postToSubscribers("flightloaded", 0);
    return;
  }
  for (auto& [h, c] : connections_) {
    if (c.quit) continue;
    for (const auto& [id, name] : c.subscriptions) {
      if (name != "flightloaded") continue;
      auto m = std::make_unique<simapi::RecvEventFilename>();
      m->eventId = id;
      m->fileName = fileName;
      // The length of the name is added to the reported size, so a name of 20 characters makes the
      // message 20 larger than its struct.
      post(c, std::move(m), static_cast<std::uint32_t>(fileName.size()));
    }
  }
}

void FakeSimulator::quit() {
  std::lock_guard lock(mutex_);
  quitLocked();
}

// The quit message has to be queued before the connection is marked, because marked connections
// are skipped from then on. The mark also keeps a second quit from posting again. Messages queued
// earlier stay and can still be dispatched.
void FakeSimulator::quitLocked() {
  running_ = false;
  for (auto& [h, c] : connections_) {
    if (c.quit) continue;
    post(c, std::make_unique<simapi::RecvQuit>());
    c.quit = true;
  }
}

void FakeSimulator::loseConnection() {
  std::lock_guard lock(mutex_);
  loseConnectionLocked();
}

// Unlike a quit, a loss tells the client nothing: the waiting messages vanish and its calls begin
// to fail. It lasts until setRunning(true).
void FakeSimulator::loseConnectionLocked() {
  lost_ = true;
  for (auto& [h, c] : connections_) c.queue.clear();
}

// Takes seconds counted from the construction of the simulator. A time that has already passed is
// accepted and takes effect at the next pump or client call that checks for due changes.
void FakeSimulator::schedule(const ScheduledChange& change) {
  // Written as a negated range so that NaN, for which both comparisons are false, is refused too.
  if (!(change.at >= 0.0 && change.at <= ScheduledChange::maxAt))
    throw std::invalid_argument(
        format("a change is scheduled from 0 to {:.10g} seconds, not {}", ScheduledChange::maxAt, change.at));
  std::lock_guard lock(mutex_);
  // upper_bound places the new change after those of the same time, so changes that fall together
  // are applied in the order they were scheduled.
  const auto later = std::upper_bound(scheduled_.begin(), scheduled_.end(), change,
                                      [](const auto& a, const auto& b) { return a.at < b.at; });
  scheduled_.insert(later, change);
}

void FakeSimulator::pump() {
  std::lock_guard lock(mutex_);
  pumpLocked(os::clock().steadyNow());
}

// pump reads os::clock(), so the clock passed here has to be the one in use there; otherwise the
// step advances nothing the simulator sees.
void FakeSimulator::step(os::ManualClock& clock, std::chrono::nanoseconds d) {
  clock.advance(d);
  pump();
}

// ---------------------------------------------------------------------------------------------
// Observation

std::vector<FakeObject> FakeSimulator::objects() const {
  std::lock_guard lock(mutex_);
  std::vector<FakeObject> r;
  // Includes the user aircraft and, while history is kept, objects already removed. The copies
  // stay usable after the lock is released.
  for (const auto& [id, o] : objects_) r.push_back(o);
  return r;
}

std::optional<FakeObject> FakeSimulator::object(ObjectId id) const {
  std::lock_guard lock(mutex_);
  const auto it = objects_.find(id);
  if (it == objects_.end()) return std::nullopt;
  return it->second;
}

// Leaves out the user aircraft, foreign aircraft and removed objects, so it is the list of what
// the clients have in the scene now.
std::vector<FakeObject> FakeSimulator::aiObjects() const {
  std::lock_guard lock(mutex_);
  std::vector<FakeObject> r;
  for (const auto& [id, o] : objects_)
    if (o.createdByClient && !o.removedAt) r.push_back(o);
  return r;
}

// Counts successful creations over the whole run. Removing an object does not lower it, and a
// refused creation does not raise it.
std::size_t FakeSimulator::clientCreations() const {
  std::lock_guard lock(mutex_);
  return clientCreations_;
}

std::vector<PositionSample> FakeSimulator::positionHistory(ObjectId id) const {
  std::lock_guard lock(mutex_);
  const auto it = objects_.find(id);
  // Also empty for an object that was removed while no history was kept, as it is gone from the
  // map.
  return it == objects_.end() ? std::vector<PositionSample>{} : it->second.positions;
}

std::vector<ReceivedEvent> FakeSimulator::eventsReceived() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<CallRecord> FakeSimulator::callLog() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

// Refusals are recorded even when keepHistory is off, unlike calls, events and positions.
std::vector<Refusal> FakeSimulator::refusals() const {
  std::lock_guard lock(mutex_);
  return refusals_;
}

std::map<std::uint32_t, std::string> FakeSimulator::subscriptions(Handle handle) const {
  std::lock_guard lock(mutex_);
  const auto it = connections_.find(handle);
  return it == connections_.end() ? std::map<std::uint32_t, std::string>{} : it->second.subscriptions;
}

std::vector<Datum> FakeSimulator::definition(Handle handle, std::uint32_t defineId) const {
  std::lock_guard lock(mutex_);
  const auto it = connections_.find(handle);
  if (it == connections_.end()) return {};
  const auto d = it->second.definitions.find(defineId);
  return d == it->second.definitions.end() ? std::vector<Datum>{} : d->second;
}

std::size_t FakeSimulator::openConnections() const {
  std::lock_guard lock(mutex_);
  // A connection that was quit or lost still counts until its client closes it.
  return connections_.size();
}

std::size_t FakeSimulator::queuedMessages(Handle handle) const {
  std::lock_guard lock(mutex_);
  const auto it = connections_.find(handle);
  return it == connections_.end() ? 0 : it->second.queue.size();
}

// Collects one JSON line per happening, source by source, then orders them by time. The lock
// covers only the collecting; sorting and text output work on copies.
std::string FakeSimulator::traceJsonLines() const {
  using nlohmann::json;
  std::vector<std::pair<double, json>> lines;
  // Adds only the place and attitude; the position lines add the two speeds themselves.
  const auto poseJson = [](json& j, const Pose& p) {
    j["lat"] = p.lat;
    j["lon"] = p.lon;
    j["altitude"] = p.altitude;
    j["pitch"] = p.pitch;
    j["bank"] = p.bank;
    j["heading"] = p.heading;
  };
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, o] : objects_) {
      // The user aircraft gets no lines at all, not even for position changes a client has written
      // to it.
      if (o.isUser) continue;
      json c{{"kind", "created"},      {"t", o.createdAt},       {"id", id},
             {"title", o.state.title}, {"atcId", o.state.atcId}, {"byClient", o.createdByClient}};
      poseJson(c, o.initial);
      lines.emplace_back(o.createdAt, std::move(c));
      for (const auto& s : o.positions) {
        json p{{"kind", "position"}, {"t", s.t}, {"id", id}};
        poseJson(p, s.pose);
        p["verticalSpeed"] = s.pose.verticalSpeed;
        p["trueAirspeed"] = s.pose.trueAirspeed;
        lines.emplace_back(s.t, std::move(p));
      }
      for (const auto& e : o.events)
        lines.emplace_back(e.t, json{{"kind", "event"}, {"t", e.t}, {"id", id}, {"event", e.name}, {"data", e.data}});
      for (const auto& plan : o.flightPlans)
        lines.emplace_back(plan.t, json{{"kind", "flightPlan"}, {"t", plan.t}, {"id", id}, {"path", plan.path}});
      if (o.removedAt) lines.emplace_back(*o.removedAt, json{{"kind", "removed"}, {"t", *o.removedAt}, {"id", id}});
    }
    for (const auto& r : connectionLog_) {
      lines.emplace_back(r.openedAt, json{{"kind", "connected"}, {"t", r.openedAt}, {"client", r.client}});
      // A connection that is still open has a "connected" line only.
      if (r.closedAt)
        lines.emplace_back(*r.closedAt, json{{"kind", "disconnected"}, {"t", *r.closedAt}, {"client", r.client}});
    }
    for (const auto& c : applied_)
      lines.emplace_back(c.at, json{{"kind", "scheduled"}, {"t", c.at}, {"change", scheduledKindName(c.kind)}});
    for (const auto& r : refusals_)
      lines.emplace_back(r.t, json{{"kind", "refused"},
                                   {"t", r.t},
                                   {"title", r.title},
                                   {"atcId", r.tailNumber},
                                   {"packetId", r.packetId},
                                   {"exception", r.exception}});
  }
  // The sort must be stable: lines with equal times keep the order above, so an object's "created"
  // line stays ahead of a position or removal at the same instant.
  std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string out;
  for (const auto& [t, j] : lines) {
    // An indent of -1 keeps each object on one line. With replace, bytes in a title or name that
    // are not valid UTF-8 become replacement characters, where the default would throw and lose
    // the whole trace.
    out += j.dump(-1, ' ', false, json::error_handler_t::replace);
    out += '\n';
  }
  return out;
}

bool FakeSimulator::writeTrace(const std::filesystem::path& path) const {
  return os::writeFileAtomically(path, traceJsonLines());
}

// ---------------------------------------------------------------------------------------------
// Internals (mutex_ held)

double FakeSimulator::secondsSinceStart() const {
  // The times in the histories and the trace are counted this way, on the steady clock, so
  // setSimTime does not shift them.
  return std::chrono::duration<double>(os::clock().steadyNow() - start_).count();
}

// The simulated clock runs at real speed from the last time set, in whole seconds. With 1000 set
// at 5 s after the start, the result at 7.9 s is 1000 + floor(2.9) = 1002.
std::int64_t FakeSimulator::simEpochSeconds() const {
  return simTimeBase_ + static_cast<std::int64_t>(std::floor(secondsSinceStart() - simTimeSetAt_));
}

// The constructor inserts this object and aiRemoveObject refuses to remove it, so at() finds it.
FakeObject& FakeSimulator::user() { return objects_.at(settings_.userObjectId); }

// Accepts the simulator's general id for the user aircraft as well as the configured one. Callers
// that store or report an id should therefore take it from the object found. Unknown and removed
// objects both give null.
FakeObject* FakeSimulator::findLiving(ObjectId id) {
  if (id == simapi::OBJECT_ID_USER) id = settings_.userObjectId;
  const auto it = objects_.find(id);
  if (it == objects_.end() || it->second.removedAt) return nullptr;
  return &it->second;
}

// Foreign aircraft count as well, so they use up room under the cap.
std::size_t FakeSimulator::livingAiCount() const {
  return static_cast<std::size_t>(std::count_if(
      objects_.begin(), objects_.end(), [](const auto& kv) { return !kv.second.isUser && !kv.second.removedAt; }));
}

// With a fixed ground elevation, derives height and ground contact of client-created aircraft from
// their altitude. With ground at 100 feet, a resting height of 10 and a margin of 1, an altitude
// of 110.5 gives a height of 10.5, which is within 11 and so on the ground. Without the setting
// the values written stay as they are.
void FakeSimulator::applyGround(FakeObject& o) const {
  if (!settings_.groundElevationFeet || !o.createdByClient) return;
  const double ground = *settings_.groundElevationFeet;
  o.state.groundAltitude = ground;
  o.state.heightAboveGround = o.state.pose.altitude - ground;
  o.state.onGround = o.state.heightAboveGround <= settings_.staticCgToGroundFeet + settings_.onGroundMarginFeet;
}

// The common entry of client calls. Null means the call has to fail, and no packet id is used
// then.
FakeSimulator::Connection* FakeSimulator::beginCall(Handle handle) {
  // Due changes come first, so a call made after a scheduled quit or loss fails even if nobody has
  // pumped in between.
  applyDueChangesLocked(os::clock().steadyNow());
  if (lost_) return nullptr;
  const auto it = connections_.find(handle);
  if (it == connections_.end() || it->second.quit) return nullptr;
  // The ids come from one sequence for all connections, so those of a single client can have gaps
  // when others call in between.
  it->second.lastPacketId = nextPacketId_++;
  return &it->second;
}

// Logs the call and hands the result back, so that callers can end with it. A call answered by an
// exception message is logged as ok, since the exception arrives separately in the queue.
Result FakeSimulator::record(Handle handle, std::string name, std::string detail, Result result) {
  CallRecord r;
  r.handle = handle;
  r.name = std::move(name);
  r.detail = std::move(detail);
  r.result = result;
  const auto it = connections_.find(handle);
  // Failed calls are logged without a packet id, and so is close, whose connection is already gone
  // from the map.
  if (result == Result::ok && it != connections_.end()) r.packetId = it->second.lastPacketId;
  if (settings_.keepHistory) calls_.push_back(std::move(r));
  return result;
}

template <class T>
void FakeSimulator::post(Connection& c, std::unique_ptr<T> message, std::uint32_t extra) {
  Queued q;
  // The size comes from the static type T, so callers must pass the concrete message type and not
  // a base pointer. Data of variable length is added through extra.
  q.size = static_cast<std::uint32_t>(sizeof(T)) + extra;
  q.message = std::move(message);
  c.queue.push_back(std::move(q));
}

void FakeSimulator::postException(Connection& c, std::uint32_t code, std::uint32_t index) {
  auto m = std::make_unique<simapi::RecvException>();
  m->exception = code;
  // Lets the client match the exception to its call by the number getLastSentPacketId gave it.
  m->sendId = c.lastPacketId;
  m->index = index;
  post(c, std::move(m));
}

// The event name must be in lower case already. An event subscribed under two ids is delivered
// twice, once with each id.
void FakeSimulator::postToSubscribers(std::string_view eventName, std::uint32_t data) {
  for (auto& [h, c] : connections_) {
    if (c.quit) continue;
    for (const auto& [id, name] : c.subscriptions) {
      if (name != eventName) continue;
      auto m = std::make_unique<simapi::RecvEvent>();
      m->eventId = id;
      m->data = data;
      post(c, std::move(m));
    }
  }
}

// Goes to every subscribed connection that has not quit, including the one whose own call created
// or removed the object.
void FakeSimulator::postObjectEvent(std::string_view eventName, ObjectId objectId) {
  for (auto& [h, c] : connections_) {
    if (c.quit) continue;
    for (const auto& [id, name] : c.subscriptions) {
      if (name != eventName) continue;
      auto m = std::make_unique<simapi::RecvEventObjectAddRemove>();
      m->eventId = id;
      m->data = objectId;
      m->objectType = simapi::SimObjectType::aircraft;
      post(c, std::move(m));
    }
  }
}

bool FakeSimulator::framesFlowing() const {
  // The two conditions are independent: while the flight is stopped and also paused, both settings
  // have to allow frames.
  return (flightRunning_ || settings_.framesWhileFlightNotRunning) && (!paused_ || settings_.framesWhilePaused);
}

bool FakeSimulator::answersFlowing() const {
  return (flightRunning_ || settings_.periodicAnswersWhileFlightNotRunning) &&
         (!paused_ || settings_.periodicAnswersWhilePaused);
}

// Works off the sorted list until the first change that lies in the future. Each change takes
// effect at its own time and not at the time of the pump, however late that comes.
void FakeSimulator::applyDueChangesLocked(TimePoint now) {
  while (!scheduled_.empty()) {
    const ScheduledChange change = scheduled_.front();
    const TimePoint due =
        start_ + std::chrono::duration_cast<TimePoint::duration>(std::chrono::duration<double>(change.at));
    if (due > now) return;
    scheduled_.erase(scheduled_.begin());
    // Messages due before the change are queued under the old state first. With a pause at 2 s and
    // a pump at 5 s, frames up to 2 s still arrive, within the catch-up limit, and later ones are
    // dropped.
    pumpFramesAndAnswersLocked(due);
    applyLocked(change);
  }
}

void FakeSimulator::applyLocked(const ScheduledChange& change) {
  // The trace shows the change at its scheduled time, even if it was applied later.
  applied_.push_back(change);
  switch (change.kind) {
    case ScheduledChange::Kind::quit:
      quitLocked();
      break;
    case ScheduledChange::Kind::lost:
      loseConnectionLocked();
      break;
    case ScheduledChange::Kind::stop:
      setFlightRunningLocked(false);
      break;
    case ScheduledChange::Kind::start:
      setFlightRunningLocked(true);
      break;
    case ScheduledChange::Kind::pause:
      paused_ = true;
      break;
    case ScheduledChange::Kind::resume:
      paused_ = false;
      break;
  }
}

// The changes have to come first; they pump up to their own times, and the second step covers the
// rest up to now.
void FakeSimulator::pumpLocked(TimePoint now) {
  applyDueChangesLocked(now);
  pumpFramesAndAnswersLocked(now);
}

// Merges the frames and periodic answers of each connection in order of their due times, so that
// the queue reads as if it had been filled continuously.
void FakeSimulator::pumpFramesAndAnswersLocked(TimePoint now) {
  if (lost_) return;
  // At most 1000 frames per second, so that no rate can make the loop below endless.
  const auto framePeriod = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(1.0 / std::clamp(settings_.frameRate, 0.001, 1000.0)));
  const auto second = std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::seconds(1));
  const int catchUp = std::max(settings_.maxCatchUpFrames, 1);
  for (auto& [h, c] : connections_) {
    if (c.quit) continue;
    const bool wantsFrames = std::any_of(c.subscriptions.begin(), c.subscriptions.end(),
                                         [](const auto& kv) { return kv.second == "frame"; });
    // After a long gap only the last frames are made up. At 20 frames per second with a limit of 3
    // and now at 10 s, an old due time becomes 9.9 s, giving frames at 9.9, 9.95 and 10 s.
    if (wantsFrames && now - c.nextFrame > framePeriod * catchUp) c.nextFrame = now - framePeriod * (catchUp - 1);
    // A request more than five seconds behind gets a single answer now. One that is three seconds
    // behind still catches up, with four answers.
    for (auto& p : c.periodic)
      if (now - p.nextDue > second * 5) p.nextDue = now;
    // Each round handles the earliest due item and moves its due time on by a positive period,
    // which is what ends the loop.
    for (;;) {
      TimePoint due = TimePoint::max();
      Periodic* next = nullptr;
      for (auto& p : c.periodic)
        if (p.nextDue < due) due = p.nextDue, next = &p;
      // A frame wins a tie with an answer. With neither frames nor periodic requests, due stays at
      // its maximum and the loop breaks; so next is set whenever the answer branch below is
      // reached.
      const bool frameFirst = wantsFrames && c.nextFrame <= due;
      if (frameFirst) due = c.nextFrame;
      if (due > now) break;
      if (frameFirst) {
        c.nextFrame += framePeriod;
        // The due time has already moved on, so frames that fall into a pause are dropped and not
        // delivered after it.
        if (!framesFlowing()) continue;
        for (const auto& [id, name] : c.subscriptions) {
          if (name != "frame") continue;
          auto m = std::make_unique<simapi::RecvEventFrame>();
          m->eventId = id;
          m->frameRate = static_cast<float>(settings_.frameRate);
          post(c, std::move(m));
        }
      } else {
        next->nextDue += second;
        if (!answersFlowing()) continue;
        // A removed object is passed over in silence; its request stays in the list.
        if (const FakeObject* o = findLiving(next->objectId)) answer(c, next->requestId, next->defineId, *o);
      }
    }
  }
}

// Packs the variables in the order and types of the definition. A single unknown name gives
// nullopt for the whole block, so a client never gets a partial one.
std::optional<std::vector<std::byte>> FakeSimulator::answerBlock(const std::vector<Datum>& def,
                                                                 const FakeObject& o) const {
  using namespace std::chrono;
  simapi::DataWriter w;
  const std::int64_t epoch = simEpochSeconds();
  // Splits the time into a day and the seconds within it. An epoch of 90,061 is one day and 3,661
  // seconds: zulu time 3661, day of year 2, year 1970.
  const sys_days days = floor<std::chrono::days>(sys_seconds(seconds(epoch)));
  const year_month_day ymd(days);
  const sys_days yearStart = sys_days(ymd.year() / January / 1);
  for (const auto& d : def) {
    const std::string n = lower(d.name);
    Value v;
    // poseField needs a pose it could write to, and o is const, so it gets a copy.
    Pose pose = o.state.pose;
    // Built-in names are looked up before the object's own values. Other names are known only once
    // setDataOnSimObject has written them to this object.
    if (const double* f = poseField(pose, n)) v.number = *f;
    else if (n == "plane alt above ground") v.number = o.state.heightAboveGround;
    else if (n == "ground altitude") v.number = o.state.groundAltitude;
    else if (n == "ground velocity") v.number = o.state.groundSpeed;
    else if (n == "sim on ground") v.number = o.state.onGround ? 1 : 0;
    else if (n == "light states" || n == "light on states") v.number = static_cast<double>(o.state.lights);
    else if (n == "zulu time") v.number = static_cast<double>(epoch - sys_seconds(days).time_since_epoch().count());
    else if (n == "zulu day of year") v.number = static_cast<double>((days - yearStart).count() + 1);
    else if (n == "zulu year") v.number = static_cast<int>(ymd.year());
    else if (n == "static cg to ground") v.number = settings_.staticCgToGroundFeet;
    else if (n == "static pitch") v.number = settings_.staticPitchRadians;
    else if (n == "title") v.isText = true, v.text = o.state.title;
    else if (n == "atc id") v.isText = true, v.text = o.state.atcId;
    else if (n == "atc model") v.isText = true, v.text = o.state.model;
    else if (const auto it = o.values.find(n); it != o.values.end()) v.number = it->second;
    else return std::nullopt;  // a variable this simulator does not know
    // The client chooses the type: a text asked for as a number gives 0, a number asked for as a
    // string gives an empty one, and int64 cuts off the fraction, so 3.9 becomes 3.
    switch (d.type) {
      case DataType::float64:
        w.float64(v.isText ? 0.0 : v.number);
        break;
      case DataType::int64:
        w.int64(v.isText ? 0 : static_cast<std::int64_t>(v.number));
        break;
      case DataType::string32:
        w.string32(v.isText ? v.text : std::string{});
        break;
      case DataType::stringV:
        w.stringV(v.isText ? v.text : std::string{});
        break;
    }
  }
  return w.take();
}

// A missing definition is passed over in silence, which is what happens to a periodic request
// after clearDataDefinition. An unknown variable gives an exception instead.
void FakeSimulator::answer(Connection& c, std::uint32_t requestId, std::uint32_t defineId, const FakeObject& o) {
  const auto def = c.definitions.find(defineId);
  if (def == c.definitions.end()) return;
  auto block = answerBlock(def->second, o);
  if (!block) {
    postException(c, simapi::EXCEPTION_UNRECOGNIZED_ID, 2);
    return;
  }
  auto m = std::make_unique<simapi::RecvSimObjectData>();
  m->requestId = requestId;
  m->objectId = o.id;
  m->defineId = defineId;
  m->defineCount = static_cast<std::uint32_t>(def->second.size());
  m->data = std::move(*block);
  // Read before the call below, since m is empty once it has been moved into the argument.
  const auto extra = static_cast<std::uint32_t>(m->data.size());
  post(c, std::move(m), extra);
}

// ---------------------------------------------------------------------------------------------
// simapi::Simulator

Result FakeSimulator::open(Handle& handle, std::string_view clientName, std::uint32_t configIndex) {
  std::lock_guard lock(mutex_);
  const std::string detail = format("{} {}", clientName, configIndex);
  // beginCall cannot be used, as there is no connection yet, so due changes are applied here.
  applyDueChangesLocked(os::clock().steadyNow());
  if (!running_ || lost_) {
    handle = simapi::nullHandle;
    return record(simapi::nullHandle, "open", detail, Result::fail);
  }
  handle = nextHandle_++;
  connectionLog_.push_back({handle, std::string(clientName), secondsSinceStart(), std::nullopt});
  Connection& c = connections_[handle];
  // Opening uses a packet id too, so getLastSentPacketId has a value from the start.
  c.lastPacketId = nextPacketId_++;
  c.nextFrame = os::clock().steadyNow();
  auto m = std::make_unique<simapi::RecvOpen>();
  m->applicationName = settings_.applicationName;
  m->applicationVersionMajor = settings_.applicationVersionMajor;
  m->applicationVersionMinor = settings_.applicationVersionMinor;
  m->applicationBuildMajor = settings_.applicationBuildMajor;
  m->applicationBuildMinor = settings_.applicationBuildMinor;
  m->simConnectVersionMajor = settings_.simConnectVersionMajor;
  m->simConnectVersionMinor = settings_.simConnectVersionMinor;
  // This is the first message in the new queue, ahead of any event the client can subscribe to.
  post(c, std::move(m));
  return record(handle, "open", detail, Result::ok);
}

// Works after a quit or a loss as well, so a client can give up its handle in any state. Messages
// still queued are discarded with the connection.
Result FakeSimulator::close(Handle handle) {
  std::lock_guard lock(mutex_);
  applyDueChangesLocked(os::clock().steadyNow());
  const auto it = connections_.find(handle);
  if (it == connections_.end()) return record(handle, "close", {}, Result::fail);
  connections_.erase(it);
  for (auto& r : connectionLog_)
    if (r.handle == handle) r.closedAt = secondsSinceStart();
  // The connection is gone even when a failure is reported, so closing the same handle again fails
  // as unknown.
  return record(handle, "close", {}, lost_ && settings_.closeFailsAfterLostConnection ? Result::fail : Result::ok);
}

// Queues what is due and then passes the waiting messages to the routine one by one. After a quit
// it still returns ok while messages remain, so the client sees the quit message, and fails from
// the next call on. Dispatches are not logged.
Result FakeSimulator::callDispatch(Handle handle, simapi::DispatchProc proc, void* context) {
  std::size_t count = 0;
  {
    std::lock_guard lock(mutex_);
    const TimePoint now = os::clock().steadyNow();
    // Comes before the checks, so a loss that is due now already fails this call. pumpLocked then
    // looks again with the same time and finds no more changes.
    applyDueChangesLocked(now);
    const auto it = connections_.find(handle);
    if (lost_ || it == connections_.end() || proc == nullptr) return Result::fail;
    pumpLocked(now);
    count = it->second.queue.size();
    if (count == 0 && it->second.quit) return Result::fail;
  }
  // Only the messages queued now; the routine runs with the lock released and may call back.
  for (std::size_t i = 0; i < count; ++i) {
    Queued q;
    {
      std::lock_guard lock(mutex_);
      // Looked up anew for each message, because the routine may have closed the connection in the
      // meantime.
      const auto it = connections_.find(handle);
      if (lost_ || it == connections_.end() || it->second.queue.empty()) break;
      // The message is moved out of the queue so that it outlives a close made inside the routine.
      // It is destroyed after the round, so the routine must not keep the pointer.
      q = std::move(it->second.queue.front());
      it->second.queue.pop_front();
    }
    proc(q.message.get(), q.size, context);
  }
  return Result::ok;
}

Result FakeSimulator::subscribeToSystemEvent(Handle handle, std::uint32_t eventId, std::string_view eventName) {
  static const char* const known[] = {"sim",          "objectadded", "objectremoved", "frame", "positionchanged",
                                      "flightloaded", "pause",       "1sec",          "4sec",  "6hz",
                                      "simstart",     "simstop"};
  std::lock_guard lock(mutex_);
  const std::string detail = format("{} {}", eventId, eventName);
  const std::string name = lower(eventName);
  Connection* c = beginCall(handle);
  // An unknown event name fails the call itself, whereas an unknown object or definition in other
  // calls returns ok and queues an exception.
  if (c == nullptr || std::find(std::begin(known), std::end(known), name) == std::end(known))
    return record(handle, "subscribeToSystemEvent", detail, Result::fail);
  // Subscribing an id that is already in use replaces its event.
  c->subscriptions[eventId] = name;
  // Frames count from now, so the time before the subscription causes no burst.
  if (name == "frame") c->nextFrame = os::clock().steadyNow();
  // With this setting the client learns the current state at once; otherwise it has to wait for
  // the next change.
  if (name == "sim" && settings_.simStateOnSubscribe) {
    auto m = std::make_unique<simapi::RecvEvent>();
    m->eventId = eventId;
    m->data = flightRunning_ ? 1 : 0;
    post(*c, std::move(m));
  }
  return record(handle, "subscribeToSystemEvent", detail, Result::ok);
}

Result FakeSimulator::unsubscribeFromSystemEvent(Handle handle, std::uint32_t eventId) {
  std::lock_guard lock(mutex_);
  Connection* c = beginCall(handle);
  if (c == nullptr) return record(handle, "unsubscribeFromSystemEvent", format("{}", eventId), Result::fail);
  // An id that was not subscribed is accepted without an exception.
  c->subscriptions.erase(eventId);
  return record(handle, "unsubscribeFromSystemEvent", format("{}", eventId), Result::ok);
}

Result FakeSimulator::addToDataDefinition(Handle handle, std::uint32_t defineId, std::string_view datumName,
                                          std::string_view unitsName, DataType type, float epsilon,
                                          std::int32_t datumId) {
  std::lock_guard lock(mutex_);
  const std::string detail =
      format("{} {} {} {} {} {}", defineId, datumName, unitsName, static_cast<int>(type), epsilon, datumId);
  Connection* c = beginCall(handle);
  if (c == nullptr) return record(handle, "addToDataDefinition", detail, Result::fail);
  // Each call appends, so the order of the calls is the layout of the data block. The name is not
  // checked here; an unknown one shows up only when an answer is built.
  c->definitions[defineId].push_back(Datum{std::string(datumName), std::string(unitsName), type});
  return record(handle, "addToDataDefinition", detail, Result::ok);
}

Result FakeSimulator::clearDataDefinition(Handle handle, std::uint32_t defineId) {
  std::lock_guard lock(mutex_);
  Connection* c = beginCall(handle);
  if (c == nullptr) return record(handle, "clearDataDefinition", format("{}", defineId), Result::fail);
  // Periodic requests that use the definition stay in place but fall silent until it is defined
  // again.
  c->definitions.erase(defineId);
  return record(handle, "clearDataDefinition", format("{}", defineId), Result::ok);
}

Result FakeSimulator::requestDataOnSimObject(Handle handle, std::uint32_t requestId, std::uint32_t defineId,
                                             ObjectId objectId, simapi::Period period) {
  std::lock_guard lock(mutex_);
  const std::string detail = format("{} {} {} {}", requestId, defineId, objectId, static_cast<int>(period));
  Connection* c = beginCall(handle);
  if (c == nullptr) return record(handle, "requestDataOnSimObject", detail, Result::fail);
  // The old request of this id ends before the new one is checked, so it is gone even if the new
  // one is refused. A period other than once or second therefore just stops it.
  std::erase_if(c->periodic, [&](const Periodic& p) { return p.requestId == requestId; });
  const FakeObject* o = findLiving(objectId);
  if (o == nullptr || !c->definitions.contains(defineId)) {
    postException(*c, simapi::EXCEPTION_UNRECOGNIZED_ID, o == nullptr ? 4 : 3);
  } else if (period == simapi::Period::once) {
    answer(*c, requestId, defineId, *o);
  } else if (period == simapi::Period::second) {
    // Keeps the object's real id and is due at once: the first answer comes with the next pump and
    // the others a second apart.
    c->periodic.push_back(Periodic{requestId, defineId, o->id, os::clock().steadyNow()});
  }
  return record(handle, "requestDataOnSimObject", detail, Result::ok);
}

Result FakeSimulator::requestDataOnSimObjectType(Handle handle, std::uint32_t requestId, std::uint32_t defineId,
                                                 std::uint32_t radiusMeters, simapi::SimObjectType type) {
  std::lock_guard lock(mutex_);
  const std::string detail = format("{} {} {} {}", requestId, defineId, radiusMeters, static_cast<int>(type));
  Connection* c = beginCall(handle);
  if (c == nullptr) return record(handle, "requestDataOnSimObjectType", detail, Result::fail);
  const auto def = c->definitions.find(defineId);
  if (def == c->definitions.end()) {
    postException(*c, simapi::EXCEPTION_UNRECOGNIZED_ID, 2);
    return record(handle, "requestDataOnSimObjectType", detail, Result::ok);
  }
  // The call counts as accepted but stays unanswered, so a client can be made to wait in vain.
  if (!settings_.answerRangeRequests) return record(handle, "requestDataOnSimObjectType", detail, Result::ok);
  // A radius above the configured maximum is quietly reduced to it.
  const double radius = std::min(radiusMeters, settings_.maxRadiusMeters);
  const Pose& u = user().state.pose;
  // The answers are collected first because each has to carry the total number.
  std::vector<std::unique_ptr<simapi::RecvSimObjectDataByType>> answers;
  for (const auto& [id, o] : objects_) {
    if (o.removedAt) continue;
    // A request for type user gets the user aircraft alone. Any other type gets all other objects,
    // with the user aircraft added only if rangeIncludesUser is set.
    const bool wanted = o.isUser ? (settings_.rangeIncludesUser || type == simapi::SimObjectType::user)
                                 : type != simapi::SimObjectType::user;
    if (!wanted || distanceMeters(u.lat, u.lon, o.state.pose.lat, o.state.pose.lon) > radius) continue;
    auto block = answerBlock(def->second, o);
    // An object lacking one of the variables is left out, without an exception, so the others are
    // still reported.
    if (!block) continue;
    auto m = std::make_unique<simapi::RecvSimObjectDataByType>();
    m->requestId = requestId;
    m->objectId = o.id;
    m->defineId = defineId;
    m->defineCount = static_cast<std::uint32_t>(def->second.size());
    m->data = std::move(*block);
    answers.push_back(std::move(m));
  }
  // With this setting an empty result is told by one message numbered 0 of 0; without it the
  // client hears nothing.
  if (answers.empty() && settings_.emptyRangeAnswer) {
    auto m = std::make_unique<simapi::RecvSimObjectDataByType>();
    m->requestId = requestId;
    m->defineId = defineId;
    m->entryNumber = 0;
    m->outOf = 0;
    post(*c, std::move(m));
  }
  const auto outOf = static_cast<std::uint32_t>(answers.size());
  for (std::uint32_t i = 0; i < outOf; ++i) {
    // Numbered from 1, so of three answers the last is 3 of 3 and the client can tell that the set
    // is complete.
    answers[i]->entryNumber = i + 1;
    answers[i]->outOf = outOf;
    const auto extra = static_cast<std::uint32_t>(answers[i]->data.size());
    post(*c, std::move(answers[i]), extra);
  }
  return record(handle, "requestDataOnSimObjectType", detail, Result::ok);
}

Result FakeSimulator::setDataOnSimObject(Handle handle, std::uint32_t defineId, ObjectId objectId, std::uint32_t flags,
                                         std::uint32_t arrayCount, std::uint32_t unitSize, const void* data) {
  std::lock_guard lock(mutex_);
  const std::string detail = format("{} {} {} {} {}", defineId, objectId, flags, arrayCount, unitSize);
  Connection* c = beginCall(handle);
  if (c == nullptr || data == nullptr) return record(handle, "setDataOnSimObject", detail, Result::fail);
  FakeObject* o = findLiving(objectId);
  const auto def = c->definitions.find(defineId);
  if (o == nullptr || def == c->definitions.end()) {
    postException(*c, simapi::EXCEPTION_UNRECOGNIZED_ID, o == nullptr ? 2 : 1);
    return record(handle, "setDataOnSimObject", detail, Result::ok);
  }
  // The block must match the definition exactly: three float64 and one string32 make 3 * 8 + 32 =
  // 56 bytes.
  std::size_t expected = 0;
  bool variable = false;
  for (const auto& d : def->second) {
    expected += datumBytes(d.type);
    variable = variable || d.type == DataType::stringV;
  }
  // Checked before anything is read, so a wrong size changes nothing on the object. An arrayCount
  // of 0 and one of 1 both mean a single block.
  if (variable || arrayCount > 1 || unitSize != expected) {
    postException(*c, simapi::EXCEPTION_INVALID_DATA_SIZE, 6);
    return record(handle, "setDataOnSimObject", detail, Result::ok);
  }
  const std::vector<std::byte> bytes(static_cast<const std::byte*>(data),
                                     static_cast<const std::byte*>(data) + unitSize);
  simapi::DataReader r(bytes);
  bool moved = false;
  for (const auto& d : def->second) {
    const std::string n = lower(d.name);
    if (d.type == DataType::string32) {
      // The text has to be read even when its name is not used, or the reader would stand at the
      // wrong place for the next datum.
      const std::string s = r.string32();
      if (n == "atc id") o->state.atcId = s;
      continue;
    }
    const double v = d.type == DataType::int64 ? static_cast<double>(r.int64()) : r.float64();
    if (double* f = poseField(o->state.pose, n)) {
      *f = v;
      moved = true;
    } else if (n == "sim on ground") {
      o->state.onGround = v != 0;
    } else if (n == "plane alt above ground") {
      o->state.heightAboveGround = v;
    } else if (n == "ground velocity") {
      o->state.groundSpeed = v;
    } else if (n == "light states" || n == "light on states") {
      o->state.lights = static_cast<std::int64_t>(v);
    } else {
      // Any other name becomes a value of this object, which answerBlock then finds under the same
      // lower-case name.
      o->values[n] = v;
      if (settings_.keepHistory) o->valueHistory.push_back(ValueSample{secondsSinceStart(), n, v});
    }
  }
  // Runs after the whole block, so with a fixed ground elevation the computed height and ground
  // contact replace those the client has just written.
  applyGround(*o);
  // One sample per call, however many pose fields it wrote; a call that sets only lights or other
  // values adds none.
  if (moved && settings_.keepHistory) o->positions.push_back(PositionSample{secondsSinceStart(), o->state.pose});
  return record(handle, "setDataOnSimObject", detail, Result::ok);
}

Result FakeSimulator::mapClientEventToSimEvent(Handle handle, std::uint32_t eventId, std::string_view eventName) {
  std::lock_guard lock(mutex_);
  const std::string detail = format("{} {}", eventId, eventName);
  Connection* c = beginCall(handle);
  if (c == nullptr) return record(handle, "mapClientEventToSimEvent", detail, Result::fail);
  // The name is kept as written and not checked. Mapping the id again replaces the name for later
  // events.
  c->mappedEvents[eventId] = std::string(eventName);
  return record(handle, "mapClientEventToSimEvent", detail, Result::ok);
}

Result FakeSimulator::addClientEventToNotificationGroup(Handle handle, std::uint32_t groupId, std::uint32_t eventId,
                                                        bool maskable) {
  std::lock_guard lock(mutex_);
  const std::string detail = format("{} {} {}", groupId, eventId, maskable ? 1 : 0);
  Connection* c = beginCall(handle);
  if (c == nullptr) return record(handle, "addClientEventToNotificationGroup", detail, Result::fail);
  // An event has to be mapped before it can join a group; otherwise the group is left as it was
  // and an exception is queued.
  if (!c->mappedEvents.contains(eventId)) postException(*c, simapi::EXCEPTION_UNRECOGNIZED_ID, 2);
  else c->groups[groupId][eventId] = maskable;
  return record(handle, "addClientEventToNotificationGroup", detail, Result::ok);
}

Result FakeSimulator::setNotificationGroupPriority(Handle handle, std::uint32_t groupId, std::uint32_t priority) {
  std::lock_guard lock(mutex_);
  const std::string detail = format("{} {}", groupId, priority);
  Connection* c = beginCall(handle);
  if (c == nullptr) return record(handle, "setNotificationGroupPriority", detail, Result::fail);
  c->groupPriorities[groupId] = priority;
  return record(handle, "setNotificationGroupPriority", detail, Result::ok);
}

Result FakeSimulator::transmitClientEvent(Handle handle, ObjectId objectId, std::uint32_t eventId, std::uint32_t data,
                                          std::uint32_t groupId, std::uint32_t flags) {
  std::lock_guard lock(mutex_);
  const std::string detail = format("{} {} {} {} {}", objectId, eventId, data, groupId, flags);
  Connection* c = beginCall(handle);
  if (c == nullptr) return record(handle, "transmitClientEvent", detail, Result::fail);
  FakeObject* o = findLiving(objectId);
  const auto mapped = c->mappedEvents.find(eventId);
  if (o == nullptr || mapped == c->mappedEvents.end()) {
    postException(*c, simapi::EXCEPTION_UNRECOGNIZED_ID, o == nullptr ? 1 : 2);
    return record(handle, "transmitClientEvent", detail, Result::ok);
  }
  // The event is only recorded and does not change the aircraft. The name is copied as mapped now,
  // so a later mapping does not alter the record.
  const ReceivedEvent e{secondsSinceStart(), o->id, eventId, mapped->second, data, groupId};
  if (settings_.keepHistory) {
    o->events.push_back(e);
    events_.push_back(e);
  }
  return record(handle, "transmitClientEvent", detail, Result::ok);
}

Result FakeSimulator::aiCreateNonATCAircraft(Handle handle, std::string_view containerTitle,
                                             std::string_view tailNumber, const simapi::InitPosition& position,
                                             std::uint32_t requestId) {
  std::lock_guard lock(mutex_);
  const std::string detail =
      format("\"{}\" \"{}\" {} {} {}", containerTitle, tailNumber, position.latitude, position.longitude, requestId);
  Connection* c = beginCall(handle);
  if (c == nullptr) return record(handle, "aiCreateNonATCAircraft", detail, Result::fail);
  // Accepted, but neither an object nor a message follows, which lets a client meet a creation
  // that never completes.
  if (!settings_.answerCreations) return record(handle, "aiCreateNonATCAircraft", detail, Result::ok);
  const auto title = installedTitles_.find(std::string(containerTitle));
  std::uint32_t refusal = 0;
  // The title is checked before the cap, so an unknown title reports a failed creation even when
  // the scene is full.
  if (title == installedTitles_.end()) refusal = simapi::EXCEPTION_CREATE_OBJECT_FAILED;
  else if (static_cast<long long>(livingAiCount()) >= settings_.maxAiObjects) refusal = settings_.capExceptionCode;
  if (refusal != 0) {
    postException(*c, refusal, 1);
    refusals_.push_back(
        Refusal{secondsSinceStart(), std::string(containerTitle), std::string(tailNumber), c->lastPacketId, refusal});
    return record(handle, "aiCreateNonATCAircraft", detail, Result::ok);
  }
  FakeObject o;
  o.id = nextAiId_++;
  o.createdByClient = true;
  ++clientCreations_;
  // Ties the object to the call that made it, by the same number the client can ask for.
  o.createPacketId = c->lastPacketId;
  o.createdAt = secondsSinceStart();
  o.state.title = title->first;
  o.state.model = title->second;
  o.state.atcId = std::string(tailNumber);
  o.state.pose.lat = position.latitude;
  o.state.pose.lon = position.longitude;
  o.state.pose.altitude = position.altitude;
  o.state.pose.pitch = position.pitch * degToRad;
  o.state.pose.bank = position.bank * degToRad;
  o.state.pose.heading = position.heading * degToRad;
  o.state.pose.trueAirspeed = position.airspeed;
  o.state.onGround = position.onGround != 0;
  // An aircraft created on the ground is set to its resting height whatever altitude was given:
  // ground at 100 feet and a resting height of 10 give 110.
  if (settings_.groundElevationFeet && o.state.onGround)
    o.state.pose.altitude = *settings_.groundElevationFeet + settings_.staticCgToGroundFeet;
  applyGround(o);
  // Taken after the ground correction, so the trace shows the pose the aircraft really started
  // with.
  o.initial = o.state.pose;
  const ObjectId id = o.id;
  objects_.emplace(id, std::move(o));
  auto assigned = std::make_unique<simapi::RecvAssignedObjectId>();
  assigned->requestId = requestId;
  assigned->objectId = id;
  // The order is a setting because the client has to cope with both: learning the id first, or
  // seeing an added object it cannot yet match to its request.
  if (settings_.assignedIdBeforeObjectAdded) {
    post(*c, std::move(assigned));
    postObjectEvent("objectadded", id);
  } else {
    postObjectEvent("objectadded", id);
    post(*c, std::move(assigned));
  }
  return record(handle, "aiCreateNonATCAircraft", detail, Result::ok);
}

Result FakeSimulator::aiReleaseControl(Handle handle, ObjectId objectId, std::uint32_t requestId) {
  std::lock_guard lock(mutex_);
  const std::string detail = format("{} {}", objectId, requestId);
  Connection* c = beginCall(handle);
  if (c == nullptr) return record(handle, "aiReleaseControl", detail, Result::fail);
  FakeObject* o = findLiving(objectId);
  // The user aircraft is refused like an unknown object.
  if (o == nullptr || o->isUser) postException(*c, simapi::EXCEPTION_UNRECOGNIZED_ID, 1);
  else o->aiReleased = true;
  return record(handle, "aiReleaseControl", detail, Result::ok);
}

Result FakeSimulator::aiRemoveObject(Handle handle, ObjectId objectId, std::uint32_t requestId) {
  std::lock_guard lock(mutex_);
  const std::string detail = format("{} {}", objectId, requestId);
  Connection* c = beginCall(handle);
  if (c == nullptr) return record(handle, "aiRemoveObject", detail, Result::fail);
  FakeObject* o = findLiving(objectId);
  // A second removal of the same object also ends here, as findLiving no longer returns it.
  if (o == nullptr || o->isUser) {
    postException(*c, simapi::EXCEPTION_UNRECOGNIZED_ID, 1);
    return record(handle, "aiRemoveObject", detail, Result::ok);
  }
  o->removedAt = secondsSinceStart();
  // Must come before the erase below, after which o no longer points to an object.
  postObjectEvent("objectremoved", o->id);
  // Without history a removed object is forgotten, so that hours of traffic cost nothing.
  if (!settings_.keepHistory) objects_.erase(objectId);
  return record(handle, "aiRemoveObject", detail, Result::ok);
}

Result FakeSimulator::aiSetAircraftFlightPlan(Handle handle, ObjectId objectId, std::string_view flightPlanPath,
                                              std::uint32_t requestId) {
  std::lock_guard lock(mutex_);
  const std::string detail = format("{} \"{}\" {}", objectId, flightPlanPath, requestId);
  Connection* c = beginCall(handle);
  if (c == nullptr) return record(handle, "aiSetAircraftFlightPlan", detail, Result::fail);
  FakeObject* o = findLiving(objectId);
  if (o == nullptr || o->isUser) {
    postException(*c, simapi::EXCEPTION_UNRECOGNIZED_ID, 1);
    return record(handle, "aiSetAircraftFlightPlan", detail, Result::ok);
  }
  // The file is read in full during the call, so the record keeps its content even if the client
  // deletes or rewrites it later. Binary mode keeps the line ends as they are.
  std::ifstream in{std::filesystem::path(std::string(flightPlanPath)), std::ios::binary};
  if (!in) {
    postException(*c, simapi::EXCEPTION_LOAD_FLIGHTPLAN_FAILED, 2);
    return record(handle, "aiSetAircraftFlightPlan", detail, Result::ok);
  }
  std::ostringstream content;
  content << in.rdbuf();
  o->flightPlans.push_back(FlightPlanRecord{secondsSinceStart(), std::string(flightPlanPath), content.str()});
  return record(handle, "aiSetAircraftFlightPlan", detail, Result::ok);
}

// Does not go through beginCall, which would use up a new id and return that one instead of the id
// of the call before. On failure packetId is left unchanged.
Result FakeSimulator::getLastSentPacketId(Handle handle, std::uint32_t& packetId) {
  std::lock_guard lock(mutex_);
  const auto it = connections_.find(handle);
  if (lost_ || it == connections_.end() || it->second.quit) return Result::fail;
  packetId = it->second.lastPacketId;
  return Result::ok;
}

}  // namespace hvl::fakesim
