/*
 * Turns one JSON array of a live reply, held in jsonValues->jsonSlot, into a LiveTrafficRecord and
 * appends it to liveTraffic, or drops it. processLine runs the steps, and its helper methods read
 * their own fields from the same slot. The order matters: the ground decision needs the ground
 * speed, the airborne flag needs the altitude, and the distance, roll and speed rules build on
 * those two. Missing fields take defaults, an impossible position or heading drops the record
 * silently, and other standard exceptions are logged and end there.
 */
#include "feed/live_traffic_record.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <mutex>
#include <set>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "airports/park_airport.h"
#include "airports/parking_file.h"
#include "feed/reply_json.h"
#include "feed/service_client.h"
#include "platform/format.h"
#include "shell/errors.h"
#include "shell/geometry.h"
#include "shell/log.h"
#include "shell/parameters.h"
#include "shell/parameters_file.h"
#include "shell/status_line.h"
#include "simlink/sim_notice_queue.h"

namespace hvl {

std::string lastBlockedCallsign;

namespace {

// Positions in the live array.
enum LivePosition : std::size_t {
  hexIdAt = 0,
  latAt = 1,
  lonAt = 2,
  trackAt = 3,
  altitudeAt = 4,
  groundSpeedAt = 5,
  markerAt = 7,
  typeAt = 8,
  registrationAt = 9,
  timestampAt = 10,
  originAt = 11,
  destinationAt = 12,
  callsignAt = 13,
  verticalRateAt = 15,
  sourceAt = 17,
  secondAltitudeAt = 18,
  speedAt = 20,
  rollAt = 23,
  trueHeadingAt = 25,
  emitterCategoryAt = 28,
};

constexpr std::size_t maxLiveTypeLength = 4;
constexpr double groundRadiusNm = 5.0;
// Measured above the park airport's altitude, and applied only while autoRangeShort and
// parkingActive are both set.
constexpr double airportCeilingFeet = 3000.0;

// The source test: "adsb_icao", bare or after the provider's prefix ("X_adsb_icao").
bool isAdsbIcaoSource(std::string_view source) {
  constexpr std::string_view adsbIcao = "adsb_icao";
  if (source == adsbIcao) return true;
  // The size test demands at least one character before the underscore, so "_adsb_icao" alone
  // fails; it also keeps the index below from wrapping around.
  return source.size() > adsbIcao.size() + 1 && source.ends_with(adsbIcao) &&
         source[source.size() - adsbIcao.size() - 1] == '_';
}

bool isRefusedType(const std::string& type) {
  static const std::set<std::string> refused = {"GRND", "GLID", "SERV", "BALL", "PARA", "SHIP", "EMER"};
  return refused.contains(type);
}

// Only the categories that name no aircraft refuse. An unknown one ("", the text "null", a JSON
// null) does not: some providers send no category for many real aircraft, airliners among them.
bool isRefusedCategory(const std::string& category) {
  return category == "B1" || category == "B2" || category == "B4" || category == "C1" || category == "C2";
}

// Stands in for a missing speed. The limits are inclusive: 10000 feet gives 250 knots, 10001 feet
// gives 350.
double defaultSpeed(double altitude) {
  if (altitude <= 2000.0) return 180.0;
  if (altitude <= 5000.0) return 220.0;
  if (altitude <= 10000.0) return 250.0;
  if (altitude <= 20000.0) return 350.0;
  return 430.0;
}

bool isImpossiblePosition(double lat, double lon) {
  return lat < -90.0 || lat > 90.0 || lon < -180.0 || lon > 180.0 || !gf_isPositionKnown({lat, lon});
}

// gf_arrayField and gf_jsonText return references to these two, so they must outlive the calls; a
// local value would dangle.
const nlohmann::json nullField;
const std::string emptyText;

}  // namespace

// A position past the end, or a value that is no array, reads as JSON null, so callers need no
// length checks for short arrays.
const nlohmann::json& gf_arrayField(const nlohmann::json& array, std::size_t position) {
  if (!array.is_array() || position >= array.size()) return nullField;
  return array[position];
}

// Numbers in quotes, booleans and nulls give nullopt. Each caller picks its own default, which
// lets the heading code tell a missing value from a real 0.
std::optional<double> gf_jsonNumber(const nlohmann::json& array, std::size_t position) {
  const nlohmann::json& field = gf_arrayField(array, position);
  if (!field.is_number()) return std::nullopt;
  const double value = field.get<double>();
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

// The reference may point into the array itself, so it must not be used after the array changes.
const std::string& gf_jsonText(const nlohmann::json& array, std::size_t position) {
  const nlohmann::json& field = gf_arrayField(array, position);
  return field.is_string() ? field.get_ref<const std::string&>() : emptyText;
}

std::string gf_jsonRegistration(const nlohmann::json& array, std::size_t position) {
  const std::string& registration = gf_jsonText(array, position);
  if (registration.size() > maxRegistrationLength || registration == "null") return {};
  return registration;
}

bool gf_readHexAddress(std::string_view text, std::uint32_t& value) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) return false;
  std::uint32_t number = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    std::uint32_t digit = 0;
    if (c >= '0' && c <= '9') digit = static_cast<std::uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f') digit = static_cast<std::uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') digit = static_cast<std::uint32_t>(c - 'A' + 10);
    else break;
    number = number * 16 + digit;
    // Testing after each digit also prevents overflow: the number is at most 0xFFFFFF before the
    // next multiplication, so the result stays within 28 bits. For example, "3C6" gives 3, 60,
    // then 966.
    if (number > maxHexAddress) return false;
  }
  value = number;
  return true;
}

void TrafficClient::processLine() {
  try {
    const nlohmann::json& line = jsonValues->jsonSlot;
    // A null member reads as an array of nulls; any other kind is a fault of the reply.
    if (!line.is_array() && !line.is_null())
      throw std::invalid_argument(hvl::format("live array expected, got {}", line.type_name()));

    LiveTrafficRecord record;
    record.timestamp = gf_jsonNumber(line, timestampAt).value_or(0.0);
    // Set before any check, so a record that is dropped further down still leaves its timestamp
    // here, or 0 when it has none.
    dataTime = record.timestamp;

    if (!parseRegistration(record)) return;
    const std::string& type = gf_jsonText(line, typeAt);
    // The two placeholders leave the type empty, and isRealAircraft then refuses the record.
    if (type != "0" && type != "ZZZZ") record.identity.type = type;
    if (!isRealAircraft(record)) return;

    TrackPoint& point = record.point;
    point.lat = gf_jsonNumber(line, latAt).value_or(0.0);
    point.lon = gf_jsonNumber(line, lonAt).value_or(0.0);
    if (isImpossiblePosition(point.lat, point.lon))
      throw SysErrorException(744, hvl::format("lalo:{}", gf_latLonText({point.lat, point.lon})));
    if (gf_distanceNm(referencePosition(), {point.lat, point.lon}) > injectionRadiusNm.load()) return;

    if (isAdsbIcaoSource(gf_jsonText(line, sourceAt))) {
      // A null heading is a missing one; only a number 0 means north.
      if (const std::optional<double> heading = gf_jsonNumber(line, trueHeadingAt)) {
        const double v = *heading;
        if (v > 360.0) throw SysErrorException(746, hvl::format("true heading:{:.2F}", v));
        // North is stored as 2 pi, which is also what 360 degrees converts to. A negative heading
        // matches neither branch and stays invalid, but the record goes on.
        if (v == 0.0) {
          point.trueHeading = twoPi;
          point.headingValid = point.headingFromAdsb = true;
        } else if (v > 0.0) {
          point.trueHeading = v * degreesToRadians;
          point.headingValid = point.headingFromAdsb = true;
        }
      }
    }

    if (!parseHexId(record)) return;
    point.groundSpeed = gf_jsonNumber(line, groundSpeedAt).value_or(0.0);
    // Reads point.groundSpeed, so that must be set first. It leaves exactly 0 for an aircraft on
    // the ground, which the airborne flag relies on.
    computeAltitude(point);
    point.airborne = point.altitude > 0.0;

    // Read only when a test needs it: the copy takes the park airport's lock.
    std::optional<AirportRecord> airport;
    if (point.airborne && autoRangeShort.load() && parkingActive.load()) {
      airport = parkAirport.get();
      if (point.altitude - airport->alt > airportCeilingFeet) return;
    }

    if (!acceptCallsign(record)) return;
    // Must follow acceptCallsign, which can clear the callsign and still accept the record. An
    // aircraft with neither name is dropped.
    if (record.identity.registration.empty() && record.identity.callsign.empty()) return;

    // Comes before the ground radius test, so an aircraft standing too far away still counts as
    // seen. One lock covers both sets.
    if (collectSeen.load()) {
      std::lock_guard lock(recentMutex);
      if (!record.identity.callsign.empty()) recentCallsigns.insert(record.identity.callsign);
      recentHexIds.insert(record.hexId);
    }

    if (!point.airborne) {
      if (!airport) airport = parkAirport.get();
      // Without a park airport there is nothing to measure from, so no ground aircraft is kept.
      if (airport->code.empty()) return;
      if (gf_distanceNm({airport->lat, airport->lon}, {point.lat, point.lon}) > groundRadiusNm) return;
    }

    const double track = gf_jsonNumber(line, trackAt).value_or(0.0);
    // A track of 0 may just be a missing one, so a valid heading replaces it, converted back to
    // degrees. A north heading therefore gives about 360, not 0.
    point.track = (track == 0.0 && point.headingValid) ? point.trueHeading * radiansToDegrees : track;
    point.verticalRate = gf_jsonNumber(line, verticalRateAt).value_or(0.0);

    Route& route = record.identity.route;
    // Any code the service gives (ICAO or IATA) is kept as text.
    route.origin = gf_jsonText(line, originAt);
    if (route.origin == "null") route.origin.clear();
    route.destination = gf_jsonText(line, destinationAt);
    if (route.destination == "null") route.destination.clear();

    if (point.airborne) {
      const std::optional<double> roll = gf_jsonNumber(line, rollAt);
      // The values 0 and -1 leave the roll unset. The sign is turned: a reported 15 degrees
      // becomes about -0.26 radians.
      if (roll && *roll != 0.0 && *roll != -1.0) point.roll = -*roll * degreesToRadians;
    }

    const std::optional<double> speed = gf_jsonNumber(line, speedAt);
    // Here -1 counts as missing, while a reported 0 is kept as a real speed. The default depends
    // on the altitude computed above.
    point.speed = (!speed || *speed == -1.0) ? defaultSpeed(point.altitude) : *speed;

    point.stationary = false;
    liveTraffic.push_back(std::move(record));
  } catch (const SysErrorException&) {
    // An impossible position or heading: the record is dropped without a word.
  } catch (const std::exception& e) {
    gf_writeLog(hvl::format("exception in processLine: {}", e.what()));
  }
}

// A usable registration settles it. Without one, and an overlong one counts as none, the record is
// refused only when the marker is "F".
bool TrafficClient::parseRegistration(LiveTrafficRecord& record) {
  record.identity.registration = gf_jsonRegistration(jsonValues->jsonSlot, registrationAt);
  if (!record.identity.registration.empty()) return true;
  return gf_jsonText(jsonValues->jsonSlot, markerAt) != "F";
}

// Tests the type that processLine has already stored in the record, so an empty or overlong type
// refuses it as well.
bool TrafficClient::isRealAircraft(LiveTrafficRecord& record) {
  if (isRefusedCategory(gf_jsonText(jsonValues->jsonSlot, emitterCategoryAt))) return false;
  const std::string& type = record.identity.type;
  return !type.empty() && type.size() <= maxLiveTypeLength && !isRefusedType(type);
}

bool TrafficClient::parseHexId(LiveTrafficRecord& record) {
  const std::string& text = gf_jsonText(jsonValues->jsonSlot, hexIdAt);
  if (text.empty()) return false;
  std::uint32_t hexId = 0;
  if (!gf_readHexAddress(text, hexId)) return false;
  record.hexId = hexId;
  // Text without a hex digit has been read as 0 and fails here, together with the numbers kept for
  // the engine's parked aircraft.
  return hexId > maxParkedHexId;
}

void TrafficClient::computeAltitude(TrackPoint& point) {
  std::optional<double> raw = gf_jsonNumber(jsonValues->jsonSlot, altitudeAt);
  // The second altitude replaces an absent first one, not a first one of 0, which means ground.
  if (!raw) raw = gf_jsonNumber(jsonValues->jsonSlot, secondAltitudeAt);
  const double rawAltitude = raw.value_or(0.0);
  if (rawAltitude <= 0.0) {
    point.altitude = 0.0;
    return;
  }
  // Thirty feet for each unit of qnh away from 1013: with qnh 1023, a raw 2000 becomes 2300.
  const double corrected = std::max(0.0, rawAltitude + (qnh.load() - 1013) * 30.0);
  bool onGround = false;
  if (corrected > 0.0 && corrected < 14000.0) {
    // With no elevation set, -1000 puts d above 1000, beyond every limit below, so only the 35
    // knot rule can then place the aircraft on the ground.
    const double elevation = parkElevationSet.load() ? parkElevation.load() : -1000.0;
    const double d = corrected - elevation;
    const double gs = point.groundSpeed;
    // The slower the aircraft, the more height still counts as ground. At 80 feet above the field,
    // 100 knots is airborne and 70 knots is on the ground.
    onGround = d <= 0.0 || (d <= 45.0 && gs <= 120.0) || (d <= 90.0 && gs <= 80.0) || (d <= 120.0 && gs <= 43.0);
  }
  // Holds at any altitude. A missing ground speed has become 0 by now and so counts as ground too.
  if (point.groundSpeed <= 35.0) onGround = true;
  point.altitude = onGround ? 0.0 : corrected;
}

bool TrafficClient::acceptCallsign(LiveTrafficRecord& record) {
  std::string& callsign = record.identity.callsign;
  callsign = gf_jsonText(jsonValues->jsonSlot, callsignAt);
  // An unusable callsign is cleared, not refused: the record can still pass on its registration.
  if (callsign == "null" || callsign.find('@') != std::string::npos) {
    callsign.clear();
    return true;
  }
  if (callsign.starts_with("TOW ") || callsign == "ERARMTR0" || callsign == "AIRPORT1") return false;

  const std::string blocked = BLOCK_CALLSIGN.value();
  if (blocked.empty() || callsign != blocked) return true;
  // The flag is true while the next hit is still to be announced, so repeated hits on one callsign
  // stay silent. After the parameter changes, the first hit on the new callsign announces the
  // release of the old one and sets the flag again; the second hit announces the new one. The
  // record is dropped in each case.
  if (blockReportPending.load()) {
    blockReportPending = false;
    lastBlockedCallsign = blocked;
    SimNotice notice;
    notice.kind = SimNoticeKind::CallsignBlocked;
    notice.aux = static_cast<std::int32_t>(record.hexId);
    gf_postSimNotice(notice);
    gf_showNotice("Reader: Live aircraft " + lastBlockedCallsign + " blocked", true);
  } else if (lastBlockedCallsign != blocked) {
    gf_showNotice("Reader: Live aircraft " + lastBlockedCallsign + " no longer blocked", true);
    blockReportPending = true;
    lastBlockedCallsign.clear();
  }
  return false;
}

}  // namespace hvl
