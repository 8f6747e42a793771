/*
 * Gathers the lines reported during a scan in one list per kind of finding, then turns the lists
 * into files and a log summary. Workers append through lf_appendLocked under the mutex of the list
 * concerned, while lf_writeScanReport and lf_clearScanLists lock nothing, so both must run when no
 * worker is appending. Writing sorts some lists in place but empties none, so a new scan needs
 * lf_clearScanLists first, or the earlier lines would be reported again.
 */
#include "liveries/scan_reports.h"

#include <vector>

#include "liveries/dont_use_titles.h"
#include "platform/format.h"
#include "shell/file_layout.h"
#include "shell/log.h"
#include "shell/text_files.h"

namespace hvl {

// A mutex per list lets workers that report different findings append without waiting for each
// other.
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
// A vector, unlike the worker lists above: its lines are written in the order they were appended,
// not sorted.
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

void lf_ensureErrorsFolder() {
  if (!std::filesystem::exists(outputErrorsFolder)) std::filesystem::create_directories(outputErrorsFolder);
}

// With errors the folder is created on demand; with existing the write is tried without making a
// folder first.
enum class Folder { errors, existing };

// Writes one list and logs it: {0} the count, {1} "s" unless there is one line, {2} the file.
template <typename List>
void lf_writeReportList(const List& lines, const path& file, Folder folder, const char* logText) {
  if (folder == Folder::errors) lf_ensureErrorsFolder();
  lf_writeListToFile(lines, file);
  // The text is a parameter, so it goes through runtime() instead of a compile-time check.
  // Numbered fields let a text leave out {1} and still reach {2}. One line gives "1 invalid
  // airline code", three give "3 invalid airline codes".
  gf_writeLog(hvl::format(runtime(logText), lines.size(), lines.size() == 1 ? "" : "s", file.string()));
}

// Sorted byte-wise first; equal lines stay.
void lf_writeSortedList(std::list<std::string>& lines, const path& file, Folder folder, const char* logText) {
  // The member sort is needed because std::sort wants random access, which std::list lacks. The
  // caller's list itself stays sorted afterwards.
  lines.sort();
  lf_writeReportList(lines, file, folder, logText);
}

void lf_writeReport() {
  // Empty files, dbase updates and priority skips do not count as errors. They come under
  // Information, whose heading is logged even when nothing follows it.
  const bool anyError = !invalidAirlineCodes.empty() || !invalidModelCodes.empty() || !codeFixes.empty() ||
                        !invalidCfgFiles.empty() || !incompleteSections.empty();
  gf_writeLog(anyError ? "\nErrors:" : "\nNo errors");
  if (!invalidAirlineCodes.empty())
    lf_writeSortedList(invalidAirlineCodes, invalidAirlineCodesFile, Folder::errors,
                       "{0} invalid airline code{1}, see {2}");
  if (!invalidModelCodes.empty())
    lf_writeSortedList(invalidModelCodes, invalidAircraftCodesFile, Folder::errors,
                       "{0} invalid model code{1}, see {2}");
  if (!codeFixes.empty()) lf_writeReportList(codeFixes, fixesFile, Folder::errors, "{0} code fixes, see {2}");
  if (!invalidCfgFiles.empty())
    lf_writeSortedList(invalidCfgFiles, invalidAircraftCfgFilesFile, Folder::errors,
                       "{0} invalid aircraft.cfg files, see {2}");
  if (!incompleteSections.empty())
    lf_writeSortedList(incompleteSections, incompleteFltsimSectionsFile, Folder::errors,
                       "{0} incomplete [fltsim.x] sections, see {2}");
  gf_writeLog("\nInformation:");
  if (!emptyCfgFiles.empty())
    lf_writeSortedList(emptyCfgFiles, aircraftCfgWithNoFltsimSectionFile, Folder::existing,
                       "{0} empty aircraft.cfg files, see {2}");
  if (!dbaseFixes.empty())
    lf_writeReportList(dbaseFixes, airlineModelConversionsFile, Folder::existing,
                       "{0} liveries updated with real live data from dbase, see {2}");
  if (!skippedOnPriority.empty())
    lf_writeSortedList(skippedOnPriority, liveriesSkippedOnPriorityFile, Folder::existing,
                       "{0} liverie{1} skipped on priority, see {2}");
}

}  // namespace

void lf_reportCodeFix(const std::string& line) { lf_appendLocked(codeFixes, codeFixesMutex, line); }
void lf_reportInvalidCfgFile(const std::string& line) { lf_appendLocked(invalidCfgFiles, invalidCfgFilesMutex, line); }
void lf_reportIncompleteSection(const std::string& line) {
  lf_appendLocked(incompleteSections, incompleteSectionsMutex, line);
}
void lf_reportEmptyCfgFile(const std::string& line) { lf_appendLocked(emptyCfgFiles, emptyCfgFilesMutex, line); }

void lf_reportInvalidAirline(const std::string& code, const std::filesystem::path& file, const std::string& header) {
  // Padding the code to 12 columns lines up the files, and sorting then groups the lines by code.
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

// dontUseTitles is emptied too, so the titles to avoid have to be read after this call, not before
// it.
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
