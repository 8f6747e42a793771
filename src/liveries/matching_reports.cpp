/*
 * Records the aircraft the simulator refused to create and turns the matching results into log
 * text. Each refusal enters two lists: the title, which gf_isNotCreatedTitle searches and whose
 * number is held against the limit, and the type and airline, which the summary sorts and makes
 * unique. Because the limit counts titles, making the other list unique does not change when the
 * traffic ends.
 */
#include "liveries/matching_reports.h"

#include <algorithm>

#include "liveries/livery_matching.h"
#include "platform/format.h"
#include "shell/errors.h"
#include "shell/log.h"
#include "shell/parameters.h"
#include "shell/status_line.h"
#include "shell/string_helpers.h"

namespace hvl {

std::vector<std::string_view> notCreatedTitles;
std::vector<std::string> notCreatedLines;
std::set<std::string> refusedModels;

namespace {

constexpr std::string_view simShortName = "P3D";
constexpr std::string_view summaryTitle = "live traffic livery matching summary";
constexpr std::int64_t bannerWidth = 100;
constexpr std::size_t summaryLinesReserved = 256;

}  // namespace

bool gf_isNotCreatedTitle(std::string_view title) {
  return std::find(notCreatedTitles.begin(), notCreatedTitles.end(), title) != notCreatedTitles.end();
}

void gf_reportLiveryNotCreated(const AircraftProfile& aircraft) {
  const AircraftIdentity& identity = aircraft.identity;
  gf_showNotice(hvl::format("{} \"{}\" could not be created by your Sim!", identity.callsign, aircraft.liveryTitle),
                true);
  notCreatedTitles.push_back(aircraft.liveryTitle);
  notCreatedLines.push_back(identity.type + " " + identity.airline);
  // Returns for refusals 1 to 19. The list is not shortened here, so each refusal from the
  // twentieth on throws again; the entry is stored first and is therefore in the summary too.
  if (notCreatedTitles.size() < notCreatedLimit) return;
  const std::string text = hvl::format("there are too many liveries that could not be created by {}!", simShortName);
  gf_writeLog(hvl::format("\n{}Error 81, {}\n", logWarningPrefix, text));
  throw UserErrorException(81, text + ", see Log.txt");
}

std::vector<std::string> lf_indentLines(const std::vector<std::string>& lines) {
  std::vector<std::string> indented;
  indented.reserve(lines.size());
  for (const std::string& line : lines) indented.push_back("  " + line);
  return indented;
}

std::vector<std::string> gf_notCreatedLines() {
  // std::unique drops only equal neighbours, so the sort must come first. A second call without
  // new refusals returns the same lines.
  std::sort(notCreatedLines.begin(), notCreatedLines.end());
  notCreatedLines.erase(std::unique(notCreatedLines.begin(), notCreatedLines.end()), notCreatedLines.end());
  return lf_indentLines(notCreatedLines);
}

void gf_logLiveryMatchingSummary() {
  const std::vector<std::string> refused = gf_notCreatedLines();
  std::vector<std::string> lines;
  lines.reserve(summaryLinesReserved);
  // The title's 36 characters are taken off the width, so 64 is passed here, while the closing
  // line without a title passes the full 100.
  lines.push_back(
      gf_bannerLine(bannerWidth - static_cast<std::int64_t>(summaryTitle.size()), 0, true, false, summaryTitle));
  lines.emplace_back("Matches at step: ");
  for (std::size_t step = 0; step < matchStepCount; ++step)
    lines.push_back(hvl::format("  {}: {}", step + 1, matchCounts[step]));
  if (!refused.empty()) {
    lines.push_back(hvl::format("\nCould not be created by {}:", simShortName));
    lines.insert(lines.end(), refused.begin(), refused.end());
  }
  lines.push_back(gf_bannerLine(bannerWidth, 0, false, true, ""));
  for (const std::string& line : lines) gf_writeLog(line);
}

void gf_logRefusedModels() {
  if (!LOG.value() || refusedModels.empty()) return;
  gf_writeLog("\nNo match found for: ");
  for (const std::string& model : refusedModels) gf_writeLog(model);
  gf_writeLog("");
}

}  // namespace hvl
