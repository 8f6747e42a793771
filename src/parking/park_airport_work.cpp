/*
 * Runs the slow steps on std::async threads and hands each result over once, when polling finds it
 * ready. A future from std::async waits for its thread when it is destroyed or overwritten, so
 * unfinished work cannot simply be discarded without blocking the loop. lf_retire therefore passes
 * it to a thread that does the waiting, whose own future is kept in retiredWork.
 */
#include "parking/park_airport_work.h"

#include <chrono>
#include <future>
#include <utility>

#include "refdata/airports_database.h"

namespace hvl {

namespace {

std::future<GroundAnswer> groundWork;
std::future<ApfFetch> standsWork;
// Dropped work that may still run: the next worker waits for it before it starts.
std::future<void> retiredWork;

template <class Job>
auto lf_startAfterRetired(Job job) {
  return std::async(std::launch::async, [job = std::move(job), before = std::exchange(retiredWork, {})]() mutable {
    if (before.valid()) before.wait();
    return job();
  });
}

template <class Result>
void lf_retire(std::future<Result>& work) {
  if (!work.valid()) return;
  if (work.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
    work = {};
    return;
  }
  // std::exchange empties retiredWork before the assignment, which would otherwise block on the
  // old future. The new thread waits for that one too, so the chain stays complete.
  retiredWork =
      std::async(std::launch::async, [work = std::move(work), before = std::exchange(retiredWork, {})]() mutable {
        work.wait();
        if (before.valid()) before.wait();
      });
}

template <class Result>
bool lf_ready(const std::future<Result>& work) {
  return work.valid() && work.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

}  // namespace

void lf_startGroundTest(const LatLon& position, bool now) {
  lf_retire(groundWork);
  // Both values are copied, as the worker may outlive the caller's arguments.
  groundWork = lf_startAfterRetired([position, now] {
    GroundAnswer answer;
    answer.now = now;
    if (const std::optional<AirportRecord> airport = gf_closestAirport(position)) {
      answer.icao = airport->code;
      answer.available = gf_apfAvailable(airport->code);
    }
    return answer;
  });
}

std::optional<GroundAnswer> lf_takeGroundTest() {
  if (!lf_ready(groundWork)) return std::nullopt;
  // Moved out first, so that nothing stays pending even when get() throws.
  std::future<GroundAnswer> answer = std::move(groundWork);
  return answer.get();
}

void lf_startStandsFetch(const std::string& icao) {
  lf_retire(standsWork);
  standsWork = lf_startAfterRetired([icao] { return gf_fetchApf(icao); });
}

std::optional<ApfFetch> lf_takeStandsFetch() {
  if (!lf_ready(standsWork)) return std::nullopt;
  std::future<ApfFetch> work = std::move(standsWork);
  return work.get();
}

bool lf_parkAirportWorkPending() { return groundWork.valid() || standsWork.valid(); }

void lf_dropParkAirportWork() {
  lf_retire(groundWork);
  lf_retire(standsWork);
  if (lf_ready(retiredWork)) retiredWork = {};
}

void lf_waitParkAirportWork() {
  lf_dropParkAirportWork();
  // After the drop, retiredWork covers all unfinished work, so one wait is enough.
  if (retiredWork.valid()) retiredWork.wait();
  retiredWork = {};
}

}  // namespace hvl
