#pragma once
// Where the Traffic Reader hands its records to the engine. Runs on the reader thread and
// takes no lock but feedBufferMutex. The engine takes from the buffer and the intake.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "feed/live_traffic_record.h"

namespace hvl {

class TrafficClient;

// The engine's tick counter: one per step. The engine advances it; the hand-over reads it.
extern std::atomic<std::int32_t> engineTick;

// The gate that lets one whole live traffic reply into feedBuffer; both under feedBufferMutex.
extern std::mutex feedBufferMutex;
extern bool feedBufferOpen;
extern std::vector<LiveTrafficRecord> feedBuffer;

// The delay of a live reply; the history buffers use 0, 6, 12, 18 and 24 s.
inline constexpr int liveReplyDelaySeconds = 30;

// The records of the buffered history batches, in arrival order, under feedBufferMutex. The
// engine step takes the whole list before the live records; the reader never hands a record
// to the engine itself.
extern std::vector<LiveTrafficRecord> historyBuffer;

// Gives each record of the client's liveTraffic its due engine tick and hands the list to the
// engine: a live reply (delay 30) goes whole into feedBuffer when the gate is open and the
// buffer is empty, else it is dropped; any other delay appends the records to historyBuffer.
// liveTraffic is empty afterwards; an empty list only sets the client's dataTime to 0.
void gf_scheduleTrafficReply(TrafficClient& client, int delaySeconds);

// The due tick of a record: delay x 100 + tick + 10 x trunc((timestamp - median) x 10),
// kept inside the range of a tick (a timestamp of 0 among real ones, or NaN, cannot overflow).
std::int32_t lf_dueTick(int delaySeconds, std::int32_t tick, double timestamp, double median);

}  // namespace hvl
