#pragma once
// Our own simulator client interface: the operations the simulator link calls, with our own
// types for their arguments and for the messages the simulator sends back. A back end
// implements Simulator; the free functions below go to the one in force (see simulator()).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/simapi/ids.h"

namespace hvl::simapi {

// One connection; 0 is no connection.
using Handle = std::uint32_t;
inline constexpr Handle nullHandle = 0;

using ObjectId = std::uint32_t;
// The user aircraft, as an object argument of a request.
inline constexpr ObjectId OBJECT_ID_USER = 0;

// The result of every call: it says only whether the call was taken. What the simulator
// makes of it later arrives as a message (an exception message names the call's packet id).
enum class Result { ok, fail };
constexpr bool succeeded(Result r) { return r == Result::ok; }
constexpr bool failed(Result r) { return r != Result::ok; }

enum class DataType : std::uint32_t {
  int64 = 2,     // 64-bit integer
  float64 = 4,   // 64-bit float
  string32 = 6,  // 32 bytes, zero-terminated and zero-padded
  stringV = 11,  // variable length, zero-terminated
};

enum class Period : std::uint32_t {
  never = 0,  // ends a periodic request
  once = 1,
  second = 4,
};

enum class SimObjectType : std::uint32_t {
  user = 0,
  all = 1,
  aircraft = 2,
};

inline constexpr std::uint32_t GROUP_PRIORITY_HIGHEST = 1;
inline constexpr std::int32_t UNUSED_DATUM_ID = -1;

// Where a new AI aircraft appears.
struct InitPosition {
  double latitude = 0.0;   // degrees
  double longitude = 0.0;  // degrees
  double altitude = 0.0;   // feet
  double pitch = 0.0;      // degrees
  double bank = 0.0;       // degrees
  double heading = 0.0;    // degrees, true
  std::uint32_t onGround = 0;
  std::uint32_t airspeed = 0;  // knots
};

// The simulator's exception codes that the link handles.
enum ExceptionCode : std::uint32_t {
  EXCEPTION_UNRECOGNIZED_ID = 3,
  EXCEPTION_VERSION_MISMATCH = 5,
  EXCEPTION_TOO_MANY_OBJECTS = 11,
  EXCEPTION_INVALID_DATA_SIZE = 19,
  EXCEPTION_CREATE_OBJECT_FAILED = 22,
  EXCEPTION_LOAD_FLIGHTPLAN_FAILED = 23,
  EXCEPTION_OPERATION_INVALID_FOR_OBJECT_TYPE = 24,
};

// The message ids of received messages.
enum class RecvId : std::uint32_t {
  exception = 1,
  open = 2,
  quit = 3,
  event = 4,
  eventObjectAddRemove = 5,
  eventFilename = 6,
  eventFrame = 7,
  simObjectData = 8,
  simObjectDataByType = 9,
  assignedObjectId = 12,
  clientData = 16,
};

// A received message. The dispatch routine looks at id and casts to the record of that id.
struct Recv {
  explicit Recv(RecvId i) : id(i) {}
  virtual ~Recv() = default;
  RecvId id;
};

struct RecvOpen : Recv {
  RecvOpen() : Recv(RecvId::open) {}
  std::string applicationName;
  std::uint32_t applicationVersionMajor = 0;
  std::uint32_t applicationVersionMinor = 0;
  std::uint32_t applicationBuildMajor = 0;
  std::uint32_t applicationBuildMinor = 0;
  std::uint32_t simConnectVersionMajor = 0;
  std::uint32_t simConnectVersionMinor = 0;
};

struct RecvQuit : Recv {
  RecvQuit() : Recv(RecvId::quit) {}
};

struct RecvException : Recv {
  RecvException() : Recv(RecvId::exception) {}
  std::uint32_t exception = 0;  // an ExceptionCode
  std::uint32_t sendId = 0;     // the packet id of the call that caused it
  std::uint32_t index = 0;      // the argument at fault, 0 when unknown
};

// A system event or a client event; eventId is the id the client chose.
struct RecvEvent : Recv {
  RecvEvent() : Recv(RecvId::event) {}
  std::uint32_t groupId = 0;
  std::uint32_t eventId = 0;
  std::uint32_t data = 0;

 protected:
  explicit RecvEvent(RecvId i) : Recv(i) {}
};

// "ObjectAdded" or "ObjectRemoved"; data is the object id.
struct RecvEventObjectAddRemove : RecvEvent {
  RecvEventObjectAddRemove() : RecvEvent(RecvId::eventObjectAddRemove) {}
  SimObjectType objectType = SimObjectType::aircraft;
};

// A flight file was loaded.
struct RecvEventFilename : RecvEvent {
  RecvEventFilename() : RecvEvent(RecvId::eventFilename) {}
  std::string fileName;
  std::uint32_t flags = 0;
};

struct RecvEventFrame : RecvEvent {
  RecvEventFrame() : RecvEvent(RecvId::eventFrame) {}
  float frameRate = 0.0F;
  float simSpeed = 1.0F;
};

// The answer to a data request. data holds the definition's fields in order, without gaps:
// 8 bytes for each number, 32 for a string32, the bytes and a zero for a stringV.
struct RecvSimObjectData : Recv {
  RecvSimObjectData() : Recv(RecvId::simObjectData) {}
  std::uint32_t requestId = 0;
  ObjectId objectId = 0;
  std::uint32_t defineId = 0;
  std::uint32_t flags = 0;
  std::uint32_t entryNumber = 1;  // 1-based, within outOf answers of one request
  std::uint32_t outOf = 1;
  std::uint32_t defineCount = 1;
  std::vector<std::byte> data;

 protected:
  explicit RecvSimObjectData(RecvId i) : Recv(i) {}
};

// One answer of a request on every object of a type within a radius.
struct RecvSimObjectDataByType : RecvSimObjectData {
  RecvSimObjectDataByType() : RecvSimObjectData(RecvId::simObjectDataByType) {}
};

// The object id the simulator gave to a creation.
struct RecvAssignedObjectId : Recv {
  RecvAssignedObjectId() : Recv(RecvId::assignedObjectId) {}
  std::uint32_t requestId = 0;
  ObjectId objectId = 0;
};

// Reads the fields of an answer's data block in order; throws std::out_of_range, naming the
// offset and the bytes wanted, when the block is shorter than asked for.
class DataReader {
 public:
  explicit DataReader(const std::vector<std::byte>& data) : data_(data) {}
  double float64() { return number<double>(); }
  std::int64_t int64() { return number<std::int64_t>(); }
  std::string string32();
  std::string stringV();
  std::size_t offset() const { return offset_; }

 private:
  template <class T>
  T number() {
    static_assert(std::is_trivially_copyable_v<T>);
    need(sizeof(T));
    T v;
    std::memcpy(&v, data_.data() + offset_, sizeof(T));
    offset_ += sizeof(T);
    return v;
  }
  void need(std::size_t n) const;
  const std::vector<std::byte>& data_;
  std::size_t offset_ = 0;
};

// Builds a data block field by field, as the simulator lays it out.
class DataWriter {
 public:
  void float64(double v) { append(&v, sizeof v); }
  void int64(std::int64_t v) { append(&v, sizeof v); }
  void string32(std::string_view s);
  void stringV(std::string_view s);
  std::vector<std::byte> take() { return std::move(data_); }
  const std::vector<std::byte>& bytes() const { return data_; }

 private:
  void append(const void* p, std::size_t n);
  std::vector<std::byte> data_;
};

// Called by callDispatch for every message, with its size in bytes and the context given.
using DispatchProc = void (*)(const Recv* message, std::uint32_t size, void* context);

// A simulator back end. Calls on a handle that is not open, or after the connection was lost,
// fail. Implementations call the dispatch routine with none of their own locks held, so it may
// call back into the simulator.
class Simulator {
 public:
  virtual ~Simulator() = default;

  virtual Result open(Handle& handle, std::string_view clientName, std::uint32_t configIndex) = 0;
  virtual Result close(Handle handle) = 0;
  virtual Result callDispatch(Handle handle, DispatchProc proc, void* context) = 0;

  virtual Result subscribeToSystemEvent(Handle handle, std::uint32_t eventId, std::string_view eventName) = 0;
  virtual Result unsubscribeFromSystemEvent(Handle handle, std::uint32_t eventId) = 0;

  virtual Result addToDataDefinition(Handle handle, std::uint32_t defineId, std::string_view datumName,
                                     std::string_view unitsName, DataType type, float epsilon,
                                     std::int32_t datumId) = 0;
  virtual Result clearDataDefinition(Handle handle, std::uint32_t defineId) = 0;
  virtual Result requestDataOnSimObject(Handle handle, std::uint32_t requestId, std::uint32_t defineId,
                                        ObjectId objectId, Period period) = 0;
  virtual Result requestDataOnSimObjectType(Handle handle, std::uint32_t requestId, std::uint32_t defineId,
                                            std::uint32_t radiusMeters, SimObjectType type) = 0;
  // arrayCount 0 means one element of unitSize bytes.
  virtual Result setDataOnSimObject(Handle handle, std::uint32_t defineId, ObjectId objectId, std::uint32_t flags,
                                    std::uint32_t arrayCount, std::uint32_t unitSize, const void* data) = 0;

  virtual Result mapClientEventToSimEvent(Handle handle, std::uint32_t eventId, std::string_view eventName) = 0;
  virtual Result addClientEventToNotificationGroup(Handle handle, std::uint32_t groupId, std::uint32_t eventId,
                                                   bool maskable) = 0;
  virtual Result setNotificationGroupPriority(Handle handle, std::uint32_t groupId, std::uint32_t priority) = 0;
  virtual Result transmitClientEvent(Handle handle, ObjectId objectId, std::uint32_t eventId, std::uint32_t data,
                                     std::uint32_t groupId, std::uint32_t flags) = 0;

  virtual Result aiCreateNonATCAircraft(Handle handle, std::string_view containerTitle, std::string_view tailNumber,
                                        const InitPosition& position, std::uint32_t requestId) = 0;
  virtual Result aiReleaseControl(Handle handle, ObjectId objectId, std::uint32_t requestId) = 0;
  virtual Result aiRemoveObject(Handle handle, ObjectId objectId, std::uint32_t requestId) = 0;
  virtual Result aiSetAircraftFlightPlan(Handle handle, ObjectId objectId, std::string_view flightPlanPath,
                                         std::uint32_t requestId) = 0;

  // The packet id of the last call sent on the connection.
  virtual Result getLastSentPacketId(Handle handle, std::uint32_t& packetId) = 0;
};

// The back end in force: the one installed by a ScopedSimulator, else defaultSimulator().
Simulator& simulator();

// The process's own back end, defined by the back end linked in (fakesim on this machine).
Simulator& defaultSimulator();

// Installs a back end for the lifetime of the object (tests); the previous one comes back after.
class ScopedSimulator {
 public:
  explicit ScopedSimulator(Simulator& sim);
  ~ScopedSimulator();
  ScopedSimulator(const ScopedSimulator&) = delete;
  ScopedSimulator& operator=(const ScopedSimulator&) = delete;

 private:
  Simulator* previous_;
};

// The operations on the back end in force, with the defaults the program uses.
Result open(Handle& handle, std::string_view clientName, std::uint32_t configIndex = 0);
Result close(Handle handle);
Result callDispatch(Handle handle, DispatchProc proc, void* context = nullptr);
Result subscribeToSystemEvent(Handle handle, std::uint32_t eventId, std::string_view eventName);
Result unsubscribeFromSystemEvent(Handle handle, std::uint32_t eventId);
Result addToDataDefinition(Handle handle, std::uint32_t defineId, std::string_view datumName,
                           std::string_view unitsName, DataType type, float epsilon = 0.0F,
                           std::int32_t datumId = UNUSED_DATUM_ID);
Result clearDataDefinition(Handle handle, std::uint32_t defineId);
Result requestDataOnSimObject(Handle handle, std::uint32_t requestId, std::uint32_t defineId, ObjectId objectId,
                              Period period);
Result requestDataOnSimObjectType(Handle handle, std::uint32_t requestId, std::uint32_t defineId,
                                  std::uint32_t radiusMeters, SimObjectType type);
Result setDataOnSimObject(Handle handle, std::uint32_t defineId, ObjectId objectId, std::uint32_t flags,
                          std::uint32_t arrayCount, std::uint32_t unitSize, const void* data);
Result mapClientEventToSimEvent(Handle handle, std::uint32_t eventId, std::string_view eventName);
Result addClientEventToNotificationGroup(Handle handle, std::uint32_t groupId, std::uint32_t eventId, bool maskable);
Result setNotificationGroupPriority(Handle handle, std::uint32_t groupId, std::uint32_t priority);
Result transmitClientEvent(Handle handle, ObjectId objectId, std::uint32_t eventId, std::uint32_t data,
                           std::uint32_t groupId, std::uint32_t flags);
Result aiCreateNonATCAircraft(Handle handle, std::string_view containerTitle, std::string_view tailNumber,
                              const InitPosition& position, std::uint32_t requestId);
Result aiReleaseControl(Handle handle, ObjectId objectId, std::uint32_t requestId);
Result aiRemoveObject(Handle handle, ObjectId objectId, std::uint32_t requestId);
Result aiSetAircraftFlightPlan(Handle handle, ObjectId objectId, std::string_view flightPlanPath,
                               std::uint32_t requestId);
Result getLastSentPacketId(Handle handle, std::uint32_t& packetId);

}  // namespace hvl::simapi
