#include "parking/park_airport_work.h"

#include <chrono>
#include <future>
#include <utility>

namespace hvl {

namespace {

struct AvailabilityWork {
  std::string icao;
  bool now = false;
  std::future<bool> available;
};

std::optional<AvailabilityWork> availabilityWork;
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

void lf_startAvailabilityTest(const std::string& icao, bool now) {
  if (availabilityWork) lf_retire(availabilityWork->available);
  availabilityWork = AvailabilityWork{icao, now, lf_startAfterRetired([icao] { return gf_apfAvailable(icao); })};
}

std::optional<AvailabilityAnswer> lf_takeAvailability() {
  if (!availabilityWork || !lf_ready(availabilityWork->available)) return std::nullopt;
  AvailabilityWork work = std::move(*availabilityWork);
  availabilityWork.reset();
  return AvailabilityAnswer{work.icao, work.now, work.available.get()};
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

bool lf_parkAirportWorkPending() { return availabilityWork.has_value() || standsWork.valid(); }

void lf_dropParkAirportWork() {
  if (availabilityWork) {
    lf_retire(availabilityWork->available);
    availabilityWork.reset();
  }
  lf_retire(standsWork);
  if (lf_ready(retiredWork)) retiredWork = {};
}

void lf_waitParkAirportWork() {
  lf_dropParkAirportWork();
  if (retiredWork.valid()) retiredWork.wait();
  retiredWork = {};
}

}  // namespace hvl
