#pragma once
// Lays out a realistic simulator installation for tests, benchmarks and the demo: AI aircraft
// folders below the installation, add-on packages (add-ons.cfg, add-on.xml), simobjects.cfg
// entries and IVAO model-matching folders, the user's registration files, and broken files of
// every kind the livery scan reports. Everything is deterministic for a seed. The manifest says
// what was generated on purpose; it is written from the generator's intent, never by parsing
// the generated files, so it can serve as the oracle of end to end tests.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "refdata_fixtures/fixtures_program.h"
#include "refdata_fixtures/reference_fixtures.h"
#include "sim_install_gen/addon_scenery.h"

namespace hvl::siminstall {

struct AirlineType {
  std::string airline;
  std::string type;
  auto operator<=>(const AirlineType&) const = default;
};

struct InstallOptions {
  std::uint32_t seed = 1;
  // A drive letter X: lies in the folder "x:" below driveRoot (as Wine's dosdevices).
  std::filesystem::path driveRoot;
  std::filesystem::path appData;     // the program's $APPDATA: add-ons.cfg lies below it
  std::filesystem::path simInstall;  // SIM_INSTALL_PATH, a local path
  std::filesystem::path workDir;     // the program's working folder: input/my_regcodes
  int simMajorVersion = 5;
  // Good ordinary aircraft.cfg / sim.cfg files over all livery folders (the broken and IVAO
  // files come on top), and the mean number of [fltsim.N] sections each holds.
  std::size_t aircraftFiles = 40;
  std::size_t liveriesPerFile = 8;
  std::size_t textureFiles = 2;  // files in each texture.<x> folder
  bool brokenFiles = true;
  // A junk aircraft.cfg of this many MiB (0: none), for robustness tests only.
  std::size_t junkMegabytes = 0;
  // Pairs that must get liveries in the first livery folder the automatic scan reads.
  std::vector<AirlineType> requiredPairs;
  std::size_t aigTitles = 12;  // installed liveries titled like the AIG file's liveries
  bool addonScenery = false;   // scenery lists and add-on airports (writeAddonScenery)
};

// Every path below root: drives/, appdata/, "Prepar3D v5"/ (or v6), work/.
InstallOptions optionsBelow(const std::filesystem::path& root, std::uint32_t seed = 1);

// One livery folder as the program's folder list will hold it.
struct LiveryFolder {
  std::string text;             // the folder text the program reads from the simulator's files
  std::filesystem::path local;  // where it lies here
  std::string origin;           // "add-ons.cfg", "simobjects.cfg" or "installation"
  // Part of the automatic scan's folder list; the list order is the manifest's order of the
  // folders with automatic set.
  bool automatic = false;
  bool relative = false;  // text relative to its package's add-on.xml folder
  // The package's PATH line holds the word "Package", which the add-ons.cfg reader also takes
  // for a section header; automatic assumes the folder is found all the same.
  bool pathHoldsPackageWord = false;
  std::string note;             // why a folder that holds aircraft is not part of the automatic scan
  std::size_t configFiles = 0;  // files the walk takes (aircraft.cfg, sim.cfg in any case)
  std::size_t entries = 0;      // file-system entries below the folder
  std::size_t liveries = 0;     // liveries a correct scan finds in it
};

struct ExpectedLivery {
  std::string title;  // bytes as the scan reads them (UTF-16 files converted to UTF-8)
  std::string airline;
  std::string type;
  std::string registration;
  bool cargo = false;
  std::size_t folder = 0;  // index into Manifest::folders
  bool operator==(const ExpectedLivery&) const = default;
};

// A file, section or code that must show up in a report. report is the file's path below the
// working folder as the program names it (output\errors\...), or "Log.txt" for a log line.
struct BrokenEntry {
  std::string kind;  // short name of the fault
  std::filesystem::path file;
  std::string report;
  std::vector<std::string> fragments;  // texts the report line holds
  std::size_t folder = 0;
};

struct RegcodeEntry {
  std::string title;
  std::vector<std::string> registrations;  // empty: a don't-use title
  bool special = false;
  std::filesystem::path file;
};

struct Manifest {
  InstallOptions options;
  std::filesystem::path addOnsCfg;
  std::filesystem::path simObjectsCfg;
  std::vector<LiveryFolder> folders;  // the automatic scan's folders first, in list order
  std::size_t configFiles = 0;        // aircraft.cfg and sim.cfg files below all folders
  std::size_t entries = 0;            // every file and folder written, all roots together
  std::vector<ExpectedLivery> liveries;
  std::vector<BrokenEntry> broken;
  std::vector<std::string> unreadTitles;  // titles of files or folders the scan must not read
  std::vector<RegcodeEntry> regcodes;
  std::vector<std::string> aigTitles;  // installed titles equal to the AIG file's titles
  std::vector<std::filesystem::path> utf8BomFiles, utf16Files, ansiFiles, lfOnlyFiles;
  SceneryManifest scenery;  // empty unless the add-on scenery was asked for

  std::size_t automaticLiveries() const;
  std::map<AirlineType, std::size_t> liveriesByAirlineType(bool automaticOnly = true) const;
};

// Writes the installation; the folders must not exist yet or be empty. Throws
// std::runtime_error for an option it cannot honour (an unknown pair, a root whose path the
// walk would refuse) and std::filesystem::filesystem_error when writing fails.
Manifest generateInstallation(const InstallOptions& options, const fixtures::ReferenceSet& set);

// The pairs of the fake live traffic service's scenario around EHAM.
std::vector<AirlineType> demoTrafficPairs();

void writeManifestJson(const Manifest& manifest, std::ostream& out);
void writeManifestSummary(const Manifest& manifest, std::ostream& out);

inline constexpr int programBadArguments = fixtures::programBadArguments;
inline constexpr int programFailed = fixtures::programFailed;
// make_sim_install: args without the program name.
int runMakeSimInstall(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace hvl::siminstall
