/*
 * One mutex guards both the append and the copy.
 */
#include "airports/scan_report.h"

#include <utility>

namespace hvl {

std::vector<std::string> scanReport;
std::mutex scanReportMutex;

void gf_addScanReportLine(std::string line) {
  std::lock_guard lock(scanReportMutex);
  scanReport.push_back(std::move(line));
}

std::vector<std::string> gf_scanReportLines() {
  std::lock_guard lock(scanReportMutex);
  // The copy is complete before the lock is released, so later appends cannot disturb it.
  return scanReport;
}

}  // namespace hvl
