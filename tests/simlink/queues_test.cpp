/*
 * Checks the queues through which the program's threads hand work to the simulator link: position
 * buffers, removals, creations and light events. Each test starts from gf_resetSimQueues, because
 * the queues are shared by the whole process, then fills them through the helpers and reads the
 * containers directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <utility>
#include <vector>

#include "simlink/queues.h"

namespace {

hvl::AiPositionUpdate positionOf(std::uint32_t objectId) {
  hvl::AiPositionUpdate update;
  update.lat = 52.3;
  update.lon = 4.76;
  update.objectId = objectId;
  return update;
}

}  // namespace

TEST(SimQueues, ClearPositionBuffersEmptiesBothAndKeepsTheirRoles) {
  hvl::gf_resetSimQueues();
  auto& buffers = hvl::positionBuffers;
  // As after one swap by the engine.
  std::swap(buffers.back, buffers.front);
  buffers.back->push_back(positionOf(10));
  buffers.front->push_back(positionOf(11));
  buffers.front->push_back(positionOf(12));

  hvl::gf_clearPositionBuffers();

  EXPECT_TRUE(buffers.buffers[0].empty());
  EXPECT_TRUE(buffers.buffers[1].empty());
  // Still the swapped roles: clearing empties the contents but must not move the pointers back to
  // where a reset puts them.
  EXPECT_EQ(buffers.back, &buffers.buffers[1]);
  EXPECT_EQ(buffers.front, &buffers.buffers[0]);
  // The lock is free again.
  EXPECT_TRUE(hvl::simMutex.try_lock());
  hvl::simMutex.unlock();
}

TEST(SimQueues, RemovalsAndCreationsArriveInOrderFromEveryThread) {
  hvl::gf_resetSimQueues();
  constexpr std::uint32_t perThread = 500;
  std::vector<std::thread> producers;
  for (std::uint32_t t = 0; t < 4; ++t) {
    producers.emplace_back([t] {
      // Each thread gets its own range of 500 ids, so an id tells who queued it: thread 0 uses 3
      // to 502, thread 1 uses 503 to 1002.
      for (std::uint32_t i = 0; i < perThread; ++i) hvl::gf_queueRemoveAi(t * perThread + i + 3);
    });
  }
  for (auto& p : producers) p.join();

  // No push may be lost: 4 * 500 = 2000 ids. Reading without the lock is fine here, since the
  // producers have been joined.
  ASSERT_EQ(hvl::removeQueue.size(), 4 * perThread);
  // Each producer's ids keep their order.
  for (std::uint32_t t = 0; t < 4; ++t) {
    std::vector<std::uint32_t> mine;
    for (auto id : hvl::removeQueue) {
      if (id >= t * perThread + 3 && id < (t + 1) * perThread + 3) mine.push_back(id);
    }
    ASSERT_EQ(mine.size(), perThread);
    EXPECT_TRUE(std::is_sorted(mine.begin(), mine.end()));
  }

  const std::string title = "Airbus A320 Test Livery";
  hvl::AiCreateRequest request{{}, "KLM1234", title, 0x484506};
  hvl::gf_queueCreateAi(request);
  // Changed after queuing, to show that the queue holds its own copy of the request.
  request.callsign = "KLM99";
  ASSERT_EQ(hvl::createQueue.size(), 1u);
  EXPECT_EQ(hvl::createQueue[0].callsign, "KLM1234");
  EXPECT_EQ(hvl::createQueue[0].title, title);
  EXPECT_EQ(hvl::createQueue[0].aircraftId, 0x484506);
}

TEST(SimQueues, LightHelpersQueueTheirEventsInOrderWithTheirValues) {
  hvl::gf_resetSimQueues();
  using Row = std::pair<std::uint32_t, std::uint32_t>;  // event id, data
  hvl::gf_queueLights(101, {1, 2, 3, 4, 5, 6, 7});
  hvl::gf_queueNavLights(102, 1);
  hvl::gf_queueCabinLights(103, 0);
  // The -1 has to arrive as the unsigned 32-bit value 0xFFFFFFFF, neither clamped nor dropped.
  hvl::gf_queueLights(104, {0, 0, 0, 0, 0, 0, -1});

  struct Expected {
    std::uint32_t objectId;
    std::vector<Row> rows;
  };
  const std::vector<Expected> expected = {
      {101, {{208, 1}, {207, 2}, {211, 3}, {209, 4}, {210, 5}, {213, 6}, {212, 7}}},
      {102, {{208, 1}}},
      {103, {{212, 0}}},
      {104, {{208, 0}, {207, 0}, {211, 0}, {209, 0}, {210, 0}, {213, 0}, {212, 0xFFFFFFFFu}}},
  };
  // Runs on across all calls, so the final comparison with the queue's size also catches surplus
  // events.
  std::size_t at = 0;
  for (const auto& e : expected) {
    for (const auto& [event, data] : e.rows) {
      ASSERT_LT(at, hvl::eventQueue.size());
      const hvl::ClientEventRecord& r = hvl::eventQueue[at++];
      EXPECT_EQ(r.objectId, e.objectId);
      EXPECT_EQ(r.eventId, event);
      EXPECT_EQ(r.data, data);
    }
  }
  EXPECT_EQ(at, hvl::eventQueue.size());
  EXPECT_TRUE(hvl::simMutex.try_lock());
  hvl::simMutex.unlock();
}
