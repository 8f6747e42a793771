/*
 * Turns the flat scan list into the lookup tables that livery matching reads. The list is first
 * grouped by airline and model into airlineIndex; the passenger and cargo maps per airline and the
 * generic maps per model are then derived from that index, not from the list. The log summaries
 * come last and do more than print: they fill the model lists of three categories and switch off
 * the settings of classes without a livery. The tables are shared globals, and a flag keeps later
 * calls from building them again.
 */
#include "liveries/livery_processing.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <tuple>
#include <unordered_map>

#include "liveries/livery_data.h"
#include "liveries/livery_matching.h"
#include "liveries/livery_services.h"
#include "liveries/regcodes.h"
#include "platform/format.h"
#include "refdata/aircraft_identity.h"
#include "refdata/reference_database.h"
#include "refdata/reference_lookups.h"
#include "shell/log.h"
#include "shell/parameters.h"
#include "shell/parameters_file.h"
#include "shell/string_helpers.h"
#include "shell/window_state.h"

namespace hvl {

namespace {

// A second processing reflects its own scan alone. The title store is kept: views handed out
// by the first processing must stay valid.
void lf_emptyIndexes() {
  // The builders below enter with try_emplace, which keeps an entry already present, so anything
  // left here would win over the new scan.
  airlineIndex.clear();
  for (auto& map : matchingMaps) map.clear();
  for (auto& map : genericMaps) map.clear();
  regcodeMap.clear();
  specialLiveries.clear();
}

// Sorting has to come first, as std::unique drops a value just when it equals its neighbour.
std::vector<std::string> lf_sortedUniqueModels(std::vector<std::string> models) {
  std::sort(models.begin(), models.end());
  models.erase(std::unique(models.begin(), models.end()), models.end());
  return models;
}

}  // namespace

std::string_view lf_findLiveryTitle(std::string_view title) { return gf_indexedLiveryTitle(title); }

// Works on runs: neighbouring liveries of one airline and model are collected, then filed as a
// whole. It therefore expects the list sorted by airline and then type; in an unsorted list a
// later run of the same airline, or of the same model within it, is not merged into the first.
void lf_buildAirlineIndex() {
  // Titles of an earlier build stay stored but count as indexed only when this build has them.
  ++titleGeneration;
  std::string currentAirline;
  std::string currentModel;
  std::vector<IndexedLivery> collection;
  collection.reserve(airlineModelReserve);
  ModelLiveries modelMap;
  // A run of an unsorted list whose airline or model is indexed already is dropped; its titles
  // are then marked again from what the index holds.
  bool dropped = false;
  // Files the collected run under currentModel, so it must be called before that name changes. The
  // collection is copied, not moved, and keeps its reserved space for the next run.
  const auto flush = [&] {
    if (collection.empty()) return;
    // The insertion stands left of the || on purpose: the other way round, a dropped flag already
    // true would skip it and lose every later model.
    dropped = !modelMap.try_emplace(currentModel, collection).second || dropped;
    collection.clear();
  };
  const auto insertAirline = [&] {
    if (modelMap.empty()) return;
    dropped = !airlineIndex.try_emplace(currentAirline, std::move(modelMap)).second || dropped;
    // try_emplace leaves its argument unmoved when the airline exists already, so the map is
    // emptied here in either case.
    modelMap.clear();
  };
  for (const LiveryData& livery : scannedLiveries) {
    // The type is tested first, while modelMap still belongs to the old airline. Going from
    // ABC/A320 to DEF/B738, this flush files A320 under ABC, and the flush in the airline branch
    // then finds nothing to do.
    if (livery.type != currentModel) {
      flush();
      currentModel = livery.type;
    }
    // The flush is needed here for a new airline with the same type: from ABC/B738 to DEF/B738 the
    // test above sees no change, and the liveries of both airlines would otherwise run together.
    if (livery.airl != currentAirline) {
      flush();
      insertAirline();
      currentAirline = livery.airl;
    }
    // The title is marked as indexed before it is known whether its run will be kept, which is why
    // dropped runs need the second marking at the end.
    collection.push_back({gf_storeLiveryTitle(livery.title, true), livery.cargo});
  }
  // No change of airline or model follows the last run, so it is filed here, the model before the
  // airline that holds it.
  flush();
  insertAirline();
  if (!dropped) return;
  // A new generation voids the marks made above, so that the titles of dropped runs no longer
  // count.
  ++titleGeneration;
  for (const auto& [airline, models] : airlineIndex)
    for (const auto& [model, liveries] : models)
      for (const IndexedLivery& livery : liveries) gf_storeLiveryTitle(livery.title, true);
}

// Splits each airline's liveries into slot 0 for passenger and slot 1 for cargo, the slots
// lf_matchAirlineModel looks into. Empty lists are not entered: an airline with cargo liveries
// alone is missing from slot 0, and a model found in a map has at least one title.
void lf_buildMatchingMaps() {
  for (const auto& [airline, models] : airlineIndex) {
    GenericMap pax;
    GenericMap cargo;
    for (const auto& [model, liveries] : models) {
      std::vector<std::string_view> paxTitles;
      std::vector<std::string_view> cargoTitles;
      for (const IndexedLivery& livery : liveries) (livery.cargo ? cargoTitles : paxTitles).push_back(livery.title);
      if (!paxTitles.empty()) pax.try_emplace(model, std::move(paxTitles));
      if (!cargoTitles.empty()) cargo.try_emplace(model, std::move(cargoTitles));
    }
    if (!cargo.empty()) matchingMaps[1].try_emplace(airline, std::move(cargo));
    if (!pax.empty()) matchingMaps[0].try_emplace(airline, std::move(pax));
  }
}

void lf_buildGenericMaps() {
  // Each model's titles in the airline index's order, the models entered in ascending order:
  // grouped by one lookup per airline and model instead of a sort of every livery.
  std::unordered_map<std::string_view, std::array<std::vector<std::string_view>, 2>> byModel;
  for (const auto& [airline, models] : airlineIndex)
    for (const auto& [model, liveries] : models) {
      // The keys are views of the model names held by airlineIndex, which must stay unchanged
      // until this function ends.
      auto& lists = byModel[model];
      for (const IndexedLivery& livery : liveries) lists[livery.cargo ? 1 : 0].push_back(livery.title);
    }
  std::vector<std::string_view> modelOrder;
  modelOrder.reserve(byModel.size());
  for (const auto& entry : byModel) modelOrder.push_back(entry.first);
  std::sort(modelOrder.begin(), modelOrder.end());
  for (const std::string_view model : modelOrder) {
    // The lookup cannot fail, since modelOrder was filled from these very keys, and each model
    // comes up once, so its lists may be moved out.
    auto& lists = byModel.find(model)->second;
    if (!lists[1].empty()) genericMaps[1].try_emplace(std::string(model), std::move(lists[1]));
    if (!lists[0].empty()) genericMaps[0].try_emplace(std::string(model), std::move(lists[0]));
  }
}

std::vector<std::string> lf_modelsWithGenericLivery() {
  std::vector<std::string> models;
  const auto found = airlineIndex.find(genericAirline);
  if (found == airlineIndex.end()) return models;
  models.reserve(found->second.size());
  for (const auto& entry : found->second) models.push_back(entry.first);
  return lf_sortedUniqueModels(std::move(models));
}

void lf_printGenericSummary() {
  const std::vector<std::string> models = lf_modelsWithGenericLivery();
  if (models.empty()) {
    gf_writeLog("No generic liveries");
    return;
  }
  const auto count = static_cast<std::int32_t>(models.size());
  gf_writeLog(hvl::format("{} model{} have a generic livery", count, gf_pluralS(count)));
  lf_printModelColumns(false, false, false, models);
}

// Logs the models in comma-separated lines and, when a flag is set, also appends them to the list
// of that category. The first true flag wins; with none the models are just logged. As it appends,
// a caller that wants a fresh list must clear it beforehand.
void lf_printModelColumns(bool fillLight, bool fillBizjet, bool fillRotorcraft,
                          const std::vector<std::string>& models) {
  std::vector<std::string>* list = fillLight        ? &lightModels
                                   : fillBizjet     ? &bizjetModels
                                   : fillRotorcraft ? &rotorcraftModels
                                                    : nullptr;
  std::string line = "  ";
  std::size_t onLine = 0;
  for (const std::string& model : models) {
    if (list != nullptr) list->push_back(model);
    line += model;
    line += ',';
    if (++onLine == modelsPerLogLine) {
      line.pop_back();
      gf_writeLog(line);
      line = "  ";
      onLine = 0;
    }
  }
  // When the count is an exact multiple of modelsPerLogLine nothing is left over. The test also
  // keeps pop_back from cutting the indent of an empty line.
  if (onLine > 0) {
    line.pop_back();
    gf_writeLog(line);
  }
}

// Adds to pairs without clearing it, so several calls can gather into one vector. The answer
// counts models, not pairs: two models with three titles each give 2 and six pairs.
std::size_t lf_modelsOfCategory(const GenericMap& map, std::int32_t category, std::vector<ModelTitle>& pairs) {
  std::size_t models = 0;
  for (const auto& [model, titles] : map) {
    if (static_cast<std::int32_t>(gf_aircraftCategory(model)) != category) continue;
    ++models;
    for (const std::string_view title : titles) pairs.emplace_back(model, title);
  }
  return models;
}

// The pairs repeat a model once per title, and a model may occur among both passenger and cargo,
// so the names are reduced to one each before printing.
void lf_printCategoryModels(bool fillLight, bool fillBizjet, bool fillRotorcraft, const std::vector<ModelTitle>& pax,
                            const std::vector<ModelTitle>& cargo) {
  std::vector<std::string> models;
  models.reserve(pax.size() + cargo.size());
  for (const auto* pairs : {&pax, &cargo})
    for (const ModelTitle& pair : *pairs) models.push_back(pair.first);
  lf_printModelColumns(fillLight, fillBizjet, fillRotorcraft, lf_sortedUniqueModels(std::move(models)));
}

// Besides logging, this changes settings: a category without a livery loses its check box, if it
// has one.
void lf_printCategorySummary(std::int32_t category) {
  // The counts and the models of the category, without a (model, title) pair per livery.
  std::size_t paxLiveries = 0;
  std::size_t cargoLiveries = 0;
  std::vector<std::string> models;
  for (std::size_t kind = 0; kind < genericMaps.size(); ++kind)
    for (const auto& [model, titles] : genericMaps[kind]) {
      if (titles.empty() || static_cast<std::int32_t>(gf_aircraftCategory(model)) != category) continue;
      (kind == 0 ? paxLiveries : cargoLiveries) += titles.size();
      // A model with passenger and cargo liveries is entered twice; the sort before printing
      // removes the second.
      models.push_back(model);
    }
  const std::string_view name = gf_categoryName(static_cast<AircraftCategory>(category));
  if (paxLiveries == 0 && cargoLiveries == 0) {
    gf_writeLog(hvl::format("Category {}: No livery found", name));
    CheckBoxParameter* setting = nullptr;
    const char* message = nullptr;
    if (category == 5) {
      setting = &HELICOPTERS;
      message = "{} temporary switched off because you do not have Helicopters installed";
    } else if (category == 4) {
      setting = &HIGH_PERF_AIRCRAFT;
      message = "{} temporary switched off because you do not have High Perf aircraft installed";
    } else if (category == 0) {
      setting = &LIGHT_AIRCRAFT;
      message = "{} temporary switched off because you do not have light aircraft installed";
    }
    // Categories 1, 2 and 3 have no setting tied to them here, so for them the log line above is
    // all.
    if (setting == nullptr) return;
    // A setting that is off already is not saved or announced again, but its control is still
    // disabled below.
    if (setting->value()) {
      setting->liveValue = false;
      gf_saveBoolParameter(*setting);
      gf_writeLog(hvl::format(hvl::runtime(message), setting->name));
      setting->showCheck();
    }
    // Nothing of the class can be shown this run, so the user may not switch it on.
    setting->setEnabled(false);
    return;
  }
  const auto paxCount = static_cast<std::int32_t>(paxLiveries);
  std::string line = hvl::format("Category {}: {} pax liverie{}", name, paxCount, gf_pluralS(paxCount));
  if (cargoLiveries > 0) {
    const auto cargoCount = static_cast<std::int32_t>(cargoLiveries);
    line += hvl::format(" and {} cargo liverie{}", cargoCount, gf_pluralS(cargoCount));
  }
  gf_writeLog(line);
  // Categories 0, 1 and 5 also fill their model lists; for the others all three flags are false
  // and the models are just logged.
  lf_printModelColumns(category == 0, category == 1, category == 5, lf_sortedUniqueModels(std::move(models)));
}

// The order matters: both map builders read airlineIndex, and the summaries read the generic maps,
// so each must follow the step that fills its source.
void lf_processScannedLiveries() {
  if (liveriesProcessed) {
    gf_writeLog("Processing scanned liveries skipped; already done in previous start-up");
    return;
  }
  gf_writeLog("\nProcessing scanned liveries");
  lf_emptyIndexes();
  mainWindowState.liveryCountShown = static_cast<std::int64_t>(scannedLiveries.size());
  gf_invalidateBand(statusPanelBand);
  lf_buildAirlineIndex();
  lf_buildMatchingMaps();
  lf_checkInlineRegcodes();
  lf_processRegcodes();
  // Matching sees the special liveries of this processing only.
  gf_forgetSpecialLiverySet();
  gf_writeLog(hvl::format("{} registration codes", regcodeMap.size()));
  lf_buildGenericMaps();
  gf_writeLog(hvl::format("{} airlines, {} pax aircraft models and {} cargo aircraft models", airlineIndex.size(),
                          genericMaps[0].size(), genericMaps[1].size()));
  gf_buildSimilarModels();
  lf_printGenericSummary();
  // Cleared before the category loop because printing a category appends to its list. The generic
  // summary above passes no flag and leaves these lists alone.
  for (auto* list : {&lightModels, &bizjetModels, &rotorcraftModels}) {
    list->clear();
    list->reserve(categoryModelsReserve);
  }
  for (std::int32_t category = 0; category <= 5; ++category) lf_printCategorySummary(category);
  // Set at the very end, so a call cut short by an exception leaves it false and the next one
  // starts again from emptied tables.
  liveriesProcessed = true;
}

}  // namespace hvl
