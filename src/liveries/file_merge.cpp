/*
 * Moves a section's liveries into the list if its title is new to seenTitles, which outlives the
 * call.
 */
#include "liveries/file_merge.h"

#include <utility>

#include "liveries/scan_reports.h"

namespace hvl {

void lf_mergeFileLiveries(FileLiveries&& result, std::list<LiveryData>& liveries) {
  for (SectionLiveries& section : result) {
    // Skipped before the insert below, so a section without liveries does not claim its title.
    if (section.liveries.empty()) continue;
    if (!seenTitles.insert(section.title).second) {
      for (std::size_t i = 0; i < section.liveries.size(); ++i) lf_reportIncompleteSection(section.duplicateLine);
      continue;
    }
    for (LiveryData& livery : section.liveries) liveries.push_back(std::move(livery));
  }
}

void lf_mergeFileLiveries(FileLiveries&& result) { lf_mergeFileLiveries(std::move(result), scannedLiveries); }

}  // namespace hvl
