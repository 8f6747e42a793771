#include "refdata/livery_indexes.h"

namespace hvl {

// The building of these indexes from the scanned liveries comes with the livery scan.
std::unordered_map<std::string, ModelLiveries> airlineIndex;
std::array<MatchingMap, 2> matchingMaps;
std::array<GenericMap, 2> genericMaps;
std::unordered_map<std::string, std::string_view> regcodeMap;
std::vector<std::string_view> specialLiveries;
std::vector<std::string> lightModels;
std::vector<std::string> bizjetModels;
std::vector<std::string> rotorcraftModels;
std::atomic<bool> liveriesProcessed{false};

bool gf_hasGenericModelLivery(const std::string& type) {
  return genericMaps[0].contains(type) || genericMaps[1].contains(type);
}

bool gf_hasAirlineModelLivery(const std::string& airline, const std::string& type) {
  const auto found = airlineIndex.find(airline);
  return found != airlineIndex.end() && found->second.contains(type);
}

std::vector<std::string> gf_listLiveryAirlines() {
  std::vector<std::string> airlines;
  airlines.reserve(airlineIndex.size());
  for (const auto& entry : airlineIndex) airlines.push_back(entry.first.substr(0, 3));
  return airlines;
}

}  // namespace hvl
