#include "refdata/airports_database.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <numbers>
#include <stdexcept>
#include <utility>

#include <pugixml.hpp>

#include "platform/format.h"
#include "refdata/closest_stand.h"
#include "shell/errors.h"
#include "shell/file_layout.h"
#include "shell/geometry.h"
#include "shell/log.h"
#include "shell/xml_helpers.h"

namespace hvl {

std::vector<AirportRecord> airportList;

namespace {

constexpr std::size_t expectedAirports = 44000;
constexpr double closeAirportNm = 5.0;
// 5 nm as an arc in degrees: one nautical mile is one arc minute.
constexpr double closeArcDegrees = closeAirportNm / 60.0;

// Set (release) once the list has been read, sorted and indexed; readers on other threads
// load it (acquire) before they rely on the order or the index.
std::atomic<bool> airportsRead{false};

// The close-airport index, built by the read. Airports with an ordinary position sorted by
// latitude; any other (out of range or not finite) is measured on every search, so the index
// never changes the answer of the plain walk.
struct IndexEntry {
  double lat;
  double lon;
  std::uint32_t index;
};
std::vector<IndexEntry> byLatitude;
std::vector<std::uint32_t> unusualPositions;
// The list the index was built for; a list changed behind our back is walked instead.
const AirportRecord* indexedData = nullptr;
std::size_t indexedSize = 0;

bool isOrdinary(double lat, double lon) { return std::abs(lat) <= 90.0 && std::abs(lon) <= 180.0; }

void lf_buildIndex() {
  byLatitude.clear();
  unusualPositions.clear();
  byLatitude.reserve(airportList.size());
  for (std::size_t i = 0; i < airportList.size(); ++i) {
    const AirportRecord& airport = airportList[i];
    // NaN fails the test, so it never reaches the sort.
    if (isOrdinary(airport.lat, airport.lon))
      byLatitude.push_back({airport.lat, airport.lon, static_cast<std::uint32_t>(i)});
    else unusualPositions.push_back(static_cast<std::uint32_t>(i));
  }
  std::sort(byLatitude.begin(), byLatitude.end(),
            [](const IndexEntry& a, const IndexEntry& b) { return a.lat < b.lat; });
  byLatitude.shrink_to_fit();
  unusualPositions.shrink_to_fit();
  indexedData = airportList.data();
  indexedSize = airportList.size();
}

// The list is sorted and indexed as read.
bool lf_listAsRead() {
  return airportsRead.load(std::memory_order_acquire) && airportList.data() == indexedData &&
         airportList.size() == indexedSize;
}

struct Candidate {
  std::uint32_t index;
  double distance;
};

// The airports within 5 nm, in list order, with their distances.
std::vector<Candidate> lf_closeAirports(const LatLon& position) {
  std::vector<Candidate> close;
  const auto measure = [&](std::uint32_t index) {
    const AirportRecord& airport = airportList[index];
    const double distance = gf_distanceNm(position, {airport.lat, airport.lon});
    if (distance <= closeAirportNm) close.push_back({index, distance});
  };
  if (!lf_listAsRead() || !isOrdinary(position.lat, position.lon)) {
    for (std::size_t i = 0; i < airportList.size(); ++i) measure(static_cast<std::uint32_t>(i));
    return close;
  }
  // Within 5 nm the latitudes differ by at most 5 arc minutes; twice that leaves room for
  // rounding. No longitude window: it would have to wrap at the date line and open at the poles.
  const double band = 2.0 * closeArcDegrees;
  const auto first = std::lower_bound(byLatitude.begin(), byLatitude.end(), position.lat - band,
                                      [](const IndexEntry& e, double lat) { return e.lat < lat; });
  const auto last = std::upper_bound(first, byLatitude.end(), position.lat + band,
                                     [](double lat, const IndexEntry& e) { return lat < e.lat; });
  // A cheap pre-test on the longitude difference (wrapped) saves most of the distances in
  // crowded latitudes. From the haversine and sin(x) >= 2x/pi: within 5 nm,
  // dLon <= pi/2 x 5' / sqrt(cos(lat1) cos(lat2)); the limit below doubles that and takes the
  // smallest cosine of the band, so it never drops an airport the distance would keep.
  const double cosProduct = std::cos(position.lat * degreesToRadians) *
                            std::cos(std::min(90.0, std::abs(position.lat) + band) * degreesToRadians);
  const double lonLimit = cosProduct > 1e-9 ? std::numbers::pi * closeArcDegrees / std::sqrt(cosProduct) : 360.0;
  for (auto it = first; it != last; ++it) {
    double dLon = std::abs(position.lon - it->lon);
    if (dLon > 180.0) dLon = 360.0 - dLon;
    if (dLon <= lonLimit) measure(it->index);
  }
  for (const std::uint32_t index : unusualPositions) measure(index);
  std::sort(close.begin(), close.end(), [](const Candidate& a, const Candidate& b) { return a.index < b.index; });
  return close;
}

}  // namespace

bool lf_loadAirportList(const std::filesystem::path& file, std::vector<AirportRecord>& list) {
  list.clear();
  list.reserve(expectedAirports);
  try {
    pugi::xml_document document;
    std::string problem;
    if (!gf_loadXmlFile(document, file, problem)) throw std::runtime_error(file.string() + " not loaded " + problem);
    const pugi::xml_node airports = document.child("airports");
    if (!airports) throw std::runtime_error(file.string() + " not found");
    for (const pugi::xml_node airport : airports.children("airport")) {
      AirportRecord record;
      record.alt = std::stof(airport.attribute("alt").as_string());
      record.lat = std::stod(airport.attribute("lat").as_string());
      record.lon = std::stod(airport.attribute("lon").as_string());
      record.iata = airport.attribute("iata").as_string();
      record.code = airport.attribute("code").as_string();
      list.push_back(std::move(record));
    }
  } catch (const std::exception& e) {
    throw UserErrorException(88, e.what());
  }
  // Stable: of two records with one code the file's first stays first, and is the one found.
  std::stable_sort(list.begin(), list.end(),
                   [](const AirportRecord& a, const AirportRecord& b) { return a.code < b.code; });
  list.shrink_to_fit();
  return true;
}

void lf_forgetAirports() {
  airportsRead.store(false, std::memory_order_release);
  airportList.clear();
  byLatitude.clear();
  unusualPositions.clear();
  indexedData = nullptr;
  indexedSize = 0;
}

bool gf_readAirports() {
  if (airportsRead.load(std::memory_order_acquire)) return !airportList.empty();
  // A retry after a failed read replaces the records that read left behind instead of adding
  // to them.
  const std::filesystem::path file = inputFolder / airportsDbFile;
  lf_loadAirportList(file, airportList);
  gf_writeLog(hvl::format("{} airports read from \"{}\"", airportList.size(), file.string()));
  lf_buildIndex();
  airportsRead.store(true, std::memory_order_release);
  return !airportList.empty();
}

std::optional<AirportRecord> gf_findAirport(const std::string& code) {
  if (lf_listAsRead()) {
    // Sorted stably by code: the first match of the binary search is the first in the list.
    const auto it = std::lower_bound(airportList.begin(), airportList.end(), code,
                                     [](const AirportRecord& a, const std::string& c) { return a.code < c; });
    if (it != airportList.end() && it->code == code) return *it;
    return std::nullopt;
  }
  const auto it =
      std::find_if(airportList.begin(), airportList.end(), [&](const AirportRecord& a) { return a.code == code; });
  if (it != airportList.end()) return *it;
  return std::nullopt;
}

namespace {

// The walk in code order over the airports within 5 nm; the one a nearer airport replaces
// becomes the neighbour.
std::pair<const AirportRecord*, const AirportRecord*> lf_nearestAndNeighbour(const LatLon& position) {
  const AirportRecord* nearest = nullptr;
  const AirportRecord* neighbour = nullptr;
  double nearestDistance = 0.0;
  for (const Candidate& close : lf_closeAirports(position)) {
    if (nearest != nullptr && !(close.distance < nearestDistance)) continue;
    neighbour = nearest;
    nearest = &airportList[close.index];
    nearestDistance = close.distance;
  }
  return {nearest, neighbour};
}

}  // namespace

bool gf_closestAirportReadsStands(const LatLon& position) { return lf_nearestAndNeighbour(position).second != nullptr; }

std::optional<AirportRecord> gf_closestAirport(const LatLon& position) {
  const auto [nearest, neighbour] = lf_nearestAndNeighbour(position);
  if (nearest == nullptr) return std::nullopt;
  if (neighbour == nullptr) return *nearest;

  gf_writeLog(hvl::format("Airport {} is closest, neighbour is {}", nearest->code, neighbour->code));
  std::string nearestStand;
  std::string neighbourStand;
  const double nearestStandNm = gf_readDestApfForClosestStand(*nearest, position, nearestStand);
  const double neighbourStandNm = gf_readDestApfForClosestStand(*neighbour, position, neighbourStand);
  if (nearestStandNm <= neighbourStandNm) return *nearest;
  gf_writeLog(
      hvl::format("Airport {} is closest, but stand {} at neighbouring airport {} is closest at {:.0F} meters ...",
                  nearest->code, neighbourStand, neighbour->code, neighbourStandNm * 1852.0));
  return *neighbour;
}

}  // namespace hvl
