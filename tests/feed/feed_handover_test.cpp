// The due ticks a reply's records get from their timestamps, and where each kind of reply goes.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <mutex>
#include <vector>

#include "feed/feed_handover.h"
#include "feed/service_client.h"

using namespace hvl;

namespace {

constexpr std::int32_t max32 = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t min32 = std::numeric_limits<std::int32_t>::min();

// Due ticks by hex id after one history batch with these timestamps (hex ids 1, 2, ...).
std::map<std::uint32_t, std::int32_t> scheduled(const std::vector<double>& stamps, int delay, std::int32_t tick) {
  engineTick = tick;
  trafficClient.liveTraffic.clear();
  std::uint32_t hex = 0;
  for (double stamp : stamps) {
    LiveTrafficRecord record;
    record.hexId = ++hex;
    record.timestamp = stamp;
    trafficClient.liveTraffic.push_back(record);
  }
  gf_scheduleTrafficReply(trafficClient, delay);
  std::map<std::uint32_t, std::int32_t> due;
  std::lock_guard lock(feedBufferMutex);
  for (const LiveTrafficRecord& record : historyBuffer) due[record.hexId] = record.point.dueTick;
  historyBuffer.clear();
  return due;
}

}  // namespace

TEST(FeedDueTicks, OffsetsFromTheMedianInWholeTenthsPlusTheDelay) {
  struct Case {
    const char* name;
    std::vector<double> stamps;
    int delay;
    std::int32_t tick;
    std::vector<std::int32_t> due;  // per record, in list order
  };
  const std::vector<Case> cases = {
      {"one record", {1'700'000'000.0}, 12, 5000, {6200}},
      // The median is 101.0; 2.05 s is cut to 2.0 s.
      {"odd count", {100.0, 101.0, 103.05}, 0, 1000, {900, 1000, 1200}},
      // The upper of the two middle values.
      {"even count", {1.0, 2.0, 3.0, 4.0}, 6, 0, {400, 500, 600, 700}},
      {"cut toward zero below the median", {50.0, 49.96, 50.07}, 0, 0, {0, 0, 0}},
      {"unsorted", {103.05, 100.0, 101.0}, 0, 1000, {1200, 900, 1000}},
      // A record without a time among real ones lies far before them, at the bottom of the range.
      {"timestamp 0", {1'700'000'000.0, 0.0, 1'700'000'001.0}, 24, 100, {2500, min32, 2600}},
      {"near the top of the tick range",
       {0.0, 2'000'000.0, 4'000'000.0},
       24,
       max32 - 100,
       {1'947'485'947, max32, max32}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto due = scheduled(c.stamps, c.delay, c.tick);
    ASSERT_EQ(due.size(), c.due.size());
    for (std::size_t i = 0; i < c.due.size(); ++i) EXPECT_EQ(due.at(static_cast<std::uint32_t>(i + 1)), c.due[i]) << i;
  }
}

TEST(FeedDueTicks, HistoryBatchesWaitInArrivalOrderAndALiveReplyNeedsTheOpenGate) {
  scheduled({1.0, 2.0}, 24, 0);  // emptied again
  const auto batch = [](std::uint32_t first, int delay) {
    trafficClient.liveTraffic.clear();
    for (std::uint32_t hex = first; hex < first + 2; ++hex) {
      LiveTrafficRecord record;
      record.hexId = hex;
      record.timestamp = 100.0;
      trafficClient.liveTraffic.push_back(record);
    }
    gf_scheduleTrafficReply(trafficClient, delay);
    EXPECT_TRUE(trafficClient.liveTraffic.empty());
  };
  batch(10, 24);
  batch(20, 18);
  batch(30, 30);  // the gate is closed: dropped
  {
    std::lock_guard lock(feedBufferMutex);
    ASSERT_EQ(historyBuffer.size(), 4u);
    const std::vector<std::uint32_t> order = {historyBuffer[0].hexId, historyBuffer[1].hexId, historyBuffer[2].hexId,
                                              historyBuffer[3].hexId};
    EXPECT_EQ(order, (std::vector<std::uint32_t>{10, 11, 20, 21}));
    EXPECT_TRUE(feedBuffer.empty());
    feedBufferOpen = true;
  }
  batch(40, 30);
  batch(50, 30);  // the previous reply still waits: dropped whole
  std::lock_guard lock(feedBufferMutex);
  ASSERT_EQ(feedBuffer.size(), 2u);
  EXPECT_EQ(feedBuffer[0].hexId, 40u);
  EXPECT_EQ(historyBuffer.size(), 4u) << "a live reply never joins the history";
  historyBuffer.clear();
  feedBuffer.clear();
}
