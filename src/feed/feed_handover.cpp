#include "feed/feed_handover.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>

#include "feed/service_client.h"

namespace hvl {

std::atomic<std::int32_t> engineTick{0};

std::mutex feedBufferMutex;
bool feedBufferOpen = false;
std::vector<LiveTrafficRecord> feedBuffer;
std::vector<LiveTrafficRecord> feedIntake;

std::int32_t lf_dueTick(int delaySeconds, std::int32_t tick, double timestamp, double median) {
  // A timestamp far off the others (or not a number) must not overflow the tick.
  constexpr double lowest = std::numeric_limits<std::int32_t>::min();
  constexpr double highest = std::numeric_limits<std::int32_t>::max();
  double offset = std::trunc((timestamp - median) * 10.0) * 10.0;
  if (std::isnan(offset)) offset = 0.0;
  const double due = static_cast<double>(delaySeconds) * 100.0 + static_cast<double>(tick) + offset;
  return static_cast<std::int32_t>(std::clamp(due, lowest, highest));
}

void lf_takeFeedRecord(LiveTrafficRecord record) {
  // Making and updating the live aircraft from it comes with the engine's own work.
  std::lock_guard lock(feedBufferMutex);
  feedIntake.push_back(std::move(record));
}

void gf_scheduleTrafficReply(TrafficClient& client, int delaySeconds) {
  std::vector<LiveTrafficRecord>& records = client.liveTraffic;
  if (records.empty()) {
    client.dataTime = 0.0;
    return;
  }
  std::vector<double> stamps;
  stamps.reserve(records.size());
  for (const LiveTrafficRecord& record : records) stamps.push_back(record.timestamp);
  const std::size_t middle = stamps.size() / 2;
  std::nth_element(stamps.begin(), stamps.begin() + static_cast<std::ptrdiff_t>(middle), stamps.end());
  const double median = stamps[middle];
  // The reader thread reads the tick the main loop advances; one load per reply.
  const std::int32_t tick = engineTick.load(std::memory_order_relaxed);
  for (LiveTrafficRecord& record : records)
    record.point.dueTick = lf_dueTick(delaySeconds, tick, record.timestamp, median);

  if (delaySeconds == liveReplyDelaySeconds) {
    std::lock_guard lock(feedBufferMutex);
    if (feedBufferOpen && feedBuffer.empty()) feedBuffer.swap(records);
  } else {
    for (LiveTrafficRecord& record : records) lf_takeFeedRecord(std::move(record));
  }
  // Keeps its reserved capacity, unless the list itself went into the buffer.
  records.clear();
  if (records.capacity() == 0) records.reserve(384);
}

}  // namespace hvl
