#pragma once
// The simulated simulator: an in-process back end of simapi with a scriptable user aircraft,
// frames at a set rate driven by os::clock(), AI objects that keep every position set on them,
// and an observation API for tests and for the trace of whole-program runs.
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/fakesim/settings.h"
#include "platform/os/clock.h"
#include "platform/simapi/simapi.h"

namespace hvl::fakesim {

// Attitude in radians, as the simulation variables report it.
struct Pose {
  double lat = 0.0;            // degrees
  double lon = 0.0;            // degrees
  double altitude = 0.0;       // feet
  double pitch = 0.0;          // radians
  double bank = 0.0;           // radians
  double heading = 0.0;        // radians, true
  double verticalSpeed = 0.0;  // feet per second
  double trueAirspeed = 0.0;   // knots
};

// What an aircraft answers. Values are kept in the units the link asks for; unit names are
// recorded but not converted.
struct AircraftState {
  std::string title;
  std::string atcId;
  std::string model;
  Pose pose;
  double heightAboveGround = 0.0;  // feet
  double groundAltitude = 0.0;     // feet
  double groundSpeed = 0.0;        // knots
  bool onGround = true;
  std::int64_t lights = 0;  // bit mask
};

struct PositionSample {
  double t = 0.0;  // seconds since the simulator started
  Pose pose;
};

struct ReceivedEvent {
  double t = 0.0;
  simapi::ObjectId objectId = 0;
  std::uint32_t eventId = 0;  // the client's id
  std::string name;           // the simulator event it was mapped to
  std::uint32_t data = 0;
  std::uint32_t groupId = 0;
};

// A number set on an object outside its position (a lever, a handle), when it was set.
struct ValueSample {
  double t = 0.0;
  std::string name;  // the variable, in lower case
  double value = 0.0;
};

struct FlightPlanRecord {
  double t = 0.0;
  std::string path;
  std::string content;
};

struct FakeObject {
  simapi::ObjectId id = 0;
  bool isUser = false;
  bool createdByClient = false;  // false for the user and for scripted foreign traffic
  AircraftState state;
  Pose initial;
  double createdAt = 0.0;
  std::optional<double> removedAt;
  std::uint32_t createPacketId = 0;
  bool aiReleased = false;
  std::vector<PositionSample> positions;  // every position set on it, in order
  std::vector<ReceivedEvent> events;
  std::vector<FlightPlanRecord> flightPlans;  // every plan file given to it, as read then
  std::map<std::string, double> values;       // other numbers set on it, by variable name
  std::vector<ValueSample> valueHistory;      // every such number set, in order
};

// A creation the simulator refused.
struct Refusal {
  double t = 0.0;
  std::string title;
  std::string tailNumber;
  std::uint32_t packetId = 0;
  std::uint32_t exception = 0;
};

// One call as the simulator saw it.
struct CallRecord {
  simapi::Handle handle = simapi::nullHandle;
  std::string name;    // the operation, e.g. "subscribeToSystemEvent"
  std::string detail;  // its arguments as text
  simapi::Result result = simapi::Result::ok;
  std::uint32_t packetId = 0;  // 0 for calls that sent nothing
};

struct Datum {
  std::string name;  // as given
  std::string units;
  simapi::DataType type = simapi::DataType::float64;
};

// A change of the simulator's state at a set time after its start, as a scenario schedules it.
struct ScheduledChange {
  enum class Kind {
    quit,    // as quit()
    lost,    // as loseConnection()
    stop,    // the flight stops (setFlightRunning(false))
    start,   // a flight runs again
    pause,   // setPaused(true)
    resume,  // setPaused(false)
  };
  double at = 0.0;  // seconds since the simulator started, 0 to maxAt
  Kind kind = Kind::quit;

  static constexpr double maxAt = 1e9;
};

// "quit", "lost", "stop", "start", "pause", "resume".
std::string_view scheduledKindName(ScheduledChange::Kind kind);
std::optional<ScheduledChange::Kind> scheduledKindFromName(std::string_view name);

class FakeSimulator : public simapi::Simulator {
 public:
  explicit FakeSimulator(FakeSimSettings settings = {}, AircraftState user = defaultUser());
  ~FakeSimulator() override;
  FakeSimulator(const FakeSimulator&) = delete;
  FakeSimulator& operator=(const FakeSimulator&) = delete;

  static AircraftState defaultUser();

  // --- Scripting ---
  // Whether the simulator process is there; open fails while it is not. Stopping it sends the
  // quit message to every connection.
  void setRunning(bool running);
  // A flight runs ("Sim" 1) or not ("Sim" 0); subscribers get the event on a change.
  void setFlightRunning(bool running);
  void setPaused(bool paused);
  void setUserAircraft(const AircraftState& user);
  void installTitle(std::string title, std::string model = {});
  // The zulu date and time now, in seconds since 1970; it runs on with the clock.
  void setSimTime(std::int64_t secondsSince1970);
  // An aircraft the program did not create (other traffic); subscribers get "ObjectAdded".
  simapi::ObjectId addForeignAircraft(const AircraftState& state);
  // Sends a system event by its simulator name to every connection subscribed to it.
  void fireSystemEvent(std::string_view name, std::uint32_t data = 0);
  // A flight file was loaded.
  void loadFlight(const std::string& fileName);
  // The simulator quits: every connection gets the quit message; afterwards calls fail (but
  // dispatch still delivers what was queued) and open fails until setRunning(true).
  void quit();
  // Every connection breaks at once: no message, every call fails from now on.
  void loseConnection();
  // The change happens once the clock reaches its time: frames and answers due before it are
  // queued first. Changes at the same time happen in the order scheduled. Throws
  // std::invalid_argument for a time outside 0 to ScheduledChange::maxAt.
  void schedule(const ScheduledChange& change);

  // Queues every frame and periodic answer due by os::clock()'s now. callDispatch does this
  // itself; tests call it to queue without dispatching.
  void pump();
  // Advances a manual clock by d and pumps.
  void step(os::ManualClock& clock, std::chrono::nanoseconds d);

  // --- Observation ---
  const FakeSimSettings& settings() const { return settings_; }
  std::vector<FakeObject> objects() const;  // every object ever, by id; removed ones included
  std::optional<FakeObject> object(simapi::ObjectId id) const;
  std::vector<FakeObject> aiObjects() const;  // created by a client, not yet removed
  std::size_t clientCreations() const;        // objects ever created by a client
  std::vector<PositionSample> positionHistory(simapi::ObjectId id) const;
  std::vector<ReceivedEvent> eventsReceived() const;  // every client event, in order
  std::vector<CallRecord> callLog() const;
  std::vector<Refusal> refusals() const;
  // The connection's subscriptions: client event id -> system event name.
  std::map<std::uint32_t, std::string> subscriptions(simapi::Handle handle) const;
  std::vector<Datum> definition(simapi::Handle handle, std::uint32_t defineId) const;
  std::size_t openConnections() const;
  std::size_t queuedMessages(simapi::Handle handle) const;

  // The trace of every object (created, positions, events, flight plans, removed) and every
  // refusal as JSON lines in time order; written atomically.
  std::string traceJsonLines() const;
  bool writeTrace(const std::filesystem::path& path) const;

  // --- simapi::Simulator ---
  simapi::Result open(simapi::Handle& handle, std::string_view clientName, std::uint32_t configIndex) override;
  simapi::Result close(simapi::Handle handle) override;
  simapi::Result callDispatch(simapi::Handle handle, simapi::DispatchProc proc, void* context) override;
  simapi::Result subscribeToSystemEvent(simapi::Handle handle, std::uint32_t eventId,
                                        std::string_view eventName) override;
  simapi::Result unsubscribeFromSystemEvent(simapi::Handle handle, std::uint32_t eventId) override;
  simapi::Result addToDataDefinition(simapi::Handle handle, std::uint32_t defineId, std::string_view datumName,
                                     std::string_view unitsName, simapi::DataType type, float epsilon,
                                     std::int32_t datumId) override;
  simapi::Result clearDataDefinition(simapi::Handle handle, std::uint32_t defineId) override;
  simapi::Result requestDataOnSimObject(simapi::Handle handle, std::uint32_t requestId, std::uint32_t defineId,
                                        simapi::ObjectId objectId, simapi::Period period) override;
  simapi::Result requestDataOnSimObjectType(simapi::Handle handle, std::uint32_t requestId, std::uint32_t defineId,
                                            std::uint32_t radiusMeters, simapi::SimObjectType type) override;
  simapi::Result setDataOnSimObject(simapi::Handle handle, std::uint32_t defineId, simapi::ObjectId objectId,
                                    std::uint32_t flags, std::uint32_t arrayCount, std::uint32_t unitSize,
                                    const void* data) override;
  simapi::Result mapClientEventToSimEvent(simapi::Handle handle, std::uint32_t eventId,
                                          std::string_view eventName) override;
  simapi::Result addClientEventToNotificationGroup(simapi::Handle handle, std::uint32_t groupId, std::uint32_t eventId,
                                                   bool maskable) override;
  simapi::Result setNotificationGroupPriority(simapi::Handle handle, std::uint32_t groupId,
                                              std::uint32_t priority) override;
  simapi::Result transmitClientEvent(simapi::Handle handle, simapi::ObjectId objectId, std::uint32_t eventId,
                                     std::uint32_t data, std::uint32_t groupId, std::uint32_t flags) override;
  simapi::Result aiCreateNonATCAircraft(simapi::Handle handle, std::string_view containerTitle,
                                        std::string_view tailNumber, const simapi::InitPosition& position,
                                        std::uint32_t requestId) override;
  simapi::Result aiReleaseControl(simapi::Handle handle, simapi::ObjectId objectId, std::uint32_t requestId) override;
  simapi::Result aiRemoveObject(simapi::Handle handle, simapi::ObjectId objectId, std::uint32_t requestId) override;
  simapi::Result aiSetAircraftFlightPlan(simapi::Handle handle, simapi::ObjectId objectId,
                                         std::string_view flightPlanPath, std::uint32_t requestId) override;
  simapi::Result getLastSentPacketId(simapi::Handle handle, std::uint32_t& packetId) override;

 private:
  using TimePoint = std::chrono::steady_clock::time_point;
  struct Queued {
    std::unique_ptr<simapi::Recv> message;
    std::uint32_t size = 0;
  };
  struct Periodic {
    std::uint32_t requestId = 0;
    std::uint32_t defineId = 0;
    simapi::ObjectId objectId = 0;
    TimePoint nextDue;
  };
  struct Connection {
    bool quit = false;  // the quit message was queued; only dispatch and close still work
    std::deque<Queued> queue;
    std::map<std::uint32_t, std::string> subscriptions;  // client id -> lower-case event name
    std::map<std::uint32_t, std::vector<Datum>> definitions;
    std::map<std::uint32_t, std::string> mappedEvents;
    std::map<std::uint32_t, std::map<std::uint32_t, bool>> groups;  // group -> event -> maskable
    std::map<std::uint32_t, std::uint32_t> groupPriorities;
    std::vector<Periodic> periodic;
    TimePoint nextFrame;
    std::uint32_t lastPacketId = 0;
  };

  // The connection a call may use, or null (the call fails). Takes a packet id for it.
  Connection* beginCall(simapi::Handle handle);
  simapi::Result record(simapi::Handle handle, std::string name, std::string detail, simapi::Result result);
  template <class T>
  void post(Connection& c, std::unique_ptr<T> message, std::uint32_t extra = 0);
  void postException(Connection& c, std::uint32_t code, std::uint32_t index = 0);
  void postToSubscribers(std::string_view eventName, std::uint32_t data);
  void postObjectEvent(std::string_view eventName, simapi::ObjectId id);
  // Applies the scheduled changes due by now, each after the frames and answers due before it.
  void applyDueChangesLocked(TimePoint now);
  void applyLocked(const ScheduledChange& change);
  void pumpLocked(TimePoint now);
  void pumpFramesAndAnswersLocked(TimePoint now);
  void quitLocked();
  void loseConnectionLocked();
  void setFlightRunningLocked(bool running);
  bool framesFlowing() const;
  bool answersFlowing() const;
  double secondsSinceStart() const;
  std::int64_t simEpochSeconds() const;
  FakeObject* findLiving(simapi::ObjectId id);
  FakeObject& user();
  std::optional<std::vector<std::byte>> answerBlock(const std::vector<Datum>& def, const FakeObject& o) const;
  void answer(Connection& c, std::uint32_t requestId, std::uint32_t defineId, const FakeObject& o);
  std::size_t livingAiCount() const;
  // The ground model's answers for an object the client created, when the model is on.
  void applyGround(FakeObject& o) const;

  FakeSimSettings settings_;
  mutable std::mutex mutex_;
  bool running_ = true;
  bool flightRunning_ = true;
  bool paused_ = false;
  bool lost_ = false;
  std::map<simapi::Handle, Connection> connections_;
  simapi::Handle nextHandle_ = 1;
  std::map<simapi::ObjectId, FakeObject> objects_;
  simapi::ObjectId nextAiId_;
  std::size_t clientCreations_ = 0;
  std::uint32_t nextPacketId_;
  std::map<std::string, std::string> installedTitles_;  // title -> model
  std::vector<CallRecord> calls_;
  std::vector<Refusal> refusals_;
  std::vector<ReceivedEvent> events_;  // every client event, in order
  struct ConnectionRecord {
    simapi::Handle handle = simapi::nullHandle;
    std::string client;
    double openedAt = 0.0;
    std::optional<double> closedAt;
  };
  std::vector<ConnectionRecord> connectionLog_;  // every connection ever opened
  std::vector<ScheduledChange> scheduled_;       // by time
  std::vector<ScheduledChange> applied_;         // for the trace
  TimePoint start_;
  std::int64_t simTimeBase_ = 0;  // the zulu seconds at simTimeSetAt_
  double simTimeSetAt_ = 0.0;
};

}  // namespace hvl::fakesim
