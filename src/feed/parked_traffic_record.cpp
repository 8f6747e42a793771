/*
 * Turns one JSON array of a parked reply, keyed by its hex address, into a ParkedTrafficRecord and
 * appends it to parkedTraffic, or drops it. When the reference database knows the registration,
 * its type and airline replace the reported ones before the model and class filters run, so those
 * judge the database's type. The stand name is shortened before it is compared with the reserved
 * stand and the user's stand. Two list functions work on finished records, one dropping by
 * half-hour slot, the other by stand and callsign.
 */
#include "feed/parked_traffic_record.h"

#include <cmath>
#include <exception>
#include <limits>
#include <optional>
#include <set>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "airports/park_airport.h"
#include "airports/parking_position.h"
#include "feed/live_traffic_record.h"
#include "feed/reply_json.h"
#include "feed/service_client.h"
#include "platform/format.h"
#include "refdata/reference_database.h"
#include "refdata/reference_lookups.h"
#include "shell/errors.h"
#include "shell/geometry.h"
#include "shell/log.h"
#include "shell/parameters.h"
#include "shell/time_slots.h"
#include "simlink/stand_lookup.h"
#include "simlink/user_aircraft.h"

namespace hvl {
namespace {

// Positions in the parked array.
enum ParkedPosition : std::size_t {
  latAt = 0,
  lonAt = 1,
  standAt = 2,
  typeAt = 3,
  registrationAt = 4,
  seenAt = 5,
  callsignAt = 6,
};

constexpr std::size_t maxCallsignLength = 8;

// Family designators stored as one variant each.
std::string parkedType(const std::string& reported) {
  // An empty result is not final: the database may still supply the type from the registration.
  if (reported == "0" || reported == "ZZZZ") return {};
  if (reported == "A380") return "A388";
  if (reported == "B767") return "B763";
  if (reported == "B747") return "B744";
  if (reported == "B757") return "B752";
  return reported;
}

// Whole seconds since 1970 of the time the aircraft was seen; the library's type error for
// anything but a number.
std::int64_t seenSeconds(const nlohmann::json& field) {
  if (field.is_number_float()) {
    const double seconds = std::trunc(field.get<double>());
    // Beyond this no calendar applies, and the conversion would be undefined.
    constexpr double limit = 9.0e15;
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if (!(seconds > -limit && seconds < limit)) throw std::out_of_range(hvl::format("time {} out of range", seconds));
    return static_cast<std::int64_t>(seconds);
  }
  // A larger unsigned value would not fit the signed result and could turn into a negative time.
  if (field.is_number_unsigned() && field.get<std::uint64_t>() > std::numeric_limits<std::int64_t>::max())
    throw std::out_of_range("time out of range");
  return field.get<std::int64_t>();
}

// Three categories pass unconditionally; the others depend on their parameter, read anew for each
// record.
bool passesClass(const std::string& type) {
  switch (gf_aircraftCategory(type)) {
    case AircraftCategory::Buzjets:
    case AircraftCategory::Large:
    case AircraftCategory::Heavy:
      return true;
    case AircraftCategory::Light:
      return LIGHT_AIRCRAFT.value();
    case AircraftCategory::Rotorcraft:
      return HELICOPTERS.value();
    case AircraftCategory::HighPerf:
      return HIGH_PERF_AIRCRAFT.value();
  }
  return false;
}

}  // namespace

std::string gf_standNameWithoutAirport(const std::string& name, const std::string& airportCode) {
  // The size test needs at least one character after the underscore, so "EGLL_" comes back
  // unchanged and not as an empty name.
  if (airportCode.empty() || name.size() <= airportCode.size() + 1 || !name.starts_with(airportCode) ||
      name[airportCode.size()] != '_')
    return name;
  return name.substr(airportCode.size() + 1);
}

void TrafficClient::processLine(const std::string& key) {
  try {
    const nlohmann::json& line = jsonValues->parkedJson;
    if (!line.is_array() && !line.is_null())
      throw std::invalid_argument(hvl::format("parked array expected, got {}", line.type_name()));

    ParkedTrafficRecord record;
    if (key.empty() || !gf_readHexAddress(key, record.hexId) || record.hexId <= maxParkedHexId) return;
    // A missing time reads as null and throws, so the record is dropped with a log line. An
    // unusable key has already returned silently.
    record.halfHour = gf_halfHourOf(seenSeconds(gf_arrayField(line, seenAt)));
    parseParkedRegistration(record);

    AircraftIdentity& identity = record.identity;
    identity.type = parkedType(gf_jsonText(line, typeAt));

    record.lat = gf_jsonNumber(line, latAt).value_or(0.0);
    record.lon = gf_jsonNumber(line, lonAt).value_or(0.0);
    if (record.lat < -90.0 || record.lat > 90.0 || record.lon < -180.0 || record.lon > 180.0 ||
        !gf_isPositionKnown({record.lat, record.lon}))
      throw SysErrorException(744, hvl::format("lalo:{}", gf_latLonText({record.lat, record.lon})));

    const std::string& callsign = gf_jsonText(line, callsignAt);
    // A callsign that fails stays empty and the record goes on. Length is tested before the
    // leading dot is removed, so a dot and eight characters, nine in all, is refused.
    if (callsign != "null" && callsign.find('@') == std::string::npos && callsign.find("00000") == std::string::npos &&
        callsign.size() <= maxCallsignLength)
      identity.callsign = callsign.starts_with('.') ? callsign.substr(1) : callsign;

    if (!identity.registration.empty()) {
      std::optional<DbaseRecord> known;
      // The first variant the database knows wins; the rest are not looked up.
      for (const std::string& variant : gf_registrationVariants(identity.registration)) {
        if (gf_findDbaseRecord(known, variant)) break;
      }
      if (known) {
        identity.airline = known->airl;
        identity.type = known->type;
        // The opr value takes precedence over airl, which remains when opr is empty.
        if (!known->opr.empty()) identity.airline = known->opr;
        // Done only for a registration found in the database; otherwise the callsign stays empty,
        // which lf_dedupeParked accepts.
        if (identity.callsign.empty()) identity.callsign = identity.registration;
      }
    }

    if (!gf_isValidModel(identity.type)) return;
    if (!passesClass(identity.type)) return;

    const nlohmann::json& stand = gf_arrayField(line, standAt);
    if (!stand.is_string()) return;
    // The service names a stand "EGLL_568"; the park airport's stands are named "568".
    record.standName = gf_standNameWithoutAirport(stand.get_ref<const std::string&>(), parkAirport.get().code);
    if (record.standName == reservedStand.get()) return;
    const UserAircraftState user = gf_userStateCopy();
    // Keeps parked traffic off the stand where the user's aircraft is.
    if (record.standName == gf_standNameAt(user.lat, user.lon)) return;

    parkedTraffic.push_back(std::move(record));
  } catch (const SysErrorException&) {
    // An impossible position: dropped without a word.
  } catch (const std::exception& e) {
    gf_writeLog(hvl::format("exception in processLine: {}", e.what()));
  }
}

void TrafficClient::parseParkedRegistration(ParkedTrafficRecord& record) {
  record.identity.registration = gf_jsonRegistration(jsonValues->parkedJson, registrationAt);
}

std::size_t lf_dropStaleParked(std::vector<ParkedTrafficRecord>& records) {
  const std::int32_t maxFit = MAX_FIT.value();
  // The limit itself is kept: with a maximum of 5, slot 5 stays and slot 6 goes. The result is the
  // number removed.
  return std::erase_if(records, [maxFit](const ParkedTrafficRecord& record) { return record.halfHour > maxFit; });
}

// Appends the records whose stand, and callsign if any, is not yet taken. Those already in target
// win, then the earlier ones of the range. changed is set to true on a skip but never reset, so
// the caller must initialise it. The range must not lie in target, since push_back can move its
// elements.
void lf_dedupeParked(std::vector<ParkedTrafficRecord>::const_iterator first,
                     std::vector<ParkedTrafficRecord>::const_iterator last, std::vector<ParkedTrafficRecord>& target,
                     bool& changed) {
  std::set<std::string> stands;
  std::set<std::string> callsigns;
  for (const ParkedTrafficRecord& record : target) {
    stands.insert(record.standName);
    if (!record.identity.callsign.empty()) callsigns.insert(record.identity.callsign);
  }
  for (; first != last; ++first) {
    const std::string& callsign = first->identity.callsign;
    if (stands.contains(first->standName) || (!callsign.empty() && callsigns.contains(callsign))) {
      changed = true;
      // A skipped record claims nothing: if it fails on its stand, its callsign stays free for a
      // later record.
      continue;
    }
    stands.insert(first->standName);
    if (!callsign.empty()) callsigns.insert(callsign);
    target.push_back(*first);
  }
}

}  // namespace hvl
