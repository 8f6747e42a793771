/*
 * Decodes and builds packed data blocks for the simulator, and routes each client operation to the
 * back end in force. Reader and writer share one layout with no tags or padding, so fields must be
 * read in the order they were written. The free functions keep no state of their own: each looks
 * up the back end anew through one atomic pointer, which ScopedSimulator swaps, and returns its
 * Result unchanged.
 */
#include "platform/simapi/simapi.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>

namespace hvl::simapi {
namespace {

// Null stands for defaultSimulator(). The pointer does not own its target, so an installed back
// end must outlive its ScopedSimulator.
std::atomic<Simulator*> installed{nullptr};

}  // namespace

std::string DataReader::string32() {
  need(32);
  const auto* p = reinterpret_cast<const char*>(data_.data() + offset_);
  // A block without a zero gives all 32 characters, as find then returns p + 32. The offset moves
  // by 32 either way, so after "AB" the next field still starts in the right place.
  const std::size_t len = std::find(p, p + 32, '\0') - p;
  offset_ += 32;
  return std::string(p, len);
}

std::string DataReader::stringV() {
  const auto* begin = reinterpret_cast<const char*>(data_.data() + offset_);
  const auto* end = reinterpret_cast<const char*>(data_.data() + data_.size());
  const auto* zero = std::find(begin, end, '\0');
  // Checked before the offset moves, so a throw leaves the reader where it was. On success the
  // zero is skipped too: "AB" at offset 8 moves the offset to 11, an empty string moves it by 1.
  if (zero == end)
    throw std::out_of_range("simulator answer: unterminated string at offset " + std::to_string(offset_) + " of " +
                            std::to_string(data_.size()));
  offset_ += static_cast<std::size_t>(zero - begin) + 1;
  return std::string(begin, zero);
}

void DataReader::need(std::size_t n) const {
  // The subtraction cannot wrap, because every read checks before it advances and offset_ so never
  // passes the size. With 40 bytes and offset 32, n = 8 passes and n = 32 throws.
  if (data_.size() - offset_ < n)
    throw std::out_of_range("simulator answer shorter than its definition: " + std::to_string(n) +
                            " bytes wanted at offset " + std::to_string(offset_) + " of " +
                            std::to_string(data_.size()));
}

void DataWriter::string32(std::string_view s) {
  char block[32] = {};
  // At most 31 bytes are copied so that the last one stays zero; a 40-character text loses its
  // last 9.
  std::memcpy(block, s.data(), std::min<std::size_t>(s.size(), 31));
  append(block, sizeof block);
}

void DataWriter::stringV(std::string_view s) {
  // A zero inside s would end the field early for DataReader::stringV, leaving the rest to be read
  // as the next field.
  append(s.data(), s.size());
  const char zero = '\0';
  append(&zero, 1);
}

void DataWriter::append(const void* p, std::size_t n) {
  const auto* b = static_cast<const std::byte*>(p);
  data_.insert(data_.end(), b, b + n);
}

Simulator& simulator() {
  Simulator* s = installed.load(std::memory_order_acquire);
  return s != nullptr ? *s : defaultSimulator();
}

// Nested scopes must end in reverse order, since each puts back the pointer it found: with B
// installed over A, ending B restores A, and ending A restores null.
ScopedSimulator::ScopedSimulator(Simulator& sim) : previous_(installed.exchange(&sim)) {}
ScopedSimulator::~ScopedSimulator() { installed.store(previous_); }

Result open(Handle& handle, std::string_view clientName, std::uint32_t configIndex) {
  return simulator().open(handle, clientName, configIndex);
}
Result close(Handle handle) { return simulator().close(handle); }
Result callDispatch(Handle handle, DispatchProc proc, void* context) {
  return simulator().callDispatch(handle, proc, context);
}
Result subscribeToSystemEvent(Handle handle, std::uint32_t eventId, std::string_view eventName) {
  return simulator().subscribeToSystemEvent(handle, eventId, eventName);
}
Result unsubscribeFromSystemEvent(Handle handle, std::uint32_t eventId) {
  return simulator().unsubscribeFromSystemEvent(handle, eventId);
}
Result addToDataDefinition(Handle handle, std::uint32_t defineId, std::string_view datumName,
                           std::string_view unitsName, DataType type, float epsilon, std::int32_t datumId) {
  return simulator().addToDataDefinition(handle, defineId, datumName, unitsName, type, epsilon, datumId);
}
Result clearDataDefinition(Handle handle, std::uint32_t defineId) {
  return simulator().clearDataDefinition(handle, defineId);
}
Result requestDataOnSimObject(Handle handle, std::uint32_t requestId, std::uint32_t defineId, ObjectId objectId,
                              Period period) {
  return simulator().requestDataOnSimObject(handle, requestId, defineId, objectId, period);
}
Result requestDataOnSimObjectType(Handle handle, std::uint32_t requestId, std::uint32_t defineId,
                                  std::uint32_t radiusMeters, SimObjectType type) {
  return simulator().requestDataOnSimObjectType(handle, requestId, defineId, radiusMeters, type);
}
Result setDataOnSimObject(Handle handle, std::uint32_t defineId, ObjectId objectId, std::uint32_t flags,
                          std::uint32_t arrayCount, std::uint32_t unitSize, const void* data) {
  return simulator().setDataOnSimObject(handle, defineId, objectId, flags, arrayCount, unitSize, data);
}
Result mapClientEventToSimEvent(Handle handle, std::uint32_t eventId, std::string_view eventName) {
  return simulator().mapClientEventToSimEvent(handle, eventId, eventName);
}
Result addClientEventToNotificationGroup(Handle handle, std::uint32_t groupId, std::uint32_t eventId, bool maskable) {
  return simulator().addClientEventToNotificationGroup(handle, groupId, eventId, maskable);
}
Result setNotificationGroupPriority(Handle handle, std::uint32_t groupId, std::uint32_t priority) {
  return simulator().setNotificationGroupPriority(handle, groupId, priority);
}
Result transmitClientEvent(Handle handle, ObjectId objectId, std::uint32_t eventId, std::uint32_t data,
                           std::uint32_t groupId, std::uint32_t flags) {
  return simulator().transmitClientEvent(handle, objectId, eventId, data, groupId, flags);
}
Result aiCreateNonATCAircraft(Handle handle, std::string_view containerTitle, std::string_view tailNumber,
                              const InitPosition& position, std::uint32_t requestId) {
  return simulator().aiCreateNonATCAircraft(handle, containerTitle, tailNumber, position, requestId);
}
Result aiReleaseControl(Handle handle, ObjectId objectId, std::uint32_t requestId) {
  return simulator().aiReleaseControl(handle, objectId, requestId);
}
Result aiRemoveObject(Handle handle, ObjectId objectId, std::uint32_t requestId) {
  return simulator().aiRemoveObject(handle, objectId, requestId);
}
Result aiSetAircraftFlightPlan(Handle handle, ObjectId objectId, std::string_view flightPlanPath,
                               std::uint32_t requestId) {
  return simulator().aiSetAircraftFlightPlan(handle, objectId, flightPlanPath, requestId);
}
// Ask right after the call of interest, before another is sent on the connection; the id can then
// be matched with sendId in a later RecvException.
Result getLastSentPacketId(Handle handle, std::uint32_t& packetId) {
  return simulator().getLastSentPacketId(handle, packetId);
}

}  // namespace hvl::simapi
