/*
 * Stands in for the simulator behind the program's link at almost no cost. Requests end in sent(),
 * which raises one counter and answers ok, while open, close, callDispatch and getLastSentPacketId
 * answer ok without counting. No call checks its handle or the order of calls, and no message ever
 * comes back, so a benchmark must supply by other means whatever answers the program needs.
 */
#pragma once
// A simulator for benchmarks that takes every call and keeps nothing but the packet count, so a
// benchmark times the program's side of the link only.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string_view>

#include "platform/simapi/simapi.h"

namespace bench_support {

namespace sa = hvl::simapi;

class NullSimulator : public sa::Simulator {
 public:
  // Every open yields the same handle, and the count runs on across close and open.
  sa::Result open(sa::Handle& handle, std::string_view, std::uint32_t) override {
    handle = 1;
    return sa::Result::ok;
  }
  sa::Result close(sa::Handle) override { return sa::Result::ok; }
  // Returns without calling the procedure, so the program's message handling doesn't run from
  // here.
  sa::Result callDispatch(sa::Handle, sa::DispatchProc, void*) override { return sa::Result::ok; }
  sa::Result subscribeToSystemEvent(sa::Handle, std::uint32_t, std::string_view) override { return sent(); }
  sa::Result unsubscribeFromSystemEvent(sa::Handle, std::uint32_t) override { return sent(); }
  sa::Result addToDataDefinition(sa::Handle, std::uint32_t, std::string_view, std::string_view, sa::DataType, float,
                                 std::int32_t) override {
    return sent();
  }
  sa::Result clearDataDefinition(sa::Handle, std::uint32_t) override { return sent(); }
  sa::Result requestDataOnSimObject(sa::Handle, std::uint32_t, std::uint32_t, sa::ObjectId, sa::Period) override {
    return sent();
  }
  sa::Result requestDataOnSimObjectType(sa::Handle, std::uint32_t, std::uint32_t, std::uint32_t,
                                        sa::SimObjectType) override {
    return sent();
  }
  sa::Result setDataOnSimObject(sa::Handle, std::uint32_t, sa::ObjectId, std::uint32_t, std::uint32_t, std::uint32_t,
                                const void* data) override {
    // Makes the compiler treat the data as read, so the work of filling it isn't optimized away.
    benchmark::DoNotOptimize(data);
    return sent();
  }
  sa::Result mapClientEventToSimEvent(sa::Handle, std::uint32_t, std::string_view) override { return sent(); }
  sa::Result addClientEventToNotificationGroup(sa::Handle, std::uint32_t, std::uint32_t, bool) override {
    return sent();
  }
  sa::Result setNotificationGroupPriority(sa::Handle, std::uint32_t, std::uint32_t) override { return sent(); }
  sa::Result transmitClientEvent(sa::Handle, sa::ObjectId, std::uint32_t, std::uint32_t, std::uint32_t,
                                 std::uint32_t) override {
    return sent();
  }
  sa::Result aiCreateNonATCAircraft(sa::Handle, std::string_view, std::string_view, const sa::InitPosition&,
                                    std::uint32_t) override {
    return sent();
  }
  sa::Result aiReleaseControl(sa::Handle, sa::ObjectId, std::uint32_t) override { return sent(); }
  sa::Result aiRemoveObject(sa::Handle, sa::ObjectId, std::uint32_t) override { return sent(); }
  sa::Result aiSetAircraftFlightPlan(sa::Handle, sa::ObjectId, std::string_view, std::uint32_t) override {
    return sent();
  }
  // The id is the number of requests counted so far: 0 before the first, 1 after it. Asking
  // doesn't raise it, so a caller that wants the id of a request must ask before sending another.
  sa::Result getLastSentPacketId(sa::Handle, std::uint32_t& packetId) override {
    packetId = packets_;
    return sa::Result::ok;
  }

 private:
  sa::Result sent() {
    ++packets_;
    return sa::Result::ok;
  }
  // Plain and unsynchronized, so one instance belongs to one thread at a time. It wraps to 0 after
  // 4,294,967,295.
  std::uint32_t packets_ = 0;
};

}  // namespace bench_support
