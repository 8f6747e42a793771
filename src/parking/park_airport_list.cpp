#include "parking/park_airport_list.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "airports/park_airport.h"
#include "platform/format.h"
#include "platform/os/atomic_file.h"
#include "refdata/airports_database.h"
#include "shell/file_layout.h"
#include "shell/log.h"
#include "shell/status_line.h"
#include "shell/string_helpers.h"
#include "shell/text_files.h"

namespace hvl {

std::list<ParkAirportEntry> parkAirports;
std::mutex parkAirportsMutex;

namespace {

// Messages name the file without its folder.
constexpr std::string_view parkFileName = "my_park_airports.txt";

// Status-line notices raised while parkAirportsMutex is held. The status line takes its own
// lock, so they are logged at once (keeping the log's order) and shown once the list is free.
using PendingNotices = std::vector<std::string>;

void lf_noticeLater(PendingNotices& pending, std::string text) {
  gf_writeLog(text);
  pending.push_back(std::move(text));
}

ParkAirportEntry lf_makeEntry(const AirportRecord& airport, std::string stand) {
  return ParkAirportEntry{airport.code, std::move(stand), LatLon{airport.lat, airport.lon}, 0.0};
}

void lf_parseParkAirportLine(bool& result, const std::string& line, PendingNotices& pending) {
  const std::vector<std::string> fields = gf_splitComma(line);
  // A line of blanks splits into one empty field; it is as empty as an empty line.
  if (fields.empty() || (fields.size() == 1 && fields[0].empty())) return;
  if (fields.size() > 2) {
    gf_writeLogWarning(hvl::format("{}:{} wrong syntax, skipped", parkFileName, line));
    return;
  }
  const std::string& icao = fields[0];
  const auto airport = gf_findAirport(icao);
  if (!airport) {
    lf_noticeLater(pending, hvl::format("airport {} is unknown", icao));
    result = false;
    return;
  }
  if (lf_isParkAirportListed(icao)) {
    gf_writeLogWarning(hvl::format("{}:{} double, skipped", parkFileName, icao));
    return;
  }
  parkAirports.push_back(lf_makeEntry(*airport, fields.size() == 2 ? fields[1] : std::string()));
}

void lf_addThirdPartyParkAirports() {
  const std::size_t before = parkAirports.size();
  for (const auto& entry : std::filesystem::directory_iterator(myThirdpartyFolder)) {
    if (!entry.is_regular_file()) continue;
    const std::string icao = entry.path().stem().string();
    if (lf_isParkAirportListed(icao)) continue;
    if (const auto airport = gf_findAirport(icao)) parkAirports.push_back(lf_makeEntry(*airport, {}));
  }
  const auto added = static_cast<std::int32_t>(parkAirports.size() - before);
  if (added > 0) {
    gf_writeLog(hvl::format("{} park airport{} added from my_thirdparty folder(-s) ", added, gf_pluralS(added)));
  }
}

bool lf_rebuildParkAirports(PendingNotices& pending) {
  parkAirports.clear();
  bool result = true;
  TextFileReader reader;
  if (reader.open(myParkAirportsFile)) {
    std::vector<std::string> lines;
    // A read error part way leaves the lines before it, which are still worth taking.
    reader.readLines(lines);
    for (const std::string& line : lines) lf_parseParkAirportLine(result, line, pending);
  } else {
    gf_writeLog(myParkAirportsFile.string() + " not found");
  }
  const std::size_t n = parkAirports.size();
  if (n >= 1) {
    gf_writeLog(hvl::format("{} park airport{} read from \"{}\"", n, n > 1 ? "s" : "", parkFileName));
  }
  if (n > parkAirportWarningCount) {
    lf_noticeLater(pending, hvl::format("Warning: There are too many park airports ({}) in {}: so many airports cost "
                                        "VNTR much processor time and may give stutters",
                                        n, parkFileName));
  }
  lf_addThirdPartyParkAirports();
  return result;
}

// When the line is the first entry's airport, it gets that entry's stand; true then.
bool lf_updateParkAirportLine(std::string& line, const ParkAirportEntry& first) {
  const std::vector<std::string> fields = gf_splitComma(line);
  if (fields.empty() || fields[0] != first.icao) return false;
  line = hvl::format("{},{}", first.icao, first.reservedStand);
  gf_writeLog(hvl::format("{}:{},{} updated stand", parkFileName, first.icao, first.reservedStand));
  return true;
}

}  // namespace

bool lf_isParkAirportListed(const std::string& icao) {
  return std::any_of(parkAirports.begin(), parkAirports.end(),
                     [&](const ParkAirportEntry& entry) { return entry.icao == icao; });
}

bool gf_readParkAirports() {
  PendingNotices pending;
  bool result = true;
  std::exception_ptr failure;
  {
    std::lock_guard lock(parkAirportsMutex);
    try {
      result = lf_rebuildParkAirports(pending);
    } catch (...) {
      failure = std::current_exception();
    }
  }
  for (const std::string& text : pending) gf_showNotice(text, false);
  if (failure) std::rethrow_exception(failure);
  return result;
}

void gf_keepReservedStand(const std::string& stand) {
  const std::string parkCode = parkAirport.get().code;
  bool changed = false;
  {
    std::lock_guard lock(parkAirportsMutex);
    if (!parkAirports.empty() && parkAirports.front().icao == parkCode && parkAirports.front().reservedStand != stand) {
      parkAirports.front().reservedStand = stand;
      changed = true;
    }
  }
  if (changed) gf_writeParkAirports();
}

void gf_writeParkAirports() {
  // The lock is held over the whole rewrite so that two writers cannot interleave their
  // read-modify-write of the file, and a reader never sees the list half rebuilt.
  std::lock_guard lock(parkAirportsMutex);
  if (parkAirports.empty()) return;
  const ParkAirportEntry& first = parkAirports.front();
  const std::string newLine =
      first.reservedStand.empty() ? first.icao : hvl::format("{},{}", first.icao, first.reservedStand);

  std::vector<std::string> lines;
  TextFileReader reader;
  std::error_code ec;
  if (reader.open(myParkAirportsFile)) {
    if (!reader.readLines(lines)) {
      // Writing back only the lines read so far would drop the user's other airports.
      gf_writeLogWarning(hvl::format("{} could not be read, not rewritten", parkFileName));
      return;
    }
    bool updated = false;
    for (std::string& line : lines) {
      if (lf_updateParkAirportLine(line, first)) {
        updated = true;
        break;
      }
    }
    if (!updated) {
      lines.insert(lines.begin(), newLine);
      gf_writeLog(hvl::format("{}:{} new entry", parkFileName, newLine));
    }
  } else if (std::filesystem::exists(myParkAirportsFile, ec) || ec) {
    // There but unreadable: the rename would put a one-line file in place of the user's list.
    gf_writeLogWarning(hvl::format("{} could not be read, not rewritten", parkFileName));
    return;
  } else {
    lines.push_back(newLine);
    gf_writeLog(hvl::format("{} created with {}", parkFileName, newLine));
  }

  std::sort(lines.begin(), lines.end());
  lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
  std::string content;
  for (const std::string& line : lines) {
    content += line;
    content += "\r\n";
  }
  if (!os::writeFileAtomically(myParkAirportsFile, content)) {
    // The lines above said what was meant to be written; say that it was not.
    gf_writeLogWarning(hvl::format("{} could not be written", parkFileName));
  }
}

}  // namespace hvl
