/*
 * Defines the livery tables shared across the program and the small functions that query them.
 * Titles go into one store with a generation number beside each: storing a title as indexed stamps
 * it with the current generation, and a lookup accepts it only while that stamp is current.
 * Changing titleGeneration thus retires earlier stamps without erasing a title.
 */
#include "refdata/livery_indexes.h"

namespace hvl {

TitleStore liveryTitleStore;
std::uint32_t titleGeneration = 0;
std::unordered_map<std::string, ModelLiveries> airlineIndex;
std::array<MatchingMap, 2> matchingMaps;
std::array<GenericMap, 2> genericMaps;
std::unordered_map<std::string, std::string_view> regcodeMap;
std::vector<std::string_view> specialLiveries;
std::vector<std::string> lightModels;
std::vector<std::string> bizjetModels;
std::vector<std::string> rotorcraftModels;
std::atomic<bool> liveriesProcessed{false};

std::string_view gf_storeLiveryTitle(std::string_view title, bool indexed) {
  auto found = liveryTitleStore.find(title);
  // A new title starts at 0, which gf_indexedLiveryTitle does not accept. Storing a known title
  // again with indexed false leaves its stamp alone.
  if (found == liveryTitleStore.end()) found = liveryTitleStore.emplace(title, 0).first;
  if (indexed) found->second = titleGeneration;
  return found->first;
}

std::string_view gf_indexedLiveryTitle(std::string_view title) {
  const auto found = liveryTitleStore.find(title);
  // Without the zero test, titles stored before the first generation would match, both numbers
  // being 0.
  if (found == liveryTitleStore.end() || found->second != titleGeneration || titleGeneration == 0) return {};
  return found->first;
}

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
  // Keys sharing their first three characters yield repeated entries, in the hash map's
  // unspecified order.
  for (const auto& entry : airlineIndex) airlines.push_back(entry.first.substr(0, 3));
  return airlines;
}

}  // namespace hvl
