#pragma once
// The report of the add-on airport scan: one text line per entry, appended by the scanning
// thread and the scan workers, written to AirportsScanLog.txt at the end of a scan.
#include <mutex>
#include <string>
#include <vector>

namespace hvl {

extern std::vector<std::string> scanReport;
// Held only for one append; taken after archiveLinkMutex, never before it.
extern std::mutex scanReportMutex;

void gf_addScanReportLine(std::string line);

// A copy of the lines so far, under the lock.
std::vector<std::string> gf_scanReportLines();

}  // namespace hvl
