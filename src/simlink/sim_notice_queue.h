#pragma once
// The notices the simulator link (and the feed) send the engine: a queue that any thread
// appends to and the engine's step empties.
#include <cstdint>
#include <mutex>
#include <vector>

namespace hvl {

enum class SimNoticeKind : std::int32_t {
  LiveCreated = 0,
  StaticCreated = 1,
  ObjectRemoved = 2,
  InRange = 3,
  StaticCg = 4,
  CallsignBlocked = 5,
  CreateFailed = 6,
};

// One notice from the simulator link (or the feed) to the engine.
struct SimNotice {
  std::uint32_t objectId = 0;  // 0 for a failed creation
  std::int32_t aux = 0;        // the aircraft id, or the on-ground value, by kind
  std::int32_t counter = 0;    // 0 when posted; the engine counts ticks in it
  SimNoticeKind kind = SimNoticeKind::LiveCreated;
  double a = 0.0;
  double b = 0.0;
};

// Notices from the simulator link and the feed, appended from any thread.
extern std::mutex simNoticeMutex;
extern std::vector<SimNotice> simNotices;  // under simNoticeMutex

// Appends one notice under simNoticeMutex; any thread.
void gf_postSimNotice(const SimNotice& notice);

}  // namespace hvl
