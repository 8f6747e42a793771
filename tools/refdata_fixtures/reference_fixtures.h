#pragma once
// Builds, from the plain tables in data/, the reference files that the update host serves and
// the installation ships: the coded reference database (temp2.xml inside dbase.zip), the airports
// database, the AIG registration codes file, and a whole update host tree.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#ifndef VNTR_DATA_DIR
#error "VNTR_DATA_DIR must name the data folder"
#endif

namespace hvl::fixtures {

// 0 Light, 1 Buzjets, 2 Large, 3 Heavy, 4 HighPerf, 5 Rotorcraft.
enum TypeCategory : int {
  categoryLight,
  categoryBuzjets,
  categoryLarge,
  categoryHeavy,
  categoryHighPerf,
  categoryRotorcraft
};

struct TypeRow {
  std::string icao;
  int category = categoryLight;
  double wingspanMeters = 0;
  bool cargo = false;
  std::string name;
  bool operator==(const TypeRow&) const = default;
};

struct AirportRow {
  std::string icao;
  std::string iata;
  std::string name;
  double lat = 0;
  double lon = 0;
  double altFt = 0;
  std::string country;
  bool operator==(const AirportRow&) const = default;
};

struct AirlineRow {
  std::string icao;
  std::string iata;
  std::string name;
  std::string callsign;
  std::string country;
  bool active = false;
  bool operator==(const AirlineRow&) const = default;
};

// The rows as the files hold them, in file order. A malformed row throws CsvError naming the file
// and the line.
std::vector<TypeRow> loadTypes(const std::filesystem::path& dataDir = VNTR_DATA_DIR);
std::vector<AirportRow> loadAirports(const std::filesystem::path& dataDir = VNTR_DATA_DIR);
std::vector<AirlineRow> loadAirlines(const std::filesystem::path& dataDir = VNTR_DATA_DIR);

// One aircraft of the registration table, plain, as the reference database stores it.
struct RegistrationRow {
  std::string registration;  // national format: "D-AIBC", "N12345", "JA801A"
  std::string airline;       // ICAO, empty for private aircraft
  std::string type;          // ICAO designator
  std::string operatorCode;  // ICAO, usually the airline; empty for private aircraft
  bool cargo = false;
  bool operator==(const RegistrationRow&) const = default;
};

struct TypeFix {
  std::string wrong;
  std::string correct;
  bool operator==(const TypeFix&) const = default;
};

struct ThirdParty {
  std::string pub;
  std::vector<std::string> arpts;  // ICAO code followed by the stand count: "EGLL120"
  bool operator==(const ThirdParty&) const = default;
};

struct ReferenceOptions {
  std::size_t registrations = 40000;
  std::uint32_t seed = 20261221;
  std::filesystem::path dataDir = VNTR_DATA_DIR;
};

struct ReferenceSet {
  std::vector<TypeRow> types;
  std::vector<AirlineRow> airlines;  // one row per code, codes of three letters A-Z only
  std::vector<AirportRow> airports;
  std::vector<std::vector<std::string>> similarGroups;
  std::vector<std::vector<std::string>> publisherGroups;  // first name = the reported one
  std::vector<TypeFix> fixes;
  std::vector<std::string> pvtFixes;
  std::vector<std::string> simaddonAirports;
  std::vector<ThirdParty> thirdParties;
  std::vector<std::string> cargoOperators;
  std::vector<RegistrationRow> registrations;
  bool operator==(const ReferenceSet&) const = default;
};

// Deterministic for a seed. Throws CsvError for a bad table and std::runtime_error when the
// tables contradict each other (a fleet type that is no type, an unknown airport ...) or the
// registrations asked for cannot be made unique.
ReferenceSet buildReferenceSet(const ReferenceOptions& options = {});

// The reference database: the section elements side by side without a root, coded where the
// program decodes. The seed draws the filler characters of the coded airline codes.
std::string temp2Xml(const ReferenceSet& set, std::uint32_t seed = 1);
// The airports database: one airport element per row, in table order.
std::string airportsXml(const ReferenceSet& set);
// The AIG registration codes: one livery per title with coded registrations of the set, taken
// from the airline (and type) that the title names where it names one.
std::string aigRegcodesXml(const ReferenceSet& set, const std::vector<std::string>& titles);
// Plausible titles for aigRegcodesXml: one per airline and type of the set's first fleets.
std::vector<std::string> defaultAigTitles(const ReferenceSet& set, std::size_t count = 40);

// Writes the entries in the given order (a name ending in '/' is a folder entry, its content is
// ignored) to a temporary file beside zipFile, then renames it over zipFile. Throws
// std::runtime_error on failure, leaving no temporary file.
void writeZip(const std::filesystem::path& zipFile, const std::vector<std::pair<std::string, std::string>>& entries);

struct HostTreeOptions {
  std::string version = "1.0.0";  // the first line of release/version_P3D.json
  std::string installerBytes = "MZ fake installer";
  bool withInstaller = true;
  std::vector<std::string> aigTitles;  // empty: defaultAigTitles
};

// The archive of airport parking files on the update host.
struct ArchiveOption {
  std::string airline, type, registration, callsign;
  int day = 1;            // 1..7, Monday = 1
  std::string halfHours;  // "14,15,16"
  bool soft = false;
};

struct ArchiveStand {
  std::string id;
  double lat = 0, lon = 0;  // degrees
  double heading = 0;       // degrees
  double radiusMetres = 0;
  bool cargo = false, ramp = false, heli = false;
  std::vector<ArchiveOption> options;
};

struct ArchiveParkingFile {
  std::string path;  // below the host's P3D folder, as a link file names it ("%20" for a blank)
  std::string airportName, publisher;
  std::optional<int> altitude;  // feet
  std::optional<int> qfReal, qfSoft, week, rtTrafficWeek;
  std::vector<ArchiveStand> stands;
};

// The archived files the host serves: the stock file of Amsterdam Schiphol with the stands the
// fake live service's scenario uses among a few dozen others, a third-party and a simaddon file.
const std::vector<ArchiveParkingFile>& archiveParkingFiles();
// One archived file as the program reads it: meta, parameters and parkpositions.
std::string archiveParkingFileXml(const ArchiveParkingFile& file);
// The file's place below root: root/P3D/<path>, "%20" read as a blank.
std::filesystem::path archiveFilePath(const std::filesystem::path& root, const ArchiveParkingFile& file);

// root/release/version_P3D.json, root/release/setup_VNTR_P3D_d_v{version}.zip,
// root/dbase.zip (temp2.xml), root/AIG-regcodes.zip (AIG-regcodes.xml), the archive below root/P3D/archive/
// (archiveParkingFiles). Returns the files written.
std::vector<std::filesystem::path> writeUpdateHostTree(const std::filesystem::path& root, const ReferenceSet& set,
                                                       const HostTreeOptions& options = {});

}  // namespace hvl::fixtures
