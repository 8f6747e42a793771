#include "feed/feed_handover.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <iterator>
#include <mutex>

#include "feed/service_client.h"
#include "shell/numeric.h"

namespace hvl {

std::atomic<std::int32_t> engineTick{0};

std::mutex feedBufferMutex;
bool feedBufferOpen = false;
std::vector<LiveTrafficRecord> feedBuffer;
std::vector<LiveTrafficRecord> historyBuffer;

std::int32_t lf_dueTick(int delaySeconds, std::int32_t tick, double timestamp, double median) {
  // Tenths of a second from the median, then ticks; each step saturates.
  // Beyond 2^40 tenths the tick saturates anyway; the bound keeps the product in range.
  constexpr std::int64_t bound = std::int64_t{1} << 40;
  const std::int64_t tenths = std::clamp(gf_truncToInt64((timestamp - median) * 10.0), -bound, bound);
  // One sum, saturated once: a tick near the top may still lie before the median.
  return gf_addTicks(tick, static_cast<std::int64_t>(delaySeconds) * 100 + tenths * 10);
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
    std::lock_guard lock(feedBufferMutex);
    historyBuffer.insert(historyBuffer.end(), std::make_move_iterator(records.begin()),
                         std::make_move_iterator(records.end()));
  }
  // Keeps its reserved capacity, unless the list itself went into the buffer.
  records.clear();
  if (records.capacity() == 0) records.reserve(384);
}

}  // namespace hvl
