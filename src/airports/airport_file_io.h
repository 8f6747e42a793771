#pragma once
// The airport parking file: one XML layout (meta, parameters, parkpositions as three top-level
// elements) for the archived files, the files generated from scenery and the learned files;
// its writer, the stand reader every reader shares, the one-line link files and the names of
// the files made from ICAO codes.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "airports/airport_file.h"
#include "airports/parking_position.h"
#include "airports/stand_option.h"

namespace hvl {

// Builds the document and saves it atomically to the path. learned is true for the park
// airport's learned save, false for a file generated from scenery. False when an element
// cannot be appended or the save fails; nothing is logged. Safe on several threads
// at once, each with its own file and path.
bool gf_writeApf(const AirportFile& file, const std::filesystem::path& path, bool learned);

// Appends `parameters`: the airport's keys, the handmade rows when handmadeApf is set, and for
// a learned save the current parking settings.
bool lf_writeApfParameters(pugi::xml_node document, const AirportFile& file, bool learned);
// Appends one `parkpos` in the form the save calls for and, for a learned save, its options.
bool lf_writeParkPos(pugi::xml_node parkpositions, const ParkingPosition& stand, bool learned);
// Appends one `opt`; an option with sequence 0 (dropped by the plan) is passed over (true).
bool lf_writeOpt(pugi::xml_node parkpos, const StandOption& option);

// Reads every `parkpos` of the document's first top-level `parkpositions` and appends a stand
// per element. An id seen before in the document throws UserErrorException 94; the stands
// read before it stay appended.
void lf_readParkPositions(const pugi::xml_document& document, std::vector<ParkingPosition>& stands);
// The same into parkingPositions, the park airport's stands.
void lf_readParkPositions(const pugi::xml_document& document);

// The `airl` and `type` attributes, each empty when absent.
std::pair<std::string, std::string> lf_readOptAirlineType(const pugi::xml_node& opt);

// `cs` split into callsign and coupled callsign: with exactly one ':' the parts around it,
// with more than one the part before the first and no coupled callsign, without ':' the text.
std::pair<std::string, std::string> lf_splitCallsigns(std::string_view cs);

// One `opt` as an option with that sequence. A known registration takes airline and type from
// the reference database (the operator first), else from `airl` and `type`.
StandOption lf_readOpt(const pugi::xml_node& opt, std::int32_t sequence, bool isLearned);

// A number attribute, 0 when absent, not a number, infinite or NaN.
double lf_readNumber(const pugi::xml_node& node, const char* name);

// An ICAO code that may name a file: 1 to 8 ASCII letters and digits, nothing else.
bool gf_isFileNameIcao(std::string_view icao);
// name + ".xml" and name + ".txt"; the empty path (logged) for a name that is no such code, so
// that a name read from a file never reaches another folder.
std::filesystem::path gf_xmlFilePath(std::string_view name);
std::filesystem::path gf_txtFilePath(std::string_view name);

// The archive path of a link file: its first line up to its last 'l' (".xml"), so that a
// carriage return or blanks after it go. False when the file is missing, unreadable or empty.
bool lf_readApfRedirect(const std::filesystem::path& linkFile, std::string& archivePath);

}  // namespace hvl
