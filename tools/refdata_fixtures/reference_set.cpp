// The reference set: the real tables, the hand-written ones, and a registration table drawn from
// them with a seeded generator.
#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/format.h"
#include "refdata_fixtures/hand_tables.h"
#include "refdata_fixtures/reference_fixtures.h"

namespace hvl::fixtures {

namespace {

using detail::FleetRow;
using detail::HandTables;
using detail::OperatorRow;
using detail::PrefixRow;

// Draws with fixed arithmetic on the engine's outputs, so a seed gives the same set with any
// standard library (the library's distributions are not specified bit for bit).
class Draw {
 public:
  explicit Draw(std::uint32_t seed) : engine_(seed) {}

  // Gives a number from 0 to n - 1 without favouring low results. The engine yields 32-bit values,
  // and those past the largest multiple of n are thrown away and drawn again: for n = 100 the
  // limit is 4294967200, so the top 96 values are rejected. n must be from 1 to 2^32; 0 would
  // divide by zero and a larger n would make the limit 0, so the loop would never end.
  std::size_t below(std::size_t n) {
    const std::uint64_t range = std::uint64_t{1} << 32;
    const std::uint64_t limit = range - range % n;
    for (;;) {
      const std::uint64_t value = engine_();
      if (value < limit) return static_cast<std::size_t>(value % n);
    }
  }

  template <typename T>
  const T& from(const std::vector<T>& values) {
    // The list must not be empty, as below() cannot take 0. The result refers into the list and
    // costs one draw, or more after a rejection.
    return values[below(values.size())];
  }

 private:
  std::mt19937 engine_;
};

// Picks an index in proportion to the weights, by keeping running sums. Weights 3, 0, 5 are stored
// as 3, 3, 8: a draw of 0 to 2 gives index 0 and 3 to 7 gives index 2, while the zero weight is
// never picked. The index counts the calls of add, so a list picked from must be filled in step
// with it. pick needs a total above 0.
class Weighted {
 public:
  void add(std::uint64_t weight) { cumulative_.push_back(total() + weight); }
  std::uint64_t total() const { return cumulative_.empty() ? 0 : cumulative_.back(); }
  std::size_t pick(Draw& draw) const {
    const std::uint64_t at = draw.below(static_cast<std::size_t>(total()));
    return static_cast<std::size_t>(std::upper_bound(cumulative_.begin(), cumulative_.end(), at) - cumulative_.begin());
  }

 private:
  std::vector<std::uint64_t> cumulative_;
};

bool isAirlineCode(std::string_view code) {
  return code.size() == 3 && std::all_of(code.begin(), code.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// Finds the word anywhere in the text, also inside a longer word, whatever the case of the text.
// The word itself must be given in lower case. The cast to unsigned char is needed because tolower
// is undefined for the negative values that bytes of accented names can have.
bool containsWord(std::string_view text, std::string_view word) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find(word) != std::string::npos;
}

[[noreturn]] void inconsistent(const std::string& where, const std::string& what) {
  throw std::runtime_error(hvl::format("{}: {}", where, what));
}

// One row per code (the table repeats some codes: an active row wins over an inactive one), and
// only codes that the coded form can carry.
std::vector<AirlineRow> usableAirlines(std::vector<AirlineRow> rows) {
  std::vector<AirlineRow> result;
  std::unordered_map<std::string, std::size_t> index;
  for (auto& row : rows) {
    if (!isAirlineCode(row.icao)) continue;
    // The index holds the place in the result, so a replacement keeps the position of the first
    // row with that code. The first active row stays: later rows of the same code, active or not,
    // no longer change it.
    const auto [it, added] = index.emplace(row.icao, result.size());
    if (added) result.push_back(std::move(row));
    else if (row.active && !result[it->second].active) result[it->second] = std::move(row);
  }
  return result;
}

// An aircraft source: who flies it, where it is registered, which types.
struct FleetSource {
  std::string airline;
  std::vector<std::string> patterns;
  std::vector<std::string> types;
  bool cargo = false;
};

// Draws the registration table from a set whose other tables are already filled. It keeps
// references to the set and the hand tables and pointers to their rows, so both must outlive it,
// and their types, airlines and the rows it points to must not be moved or changed meanwhile.
class RegistrationBuilder {
 public:
  RegistrationBuilder(const ReferenceSet& set, const HandTables& tables, std::uint32_t seed)
      : set_(set), tables_(tables), draw_(seed) {
    for (const auto& type : set.types) {
      typeByCode_.emplace(type.icao, &type);
      // The category serves directly as an index into an array of six, so it must lie between 0
      // and 5; categoryOf yields nothing else.
      typesOfCategory_[static_cast<std::size_t>(type.category)].push_back(type.icao);
    }
    for (const auto& airline : set.airlines) airlineByCode_.emplace(airline.icao, &airline);
    for (const auto& prefix : tables.prefixes) prefixByCountry_.emplace(prefix.country, &prefix);
    cargoOperators_.insert(set.cargoOperators.begin(), set.cargoOperators.end());
    for (const auto& op : tables.operators) operatorsOf_[op.airline].push_back(&op);
    // The lookups above must be complete before check() runs, and check() must pass before the
    // sources are built, because sourceOf relies on each airline code being present. buildPools
    // comes last as it is the first step to consume draws.
    check();
    for (const auto& op : tables.operators)
      if (!operatorSources_.contains(op.operatorCode))
        operatorSources_.emplace(op.operatorCode, sourceOf(op.where, op.operatorCode));
    buildPools();
  }

  // Makes exactly count rows with registrations that differ from each other, or throws. A count of
  // 0 gives an empty list without a draw. Uniqueness holds within one call, since the set of taken
  // registrations is local.
  std::vector<RegistrationRow> make(std::size_t count) {
    std::vector<RegistrationRow> rows;
    rows.reserve(count);
    std::unordered_set<std::string> taken;
    taken.reserve(count * 2);
    // An upper limit on records tried, so that exhausted patterns end in an error and not in an
    // endless loop. For 40000 registrations it is 161000 records, each with up to 16 tries.
    const std::size_t maxRecords = count * 4 + 1000;
    for (std::size_t records = 0; rows.size() < count; ++records) {
      if (records == maxRecords)
        throw std::runtime_error(hvl::format("only {} of {} registrations could be made unique", rows.size(), count));
      // Drawing the record also sets patterns_, which the tries below read, so no other record may
      // be drawn in between. Airline, type and cargo flag stay the same over all tries; only the
      // registration is drawn anew.
      RegistrationRow row = drawRecord();
      // A pattern whose space is nearly used up is given up after a few tries; the next record
      // comes from another source.
      for (int attempt = 0; attempt < 16; ++attempt) {
        row.registration = registrationFrom(*patterns_);
        if (taken.insert(row.registration).second) {
          rows.push_back(std::move(row));
          break;
        }
      }
    }
    return rows;
  }

 private:
  const PrefixRow& countryOf(const std::string& where, const std::string& country) const {
    const auto it = prefixByCountry_.find(country);
    if (it == prefixByCountry_.end()) inconsistent(where, hvl::format("no registration prefixes for \"{}\"", country));
    return *it->second;
  }

  // With cargo set, each type must also have a cargo variant, so a freighter is not given a type
  // that exists for passengers only.
  void checkTypes(const std::string& where, const std::vector<std::string>& types, bool cargo) const {
    for (const auto& type : types) {
      const auto it = typeByCode_.find(type);
      if (it == typeByCode_.end()) inconsistent(where, hvl::format("type \"{}\" is not in types.csv", type));
      if (cargo && !it->second->cargo) inconsistent(where, hvl::format("type \"{}\" has no cargo variant", type));
    }
  }

  void checkAirline(const std::string& where, const std::string& code) const {
    if (!airlineByCode_.contains(code))
      inconsistent(where, hvl::format("airline \"{}\" is not in the airline table", code));
  }

  // Checks the hand tables against each other before anything is drawn, so a contradiction is
  // reported with its file and line whatever the seed, and not only when an affected row happens
  // to be picked.
  void check() const {
    for (const auto& fleet : tables_.fleets) {
      checkAirline(fleet.where, fleet.airline);
      checkTypes(fleet.where, fleet.types, fleet.cargo);
      const std::string& country = fleet.country.empty() ? airlineByCode_.at(fleet.airline)->country : fleet.country;
      // A fleet with patterns of its own needs no prefixes for its country; only without them does
      // sourceOf fall back to the country's airline patterns.
      if (fleet.patterns.empty()) (void)countryOf(fleet.where, country);
    }
    for (const auto& op : tables_.operators) {
      checkAirline(op.where, op.airline);
      checkAirline(op.where, op.operatorCode);
      // An aircraft flown for another airline counts as cargo if either side is a cargo operator,
      // so the types must then have cargo variants. The discarded sourceOf call that follows
      // serves to throw when the operator's country has no prefixes.
      checkTypes(op.where, op.types, cargoOperators_.contains(op.airline) || cargoOperators_.contains(op.operatorCode));
      (void)sourceOf(op.where, op.operatorCode);
    }
    for (const auto& profile : tables_.profiles) checkTypes(profile.where, profile.types, profile.cargo);
    // drawPrivate picks types from just these three categories, and picking from an empty list is
    // not possible.
    for (const auto category : {categoryLight, categoryBuzjets, categoryRotorcraft})
      if (typesOfCategory_[category].empty()) inconsistent("types.csv", "a category of private aircraft has no type");
  }

  // The patterns and country of an airline's own aircraft.
  FleetSource sourceOf(const std::string& where, const std::string& airline) const {
    FleetSource source;
    source.airline = airline;
    const auto fleet = std::find_if(tables_.fleets.begin(), tables_.fleets.end(),
                                    [&](const FleetRow& f) { return f.airline == airline; });
    // The airline table gives the country unless the fleet row names another, and the fleet's own
    // patterns win over those of the country. For an airline without a fleet row the types stay
    // empty, which suits operators: drawFleet takes only their patterns from here. The code must
    // be in the airline table, otherwise at() throws.
    std::string country = airlineByCode_.at(airline)->country;
    if (fleet != tables_.fleets.end()) {
      if (!fleet->country.empty()) country = fleet->country;
      source.patterns = fleet->patterns;
      source.types = fleet->types;
      source.cargo = fleet->cargo;
    }
    if (source.patterns.empty()) source.patterns = countryOf(where, country).airlinePatterns;
    return source;
  }

  // Fills the passenger and cargo pools and their weights in parallel, so an index picked from the
  // weights fits the pool. Airlines of the fleet table weigh as much as their fleet, the others 3
  // each: a fleet of 300 is drawn a hundred times as often as an airline without a row.
  void buildPools() {
    std::unordered_set<std::string> listed;
    for (const auto& fleet : tables_.fleets) {
      listed.insert(fleet.airline);
      (fleet.cargo ? cargoPool_ : passengerPool_).push_back(sourceOf(fleet.where, fleet.airline));
      (fleet.cargo ? cargoWeights_ : passengerWeights_).add(static_cast<std::uint64_t>(fleet.fleet));
    }
    Weighted passengerProfiles, cargoProfiles;
    std::vector<const detail::ProfileRow*> passengerRows, cargoRows;
    for (const auto& profile : tables_.profiles) {
      // Leaving out profiles of weight 0 means that the emptiness check below also proves a total
      // above 0, which pick needs.
      if (profile.weight == 0) continue;
      (profile.cargo ? cargoProfiles : passengerProfiles).add(static_cast<std::uint64_t>(profile.weight));
      (profile.cargo ? cargoRows : passengerRows).push_back(&profile);
    }
    if (passengerRows.empty() || cargoRows.empty())
      inconsistent("fleet_profiles.csv", "a passenger and a cargo profile are needed");
    // Every other active airline of a country with known prefixes flies a few types of a profile.
    for (const auto& airline : set_.airlines) {
      if (!airline.active || listed.contains(airline.icao) || !prefixByCountry_.contains(airline.country)) continue;
      const bool cargo = cargoOperators_.contains(airline.icao);
      const auto& profile =
          cargo ? *cargoRows[cargoProfiles.pick(draw_)] : *passengerRows[passengerProfiles.pick(draw_)];
      std::vector<std::string> types = profile.types;
      // Keeps two to four types, or all of them if the profile has fewer. The number is drawn even
      // for a short profile.
      const std::size_t keep = std::min(types.size(), 2 + draw_.below(3));
      // A partial shuffle: place i receives a random one of the entries from i onwards, so the
      // first keep places hold different entries of the profile. Each swap takes a draw, so
      // adding, removing or reordering airlines changes the registrations that a seed gives.
      for (std::size_t i = 0; i < keep; ++i) std::swap(types[i], types[i + draw_.below(types.size() - i)]);
      types.resize(keep);
      (cargo ? cargoPool_ : passengerPool_)
          .push_back({airline.icao, prefixByCountry_.at(airline.country)->airlinePatterns, std::move(types), cargo});
      (cargo ? cargoWeights_ : passengerWeights_).add(3);
    }
    // Countries with a private weight of 0 are added too, because the picked index is used
    // directly on the prefix table.
    for (const auto& prefix : tables_.prefixes) privateWeights_.add(static_cast<std::uint64_t>(prefix.privateWeight));
    if (privateWeights_.total() == 0) inconsistent("registration_prefixes.csv", "no private weight");
    if (passengerWeights_.total() == 0 || cargoWeights_.total() == 0)
      inconsistent("fleets.csv", "no passenger or no cargo airline to register aircraft for");
  }

  // Of 100 rolls, 0 to 21 give a private aircraft, 22 to 29 a cargo airline's and 30 to 99 a
  // passenger airline's.
  RegistrationRow drawRecord() {
    const std::size_t kind = draw_.below(100);
    if (kind < privatePercent) return drawPrivate();
    if (kind < privatePercent + cargoPercent) return drawFleet(cargoPool_[cargoWeights_.pick(draw_)]);
    return drawFleet(passengerPool_[passengerWeights_.pick(draw_)]);
  }

  // Rolls 0 to 69 give a light aircraft, 70 to 87 a business jet and 88 to 99 a rotorcraft.
  // Airline and operator stay empty and cargo stays false, which marks the row as private.
  RegistrationRow drawPrivate() {
    const PrefixRow& country = tables_.prefixes[privateWeights_.pick(draw_)];
    const std::size_t roll = draw_.below(100);
    const int category = roll < 70 ? categoryLight : roll < 88 ? categoryBuzjets : categoryRotorcraft;
    RegistrationRow row;
    row.type = draw_.from(typesOfCategory_[static_cast<std::size_t>(category)]);
    // Rotor patterns are optional in the table; without them a rotorcraft is registered like the
    // country's other private aircraft.
    patterns_ = category == categoryRotorcraft && !country.rotorPatterns.empty() ? &country.rotorPatterns
                                                                                 : &country.privatePatterns;
    return row;
  }

  // Starts with the airline flying its own aircraft and replaces operator, types and patterns
  // together if an operator's share is hit. patterns_ then points into the pools or
  // operatorSources_, neither of which changes once the constructor is done.
  RegistrationRow drawFleet(const FleetSource& source) {
    RegistrationRow row;
    row.airline = source.airline;
    row.operatorCode = source.airline;
    const std::vector<std::string>* types = &source.types;
    patterns_ = &source.patterns;
    if (const auto ops = operatorsOf_.find(source.airline); ops != operatorsOf_.end()) {
      const std::size_t roll = draw_.below(100);
      std::size_t upTo = 0;
      for (const OperatorRow* op : ops->second) {
        // The shares are laid end to end on the roll. With operators of 30 and 20 percent, rolls 0
        // to 29 go to the first, 30 to 49 to the second, and 50 to 99 leave the aircraft with the
        // airline itself.
        upTo += static_cast<std::size_t>(op->sharePercent);
        if (roll >= upTo) continue;
        row.operatorCode = op->operatorCode;
        types = &op->types;
        // The aircraft is registered where its operator is at home, while its types come from the
        // operator row and not from the operator's own fleet.
        patterns_ = &operatorSources_.at(op->operatorCode).patterns;
        break;
      }
    }
    row.type = draw_.from(*types);
    row.cargo = source.cargo || cargoOperators_.contains(row.operatorCode);
    return row;
  }

  std::string registrationFrom(const std::vector<std::string>& patterns) {
    std::string registration = draw_.from(patterns);
    for (char& c : registration) {
      static constexpr std::string_view withoutIO = "ABCDEFGHJKLMNPQRSTUVWXYZ";
      if (c == 'a') c = static_cast<char>('A' + draw_.below(26));
      else if (c == 'b') c = withoutIO[draw_.below(withoutIO.size())];
      else if (c == 'd') c = static_cast<char>('0' + draw_.below(10));
      else if (c == 'n') c = static_cast<char>('1' + draw_.below(9));
    }
    return registration;
  }

  static constexpr std::size_t privatePercent = 22;
  static constexpr std::size_t cargoPercent = 8;

  const ReferenceSet& set_;
  const HandTables& tables_;
  Draw draw_;
  std::unordered_map<std::string, const TypeRow*> typeByCode_;
  std::array<std::vector<std::string>, 6> typesOfCategory_;
  std::unordered_map<std::string, const AirlineRow*> airlineByCode_;
  std::unordered_map<std::string, const PrefixRow*> prefixByCountry_;
  std::unordered_set<std::string> cargoOperators_;
  std::unordered_map<std::string, std::vector<const OperatorRow*>> operatorsOf_;
  std::vector<FleetSource> passengerPool_, cargoPool_;
  Weighted passengerWeights_, cargoWeights_, privateWeights_;
  const std::vector<std::string>* patterns_ = nullptr;  // of the record drawn last
  std::unordered_map<std::string, FleetSource> operatorSources_;
};

// Lists airlines of cargo fleets first, in table order, then those whose name contains cargo or
// freight. The set only guards against duplicates; the order comes from the vector and so stays
// the same from run to run.
std::vector<std::string> cargoOperatorsOf(const std::vector<AirlineRow>& airlines, const HandTables& tables) {
  std::vector<std::string> codes;
  std::set<std::string> seen;
  for (const auto& fleet : tables.fleets)
    if (fleet.cargo && seen.insert(fleet.airline).second) codes.push_back(fleet.airline);
  for (const auto& airline : airlines)
    if ((containsWord(airline.name, "cargo") || containsWord(airline.name, "freight")) &&
        seen.insert(airline.icao).second)
      codes.push_back(airline.icao);
  return codes;
}

}  // namespace

ReferenceSet buildReferenceSet(const ReferenceOptions& options) {
  const HandTables tables = detail::loadHandTables(options.dataDir);
  ReferenceSet set;
  set.types = loadTypes(options.dataDir);
  std::vector<AirlineRow> airlines = loadAirlines(options.dataDir);
  // The extra airlines go last, so for a code in both tables an extra row counts only if it is
  // active and the earlier ones are not.
  airlines.insert(airlines.end(), tables.extraAirlines.begin(), tables.extraAirlines.end());
  set.airlines = usableAirlines(std::move(airlines));
  set.airports = loadAirports(options.dataDir);

  std::unordered_set<std::string> typeCodes, airportCodes;
  for (const auto& type : set.types)
    if (!typeCodes.insert(type.icao).second) inconsistent("types.csv", hvl::format("type \"{}\" twice", type.icao));
  for (const auto& airport : set.airports) airportCodes.insert(airport.icao);

  for (const auto& row : tables.similar) {
    for (const auto& type : row.types)
      if (!typeCodes.contains(type)) inconsistent(row.where, hvl::format("type \"{}\" is not in types.csv", type));
    set.similarGroups.push_back(row.types);
  }
  set.publisherGroups = tables.publisherGroups;
  for (const auto& row : tables.fixes) {
    // Only the corrected code must be a known type. The wrong one is not checked, since it need
    // not exist.
    if (!typeCodes.contains(row.fix.correct))
      inconsistent(row.where, hvl::format("type \"{}\" is not in types.csv", row.fix.correct));
    set.fixes.push_back(row.fix);
  }
  set.pvtFixes = tables.pvtFixes;
  for (const auto& row : tables.simaddonAirports) {
    if (!airportCodes.contains(row.icao))
      inconsistent(row.where, hvl::format("airport \"{}\" is not in airports.csv", row.icao));
    set.simaddonAirports.push_back(row.icao);
  }
  for (const auto& row : tables.thirdParties) {
    if (!airportCodes.contains(row.icao))
      inconsistent(row.where, hvl::format("airport \"{}\" is not in airports.csv", row.icao));
    // The archive is found under the name that the publisher groups report.
    const bool reported = std::any_of(set.publisherGroups.begin(), set.publisherGroups.end(),
                                      [&](const auto& group) { return group.front() == row.pub; });
    if (!reported) inconsistent(row.where, hvl::format("publisher \"{}\" is not in publishers.csv", row.pub));
    auto entry = std::find_if(set.thirdParties.begin(), set.thirdParties.end(),
                              [&](const ThirdParty& t) { return t.pub == row.pub; });
    if (entry == set.thirdParties.end()) {
      set.thirdParties.push_back({row.pub, {}});
      // push_back may move the vector's storage, so the iterator is taken anew. Rows of one
      // publisher thus gather in one entry, even when they are apart in the file.
      entry = std::prev(set.thirdParties.end());
    }
    entry->arpts.push_back(hvl::format("{}{}", row.icao, row.stands));
  }
  // Must be set before the builder is made, because its constructor copies the list and decides
  // with it which airlines and aircraft are cargo.
  set.cargoOperators = cargoOperatorsOf(set.airlines, tables);

  RegistrationBuilder builder(set, tables, options.seed);
  set.registrations = builder.make(options.registrations);
  return set;
}

}  // namespace hvl::fixtures
