#include "simlink/flight_plans.h"

#include <exception>
#include <string>
#include <system_error>

#include "platform/format.h"
#include "platform/os/atomic_file.h"
#include "refdata/reference_database.h"
#include "shell/file_layout.h"
#include "shell/log.h"

namespace hvl {

namespace fs = std::filesystem;

SharedPath flightPlanFolder;

namespace {

// Element text from outside: the markup characters become references and so do line ends
// and tabs (the file keeps its eight lines); other control characters cannot stand in XML 1.0
// at all and are left out.
std::string lf_xmlText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '\t':
        out += "&#9;";
        break;
      case '\n':
        out += "&#10;";
        break;
      case '\r':
        out += "&#13;";
        break;
      default:
        if (static_cast<unsigned char>(c) >= 0x20) out += c;
        break;
    }
  }
  return out;
}

}  // namespace

fs::path gf_flightPlanFolderPath() { return gf_dataFolder() / "orig_dest"; }

bool gf_createFlightPlanFolders() {
  const fs::path data = gf_dataFolder();
  const fs::path folder = gf_flightPlanFolderPath();
  flightPlanFolder.set(folder);
  if (!fs::exists(data)) fs::create_directory(data);
  if (!fs::exists(folder)) fs::create_directory(folder);
  // A file of that name is no folder to write plans into.
  return fs::is_directory(folder);
}

bool gf_removeFlightPlanFolder() {
  const fs::path folder = flightPlanFolder.get();
  // Never set: there is nothing of ours to remove (and an empty path is the working folder).
  if (folder.empty()) return true;
  try {
    if (fs::exists(folder)) fs::remove_all(folder);
  } catch (const std::exception& e) {
    gf_writeLog(hvl::format("gf_removeFlightPlanFolder: {}", e.what()));
  }
  std::error_code error;
  return !fs::exists(folder, error) && !error;
}

std::string_view gf_flightRule(AircraftCategory category) {
  switch (category) {
    case AircraftCategory::Buzjets:
    case AircraftCategory::Large:
    case AircraftCategory::Heavy:
      return "IFR";
    default:
      return "VFR";
  }
}

fs::path gf_flightPlanFileName(std::uint32_t objectId) { return hvl::format("{}.pln", objectId); }

fs::path gf_flightPlanPath(std::uint32_t objectId) { return flightPlanFolder.get() / gf_flightPlanFileName(objectId); }

bool gf_writeFlightPlan(const fs::path& path, const Route& route, AircraftCategory category) {
  // The simulator reads these on Windows: CR LF after every line.
  const std::string text = hvl::format(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
      "<SimBase.Document Type=\"AceXML\" version=\"4,3\">\r\n"
      "<FlightPlan.FlightPlan>\r\n"
      "<FPType>{}</FPType>\r\n"
      "<DepartureID>{}</DepartureID>\r\n"
      "<DestinationID>{}</DestinationID>\r\n"
      "</FlightPlan.FlightPlan>\r\n"
      "</SimBase.Document>\r\n",
      gf_flightRule(category), lf_xmlText(route.origin), lf_xmlText(route.destination));
  // The simulator may read the file at any time after its path was handed over.
  return os::writeFileAtomically(path, text);
}

bool gf_removeFlightPlanFile(std::uint32_t objectId) {
  const fs::path folder = flightPlanFolder.get();
  if (folder.empty()) return true;
  std::error_code error;
  fs::remove(folder / gf_flightPlanFileName(objectId), error);
  return !error;
}

}  // namespace hvl
