/*
 * Builds a complete simulated installation on disk, with configuration files, add-on packages and
 * aircraft folders, and fills a Manifest with what a correct livery scan should find there.
 * generateInstallation() makes the root folders absolute and hands them to a Generator, whose
 * run() lays out the livery folders and the files that name them, then writes the good aircraft,
 * the faulty ones on request, and last the registration lists. The writers share a seeded draw,
 * the sets of titles and registrations already taken, and the index of each livery folder in the
 * manifest. The order of the steps is therefore part of the result: later writers build on
 * folders, names and records left by earlier ones. Files are written through a recorder, which
 * afterwards supplies the totals for the manifest.
 */
#include "sim_install_gen/sim_install_gen.h"

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "platform/format.h"
#include "shell/string_helpers.h"
#include "sim_install_gen/writing.h"

namespace hvl::siminstall {

namespace fs = std::filesystem;
using detail::Encoding;

// The four folders are siblings below the root, so one directory holds a whole installation.
// Nothing is created here: run() makes the folders, and it refuses a path that holds the word
// "airport". Fields not set keep their defaults.
InstallOptions optionsBelow(const fs::path& root, std::uint32_t seed) {
  InstallOptions options;
  options.seed = seed;
  options.driveRoot = root / "drives";
  options.appData = root / "appdata";
  options.simInstall = root / "Prepar3D v5";
  options.workDir = root / "work";
  return options;
}

// Given as requiredPairs, these make writeGoodFiles() write one aircraft file per type: the 13
// pairs name 9 types, so B738 gets two guaranteed liveries in a single file. A code that is not in
// the reference set makes writeGoodFiles() throw.
std::vector<AirlineType> demoTrafficPairs() {
  // The live and parked aircraft of the fake service's scenario around EHAM (callsign airline,
  // type), and KLM Cityhopper for the Embraer parked without a callsign.
  return {{"KLM", "B738"}, {"TRA", "B738"}, {"KLM", "B77W"}, {"DLH", "A320"}, {"BAW", "A320"},
          {"DLH", "B748"}, {"KLM", "E190"}, {"KLC", "E190"}, {"KLM", "A332"}, {"KLM", "B789"},
          {"EZY", "A320"}, {"DLH", "A321"}, {"TRA", "B737"}};
}

// Counts records, not sections: a section shared by two airlines stands in liveries twice and
// counts as two. The folder is found through the index in l.folder, so folders must keep the order
// in which addFolder() made them.
std::size_t Manifest::automaticLiveries() const {
  return static_cast<std::size_t>(
      std::count_if(liveries.begin(), liveries.end(), [&](const auto& l) { return folders[l.folder].automatic; }));
}

// With automaticOnly, records in folders the automatic scan does not read are left out. A pair
// without a livery has no entry at all, not an entry of zero.
std::map<AirlineType, std::size_t> Manifest::liveriesByAirlineType(bool automaticOnly) const {
  std::map<AirlineType, std::size_t> counts;
  for (const auto& l : liveries)
    if (!automaticOnly || folders[l.folder].automatic) ++counts[{l.airline, l.type}];
  return counts;
}

namespace {

// Changes A to Z only, so the bytes of UTF-8 characters pass through intact. Model and texture
// folder names are made with it.
std::string lower(std::string text) {
  for (auto& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Reduces a registration to a form for comparison: hyphens and spaces go, so "PH-BXA" and "PH BXA"
// give the same key. Files and records keep the registration as written.
std::string regKey(std::string reg) {
  std::string key;
  for (const char c : reg)
    if (c != '-' && c != ' ') key.push_back(hvl::gf_upperAscii(c));
  return key;
}

// A livery section as it is written, and what a correct scan makes of it.
struct Livery {
  std::string title;
  std::string codes;                  // the atc_parking_codes value as written ("" = no key)
  std::vector<std::string> airlines;  // what the codes yield, sorted
  std::string atcId;                  // the atc_id value as written ("" = no key)
  // For an atc_id of "PH-BXA;was X-ABC" this is "PH-BXA". It is empty when the section has no
  // atc_id key.
  std::string registration;           // what the scan keeps
  std::string parkingTypes;
  // Follows parkingTypes, not the title: livery() clears the flag when the parking types are left
  // out, so a title may end in "Cargo" while this is false.
  bool cargo = false;
  std::string texture;  // the texture key's value; folder texture.<value>
  // False leaves out the texture line; the texture files then lie in a folder named plain
  // "texture" and the value above is not used.
  bool textureKey = true;
  std::vector<std::string> extraLines;
};

// One well-formed aircraft file, with the variations in layout that a reader must cope with.
// plainFile() sets the variations, writeGoodFiles() adds the liveries and writeAircraft() turns
// the whole into lines. The flags change how the file looks, not which liveries are expected.
struct AircraftFile {
  std::string type;      // ICAO type (the atc_model line holds atcModel)
  std::string atcModel;  // as written
  std::string fileName = "aircraft.cfg";
  Encoding encoding = Encoding::utf8;
  bool crlf = true;
  // Puts [General] behind the sections, so a reader cannot count on knowing the type when it meets
  // the first livery.
  bool generalAtEnd = false;
  // Moves the atc_model line out of [General] and into section 0.
  bool atcModelInSection = false;
  bool shuffled = false;
  // Affects the odd-numbered sections only, so both spellings of the header occur in one file.
  bool upperHeaders = false;
  bool commentedTail = false;
  std::string model;  // the model key's value of every section
  // Value of the sim key in every section, and the name of the .air file written beside the
  // aircraft file.
  std::string sim;
  std::vector<Livery> liveries;
};

// These report names go into the manifest through broken(), together with text expected in that
// report. They keep the backslashes of Windows paths, so code that opens them on another platform
// must convert them.
constexpr const char* kIncomplete = R"(output\errors\IncompleFltsimSections.txt)";
constexpr const char* kInvalidCfg = R"(output\errors\InvalidAircraftCfgFiles.txt)";
constexpr const char* kInvalidAirline = R"(output\errors\InvalidAirlineCodes.txt)";
constexpr const char* kInvalidModel = R"(output\errors\InvalidAircraftCodes.txt)";
constexpr const char* kFixes = R"(output\errors\Fixes.txt)";
constexpr const char* kEmptyCfg = R"(output\info\AircraftCfgWithNoFltsimSection.txt)";
constexpr const char* kConversions = R"(output\info\AirlineModelConversions.txt)";
constexpr const char* kLog = "Log.txt";

// One hand-made aircraft folder: the file's lines and the folders and files beside it.
struct RawAircraft {
  std::string fileName = "aircraft.cfg";
  // Written in this order and without checks, so a test can break any rule of the format.
  std::vector<std::string> lines;
  // Suffixes of the model folders to create. A section that names a model not listed here points
  // at a folder that does not exist.
  std::vector<std::string> models = {"main"};
  std::vector<std::string> textures;
  std::vector<std::string> airs = {"main"};
};

// Builds one section, header first and a blank line last. An empty title or empty codes leaves the
// key out altogether, which differs from a key without a value; a caller that needs the latter
// writes the line itself. writeBrokenFiles() relies on the header being the first element when it
// puts another in its place.
std::vector<std::string> rawSection(std::size_t number, const std::string& title, const std::string& codes,
                                    const std::string& texture, std::vector<std::string> extra = {}) {
  std::vector<std::string> lines = {hvl::format("[fltsim.{}]", number)};
  if (!title.empty()) lines.push_back("title=" + title);
  lines.insert(lines.end(), {"sim=main", "model=main", "texture=" + texture});
  if (!codes.empty()) lines.push_back("atc_parking_codes=" + codes);
  lines.insert(lines.end(), extra.begin(), extra.end());
  lines.push_back("");
  return lines;
}

// Holds the state of one generation, from the draw to the manifest. Options and reference set are
// kept by reference, so both must outlive the object. An instance serves for a single run(), which
// moves the manifest out at the end.
class Generator {
 public:
  // Turns the reference set into lookup tables. The type names must be filled before the
  // registration rows are read, because a row counts as flown only if its type is known.
  Generator(const InstallOptions& options, const fixtures::ReferenceSet& set)
      : options_(options), set_(set), draw_(options.seed) {
    for (const auto& airline : set.airlines) {
      std::string name = airline.name;
      // Cuts trailing spaces. For a name of spaces only, find_last_not_of() returns npos, npos + 1
      // wraps to 0, and the name becomes empty.
      name.erase(name.find_last_not_of(' ') + 1);
      airlineNames_.emplace(airline.icao, name);
    }
    for (const auto& type : set.types) typeNames_.emplace(type.icao, type.name);
    for (const auto& fix : set.fixes) typeFixes_.emplace(fix.wrong, fix.correct);
    for (const auto& code : set.cargoOperators) cargoOperators_.insert(code);
    for (const auto& row : set.registrations) {
      // Stored before the rows are filtered, so a made-up registration cannot coincide even with a
      // row that has no airline or an unknown type.
      setRegistrations_.insert(regKey(row.registration));
      if (row.airline.empty() || !typeNames_.contains(row.type)) continue;
      auto& airlines = airlinesByType_[row.type];
      // Keeps the order of first appearance and lists an airline once, however many aircraft of
      // the type it has.
      if (std::find(airlines.begin(), airlines.end(), row.airline) == airlines.end()) airlines.push_back(row.airline);
      // Registrations the reference correction leaves alone: the same airline, type and cargo flag.
      if (row.operatorCode.empty() || row.operatorCode == row.airline)
        consistentRegs_[{row.airline, row.type, row.cargo}].push_back(row.registration);
    }
    // The source is an ordered map, so the types come out sorted. With a hash map the order, and
    // so the result for a given seed, could differ between standard libraries.
    for (const auto& [type, airlines] : airlinesByType_) flownTypes_.push_back(type);
  }

  Manifest run();

 private:
  // Folders -------------------------------------------------------------------------------------
  std::size_t addFolder(std::string text, fs::path local, std::string origin, bool automatic, std::string note = {}) {
    LiveryFolder folder;
    folder.text = std::move(text);
    folder.local = local.lexically_normal();
    folder.origin = std::move(origin);
    folder.automatic = automatic;
    folder.note = std::move(note);
    manifest_.folders.push_back(std::move(folder));
    recorder_.folder(manifest_.folders.back().local);
    return manifest_.folders.size() - 1;
  }
  fs::path drive(char letter) const { return options_.driveRoot / std::string{static_cast<char>(letter), ':'}; }
  void writePackagesAndEntries();

  // Names ---------------------------------------------------------------------------------------
  bool knownAirline(const std::string& code) const { return airlineNames_.contains(code); }
  bool knownType(const std::string& code) const { return typeNames_.contains(code); }
  std::string uniqueTitle(std::string wanted);
  // True only for the first caller with a given title. One set covers good, unread and faulty
  // files, so a title repeated on purpose must bypass this check.
  bool claimTitle(const std::string& title) { return titles_.insert(title).second; }
  // The counter is shared with the folders of the broken files and is not reset, so two files of
  // the same type and airline get separate folders, such as "B738 ABC 0007" and "B738 ABC 0008".
  std::string aircraftDirName(const std::string& type, const std::string& airline) {
    return hvl::format("{} {} {:04}", type, airline, ++aircraftCounter_);
  }
  std::string freeRegistration(const std::string& prefix);

  // Liveries ------------------------------------------------------------------------------------
  Livery livery(const std::string& airline, const std::string& type, std::string title = {});
  void addAirline(Livery& livery, const std::string& code, const std::string& written);
  AircraftFile plainFile(const std::string& type, std::size_t index);
  fs::path writeAircraft(std::size_t folder, const AircraftFile& file, const std::string& dirName,
                         bool expected = true);
  void expect(std::size_t folder, const std::string& type, const Livery& livery);
  std::vector<std::string> sectionLines(const AircraftFile& file, const Livery& livery, std::size_t number) const;
  void writeGoodFiles();
  void writeBrokenFiles();
  void writeIvao();
  void writeUnread(const fs::path& aircraftDir, const AircraftFile& original);
  void writeRegcodes();
  // Records a file that should cause a message: the report to look in and the fragments expected
  // there. One file may be entered several times, when it has more than one fault or should appear
  // in more than one report.
  void broken(std::string kind, const fs::path& file, std::string report, std::vector<std::string> fragments,
              std::size_t folder) {
    manifest_.broken.push_back(
        {std::move(kind), file.lexically_normal(), std::move(report), std::move(fragments), folder});
  }
  void noteEncoding(const fs::path& path, const AircraftFile& file);
  fs::path writeRaw(std::size_t folder, const std::string& dirName, const RawAircraft& raw,
                    Encoding encoding = Encoding::utf8);
  std::string unknownAirline() const;
  // For titles whose exact text matters, as in writeIvao(), where the airline code stands in the
  // title. uniqueTitle() would alter the text of a repeat, so this throws instead.
  std::string claimT(const std::string& title) {
    if (!claimTitle(title)) throw std::runtime_error(hvl::format("title \"{}\" twice", title));
    return title;
  }

  const InstallOptions& options_;
  const fixtures::ReferenceSet& set_;
  detail::Draw draw_;
  detail::Recorder recorder_;
  Manifest manifest_;
  std::unordered_map<std::string, std::string> airlineNames_, typeNames_, typeFixes_;
  // setRegistrations_ holds keys from regKey(), while usedRegistrations_ holds registrations as
  // written, so each must be searched with its own form.
  std::unordered_set<std::string> cargoOperators_, setRegistrations_, usedRegistrations_;
  std::map<std::string, std::vector<std::string>> airlinesByType_;
  std::vector<std::string> flownTypes_;
  // Keyed by airline, type and cargo flag. livery() looks up with the flag it expects the scan to
  // see, so the reference data agrees with the section and corrects nothing.
  std::map<std::tuple<std::string, std::string, bool>, std::vector<std::string>> consistentRegs_;
  std::set<std::string> titles_;
  std::size_t aircraftCounter_ = 0;
  // Indexes of the livery folders by role.
  std::size_t alphaFleet_ = 0, alphaCargo_ = 0, myFleet_ = 0, ivaoFolder_ = 0, myTraffic_ = 0, ePlanes_ = 0;
  std::size_t dormant_ = 0, neededOnly_ = 0, latePath_ = 0, lights_ = 0, eOld_ = 0, stock_ = 0;
  // The folders writeGoodFiles() may fill, in the order its weights follow. The IVAO folder is not
  // among them, since writeIvao() fills it with a layout of its own.
  std::vector<std::size_t> goodFolders_;
  std::vector<std::pair<std::size_t, fs::path>> goodAircraft_;  // folder, aircraft.cfg written
  // The indexes hold only while records are appended, so nothing may be erased from
  // manifest_.liveries before writeRegcodes() has read them.
  std::vector<std::size_t> plainLiveries_;                      // manifest indexes usable for regcodes
};

// The first use keeps the wanted text and later ones get a number: "A", then "A 2", then "A 3".
// The returned title is already claimed, so a caller that gives it up should erase it from
// titles_.
std::string Generator::uniqueTitle(std::string wanted) {
  if (claimTitle(wanted)) return wanted;
  for (int n = 2;; ++n) {
    std::string candidate = hvl::format("{} {}", wanted, n);
    if (claimTitle(candidate)) return candidate;
  }
}

std::string Generator::freeRegistration(const std::string& prefix) {
  static constexpr char letters[] = "ABCDEFGHJKLMNPQRSTUVWXYZ";
  for (;;) {
    std::string reg = prefix;
    // sizeof counts the terminating zero of the literal; taking one off keeps it out of the
    // registrations.
    for (int i = 0; i < 3; ++i) reg.push_back(letters[draw_.below(sizeof(letters) - 1)]);
    // The reference set is compared by key, so a spelling without the hyphen also counts as taken.
    // insert() tests and reserves in one step.
    if (!setRegistrations_.contains(regKey(reg)) && usedRegistrations_.insert(reg).second) return reg;
  }
}

// Extends the written code list and the expected airlines together, since the two may differ:
// "ABCX" can be written where ABC is expected. A repeated code is written again but expected once.
// The separator is a comma with or without a space, and the first code takes no draw.
void Generator::addAirline(Livery& livery, const std::string& code, const std::string& written) {
  livery.codes += (livery.codes.empty() ? "" : (draw_.percent(30) ? ", " : ",")) + written;
  if (std::find(livery.airlines.begin(), livery.airlines.end(), code) == livery.airlines.end())
    livery.airlines.push_back(code);
  std::sort(livery.airlines.begin(), livery.airlines.end());
}

// Makes a section and its expected outcome side by side. A title passed in is used as it is, so
// the caller must have claimed it; an empty one is built from the names and claimed here. Both
// codes must be in the reference set, as at() throws otherwise. What a seed produces depends on
// the number and order of the draws, so an added draw changes everything after it.
Livery Generator::livery(const std::string& airline, const std::string& type, std::string title) {
  Livery l;
  const std::string airlineName = airlineNames_.at(airline);
  const auto& typeName = typeNames_.at(type);
  const bool cargo = cargoOperators_.contains(airline) && draw_.percent(50);
  l.title = title.empty() ? uniqueTitle(hvl::format("{} {}{}", typeName, airlineName, cargo ? " Cargo" : "")) : title;
  // A fourth letter X or C is cut off by the scan.
  const unsigned roll = static_cast<unsigned>(draw_.below(100));
  // Of the rolls 0 to 99, 0 to 3 append X and 4 to 7 append C, so about 8 in 100 liveries carry a
  // code such as "ABCX". The record expects the plain code in each case.
  addAirline(l, airline, roll < 4 ? airline + "X" : roll < 8 ? airline + "C" : airline);
  l.cargo = cargo;
  l.parkingTypes =
      cargo ? (draw_.percent(50) ? "CARGO" : "ramp_cargo, gate") : (draw_.percent(50) ? "GATE" : "GATE,RAMP");
  if (draw_.percent(15)) l.parkingTypes.clear();
  // Without parking types nothing in the section marks it as cargo, so the expectation drops as
  // well. This must come before the lookup below, which uses the flag.
  if (l.parkingTypes.empty()) l.cargo = false;
  const auto regs = consistentRegs_.find({airline, type, l.cargo});
  if (regs != consistentRegs_.end() && draw_.percent(60)) {
    const auto& reg = draw_.pick(regs->second);
    // A registration goes to one livery at most. If the one picked is taken there is no second
    // try, and the livery stays without atc_id and with an empty expected registration.
    if (usedRegistrations_.insert(reg).second) {
      l.registration = reg;
      // About one in ten gets a remark behind a semicolon, while the record keeps the part before
      // it. The registration in the remark is reserved too, so no other livery gets it.
      l.atcId = draw_.percent(10) ? reg + ";was " + freeRegistration("X-") : reg;
    }
  }
  // The number grows with the claimed titles, so two liveries of one airline in the same file get
  // separate texture folders.
  l.texture = lower(airline) + hvl::format("_{}", manifest_.liveries.size() + titles_.size());
  if (draw_.percent(20))
    l.extraLines.push_back(hvl::format("description={} in the colours of {}", typeName, airlineName));
  return l;
}

// The number is the header number and also selects variations: odd sections get the upper-case
// header if the file asks for it, and sections 2, 5, 8 and so on have spaces around the equals
// sign of the title. Optional keys with an empty value are left out, not written empty.
std::vector<std::string> Generator::sectionLines(const AircraftFile& file, const Livery& l, std::size_t number) const {
  std::vector<std::string> lines;
  lines.push_back((file.upperHeaders && number % 2 ? "[FLTSIM." : "[fltsim.") + std::to_string(number) + "]");
  lines.push_back((number % 3 == 2 ? "title = " : "title=") + l.title);
  lines.push_back("sim=" + file.sim);
  lines.push_back("model=" + file.model);
  if (l.textureKey) lines.push_back("texture=" + l.texture);
  // Section 0 carries the type for the whole file here, so such a file needs at least one livery.
  if (file.atcModelInSection && number == 0) lines.push_back("atc_model=" + file.atcModel);
  lines.push_back("atc_heavy=0");
  if (!l.atcId.empty()) lines.push_back("atc_id=" + l.atcId);
  // Takes the title up to its first space. A title without a space is used whole, because substr()
  // accepts npos as a length.
  lines.push_back("atc_airline=" + l.title.substr(0, l.title.find(' ')));
  lines.push_back(hvl::format("atc_flight_number={}", 100 + number));
  if (!l.parkingTypes.empty()) lines.push_back("atc_parking_types=" + l.parkingTypes);
  if (!l.codes.empty()) lines.push_back("atc_parking_codes=" + l.codes);
  lines.push_back("ui_manufacturer=\"AI\"");
  lines.push_back("ui_type=\"" + file.type + "\"");
  lines.push_back("ui_variation=\"" + l.title + "\"");
  lines.insert(lines.end(), l.extraLines.begin(), l.extraLines.end());
  lines.push_back("");
  return lines;
}

// Enters the file in the manifest's list for its encoding; plain UTF-8 has none. Line ends are
// noted apart from the encoding.
void Generator::noteEncoding(const fs::path& path, const AircraftFile& file) {
  switch (file.encoding) {
    case Encoding::utf8Bom:
      manifest_.utf8BomFiles.push_back(path);
      break;
    case Encoding::utf16le:
      manifest_.utf16Files.push_back(path);
      break;
    case Encoding::ansi:
      manifest_.ansiFiles.push_back(path);
      break;
    case Encoding::utf8:
      break;
  }
  if (!file.crlf) manifest_.lfOnlyFiles.push_back(path);
}

// Adds one record per airline, so a section with two airlines gives two records with the same
// title. For the code ZZZ the registration is dropped even if the section has an atc_id.
void Generator::expect(std::size_t folder, const std::string& type, const Livery& l) {
  for (const auto& airline : l.airlines)
    manifest_.liveries.push_back({l.title, airline, type, airline == "ZZZ" ? "" : l.registration, l.cargo, folder});
}

// Writes an aircraft folder whose model, air and texture files match what its sections name, and
// records the liveries unless expected is false. The records take their type from file.type, not
// from the atc_model line. The returned path is that of the aircraft file itself.
fs::path Generator::writeAircraft(std::size_t folder, const AircraftFile& file, const std::string& dirName,
                                  bool expected) {
  const fs::path dir = manifest_.folders[folder].local / dirName;
  std::vector<std::string> general = {"[General]", "atc_type=BOEING", "Category=airplane", "performance=generated"};
  // Goes in as the third line, between atc_type and Category. When the type stands in section 0,
  // [General] is still written, only without it.
  if (!file.atcModelInSection) general.insert(general.begin() + 2, "atc_model=" + file.atcModel);
  general.push_back("");
  std::vector<std::string> lines = {"[version]", "major=1", "minor=0", ""};
  if (!file.generalAtEnd) lines.insert(lines.end(), general.begin(), general.end());
  // Holds livery indexes, and the index is passed on as the section number. Reversing therefore
  // changes only the place in the file: three liveries are written as sections 2, 1, 0.
  std::vector<std::size_t> order(file.liveries.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  if (file.shuffled) std::reverse(order.begin(), order.end());
  for (const auto i : order) {
    const auto section = sectionLines(file, file.liveries[i], i);
    lines.insert(lines.end(), section.begin(), section.end());
  }
  // The commented header has the number that would come next, so a reader that overlooks the
  // slashes finds one livery too many.
  if (file.commentedTail)
    lines.insert(lines.end(), {hvl::format("//[fltsim.{}]", file.liveries.size()), "//title=retired livery", ""});
  if (file.generalAtEnd) lines.insert(lines.end(), general.begin(), general.end());
  const fs::path path = dir / file.fileName;
  recorder_.file(path, detail::encodeLines(lines, file.encoding, file.crlf));
  noteEncoding(path, file);

  recorder_.file(dir / ("model." + file.model) / (file.model + ".mdl"), "MDL fake model\n");
  recorder_.file(dir / ("model." + file.model) / "model.cfg", "[models]\r\nnormal=" + file.model + "\r\n");
  recorder_.file(dir / (file.sim + ".air"), "AIR fake flight model\n");
  static const char* const textureNames[] = {"fuselage_t.dds", "tail_t.dds",  "wing_l_t.dds",  "wing_r_t.dds",
                                             "engine_t.dds",   "texture.cfg", "thumbnail.jpg", "gear_t.dds"};
  for (const auto& l : file.liveries) {
    const fs::path textures = dir / (l.textureKey ? "texture." + l.texture : "texture");
    // Recorded as a folder of its own, so it is known even when textureFiles is 0.
    recorder_.folder(textures);
    // The first eight files take the names in the table, and further ones are numbered from
    // extra_8_t.dds on.
    for (std::size_t t = 0; t < options_.textureFiles; ++t)
      recorder_.file(textures / (t < 8 ? std::string(textureNames[t]) : hvl::format("extra_{}_t.dds", t)),
                     "DDS fake texture\n");
    if (expected) expect(folder, file.type, l);
  }
  return path;
}

// Derives the variations from the index and not from the draw, so they do not depend on the seed.
// Indexes 0 to 7 already set each of them at least once, and the differing divisors combine them
// in new ways further on.
AircraftFile Generator::plainFile(const std::string& type, std::size_t index) {
  AircraftFile file;
  file.type = type;
  file.atcModel = type;
  file.model = lower(type);
  file.sim = type;
  switch (index % 10) {
    case 0:
      file.encoding = Encoding::utf8Bom;
      break;
    case 1:
      file.encoding = Encoding::utf16le;
      break;
    case 2:
      file.crlf = false;
      break;
    default:
      break;
  }
  if (index % 7 == 5) file.fileName = "sim.cfg";
  // Must follow the line above to win where both match: index 19 gives 19 % 7 = 5 and 19 % 13 = 6,
  // and the file is named Aircraft.CFG.
  if (index % 13 == 6) file.fileName = "Aircraft.CFG";
  file.generalAtEnd = index % 3 == 1;
  // Applies to a single file. Index 4 also satisfies 4 % 3 == 1, so its [General] stands at the
  // end and holds no type.
  file.atcModelInSection = index == 4;
  file.shuffled = index % 6 == 3;
  file.upperHeaders = index % 5 == 2;
  file.commentedTail = index % 8 == 7;
  return file;
}

// Registers the livery folders and then writes the configuration files that lead to them. The
// paths appear in both places, so a change to one must be made in the other. Folders registered as
// not automatic receive aircraft too, which the automatic scan should pass over, and the note says
// why. Later writers take their folders from the indexes set here, so this runs first.
void Generator::writePackagesAndEntries() {
  const std::string v = hvl::format("Prepar3D v{}", options_.simMajorVersion);
  const fs::path dAI = drive('d') / "AI";
  // The automatic scan's folders, in the order the program finds them: the packages of
  // add-ons.cfg, each with its add-on.xml's SimObjects components, then simobjects.cfg.
  alphaFleet_ = addFolder(R"(D:\AI\Traffic Alpha\SimObjects\Alpha Fleet)", dAI / "Traffic Alpha/SimObjects/Alpha Fleet",
                          "add-ons.cfg", true);
  alphaCargo_ =
      addFolder(R"(SimObjects\Alpha Cargo)", dAI / "Traffic Alpha/SimObjects/Alpha Cargo", "add-ons.cfg", true);
  // Its path counts from the package folder, as the relative <Path> in the package's add-on.xml
  // does.
  manifest_.folders[alphaCargo_].relative = true;
  myFleet_ =
      addFolder(R"(D:\AI\MyPackage\SimObjects\My Fleet)", dAI / "MyPackage/SimObjects/My Fleet", "add-ons.cfg", true);
  // "Package" also begins the section headers of add-ons.cfg, so a reader that looks for the word
  // anywhere in a line would take this PATH for a header.
  manifest_.folders[myFleet_].pathHoldsPackageWord = true;
  ivaoFolder_ = addFolder(R"(E:\Addons\IVAO Models\SimObjects)", drive('e') / "Addons/IVAO Models/SimObjects",
                          "add-ons.cfg", true);
  // The text is absolute, although simobjects.cfg names only SimObjects\MyTraffic and leaves the
  // installation folder to be put in front.
  myTraffic_ = addFolder((options_.simInstall / R"(SimObjects\MyTraffic)").string(),
                         options_.simInstall / "SimObjects/MyTraffic", "simobjects.cfg", true);
  // Written E:\Traffic\Planes, lies as e:/traffic/Planes: found case-blind.
  ePlanes_ = addFolder(R"(E:\Traffic\Planes)", drive('e') / "traffic/Planes", "simobjects.cfg", true);
  // Folders with aircraft that the automatic scan does not read.
  latePath_ = addFolder(R"(D:\AI\Traffic Alpha\SimObjects\Late Fleet)", dAI / "Traffic Alpha/SimObjects/Late Fleet",
                        "add-ons.cfg", false, "its <Path> is not on the line after the SimObjects category");
  lights_ = addFolder(R"(D:\AI\Traffic Alpha\Lights Reborn\SimObjects)", dAI / "Traffic Alpha/Lights Reborn/SimObjects",
                      "add-ons.cfg", false, "a Lights Reborn component");
  dormant_ = addFolder(R"(D:\AI\Dormant Traffic\SimObjects)", dAI / "Dormant Traffic/SimObjects", "add-ons.cfg", false,
                       "its package is not active");
  neededOnly_ = addFolder(R"(D:\AI\Needed Only\SimObjects)", dAI / "Needed Only/SimObjects", "add-ons.cfg", false,
                          "its package is true only in its REQUIRED line");
  eOld_ =
      addFolder(R"(E:\Traffic\Old)", drive('e') / "traffic/Old", "simobjects.cfg", false, "its entry is not active");
  stock_ = addFolder((options_.simInstall / R"(SimObjects\Airplanes)").string(),
                     options_.simInstall / "SimObjects/Airplanes", "installation", false,
                     "the stock folder: read by a manual scan only");
  // Must have as many entries as the weights in writeGoodFiles(), and in the same order.
  goodFolders_ = {alphaFleet_, alphaCargo_, myFleet_,  myTraffic_, ePlanes_,   stock_,
                  dormant_,    eOld_,       latePath_, lights_,    neededOnly_};

  // add-ons.cfg
  manifest_.addOnsCfg = options_.appData / "Lockheed Martin" / v / "add-ons.cfg";
  // The packages cover cases a reader must tell apart: ACTIVE before or after PATH, no REQUIRED
  // line in Package.3 and Package.5, and Package.4, whose only "true" is in REQUIRED. The folder
  // of Package.5 is not created. Package.2 and Package.4 are inactive, which matches their folders
  // being registered as not automatic.
  recorder_.file(manifest_.addOnsCfg, detail::encodeLines({"[Package.0]",
                                                           R"(PATH=D:\AI\Traffic Alpha)",
                                                           "TITLE=Traffic Alpha",
                                                           "ACTIVE=true",
                                                           "REQUIRED=false",
                                                           "",
                                                           "[Package.1]",
                                                           "ACTIVE=true",
                                                           R"(PATH=D:\AI\MyPackage)",
                                                           "TITLE=My AI fleet",
                                                           "REQUIRED=false",
                                                           "",
                                                           "[Package.2]",
                                                           R"(PATH=D:\AI\Dormant Traffic)",
                                                           "ACTIVE=false",
                                                           "TITLE=Dormant Traffic",
                                                           "REQUIRED=false",
                                                           "",
                                                           "[Package.3]",
                                                           R"(PATH=E:\Addons\IVAO Models)",
                                                           "TITLE=IVAO Models",
                                                           "ACTIVE=true",
                                                           "",
                                                           "[Package.4]",
                                                           R"(PATH=D:\AI\Needed Only)",
                                                           "TITLE=Needed Only",
                                                           "ACTIVE=false",
                                                           "REQUIRED=true",
                                                           "",
                                                           "[Package.5]",
                                                           R"(PATH=D:\AI\No Such Folder)",
                                                           "TITLE=Removed add-on",
                                                           "ACTIVE=true",
                                                           ""},
                                                          Encoding::utf8, true));
  // Wraps ready component lines in a document and writes it with a byte order mark. Names and
  // paths go in without escaping, so they must not hold characters with a meaning in XML, such as
  // & or <.
  const auto addOnXml = [&](const fs::path& package, const std::string& name,
                            const std::vector<std::string>& components) {
    std::vector<std::string> lines = {R"(<?xml version="1.0" encoding="utf-8"?>)",
                                      R"(<SimBase.Document Type="AddOnXml" version="4,0" id="add-on">)",
                                      "  <AddOn.Name>" + name + "</AddOn.Name>",
                                      "  <AddOn.Description>AI aircraft for the generated traffic</AddOn.Description>"};
    lines.insert(lines.end(), components.begin(), components.end());
    lines.push_back("</SimBase.Document>");
    recorder_.file(package / "add-on.xml", detail::encodeLines(lines, Encoding::utf8Bom, true));
  };
  // Puts <Path> on the line directly after <Category>. The late fleet below is written out by hand
  // because it needs a <Name> line between the two.
  const auto component = [](const std::string& category, const std::string& path) {
    return std::vector<std::string>{"  <AddOn.Component>", "    <Category>" + category + "</Category>",
                                    "    <Path>" + path + "</Path>", "  </AddOn.Component>"};
  };
  std::vector<std::string> alpha;
  // The folders are found in the order of these parts, so the order follows the addFolder() calls
  // above. The scenery part comes first and should yield no livery folder.
  for (const auto& part :
       {component("Scenery", R"(D:\AI\Traffic Alpha\Scenery)"),
        component("SimObjects", R"(D:\AI\Traffic Alpha\SimObjects\Alpha Fleet)"),
        component("SimObjects", R"(SimObjects\Alpha Cargo)"),
        std::vector<std::string>{
            "  <AddOn.Component>", "    <Category>SimObjects</Category>", "    <Name>Late fleet</Name>",
            R"(    <Path>D:\AI\Traffic Alpha\SimObjects\Late Fleet</Path>)", "  </AddOn.Component>"},
        component("SimObjects", R"(D:\AI\Traffic Alpha\Lights Reborn\SimObjects)")})
    alpha.insert(alpha.end(), part.begin(), part.end());
  recorder_.folder(dAI / "Traffic Alpha/Scenery");
  addOnXml(dAI / "Traffic Alpha", "Traffic Alpha", alpha);
  addOnXml(dAI / "MyPackage", "My AI fleet", component("SimObjects", R"(D:\AI\MyPackage\SimObjects\My Fleet)"));
  addOnXml(dAI / "Dormant Traffic", "Dormant Traffic", component("SimObjects", R"(D:\AI\Dormant Traffic\SimObjects)"));
  addOnXml(drive('e') / "Addons/IVAO Models", "IVAO Models",
           component("SimObjects", R"(E:\Addons\IVAO Models\SimObjects)"));
  addOnXml(dAI / "Needed Only", "Needed Only", component("SimObjects", R"(D:\AI\Needed Only\SimObjects)"));

  // simobjects.cfg, in UTF-16 as the simulator writes it.
  manifest_.simObjectsCfg = drive('c') / "ProgramData/Lockheed Martin" / v / "simobjects.cfg";
  // Relative and absolute paths are mixed, and Entry.4 is the inactive entry behind eOld_. Entry.0
  // is active, yet its folder is registered as not automatic. No folder is made for the path of
  // Entry.1.
  recorder_.file(manifest_.simObjectsCfg, detail::encodeLines({"[Entry.0]",
                                                               "Title=Default Airplanes",
                                                               R"(Path=SimObjects\Airplanes)",
                                                               "Required=false",
                                                               "Active=true",
                                                               "",
                                                               "[Entry.1]",
                                                               "Title=Default Rotorcraft",
                                                               R"(Path=SimObjects\Rotorcraft)",
                                                               "Required=false",
                                                               "Active=true",
                                                               "",
                                                               "[Entry.2]",
                                                               "Title=My Traffic",
                                                               R"(Path=SimObjects\MyTraffic)",
                                                               "Required=false",
                                                               "Active=true",
                                                               "",
                                                               "[Entry.3]",
                                                               "Title=Traffic Planes",
                                                               R"(Path=E:\Traffic\Planes)",
                                                               "Active=true",
                                                               "",
                                                               "[Entry.4]",
                                                               "Title=Traffic Old",
                                                               R"(Path=E:\Traffic\Old)",
                                                               "Active=false",
                                                               ""},
                                                              Encoding::utf16le, true));
}

// Plans first and writes after: the plans settle type and folder of each file, then a second loop
// draws the liveries and writes them. Fixed plans stand at the front and are not cut by
// options_.aircraftFiles, so the required pairs are present whatever the draw gives.
void Generator::writeGoodFiles() {
  // Which file goes where: the required pairs and the AIG titles first, into folders the
  // automatic scan reads, then the rest spread over all folders, mostly the read ones.
  struct Plan {
    std::string type;
    std::vector<std::pair<std::string, std::string>> fixed;  // airline, title ("" = make one)
    std::size_t folder;
  };
  std::vector<Plan> plans;
  std::map<std::string, std::size_t> planOfType;
  for (const auto& pair : options_.requiredPairs) {
    if (!knownAirline(pair.airline))
      throw std::runtime_error(hvl::format("airline \"{}\" is not in the reference set", pair.airline));
    if (!knownType(pair.type))
      throw std::runtime_error(hvl::format("type \"{}\" is not in the reference set", pair.type));
    // emplace() keeps an existing entry, so pairs of one type share a plan. The value is the size
    // before the push, which is the index the new plan gets: two B738 pairs followed by an A320
    // pair fill plans 0 and 1.
    auto [it, added] = planOfType.emplace(pair.type, plans.size());
    if (added) plans.push_back({pair.type, {}, alphaFleet_});
    plans[it->second].fixed.emplace_back(pair.airline, "");
  }
  // The titles the AIG file of the update host carries, with the pair each names.
  const auto aigTitles = fixtures::defaultAigTitles(set_);
  {
    std::set<std::pair<std::string, std::string>> seen;
    std::size_t n = 0, taken = 0;
    for (const auto& row : set_.registrations) {
      if (n >= aigTitles.size() || taken >= options_.aigTitles) break;
      if (row.airline.empty() || !seen.emplace(row.airline, row.type).second) continue;
      // Rows and titles advance in step: n moves once for each new pair of airline and type,
      // before the skip further down. The check that follows throws as soon as the two lists
      // disagree.
      const std::string& title = aigTitles[n++];
      if (title != hvl::format("AIG {} {}", row.type, airlineNames_.at(row.airline)))
        throw std::runtime_error(hvl::format("unexpected AIG title \"{}\"", title));
      if (!knownType(row.type) || !claimTitle(title)) continue;
      // Alternates between two folders the automatic scan reads, starting with alphaFleet_.
      const std::size_t folder = taken % 2 ? myTraffic_ : alphaFleet_;
      plans.push_back({row.type, {{row.airline, title}}, folder});
      manifest_.aigTitles.push_back(title);
      ++taken;
    }
  }
  // The first five entries are the folders the automatic scan reads. They hold 90 of the 112 in
  // total, so about 80 percent of the drawn files land there.
  const std::vector<std::size_t> weights = {30, 10, 10, 25, 15, 10, 3, 3, 2, 2, 2};  // per goodFolders_
  std::size_t weightTotal = 0;
  for (const auto w : weights) weightTotal += w;
  // Every folder gets a file before the draw decides.
  const std::size_t fixedPlans = plans.size();
  // Adds at least one free plan per folder, even if the fixed plans alone reach aircraftFiles.
  while (plans.size() < std::max(options_.aircraftFiles, fixedPlans + goodFolders_.size())) {
    // Walks along the weights: a roll of 45 loses 30 and then 10, and the 5 left is below the next
    // weight of 10, so f is 2, the folder myFleet_. The roll is also taken for the first files,
    // whose folder is given by k.
    std::size_t roll = draw_.below(weightTotal), f = 0;
    while (roll >= weights[f]) roll -= weights[f++];
    const std::size_t k = plans.size() - fixedPlans;
    plans.push_back({draw_.pick(flownTypes_), {}, k < goodFolders_.size() ? goodFolders_[k] : goodFolders_[f]});
  }

  std::size_t index = 0;
  bool latin1Done = false, utf16Done = false;
  for (const auto& plan : plans) {
    AircraftFile file = plainFile(plan.type, index);
    bool special = false;
    const auto& flyers =
        airlinesByType_.contains(plan.type) ? airlinesByType_.at(plan.type) : std::vector<std::string>{};
    // Draws from 1 to 2 * liveriesPerFile - 1, so the setting is the middle of the range: 5 gives
    // 1 to 9. A setting of 0 would wrap around, which is why run() refuses it. Fixed liveries are
    // kept in full even if they exceed the draw.
    const std::size_t wanted = std::max(plan.fixed.size(), 1 + draw_.below(2 * options_.liveriesPerFile - 1));
    for (const auto& [airline, title] : plan.fixed) file.liveries.push_back(livery(airline, plan.type, title));
    // A type no airline flies gets its fixed liveries alone. Free plans take their type from
    // flownTypes_, so they end with at least one livery, which the calls of front() below need.
    while (file.liveries.size() < wanted && !flyers.empty()) {
      Livery l = livery(draw_.pick(flyers), plan.type);
      // A few liveries shared by two airlines of the type: one record each, no registration.
      if (flyers.size() > 1 && draw_.percent(8)) {
        const auto& second = draw_.pick(flyers);
        // The draw may give the same airline again, and the livery then stays as it was.
        if (std::find(l.airlines.begin(), l.airlines.end(), second) == l.airlines.end()) {
          addAirline(l, second, second);
          // livery() had reserved the registration, so it is given back for another livery to use.
          if (!l.registration.empty()) usedRegistrations_.erase(l.registration);
          l.atcId.clear();
          l.registration.clear();
        }
      }
      file.liveries.push_back(std::move(l));
    }
    // Waits for a plan without fixed liveries, so the titles of required pairs and AIG liveries
    // stay as they are.
    if (plan.fixed.empty() && !latin1Done) {
      // An ANSI file: a Latin-1 byte in a title, read byte for byte.
      latin1Done = true;
      file.encoding = Encoding::ansi;
      file.crlf = true;
      auto& l = file.liveries.front();
      // The old title goes out of use and is released, and the changed one is claimed in its
      // place.
      titles_.erase(l.title);
      // The literal is split because a hex escape takes in all hex digits that follow: unsplit,
      // the a of "al" would become part of it.
      l.title = uniqueTitle(l.title +
                            " Montr\xE9"
                            "al");
      special = true;
    } else if (plan.fixed.empty() && file.encoding == Encoding::utf16le && !utf16Done) {
      utf16Done = true;
      auto& l = file.liveries.front();
      titles_.erase(l.title);
      // The escape is in UTF-8, the form the manifest keeps, while the file itself is written in
      // UTF-16.
      l.title = uniqueTitle(l.title + " Z\xC3\xBCrich");
      special = true;
    }
    if (index == 5 && file.liveries.size() > 1) {
      // No texture key: the name "texture." is the folder texture on Windows.
      file.liveries[1].textureKey = false;
    }
    // writeAircraft() appends the records of this file, so those from first to the end are its
    // own.
    const std::size_t first = manifest_.liveries.size();
    const auto path =
        writeAircraft(plan.folder, file, aircraftDirName(plan.type, file.liveries.front().airlines.front()));
    goodAircraft_.emplace_back(plan.folder, path);
    // The registration lists may use these liveries, so required pairs, titles with special
    // characters and folders outside the automatic scan are kept out.
    if (plan.fixed.empty() && manifest_.folders[plan.folder].automatic && !special)
      for (std::size_t i = first; i < manifest_.liveries.size(); ++i) plainLiveries_.push_back(i);
    // plainFile() leaves the name aircraft.cfg for index 0, so the unread copies lie beside a file
    // with the usual name.
    if (index == 0) writeUnread(path.parent_path(), file);
    ++index;
  }
}

// The copies have a valid type, title and airline, so a reader that matches file names too loosely
// is shown up by a title from unreadTitles. Codes and texture come from the first livery of the
// original, which must therefore have one.
void Generator::writeUnread(const fs::path& aircraftDir, const AircraftFile& original) {
  // Files beside a real aircraft.cfg that the walk must not take.
  for (const char* name : {"aircraft.cfg.bak", "sim1.cfg", "aircraft_old.cfg"}) {
    std::vector<std::string> lines = {"[General]", "atc_model=" + original.atcModel, ""};
    const std::string title = uniqueTitle(hvl::format("{} unread copy {}", original.type, name));
    manifest_.unreadTitles.push_back(title);
    lines.insert(lines.end(), {"[fltsim.0]", "title=" + title, "sim=" + original.sim, "model=" + original.model,
                               "texture=" + original.liveries.front().texture,
                               "atc_parking_codes=" + original.liveries.front().airlines.front(), ""});
    recorder_.file(aircraftDir / name, detail::encodeLines(lines, Encoding::utf8, true));
  }
}

// Writes the lines unchanged with CRLF line ends, and just the side files that raw lists. It
// records neither liveries nor faults; the callers do, since they know what should come of the
// file.
fs::path Generator::writeRaw(std::size_t folder, const std::string& dirName, const RawAircraft& raw,
                             Encoding encoding) {
  const fs::path dir = manifest_.folders[folder].local / dirName;
  const fs::path path = dir / raw.fileName;
  recorder_.file(path, detail::encodeLines(raw.lines, encoding, true));
  for (const auto& m : raw.models) recorder_.file(dir / ("model." + m) / (m + ".mdl"), "MDL fake model\n");
  for (const auto& t : raw.textures) recorder_.file(dir / ("texture." + t) / "fuselage_t.dds", "DDS fake texture\n");
  for (const auto& a : raw.airs) recorder_.file(dir / (a + ".air"), "AIR fake flight model\n");
  return path;
}

// Returns the first candidate the reference set does not hold. It throws if there is none, because
// a known code would make the test for unknown airlines meaningless.
std::string Generator::unknownAirline() const {
  for (const char* code : {"QQQ", "QXQ", "XQQ", "QQJ", "JQQ", "QJQ"})
    if (!knownAirline(code)) return code;
  throw std::runtime_error("no unknown airline code left");
}

// Writes small aircraft folders, most with a fault of their own, into one folder the automatic
// scan reads. Records of liveries that should survive are gathered in found. Where the result of
// good() is not kept, no livery is expected from that section.
void Generator::writeBrokenFiles() {
  const std::size_t at = myTraffic_;
  // Falls back on the first flown type, so that at() on the next line finds its airlines.
  const std::string type = knownType("B738") && airlinesByType_.contains("B738") ? "B738" : flownTypes_.front();
  const auto& flyers = airlinesByType_.at(type);
  const std::string airline = flyers.front();
  const std::string other = flyers.size() > 1 ? flyers[1] : airline;
  std::size_t n = 0;
  const auto title = [&](const std::string& what) {
    return uniqueTitle(hvl::format("Broken {} {} {}", type, what, ++n));
  };
  const auto general = [&](const std::string& model) {
    return std::vector<std::string>{"[General]", "atc_type=BOEING", "atc_model=" + model, ""};
  };
  // Appends a valid section with its texture folder and returns the record it should give, without
  // storing it. The number sets both header and texture, so section 0 uses texture.t0.
  const auto good = [&](RawAircraft& raw, std::size_t number, const std::string& t, const std::string& code,
                        const std::string& typeOut, std::vector<std::string> extra = {}) {
    const std::string texture = hvl::format("t{}", number);
    const auto section = rawSection(number, t, code, texture, std::move(extra));
    raw.lines.insert(raw.lines.end(), section.begin(), section.end());
    raw.textures.push_back(texture);
    return ExpectedLivery{t, code, typeOut, "", false, at};
  };
  const auto dirName = [&](const std::string& kind) {
    return hvl::format("Broken {} {:04}", kind, ++aircraftCounter_);
  };
  std::vector<ExpectedLivery> found;

  {  // no section header at all
    RawAircraft raw;
    raw.lines = general(type);
    raw.lines.insert(raw.lines.end(), {"[version]", "major=1", ""});
    broken("noSection", writeRaw(at, dirName("no section"), raw), kEmptyCfg, {"no section"}, at);
  }
  {  // no section header and no atc_model either
    RawAircraft raw;
    raw.lines = {"[General]", "atc_type=BOEING", "", "[version]", "major=1", ""};
    const auto path = writeRaw(at, dirName("nothing"), raw);
    broken("noSectionNoModel", path, kEmptyCfg, {"nothing"}, at);
    broken("noSectionNoModel", path, kInvalidCfg, {"Line atc_model= is missing in [General] section of ", "nothing"},
           at);
  }
  {  // numbers 0, 1, 3
    RawAircraft raw;
    raw.lines = general(type);
    // The jump from 1 to 3 is the fault. The records are dropped, so nothing is expected even from
    // sections 0 and 1.
    for (const std::size_t k : {0, 1, 3}) good(raw, k, title("gap"), airline, type);
    broken("nonConsecutive", writeRaw(at, dirName("gap"), raw), kInvalidCfg,
           {" contains non-consecutive [fltsim.x] numbers at .x=3"}, at);
  }
  {  // [fltsim.] without a number
    RawAircraft raw;
    raw.lines = general(type);
    good(raw, 0, title("unnumbered"), airline, type);
    const auto section = rawSection(1, title("unnumbered"), airline, "t1");
    raw.lines.push_back("[fltsim.]");
    // Skips the first line of section, the header [fltsim.1], because the header without a number
    // has just been written.
    raw.lines.insert(raw.lines.end(), section.begin() + 1, section.end());
    raw.textures.push_back("t1");
    broken("sectionWithoutNumber", writeRaw(at, dirName("unnumbered"), raw), kInvalidCfg,
           {" contains a [fltsim.] section without a number"}, at);
  }
  {  // a number too large for 32 bits
    RawAircraft raw;
    raw.lines = general(type);
    good(raw, 0, title("huge number"), airline, type);
    // 4294967296 is 2 to the power of 32, the first value that does not fit. Cut to 32 bits it
    // would become 0 and coincide with the section before it.
    good(raw, 4294967296ULL, title("huge number"), airline, type);
    broken("numberTooLarge", writeRaw(at, dirName("huge number"), raw), kLog,
           {"fltsim num ", "[fltsim.4294967296]", " incorrect"}, at);
  }
  {  // no atc_model line
    RawAircraft raw;
    raw.lines = {"[General]", "atc_type=BOEING", ""};
    good(raw, 0, title("no type"), airline, type);
    broken("atcModelMissing", writeRaw(at, dirName("no type"), raw), kInvalidCfg,
           {"Line atc_model= is missing in [General] section of ", "no type"}, at);
  }
  {  // an unknown type designator
    RawAircraft raw;
    raw.lines = general("ZX99");
    good(raw, 0, title("unknown type"), airline, type);
    // The fragment pads the designator to 16 characters, so "ZX99" is followed by 12 spaces before
    // " in ".
    broken("unknownModel", writeRaw(at, dirName("unknown type"), raw), kInvalidModel,
           {hvl::format("{:16} in ", "ZX99")}, at);
  }
  {  // a designator the reference set corrects
    std::string wrong, correct;
    // Looks for a correction whose wrong code is not itself a known type and whose result is
    // flown, so that there is an airline for the section. Without one the case is left out.
    for (const auto& fix : set_.fixes)
      if (!knownType(fix.wrong) && airlinesByType_.contains(fix.correct)) {
        wrong = fix.wrong;
        correct = fix.correct;
        break;
      }
    if (!wrong.empty()) {
      RawAircraft raw;
      raw.lines = general(wrong);
      const std::string code = airlinesByType_.at(correct).front();
      found.push_back(good(raw, 0, title("fixed type"), code, correct));
      broken("modelFix", writeRaw(at, dirName("fixed type"), raw), kFixes,
             {"Model fix: " + wrong + " found in ", " changed into " + correct}, at);
    }
  }
  {  // a known and an unknown airline in one section
    RawAircraft raw;
    raw.lines = general(type);
    const std::string bad = unknownAirline();
    auto livery = good(raw, 0, title("unknown airline"), airline + "," + bad, type);
    // good() took the whole code list into the record, but only the known airline should come out
    // of it.
    livery.airline = airline;
    found.push_back(livery);
    broken("unknownAirline", writeRaw(at, dirName("unknown airline"), raw), kInvalidAirline,
           {hvl::format("{:12} in ", bad), "[fltsim.0]"}, at);
  }
  {  // a private-aircraft code and ZZZ
    const std::string light = knownType("C172") ? "C172" : type;
    RawAircraft raw;
    raw.lines = general(light);
    if (!set_.pvtFixes.empty() && knownAirline("PVT")) {
      found.push_back(
          good(raw, 0, uniqueTitle(hvl::format("Private {} club aircraft", light)), set_.pvtFixes.front(), light));
      found.back().airline = "PVT";
    }
    // Numbers start at 0, so this section is number 1 only if the private one was written. The
    // record has no registration despite the atc_id, the same rule expect() applies to ZZZ.
    found.push_back(good(raw, found.back().airline == "PVT" ? 1 : 0,
                         uniqueTitle(hvl::format("Generic {} white", light)), "ZZZ", light, {"atc_id=N172ZZ"}));
    const auto path = writeRaw(at, dirName("private"), raw);
    if (found[found.size() - 2].airline == "PVT")
      broken("pvtFix", path, kFixes, {"Airl Fix: " + set_.pvtFixes.front() + " found in ", " changed into PVT"}, at);
  }
  // One section per fault; each file also holds a good section.
  struct SectionFault {
    const char* kind;
    std::vector<std::string> lines;  // after the header
    std::vector<std::string> fragments;
    const char* texture = nullptr;  // the folder written (nullptr: the one the lines name)
  };
  const std::string t1 = title("faulty"), dupTitle = title("twice");
  // Apart from its fault a section is complete. The names main and t1 lead to files that are
  // written, while nothing is written for gone, so model.gone, texture.gone and gone.air do not
  // exist.
  const std::vector<SectionFault> faults = {
      {"missingTitle",
       {"sim=main", "model=main", "texture=t1", "atc_parking_codes=" + airline},
       {"[fltsim.1] misses title"}},
      {"twoTitles",
       {"title=" + title("two titles"), "sim=main", "model=main", "texture=t1", "title=" + title("second title"),
        "atc_parking_codes=" + airline},
       {"[fltsim.1] has more than one title key"}},
      {"twoParkingCodes",
       {"title=" + title("two codes"), "sim=main", "model=main", "texture=t1", "atc_parking_codes=" + airline,
        "atc_parking_codes=" + other},
       {"[fltsim.1] has more than one atc_parking_codes key"}},
      {"twoAtcIds",
       {"title=" + title("two registrations"), "sim=main", "model=main", "texture=t1",
        "atc_id=" + freeRegistration("N"), "atc_id=" + freeRegistration("N"), "atc_parking_codes=" + airline},
       {", [fltsim.1], has more than one atc_id key"}},
      {"missingModelFolder",
       {"title=" + title("no model folder"), "sim=main", "model=gone", "texture=gone", "atc_parking_codes=" + airline},
       {"model.gone", "[fltsim.1] does not exist"}},
      {"missingTextureFolder",
       {"title=" + title("no texture folder"), "sim=main", "model=main", "texture=gone",
        "atc_parking_codes=" + airline},
       {"texture.gone", "[fltsim.1] does not exist"}},
      {"missingAirFile",
       {"title=" + title("no air file"), "sim=gone", "model=main", "texture=t1", "atc_parking_codes=" + airline},
       {"gone.air", "[fltsim.1] does not exist"}},
      {"emptyParkingCodes",
       {"title=" + title("no codes"), "sim=main", "model=main", "texture=t1", "atc_parking_codes="},
       {"[fltsim.1] empty atc_parking_codes="}},
      {"titleInAnotherFile",
       {"title=" + dupTitle, "sim=main", "model=main", "texture=t1", "atc_parking_codes=" + airline},
       {"title \"" + dupTitle + "\" already exists"}},
  };
  // The faulty lines become section 1 behind a good section 0, whose record is expected. That
  // shows whether a scan drops just the faulty section or the whole file.
  for (const auto& fault : faults) {
    RawAircraft raw;
    raw.lines = general(type);
    found.push_back(good(raw, 0, title("beside a fault"), airline, type));
    raw.lines.push_back("[fltsim.1]");
    raw.lines.insert(raw.lines.end(), fault.lines.begin(), fault.lines.end());
    raw.lines.push_back("");
    // These two faults name texture=gone, so no section would use texture.t1. Section 0 has its
    // own folder from good().
    if (std::string(fault.kind) != "missingTextureFolder" && std::string(fault.kind) != "missingModelFolder")
      raw.textures.push_back("t1");
    broken(fault.kind, writeRaw(at, dirName(fault.kind), raw), kIncomplete, fault.fragments, at);
  }
  {  // the first file with the repeated title: either file may give the livery, never both
    RawAircraft raw;
    raw.lines = general(type);
    // Passes dupTitle directly, since title() would make it unique again. Only this file adds a
    // record, so the title is expected once.
    found.push_back(good(raw, 0, dupTitle, airline, type));
    writeRaw(at, dirName("first of twice"), raw);
  }
  {  // registrations the scan refuses: a wild card and 13 characters; the liveries stay
    RawAircraft raw;
    raw.lines = general(type);
    // freeRegistration("N") gives four characters, so all of them stay and the result looks like
    // "NABC*".
    const std::string wild = freeRegistration("N").substr(0, 4) + "*";
    // One N and twelve 7s make 13 characters, one above the limit the expected report names.
    const std::string longReg = "N" + std::string(12, '7');
    found.push_back(good(raw, 0, title("wild card"), airline, type, {"atc_id=" + wild}));
    found.push_back(good(raw, 1, title("long registration"), airline, type, {"atc_id=" + longReg}));
    const auto path = writeRaw(at, dirName("registrations"), raw);
    broken("wildcardAtcId", path, kLog, {" wild cards no longer supported, atc_id skipped", wild}, at);
    broken("longAtcId", path, kLog, {"regcode: " + longReg + ", has more than 12 chars"}, at);
  }
  {  // a line of 100,000 characters in a good section
    RawAircraft raw;
    raw.lines = general(type);
    std::string longLine = "description=";
    while (longLine.size() < 100000) longLine += "A very long description of this aircraft. ";
    // The loop overshoots by part of a sentence; this cuts the line to exactly 100,000 characters,
    // the key included.
    longLine.resize(100000);
    found.push_back(good(raw, 0, title("long line"), airline, type, {longLine}));
    broken("longLine", writeRaw(at, dirName("long line"), raw), "", {}, at);
  }
  {  // a registration the reference database knows under another airline
    for (const auto& row : set_.registrations) {
      const std::string wanted = row.operatorCode.empty() ? row.airline : row.operatorCode;
      // Cargo rows are passed over because the section has no parking types and good() records a
      // cargo flag of false.
      if (wanted.empty() || !knownType(row.type) || row.cargo || usedRegistrations_.contains(row.registration))
        continue;
      const auto flyersOf = airlinesByType_.find(row.type);
      if (flyersOf == airlinesByType_.end()) continue;
      // Needs an airline that flies the type but differs from the reference, so that there is
      // something to convert.
      const auto written = std::find_if(flyersOf->second.begin(), flyersOf->second.end(),
                                        [&](const auto& a) { return a != wanted && a != "ZZZ"; });
      if (written == flyersOf->second.end()) continue;
      usedRegistrations_.insert(row.registration);
      RawAircraft raw;
      raw.lines = general(row.type);
      auto livery = good(raw, 0, title("reference airline"), *written, row.type, {"atc_id=" + row.registration});
      // The section names another airline; the record takes the one from the reference row, which
      // the scan reaches through the registration.
      livery.airline = wanted;
      livery.registration = row.registration;
      found.push_back(livery);
      broken("dbaseAirline", writeRaw(at, dirName("reference airline"), raw), kConversions,
             {row.registration + " airl " + *written + " => " + wanted}, at);
      break;
    }
  }
  if (options_.junkMegabytes > 0) {
    const fs::path dir = manifest_.folders[at].local / dirName("junk");
    std::string junk;
    // The shift by 20 turns megabytes into bytes: 1 gives 1,048,576. A line has 98 characters and
    // a line end, 100 bytes together, so the file stops at the next multiple of 100, here
    // 1,048,600.
    junk.reserve(options_.junkMegabytes << 20);
    // Has no bracket and no underscore, so the noise cannot form a section header or an atc_model
    // key.
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789 ,.;=";
    while (junk.size() < (options_.junkMegabytes << 20)) {
      for (int i = 0; i < 98; ++i) junk.push_back(letters[draw_.below(sizeof(letters) - 1)]);
      junk += "\r\n";
    }
    recorder_.file(dir / "aircraft.cfg", junk);
    broken("junk", dir / "aircraft.cfg", kEmptyCfg, {"junk"}, at);
    broken("junk", dir / "aircraft.cfg", kInvalidCfg, {"Line atc_model= is missing in [General] section of ", "junk"},
           at);
  }
  // Appending leaves the indexes in plainLiveries_ valid.
  manifest_.liveries.insert(manifest_.liveries.end(), found.begin(), found.end());
}

// Covers the folders where the airline is expected from the title and not from atc_parking_codes.
// need() and claimT() throw if a code is unknown or a title is taken, because neither can be
// replaced without changing the case.
void Generator::writeIvao() {
  const std::size_t at = ivaoFolder_;
  const auto need = [&](const std::string& code) {
    if (!knownAirline(code)) throw std::runtime_error(hvl::format("airline \"{}\" is not in the reference set", code));
    return code;
  };
  struct IvaoSection {
    std::string title;
    std::string airline;  // "" = yields nothing
    std::vector<std::string> extra;
    // As the record expects it. Here the text behind a semicolon is kept, unlike in livery().
    std::string registration;
    bool missingAir = false;
  };
  // Writes one type folder below IVAO_MTL and, unlike writeRaw(), stores the records itself. The
  // type goes into atc_model and the records, while the folder name is chosen apart from it.
  const auto writeType = [&](const std::string& typeFolder, const std::string& type,
                             const std::vector<IvaoSection>& sections) {
    const fs::path dir = manifest_.folders[at].local / "IVAO_MTL" / typeFolder;
    std::vector<std::string> lines = {"[General]", "atc_type=BOEING", "atc_model=" + type, ""};
    for (std::size_t i = 0; i < sections.size(); ++i) {
      const auto& s = sections[i];
      lines.push_back(hvl::format("[fltsim.{}]", i));
      lines.push_back("title=" + s.title);
      lines.push_back(s.missingAir ? "sim=gone" : "sim=ivao");
      lines.push_back("model=ivao");
      lines.push_back(hvl::format("texture={}", s.missingAir ? std::string("gone") : hvl::format("t{}", i)));
      lines.insert(lines.end(), s.extra.begin(), s.extra.end());
      lines.push_back("");
      if (!s.missingAir) recorder_.file(dir / hvl::format("texture.t{}", i) / "fuselage_t.dds", "DDS fake texture\n");
      if (!s.airline.empty()) manifest_.liveries.push_back({s.title, s.airline, type, s.registration, false, at});
    }
    recorder_.file(dir / "model.ivao" / "ivao.mdl", "MDL fake model\n");
    recorder_.file(dir / "ivao.air", "AIR fake flight model\n");
    const fs::path path = dir / "aircraft.cfg";
    recorder_.file(path, detail::encodeLines(lines, Encoding::utf8, true));
    return path;
  };
  std::string reg = freeRegistration("N");
  // The first title outweighs the parking code in its section, and the second has no space between
  // type and airline. The lower-case code, the title that does not begin with the type and the
  // section without an air file yield nothing. The parking type CARGO leaves the cargo flag of its
  // record false.
  const auto b738w =
      writeType("IVAO_B738w", "B738",
                {{claimT("B738 " + need("AAL") + " American"), "AAL", {"atc_parking_codes=KLM"}, ""},
                 {claimT("B738" + need("KLM") + " KLM"), "KLM", {}, ""},
                 {claimT("B738 aal lower-case"), "", {}, ""},
                 {claimT("IVAO B738 DLH"), "", {}, ""},
                 {claimT("B738 " + need("UAL") + " United"), "UAL", {"atc_id=" + reg + ";x"}, reg + ";x"},
                 {claimT("B738 " + need("SWA") + " Southwest"), "SWA", {"atc_parking_types=CARGO"}, ""},
                 {claimT("B738 " + need("DAL") + " Delta"), "", {}, "", true}});
  // The section numbers in these fragments are positions in the list above, so a section inserted
  // there shifts them.
  broken("ivaoLowerCaseAirline", b738w, kInvalidAirline, {hvl::format("{:12} in ", "aal"), "[fltsim.2]"}, at);
  broken("ivaoTitleWithoutType", b738w, kIncomplete, {"[fltsim.3] misses airlinecode in title"}, at);
  broken("ivaoMissingAirFile", b738w, kIncomplete, {"gone.air", "[fltsim.6] does not exist"}, at);
  writeType("IVAO_B744F", "B744", {{claimT("B744 " + need("DLH") + " Lufthansa"), "DLH", {}, ""}});
  // What comes of the folder name IVAO_B738W depends on the reference set. With a correction to
  // B738 the livery is expected under that type; otherwise the type counts as unknown and no
  // livery is expected.
  if (typeFixes_.contains("B738W") && typeFixes_.at("B738W") == "B738") {
    const auto upper = writeType("IVAO_B738W", "B738", {{claimT("B738 " + need("RYR") + " Ryanair"), "RYR", {}, ""}});
    broken("ivaoModelFix", upper, kFixes, {"Model fix: B738W found in ", " changed into B738"}, at);
  } else {
    const auto upper = writeType("IVAO_B738W", "B738W", {{claimT("B738W " + need("RYR") + " Ryanair"), "", {}, ""}});
    broken("ivaoUnknownModel", upper, kInvalidModel, {hvl::format("{:16} in ", "B738W")}, at);
  }
  {  // below ivao_x-csl but outside the IVAO_MTL layout: no type
    const fs::path dir = manifest_.folders[at].local / "ivao_x-csl" / "B738";
    const std::string t = claimT("B738 " + need("BAW") + " British x-csl");
    recorder_.file(dir / "aircraft.cfg",
                   detail::encodeLines({"[fltsim.0]", "title=" + t, "sim=ivao", "model=ivao", "texture=t0", ""},
                                       Encoding::utf8, true));
    recorder_.file(dir / "model.ivao" / "ivao.mdl", "MDL fake model\n");
    recorder_.file(dir / "texture.t0" / "fuselage_t.dds", "DDS fake texture\n");
    recorder_.file(dir / "ivao.air", "AIR fake flight model\n");
    // The 16 spaces are an empty type, padded to the same width as the others in this report.
    broken("ivaoOutsideLayout", dir / "aircraft.cfg", kInvalidModel, {std::string(16, ' ') + " in ", "ivao_x-csl"}, at);
  }
}

// Writes the registration lists and carries their effect into the manifest. It must be the last
// writer: it counts the records per title over all liveries, and its removals end the validity of
// plainLiveries_.
void Generator::writeRegcodes() {
  const fs::path folder = options_.workDir / "input" / "my_regcodes";
  // Titles of installed liveries only, each with one record, none of the required pairs.
  std::vector<std::string> candidates;
  std::map<std::string, std::size_t> recordsOfTitle;
  for (const auto& l : manifest_.liveries) ++recordsOfTitle[l.title];
  for (const auto i : plainLiveries_) {
    const auto& l = manifest_.liveries[i];
    if (recordsOfTitle[l.title] == 1 && std::find(candidates.begin(), candidates.end(), l.title) == candidates.end())
      candidates.push_back(l.title);
  }
  // The entries below need six titles. With fewer, no list is written and the manifest has no
  // regcodes.
  if (candidates.size() < 6) return;
  std::vector<std::string> chosen;
  // Spreads the choice over the candidates: 20 of them give 0, 3, 6, 10, 13 and 16. With at least
  // six candidates the indexes are distinct.
  for (std::size_t k = 0; k < 6; ++k) chosen.push_back(candidates[(k * candidates.size()) / 6]);
  // An entry without registrations bars its title, while one with registrations leaves the livery
  // in place. More.TXT has its ending in upper case, so the lists must be found without regard to
  // case.
  std::vector<RegcodeEntry> entries = {
      {chosen[0], {}, false, folder / "my_fleet.txt"},
      {chosen[1], {freeRegistration("PH-")}, false, folder / "my_fleet.txt"},
      {chosen[2], {freeRegistration("D-A"), freeRegistration("D-A")}, true, folder / "my_fleet.txt"},
      {chosen[3], {}, false, folder / "my_fleet.txt"},
      {chosen[4], {freeRegistration("G-")}, false, folder / "More.TXT"},
      {chosen[5], {}, false, folder / "More.TXT"},
  };
  std::map<fs::path, std::vector<std::string>> files;
  for (auto& e : entries) {
    // Sorted in place, so the manifest and the line in the file hold the same order. A full line
    // reads title;reg1,reg2;# and the empty parts fall away.
    std::sort(e.registrations.begin(), e.registrations.end());
    std::string line = e.title;
    if (!e.registrations.empty()) {
      line += ";";
      for (std::size_t i = 0; i < e.registrations.size(); ++i) line += (i ? "," : "") + e.registrations[i];
    }
    if (e.special) line += ";#";
    files[e.file].push_back(line);
  }
  for (auto& [path, lines] : files) {
    lines.push_back("");
    recorder_.file(path, detail::encodeLines(lines, Encoding::utf8, true));
  }
  recorder_.file(folder / "notes.md", "not a registration file; its titles are never read\r\n");
  // The don't-use titles give no livery.
  for (const auto& e : entries)
    if (e.registrations.empty())
      std::erase_if(manifest_.liveries, [&](const ExpectedLivery& l) { return l.title == e.title; });
  // Moved only here, since the loops above still read the entries.
  manifest_.regcodes = std::move(entries);
}

// Checks the roots, runs the writers in their fixed order and then derives the totals. Those have
// to wait for writeRegcodes(), which still adds files and removes records.
Manifest Generator::run() {
  for (const auto* root : {&options_.driveRoot, &options_.appData, &options_.simInstall, &options_.workDir}) {
    if (root->empty()) throw std::runtime_error("every folder of the installation must be named");
    if (root->string().find("airport") != std::string::npos)
      throw std::runtime_error(
          hvl::format("{} holds the word \"airport\", which stops the livery walk", root->string()));
    fs::create_directories(*root);
    recorder_.addRoot(fs::absolute(*root));
  }
  if (options_.liveriesPerFile == 0) throw std::runtime_error("liveries per file must be at least 1");
  manifest_.options = options_;
  writePackagesAndEntries();
  writeGoodFiles();
  if (options_.brokenFiles) {
    writeBrokenFiles();
    writeIvao();
  }
  writeRegcodes();

  // Folder and title texts lengthen the paths, so the finished ones are checked as well as the
  // roots. A path of 249 characters passes and one of 250 does not.
  for (const auto& path : recorder_.written()) {
    if (path.string().size() >= 250)
      throw std::runtime_error(hvl::format("{} is too long for the livery walk", path.string()));
    if (path.string().find("airport") != std::string::npos)
      throw std::runtime_error(hvl::format("{} holds the word \"airport\"", path.string()));
  }
  for (auto& folder : manifest_.folders) {
    folder.entries = recorder_.entriesBelow(folder.local);
    folder.configFiles = recorder_.configFilesBelow(folder.local);
    folder.liveries = 0;
    manifest_.configFiles += folder.configFiles;
  }
  // Uses the final list, so titles barred by the registration lists are not counted.
  for (const auto& l : manifest_.liveries) ++manifest_.folders[l.folder].liveries;
  manifest_.entries = recorder_.written().size();
  // manifest_ is a member, so without the move it would be copied.
  return std::move(manifest_);
}

}  // namespace

// Makes the roots absolute first, so the recorded paths do not depend on the working directory.
// The generator refers to the local copy, which lives until the return. An empty path stays empty,
// so that run() refuses it.
Manifest generateInstallation(const InstallOptions& options, const fixtures::ReferenceSet& set) {
  InstallOptions absolute = options;
  for (auto* p : {&absolute.driveRoot, &absolute.appData, &absolute.simInstall, &absolute.workDir})
    if (!p->empty()) *p = fs::absolute(*p).lexically_normal();
  Generator generator(absolute, set);
  return generator.run();
}

}  // namespace hvl::siminstall
