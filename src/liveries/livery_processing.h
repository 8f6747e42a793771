#pragma once
// Builds the livery indexes (refdata/livery_indexes.h) from scannedLiveries once per process,
// enters the registrations, and writes the livery summary into the log. Start-up thread only.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "refdata/livery_indexes.h"

namespace hvl {

// Room reserved for the liveries of one airline and model and for each category's model list.
inline constexpr std::size_t airlineModelReserve = 128;
inline constexpr std::size_t categoryModelsReserve = 32;
// Models per line of the model lists in the log.
inline constexpr std::size_t modelsPerLogLine = 20;

// Builds every index once per process (again after liveriesProcessed was cleared; the indexes
// are then built from the new scan alone, while titles handed out earlier stay valid).
void lf_processScannedLiveries();

// The stored title equal to the text, or an empty view when no indexed livery has it.
std::string_view lf_findLiveryTitle(std::string_view title);

// The steps of the processing, in its order.
void lf_buildAirlineIndex();
void lf_buildMatchingMaps();
void lf_buildGenericMaps();
// The models of the generic airline "ZZZ", ascending; empty when it has none.
std::vector<std::string> lf_modelsWithGenericLivery();
void lf_printGenericSummary();
using ModelTitle = std::pair<std::string, std::string_view>;
// The (model, title) pairs of the map's models of the category; returns their model count.
std::size_t lf_modelsOfCategory(const GenericMap& map, std::int32_t category, std::vector<ModelTitle>& pairs);
void lf_printCategorySummary(std::int32_t category);
void lf_printCategoryModels(bool fillLight, bool fillBizjet, bool fillRotorcraft, const std::vector<ModelTitle>& pax,
                            const std::vector<ModelTitle>& cargo);
// Logs the models 20 to a line after two blanks, comma-separated; fills the first category
// list whose flag is set.
void lf_printModelColumns(bool fillLight, bool fillBizjet, bool fillRotorcraft, const std::vector<std::string>& models);

}  // namespace hvl
