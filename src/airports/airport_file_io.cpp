/*
 * Turns an AirportFile into the XML layout of a parking file and turns such XML back into stands.
 * Writing runs top down: gf_writeApf makes the document, fills the parameters, then the stands
 * with their options, and saves only once the whole tree is built; a failed append ends the chain
 * with false. Reading goes the other way, one parkpos at a time. What a save contains hangs on the
 * learned argument and on the global handmadeApf flag, which the writers of the parameters and
 * stands read for themselves.
 */
#include "airports/airport_file_io.h"

#include <cmath>
#include <unordered_set>

#include "airports/learned_parking.h"
#include "platform/format.h"
#include "refdata/reference_database.h"
#include "refdata/reference_lookups.h"
#include "shell/errors.h"
#include "shell/log.h"
#include "shell/meta_block.h"
#include "shell/parameters.h"
#include "shell/parameters_file.h"
#include "shell/string_helpers.h"
#include "shell/text_files.h"
#include "shell/xml_helpers.h"

namespace hvl {

namespace {

// Headings are radians in memory and degrees in the file: 1.5708 is written as 90.0, and 90.0 is
// read back as about 1.5708.
constexpr double degreesPerRadian = 57.29577951308232;
constexpr double radiansPerDegree = 0.017453292519943295;
constexpr std::size_t maxIcaoLength = 8;

// pugixml hands back an empty attribute when it cannot append, so the handle is tested before its
// value is set; false from either step stops the caller's chain.
bool lf_appendAttribute(pugi::xml_node node, const char* name, const std::string& value) {
  pugi::xml_attribute attribute = node.append_attribute(name);
  return attribute && attribute.set_value(value.c_str());
}

const char* lf_boolText(bool value) { return value ? "true" : "false"; }

// An option of the archive says nothing about traffic that parks: a towed aircraft.
bool lf_isTowOption(const std::string& callsign) { return callsign.rfind("TOW ", 0) == 0; }

}  // namespace

bool lf_writeApfParameters(pugi::xml_node document, const AirportFile& file, bool learned) {
  pugi::xml_node parameters = document.append_child("parameters");
  if (!parameters) return false;
  // Loaded once for the whole block, so that the handmade row, the altitude and the quality
  // factors agree with each other even if the flag changes meanwhile.
  const bool handmade = handmadeApf.load();
  bool ok = gf_appendStringParameter(parameters, "airport_name", file.airportName) &&
            gf_appendStringParameter(parameters, "publisher", file.publisher);
  if (ok && handmade) ok = gf_appendBoolParameter(parameters, "handmade", true);
  // A learned save that is not handmade leaves the altitude out: gf_readFetchedApf takes it from
  // the airport's base file, which it reads before the learned one.
  if (ok && (handmade || !learned)) ok = gf_appendIntParameter(parameters, "altitude", file.altitude);
  if (ok) ok = gf_appendIntParameter(parameters, "num_parkpos", static_cast<std::int32_t>(file.stands.size()));
  if (ok && handmade)
    ok = gf_appendIntParameter(parameters, "Qf_real", file.qfReal) &&
         gf_appendIntParameter(parameters, "Qf_soft", file.qfSoft);
  if (ok && file.publisher == "unknown") ok = gf_appendStringParameter(parameters, "BGLpath", file.bglPath);
  // A file generated from scenery is finished here; the rows below are parking settings and belong
  // to a learned save.
  if (!ok || !learned) return ok;
  // The keys come from the parameter objects themselves, so renaming a parameter also changes its
  // key in the learned files.
  ok = gf_appendIntParameter(parameters, LATERAL_RANGE.name, LATERAL_RANGE.value()) &&
       gf_appendBoolParameter(parameters, AUTO_RANGE.name, AUTO_RANGE.value()) &&
       gf_appendBoolParameter(parameters, WEEK.name, WEEK.value()) &&
       gf_appendBoolParameter(parameters, PARK_FAKE.name, PARK_FAKE.value()) &&
       gf_appendBoolParameter(parameters, PARK_SOFT.name, PARK_SOFT.value()) &&
       gf_appendIntParameter(parameters, parking_percentage.name, parking_percentage.value()) &&
       gf_appendBoolParameter(parameters, INITIAL_LOAD_ONLY.name, INITIAL_LOAD_ONLY.value()) &&
       gf_appendIntParameter(parameters, MAX_FIT.name, MAX_FIT.value()) &&
       gf_appendBoolParameter(parameters, RT_PARKTRAFFIC_ONLY.name, RT_PARKTRAFFIC_ONLY.value());
  // A negative MAX_LIVE gets no row at all, while 0 is written like any other value.
  if (ok && MAX_LIVE.value() >= 0) ok = gf_appendIntParameter(parameters, MAX_LIVE.name, MAX_LIVE.value());
  if (ok) ok = gf_appendBoolParameter(parameters, LEARN_SOFT.name, LEARN_SOFT.value());
  return ok;
}

bool lf_writeOpt(pugi::xml_node parkpos, const StandOption& option) {
  if (option.sequence == 0) return true;
  pugi::xml_node opt = parkpos.append_child("opt");
  if (!opt) return false;
  // Written even when empty; lf_readOpt then skips the database and takes airline and type from
  // the attributes below.
  bool ok = lf_appendAttribute(opt, "reg", option.registration);
  // A registration the reference database knows gives airline and type when read back.
  if (ok && (option.registration.empty() || gf_dbaseRecordOf(option.registration) == nullptr))
    ok = lf_appendAttribute(opt, "airl", option.airline) && lf_appendAttribute(opt, "type", option.type);
  if (ok && option.soft) ok = lf_appendAttribute(opt, "soft", "true");
  if (ok) ok = lf_appendAttribute(opt, "day", hvl::format("{}", option.day));
  if (ok) ok = lf_appendAttribute(opt, "hh", lf_bitset2hours(option.halfHours));
  // Both callsigns share one attribute: "AB1" coupled with "AB2" becomes "AB1:AB2", and a coupled
  // callsign alone becomes ":AB2". lf_splitCallsigns undoes this as long as the text holds exactly
  // one colon.
  std::string cs = option.callsign;
  if (!option.coupledCallsign.empty()) cs += ":" + option.coupledCallsign;
  if (ok && !cs.empty()) ok = lf_appendAttribute(opt, "cs", cs);
  return ok;
}

bool lf_writeParkPos(pugi::xml_node parkpositions, const ParkingPosition& stand, bool learned) {
  pugi::xml_node parkpos = parkpositions.append_child("parkpos");
  if (!parkpos) return false;
  bool ok = lf_appendAttribute(parkpos, "id", stand.id);
  // The full form describes the stand completely. The short form of a learned save gives only the
  // id and what was changed, so it depends on the base file for the position. A manual stand is
  // written in full even in a learned save.
  const bool fullForm = !learned || handmadeApf.load() || stand.manual;
  if (ok && fullForm) {
    ok = lf_appendAttribute(parkpos, "latitude", hvl::format("{:.6f}", stand.position.lat)) &&
         lf_appendAttribute(parkpos, "longitude", hvl::format("{:.6f}", stand.position.lon)) &&
         lf_appendAttribute(parkpos, "heading", hvl::format("{:.1F}", stand.heading * degreesPerRadian)) &&
         lf_appendAttribute(parkpos, "radius", hvl::format("{:.1F}", stand.radiusMetres()));
    // A helicopter stand gets "heli" in place of "cargo", so its cargo flag is not saved in this
    // form.
    if (ok)
      ok = stand.heli ? lf_appendAttribute(parkpos, "heli", "true")
                      : lf_appendAttribute(parkpos, "cargo", lf_boolText(stand.cargo));
    if (ok) ok = lf_appendAttribute(parkpos, "ramp", lf_boolText(stand.ramp));
    if (ok && stand.manual) ok = lf_appendAttribute(parkpos, "manual", "true");
  } else if (ok) {
    // Each change flag goes with its new value; a stand with neither change is written with its id
    // alone, plus its options.
    if (stand.radiusChanged)
      ok = lf_appendAttribute(parkpos, "radius_change", "true") &&
           lf_appendAttribute(parkpos, "radius", hvl::format("{:.1F}", stand.radiusMetres()));
    if (ok && stand.cargoChanged)
      ok = lf_appendAttribute(parkpos, "cargo_change", "true") &&
           lf_appendAttribute(parkpos, "cargo", lf_boolText(stand.cargo));
  }
  // Options of a generated file are dropped here, even if the stand holds some.
  if (!learned) return ok;
  for (const StandOption& option : stand.options) {
    if (!ok) break;
    ok = lf_writeOpt(parkpos, option);
  }
  return ok;
}

// Nothing touches the disk before the tree is complete, so a failure while building leaves a file
// already at the path as it was.
bool gf_writeApf(const AirportFile& file, const std::filesystem::path& path, bool learned) {
  pugi::xml_document document;
  if (!gf_writeMetaBlock(document)) return false;
  if (!lf_writeApfParameters(document, file, learned)) return false;
  // Appended even when there are no stands; such a file reads back as an airport with an empty
  // list.
  pugi::xml_node parkpositions = document.append_child("parkpositions");
  if (!parkpositions) return false;
  for (const ParkingPosition& stand : file.stands)
    if (!lf_writeParkPos(parkpositions, stand, learned)) return false;
  // The callers report the outcome: a scan writes hundreds of files.
  return gf_saveXmlQuiet(document, path);
}

std::pair<std::string, std::string> lf_readOptAirlineType(const pugi::xml_node& opt) {
  return {gf_getStringAttribute(opt, "airl"), gf_getStringAttribute(opt, "type")};
}

std::pair<std::string, std::string> lf_splitCallsigns(std::string_view cs) {
  std::string coupled;
  std::string callsign = gf_splitColon(cs, coupled);
  return {std::move(callsign), std::move(coupled)};
}

double lf_readNumber(const pugi::xml_node& node, const char* name) {
  const double value = gf_getDoubleAttribute(node, name);
  // A NaN makes later distance comparisons false and an infinite value spoils the sums, so both
  // are replaced before they reach a stand.
  return std::isfinite(value) ? value : 0.0;
}

StandOption lf_readOpt(const pugi::xml_node& opt, std::int32_t sequence, bool isLearned) {
  auto [callsign, coupled] = lf_splitCallsigns(gf_getStringAttribute(opt, "cs"));
  std::string registration = gf_getStringAttribute(opt, "reg");
  std::string airline;
  std::string type;
  // An empty registration never reaches the lookup. When a record is found, "airl" and "type" of
  // the element are ignored, even if present, and the operator wins over the airline.
  if (const DbaseRecord* record = registration.empty() ? nullptr : gf_dbaseRecordOf(registration)) {
    airline = record->opr.empty() ? record->airl : record->opr;
    type = record->type;
  } else {
    std::tie(airline, type) = lf_readOptAirlineType(opt);
  }
  return StandOption(std::move(airline), std::move(type), std::move(registration), std::move(callsign),
                     std::move(coupled), lf_hours2bitset(gf_getStringAttribute(opt, "hh")), sequence,
                     gf_getIntAttribute(opt, "day"), isLearned, gf_getBoolAttribute(opt, "soft"));
}

void lf_readParkPositions(const pugi::xml_document& document, std::vector<ParkingPosition>& stands) {
  const pugi::xml_node parkpositions = document.child("parkpositions");
  if (!parkpositions) return;
  // Covers this document only: stands already in the list are not compared, so a caller that wants
  // a fresh list must empty it first.
  std::unordered_set<std::string> seen;
  for (const pugi::xml_node parkpos : parkpositions.children("parkpos")) {
    std::string id = gf_getStringAttribute(parkpos, "id");
    if (!seen.insert(id).second) throw UserErrorException(94, "Parking position " + id + " appears more than once?");
    std::vector<StandOption> options;
    // Numbering starts at 1 because lf_writeOpt takes sequence 0 for a dropped option and would
    // not save it.
    std::int32_t sequence = 1;
    for (const pugi::xml_node opt : parkpos.children("opt")) {
      StandOption option = lf_readOpt(opt, sequence, false);
      // Skipped before the counter moves, so the kept options are numbered without gaps: a flight,
      // a tow and another flight give 1 and 2.
      if (lf_isTowOption(option.callsign)) continue;
      options.push_back(std::move(option));
      ++sequence;
    }
    options.shrink_to_fit();
    // The id can be moved away here because the set above keeps a copy of its own.
    stands.push_back(ParkingPosition::make(std::move(id), std::move(options), lf_readNumber(parkpos, "latitude"),
                                           lf_readNumber(parkpos, "longitude"),
                                           lf_readNumber(parkpos, "heading") * radiansPerDegree,
                                           lf_readNumber(parkpos, "radius"), gf_getBoolAttribute(parkpos, "cargo"),
                                           gf_getBoolAttribute(parkpos, "ramp"), gf_getBoolAttribute(parkpos, "heli")));
  }
}

void lf_readParkPositions(const pugi::xml_document& document) { lf_readParkPositions(document, parkingPositions); }

bool gf_isFileNameIcao(std::string_view icao) {
  if (icao.empty() || icao.size() > maxIcaoLength) return false;
  for (const char c : icao) {
    // Spelled out as ranges so that the answer does not depend on the locale; a char with a
    // negative value falls outside all three. Dots, slashes and colons fail too, so no path can be
    // built from the name.
    const bool letterOrDigit = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!letterOrDigit) return false;
  }
  return true;
}

namespace {

std::filesystem::path lf_icaoFilePath(std::string_view name, const char* extension) {
  if (!gf_isFileNameIcao(name)) {
    gf_writeLogWarning(hvl::format("\"{}\" is no ICAO code, no file name made of it", gf_loggedSettingText(name)));
    return {};
  }
  // A bare file name in the spelling given; a caller that wants a certain folder must put it in
  // front.
  return std::filesystem::path(std::string(name) + extension);
}

}  // namespace

std::filesystem::path gf_xmlFilePath(std::string_view name) { return lf_icaoFilePath(name, ".xml"); }
std::filesystem::path gf_txtFilePath(std::string_view name) { return lf_icaoFilePath(name, ".txt"); }

bool lf_readApfRedirect(const std::filesystem::path& linkFile, std::string& archivePath) {
  TextFile file{linkFile, {}};
  if (file.readLines(1) == nullptr) return false;
  std::string line = file.lines.front();
  // Cuts behind the last 'l': "a/EDDF.xml" followed by a blank and a carriage return has it at
  // index 9 and keeps 10 characters. Without an 'l' the line becomes empty and archivePath stays
  // untouched.
  const auto lastL = line.rfind('l');
  line.resize(lastL == std::string::npos ? 0 : lastL + 1);
  // A line without ".xml" names no archive file.
  if (line.empty()) return false;
  archivePath = std::move(line);
  return true;
}

}  // namespace hvl
