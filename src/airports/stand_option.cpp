/*
 * Keeps and searches the list of times at which aircraft occupied a stand. A DaySlot is first
 * split into a weekday and a half-hour; a half-hour beyond the day becomes HalfHourSet::size,
 * which the set refuses with std::out_of_range. testRange and markOption catch that and log it,
 * the other functions let it pass to the caller. addOption hands out the sequence by which
 * markOption later finds the same option again, so a caller has to keep that number rather than a
 * position in the vector.
 */
#include "airports/stand_option.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>

#include "platform/format.h"
#include "refdata/reference_database.h"
#include "refdata/reference_lookups.h"
#include "shell/log.h"

namespace hvl {

namespace {

constexpr std::int32_t lastHalfHour = HalfHourSet::size - 1;
// The window of testRange reaches back at most this far into the previous day.
constexpr std::int64_t maxRemainder = 46;

// Removes one mark at most: "ABC12_" becomes "ABC12", and "ABC12__" keeps one underscore.
std::string lf_withoutSecondReportMark(const std::string& callsign) {
  if (!callsign.empty() && callsign.back() == '_') return callsign.substr(0, callsign.size() - 1);
  return callsign;
}

// A half-hour above 2^31 would wrap in the int the set takes; it is out of range all the same.
int lf_halfHourOf(DaySlot slot) {
  const std::uint32_t h = gf_daySlotHalfHour(slot);
  return h > static_cast<std::uint32_t>(lastHalfHour) ? HalfHourSet::size : static_cast<int>(h);
}

// A day above 7 becomes 0, which lies outside the weekdays 1 to 7.
std::int32_t lf_weekdayOf(DaySlot slot) {
  const std::uint32_t day = gf_daySlotWeekday(slot);
  return day > 7 ? 0 : static_cast<std::int32_t>(day);
}

}  // namespace

StandOption::StandOption(std::string airline, std::string type, std::string registration, std::string callsign,
                         HalfHourSet halfHours, std::int32_t sequence, std::int32_t day, bool isLearned, bool soft)
    : StandOption(std::move(airline), std::move(type), std::move(registration), std::move(callsign), {}, halfHours,
                  sequence, day, isLearned, soft) {}

// Inside the parentheses each name means the parameter, outside them the member. In an empty
// constructor body the same names would mean the parameters.
StandOption::StandOption(std::string airline, std::string type, std::string registration, std::string callsign,
                         std::string coupledCallsign, HalfHourSet halfHours, std::int32_t sequence, std::int32_t day,
                         bool isLearned, bool soft)
    : airline(std::move(airline)),
      type(std::move(type)),
      registration(std::move(registration)),
      callsign(std::move(callsign)),
      coupledCallsign(std::move(coupledCallsign)),
      halfHours(halfHours),
      sequence(sequence),
      day(day),
      isLearned(isLearned),
      soft(soft) {}

// Walks backwards from start. Start 3 with offset 5 tests 3, 2, 1 and 0 and, if none is held,
// leaves remainder 2 for the previous day. Start 10 with offset 4 tests 10 down to 6 and leaves
// -1. Start 47 with offset 100 would reach back 53 and is cut to 46.
bool testRange(const StandOption& option, std::int32_t start, std::int32_t offset, std::int32_t& remainder) {
  remainder = -1;
  // 64 bits: start - offset must not overflow for any pair of int32 values.
  const std::int64_t low = static_cast<std::int64_t>(start) - offset;
  try {
    for (std::int64_t h = start; h >= std::max<std::int64_t>(low, 0); --h) {
      // Maps any position past the day to the one value the set refuses, so the narrowing to int
      // cannot turn a large start into a valid half-hour.
      const int position = h > lastHalfHour ? HalfHourSet::size : static_cast<int>(h);
      if (option.halfHours.test(position)) return true;
    }
  } catch (const std::out_of_range& e) {
    gf_writeLogWarning(hvl::format("exception {} in testRange, start: {}, offset: {}", e.what(), start, offset));
    return false;
  }
  if (low < 0) remainder = static_cast<std::int32_t>(std::min<std::int64_t>(-low, maxRemainder));
  return false;
}

bool hasOptionFor(const std::vector<StandOption>& options, const std::string& callsign,
                  const AircraftIdentity& identity) {
  if (callsign.empty()) return false;
  return std::any_of(options.begin(), options.end(), [&](const StandOption& option) {
    if (option.sequence == 0 || option.soft) return false;
    // An empty coupled callsign cannot match here, because an empty search callsign has already
    // returned.
    return option.callsign == callsign || option.coupledCallsign == callsign || sameAirlineType(option, identity);
  });
}

bool isFreeAt(const std::vector<StandOption>& options, DaySlot slot) {
  const std::int32_t day = lf_weekdayOf(slot);
  const int halfHour = lf_halfHourOf(slot);
  for (const StandOption& option : options) {
    // The set is asked last, so an out-of-range half-hour throws once a kept option of that
    // weekday is reached. A list without one answers true.
    if (option.sequence != 0 && option.day == day && option.halfHours.test(halfHour)) return false;
  }
  return true;
}

std::int32_t addOption(std::vector<StandOption>& options, const AircraftIdentity& identity, bool soft, DaySlot slot,
                       const std::string& callsign, const std::string& registration) {
  std::string shownCallsign = lf_withoutSecondReportMark(callsign);
  // Comes before the list is touched: if the half-hour is refused, the exception leaves with no
  // dropped option removed.
  const HalfHourSet halfHours = HalfHourSet::of(lf_halfHourOf(slot));
  while (!options.empty() && options.back().sequence == 0) options.pop_back();
  // The loop above leaves a kept option or nothing at the end. Sequences 1, 2, 0, 0 shrink to 1, 2
  // and the new option gets 3. In 1, 0, 3 the inner 0 stays and the new one gets 4.
  const std::int32_t sequence = options.empty() ? 1 : options.back().sequence + 1;
  std::string airline = identity.airline;
  std::string type = identity.type;
  if (!registration.empty()) {
    // The first variant with a record wins. The option still stores the registration as it was
    // passed in, not the variant that matched.
    for (const std::string& variant : gf_registrationVariants(registration)) {
      std::optional<DbaseRecord> record;
      if (!gf_findDbaseRecord(record, variant)) continue;
      airline = record->opr.empty() ? record->airl : record->opr;
      type = record->type;
      break;
    }
  }
  options.emplace_back(std::move(airline), std::move(type), registration, std::move(shownCallsign), halfHours, sequence,
                       lf_weekdayOf(slot), true, soft);
  return sequence;
}

bool markOption(std::vector<StandOption>& options, DaySlot slot, std::int32_t sequence, const std::string& callsign) {
  const std::string shownCallsign = lf_withoutSecondReportMark(callsign);
  const auto it = std::find_if(options.begin(), options.end(), [sequence](const StandOption& option) {
    // The test for 0 keeps a request for sequence 0 from reviving a dropped option.
    return option.sequence != 0 && option.sequence == sequence;
  });
  if (it == options.end()) return false;
  try {
    // Done before the callsigns, so a refused half-hour leaves the option unchanged.
    it->halfHours.set(lf_halfHourOf(slot));
  } catch (const std::out_of_range& e) {
    gf_writeLogWarning(hvl::format("Update Option exception {} {}", e.what(), daySlotText(slot)));
    return false;
  }
  if (!shownCallsign.empty()) {
    if (it->callsign.empty()) {
      it->callsign = shownCallsign;
    } else if (shownCallsign != it->callsign && shownCallsign != it->coupledCallsign) {
      // Holds the latest differing callsign: after A, B and C the option has A as callsign and C
      // as coupled callsign. The first one is not replaced.
      it->coupledCallsign = shownCallsign;
    }
  }
  return true;
}

std::vector<StandOption>::iterator findOptionNear(std::vector<StandOption>& options, std::int32_t day,
                                                  std::int32_t halfHour, const std::string& registration) {
  // Clamping first also keeps h + 1 from overflowing for the largest int32.
  const int h = (halfHour < 0 || halfHour > lastHalfHour) ? HalfHourSet::size : halfHour;
  const int before = h == 0 ? lastHalfHour : h - 1;
  const int after = h == lastHalfHour ? 0 : h + 1;
  return std::find_if(options.begin(), options.end(), [&](const StandOption& option) {
    if (option.sequence == 0 || option.soft || option.day != day || option.registration != registration) return false;
    // The order counts: h is tested first, so an out-of-range value throws here instead of
    // matching through its neighbour 47.
    return option.halfHours.test(h) || option.halfHours.test(before) || option.halfHours.test(after);
  });
}

}  // namespace hvl
