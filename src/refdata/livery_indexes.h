#pragma once
// The indexes of the installed liveries that matching and the substitute models read: built
// once per process on the start-up thread, read-only afterwards.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace hvl {

// Every title the indexes were ever built with, once each, with the number of the processing
// that last indexed it. Its nodes never move and nothing is erased while the process runs (a
// second processing only adds), so a view handed out by the indexes stays valid for the process;
// only a whole reset empties it.
// Deliberately not noexcept: the standard library then keeps each node's hash, so a lookup
// neither rehashes the titles it passes in a bucket nor compares titles of another hash.
struct TitleHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
using TitleStore = std::unordered_map<std::string, std::uint32_t, TitleHash, std::equal_to<>>;
extern TitleStore liveryTitleStore;
// The number of the current processing; titles marked with it are in the indexes now.
extern std::uint32_t titleGeneration;
// The view of the stored copy of the title, storing it first when it is new. With indexed set,
// the title is marked as one of the current indexes.
std::string_view gf_storeLiveryTitle(std::string_view title, bool indexed = false);
// The stored title when the current indexes hold it, else an empty view.
std::string_view gf_indexedLiveryTitle(std::string_view title);

// One livery of the airline index; the title is a view into liveryTitleStore.
struct IndexedLivery {
  std::string_view title;
  bool cargo = false;
};

using ModelLiveries = std::unordered_map<std::string, std::vector<IndexedLivery>>;
using GenericMap = std::unordered_map<std::string, std::vector<std::string_view>>;
// airline -> model -> title views.
using MatchingMap = std::unordered_map<std::string, GenericMap>;

// airline -> model -> its liveries; entries only with at least one livery.
extern std::unordered_map<std::string, ModelLiveries> airlineIndex;
// [0] passenger, [1] cargo: airline -> model -> its titles of that kind, in index order.
extern std::array<MatchingMap, 2> matchingMaps;
// [0] passenger, [1] cargo: model -> the titles of that model under any airline.
extern std::array<GenericMap, 2> genericMaps;
// registration -> the title painted for it.
extern std::unordered_map<std::string, std::string_view> regcodeMap;
// Titles given only by registration, never by airline or model.
extern std::vector<std::string_view> specialLiveries;
// The installed models of the categories Light, Buzjets and Rotorcraft, ascending, each once.
extern std::vector<std::string> lightModels;
extern std::vector<std::string> bizjetModels;
extern std::vector<std::string> rotorcraftModels;
// Set once the indexes are built in this process; the UI thread clears it to have a restart
// build them again.
extern std::atomic<bool> liveriesProcessed;

// True when either generic map has the type.
bool gf_hasGenericModelLivery(const std::string& type);
// True when the airline index has the airline and, under it, the type.
bool gf_hasAirlineModelLivery(const std::string& airline, const std::string& type);
// The first three characters of every airline key, in the index's order (a code may repeat).
std::vector<std::string> gf_listLiveryAirlines();

}  // namespace hvl
