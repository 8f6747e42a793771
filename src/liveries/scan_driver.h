#pragma once
// The livery stage of the start-up: a rescan of every livery folder, or the livery cache, and
// in both cases the livery indexes built from the result.
#include <cstdint>
#include <string>
#include <vector>

#include "liveries/livery_data.h"

namespace hvl {

// Shared by the folders of one rescan.
struct ScanContext {
  std::int32_t rank = 0;          // of the last existing folder, 1..10
  std::int64_t total = 0;         // new liveries of all folders
  std::int64_t previousSize = 0;  // of scannedLiveries after the previous folder
};

// Rescan or read the cache, then build the indexes. True whenever it returns; a rescan that
// finds no livery throws user error 53. folders (the manual ones) gets the add-on package
// folders appended in automatic mode.
bool gf_scanLiveries(bool rescan, bool withAddOnPackages, bool skipOnPriority, std::vector<std::string>& folders);

// One folder of a rescan: its rank, its walk and its count line.
void lf_scanLiveryFolder(ScanContext& context, const std::string& folder);
// Removes the report files of the previous scan; the first failure is logged and ends it.
void lf_removeOldReports();
// The titles never to use, from the AIG registration file and the user's registration files.
void lf_readDontUseTitles();
// Airline, type and cargo flag as the registration table knows the livery's registration.
void lf_applyDbaseToLivery(LiveryData& livery);
// Drops every livery of an airline and type that a better-ranked folder also has.
std::int64_t lf_skipLiveriesOnPriority();

}  // namespace hvl
