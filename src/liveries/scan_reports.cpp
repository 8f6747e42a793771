#include "liveries/scan_reports.h"

#include <vector>

#include "liveries/dont_use_titles.h"
#include "platform/format.h"
#include "shell/file_layout.h"
#include "shell/log.h"
#include "shell/text_files.h"

namespace hvl {

std::list<std::string> emptyCfgFiles;
std::mutex emptyCfgFilesMutex;
std::list<std::string> invalidCfgFiles;
std::mutex invalidCfgFilesMutex;
std::list<std::string> incompleteSections;
std::mutex incompleteSectionsMutex;
std::list<std::string> invalidAirlineCodes;
std::mutex invalidAirlineCodesMutex;
std::list<std::string> invalidModelCodes;
std::mutex invalidModelCodesMutex;
std::vector<std::string> codeFixes;
std::mutex codeFixesMutex;

std::vector<std::string> dbaseFixes;
std::list<std::string> skippedOnPriority;
std::unordered_set<std::string> seenTitles;

namespace {

template <typename List>
void lf_appendLocked(List& list, std::mutex& mutex, const std::string& line) {
  const std::lock_guard<std::mutex> lock(mutex);
  list.push_back(line);
}

// Sorted byte-wise; equal lines stay.
void lf_sortLines(std::list<std::string>& lines) { lines.sort(); }

void lf_ensureErrorsFolder() {
  if (!std::filesystem::exists(outputErrorsFolder)) std::filesystem::create_directories(outputErrorsFolder);
}

void lf_writeErrorList(std::list<std::string>& lines, const path& file, const char* what) {
  lf_sortLines(lines);
  lf_ensureErrorsFolder();
  lf_writeListToFile(lines, file);
  gf_writeLog(hvl::format(runtime(what), lines.size(), lines.size() == 1 ? "" : "s", file.string()));
}

void lf_writeReport() {
  const bool anyError = !invalidAirlineCodes.empty() || !invalidModelCodes.empty() || !codeFixes.empty() ||
                        !invalidCfgFiles.empty() || !incompleteSections.empty();
  gf_writeLog(anyError ? "\nErrors:" : "\nNo errors");
  if (!invalidAirlineCodes.empty())
    lf_writeErrorList(invalidAirlineCodes, invalidAirlineCodesFile, "{} invalid airline code{}, see {}");
  if (!invalidModelCodes.empty())
    lf_writeErrorList(invalidModelCodes, invalidAircraftCodesFile, "{} invalid model code{}, see {}");
  if (!codeFixes.empty()) {
    lf_ensureErrorsFolder();
    lf_writeListToFile(codeFixes, fixesFile);
    gf_writeLog(hvl::format("{} code fixes, see {}", codeFixes.size(), fixesFile.string()));
  }
  if (!invalidCfgFiles.empty()) {
    lf_sortLines(invalidCfgFiles);
    lf_ensureErrorsFolder();
    lf_writeListToFile(invalidCfgFiles, invalidAircraftCfgFilesFile);
    gf_writeLog(hvl::format("{} invalid aircraft.cfg files, see {}", invalidCfgFiles.size(),
                            invalidAircraftCfgFilesFile.string()));
  }
  if (!incompleteSections.empty()) {
    lf_sortLines(incompleteSections);
    lf_ensureErrorsFolder();
    lf_writeListToFile(incompleteSections, incompleteFltsimSectionsFile);
    gf_writeLog(hvl::format("{} incomplete [fltsim.x] sections, see {}", incompleteSections.size(),
                            incompleteFltsimSectionsFile.string()));
  }
  gf_writeLog("\nInformation:");
  if (!emptyCfgFiles.empty()) {
    lf_sortLines(emptyCfgFiles);
    lf_writeListToFile(emptyCfgFiles, aircraftCfgWithNoFltsimSectionFile);
    gf_writeLog(hvl::format("{} empty aircraft.cfg files, see {}", emptyCfgFiles.size(),
                            aircraftCfgWithNoFltsimSectionFile.string()));
  }
  if (!dbaseFixes.empty()) {
    lf_writeListToFile(dbaseFixes, airlineModelConversionsFile);
    gf_writeLog(hvl::format("{} liveries updated with real live data from dbase, see {}", dbaseFixes.size(),
                            airlineModelConversionsFile.string()));
  }
  if (!skippedOnPriority.empty()) {
    gf_writeLog(hvl::format("{} liverie{} skipped on priority, see {}", skippedOnPriority.size(),
                            skippedOnPriority.size() > 1 ? "s" : "", liveriesSkippedOnPriorityFile.string()));
    lf_sortLines(skippedOnPriority);
    lf_writeListToFile(skippedOnPriority, liveriesSkippedOnPriorityFile);
  }
}

}  // namespace

void lf_reportCodeFix(const std::string& line) { lf_appendLocked(codeFixes, codeFixesMutex, line); }
void lf_reportInvalidCfgFile(const std::string& line) { lf_appendLocked(invalidCfgFiles, invalidCfgFilesMutex, line); }
void lf_reportIncompleteSection(const std::string& line) {
  lf_appendLocked(incompleteSections, incompleteSectionsMutex, line);
}
void lf_reportEmptyCfgFile(const std::string& line) { lf_appendLocked(emptyCfgFiles, emptyCfgFilesMutex, line); }

void lf_reportInvalidAirline(const std::string& code, const std::filesystem::path& file, const std::string& header) {
  lf_appendLocked(invalidAirlineCodes, invalidAirlineCodesMutex,
                  hvl::format("{:12} in {} ", code, file.string()) + header);
}

void lf_reportInvalidModel(const std::string& type, const std::filesystem::path& file) {
  lf_appendLocked(invalidModelCodes, invalidModelCodesMutex, hvl::format("{:16} in {}", type, file.string()));
}

bool lf_writeListToFile(const std::list<std::string>& lines, const std::filesystem::path& path) {
  return lf_writeListToFile(std::vector<std::string>(lines.begin(), lines.end()), path);
}

bool lf_writeListToFile(const std::vector<std::string>& lines, const std::filesystem::path& path) {
  return gf_writeLines(lines, path);
}

void lf_writeScanReport() {
  try {
    lf_writeReport();
  } catch (...) {
    // The report is a by-product: the scan goes on to sort and cache its liveries.
  }
}

void lf_clearScanLists() {
  dbaseFixes.clear();
  invalidAirlineCodes.clear();
  invalidModelCodes.clear();
  incompleteSections.clear();
  emptyCfgFiles.clear();
  invalidCfgFiles.clear();
  seenTitles.clear();
  dontUseTitles.clear();
  skippedOnPriority.clear();
  codeFixes.clear();
}

}  // namespace hvl
