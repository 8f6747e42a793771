#pragma once
// What the livery scan could not use or had to change, collected while the workers run and
// written to the report files at the end of a rescan.
#include <filesystem>
#include <list>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

namespace hvl {

// Filled by the scan workers, each under its own mutex (held for one append only).
extern std::list<std::string> emptyCfgFiles;
extern std::mutex emptyCfgFilesMutex;
extern std::list<std::string> invalidCfgFiles;
extern std::mutex invalidCfgFilesMutex;
extern std::list<std::string> incompleteSections;
extern std::mutex incompleteSectionsMutex;
extern std::list<std::string> invalidAirlineCodes;
extern std::mutex invalidAirlineCodesMutex;
extern std::list<std::string> invalidModelCodes;
extern std::mutex invalidModelCodesMutex;
extern std::vector<std::string> codeFixes;
extern std::mutex codeFixesMutex;

// Start-up thread only.
extern std::vector<std::string> dbaseFixes;
extern std::list<std::string> skippedOnPriority;
// The titles that already gave liveries in the running scan. The workers never see it: the file
// results are merged on the start-up thread in walk order.
extern std::unordered_set<std::string> seenTitles;

void lf_reportCodeFix(const std::string& line);
void lf_reportInvalidCfgFile(const std::string& line);
void lf_reportIncompleteSection(const std::string& line);
void lf_reportEmptyCfgFile(const std::string& line);
// "{:12} in {} " with the code and the file, then the section's header line.
void lf_reportInvalidAirline(const std::string& code, const std::filesystem::path& file, const std::string& header);
// "{:16} in {}" with the type and the file.
void lf_reportInvalidModel(const std::string& type, const std::filesystem::path& file);

// Replaces the file with the lines in the order given, each ending in CR LF. False when the file
// cannot be opened for writing.
bool lf_writeListToFile(const std::list<std::string>& lines, const std::filesystem::path& path);
bool lf_writeListToFile(const std::vector<std::string>& lines, const std::filesystem::path& path);

// The summary in the log and one file per non-empty list. Never throws: a failure (output\errors
// cannot be made) ends the report silently where it happened.
void lf_writeScanReport();

// Empties every report list, seenTitles and dontUseTitles.
void lf_clearScanLists();

}  // namespace hvl
