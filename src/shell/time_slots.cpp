#include "shell/time_slots.h"

#include <ctime>

#include "platform/format.h"

namespace hvl {

std::atomic<DaySlot> hh_now{0};
std::atomic<bool> timeShiftActive{false};
std::atomic<double> trafficDataTime{0.0};

std::string gf_utcAsctime(std::int64_t secondsSince1970) {
  static constexpr const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t t = static_cast<std::time_t>(secondsSince1970);
  std::tm tm{};
  if (gmtime_r(&t, &tm) == nullptr) return "??? ??? ?? ??:??:?? ????";
  // Built by hand in asctime's layout: asctime itself is not thread-safe.
  return hvl::format("{} {} {:02} {:02}:{:02}:{:02} {}", days[tm.tm_wday], months[tm.tm_mon], tm.tm_mday, tm.tm_hour,
                     tm.tm_min, tm.tm_sec, tm.tm_year + 1900);
}

}  // namespace hvl
