#pragma once
// The scan task for one aircraft configuration file (aircraft.cfg or sim.cfg): its [fltsim.N]
// sections become liveries, one per airline code of a section. What keeps a file, a section or
// a code from giving a livery goes into the scan reports. The IVAO variant shares the header
// test, the numbering check, the key matchers and the file checks.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "liveries/file_liveries.h"
#include "liveries/livery_data.h"

namespace hvl {

// A configuration file beyond either bound is refused unread (and listed with the invalid
// files): real ones hold a few thousand lines, and a junk file of that size would otherwise cost
// far more memory than its bytes (every line is a string of its own).
inline constexpr std::uintmax_t maxCfgFileBytes = 32u * 1024u * 1024u;
inline constexpr std::size_t maxCfgFileLines = 500000;

// The texts that the header test searches for.
inline constexpr std::string_view fltsimTag[] = {"[fltsim.", "[FLTSIM."};

// Whole-line, case-blind match of "\s*(key)\s*=\s*(.*\S)\s*": the value (trimmed, never empty),
// or "" when the line does not match. Linear in the line's length.
std::string lf_matchCfgKey(std::string_view line, std::string_view key);
bool lf_matchTitle(std::string_view line, std::string& title);
bool lf_matchSim(std::string_view line, std::string& sim);
bool lf_matchModel(std::string_view line, std::string& model);
bool lf_matchTexture(std::string_view line, std::string& texture);
bool lf_matchAtcId(std::string_view line, std::string& atcId);
bool lf_matchAtcParkingTypes(std::string_view line, std::string& types);
bool lf_matchAtcParkingCodes(std::string_view line, std::string& codes);
std::string lf_matchAtcModel(std::string_view line);
bool lf_hasAtcId(std::string_view line);
bool lf_hasAtcParkingTypes(std::string_view line);
bool lf_hasAtcParkingCodes(std::string_view line);

// The section number of a header line as text; "10000" for a header without a usable number;
// "" for any other line (a commented header too).
std::string lf_matchFltSimHeader(std::string_view line);

// False when the file must be passed over (numbers not 0, 1, 2 ... or too large); a file
// without headers is listed as empty and passes.
bool lf_checkFltSimNumbers(const std::vector<std::string>& lines, const std::filesystem::path& file);

// The aircraft type of the file's first atc_model line, fixed or refused by the reference data;
// "" when the file must be passed over.
std::string lf_readAtcModel(const std::filesystem::path& file, const std::vector<std::string>& lines);

// The designator when it is a valid type, else its fix from the reference data (reported as a code
// fix); "" when neither, reported as an invalid model of the file.
std::string lf_checkedType(const std::string& designator, const std::filesystem::path& file);

// The text split at ',' into trimmed pieces (empty ones between commas kept, none after a final
// ',').
std::vector<std::string> lf_splitToList(std::string_view text);

// The record of one livery. Whether its title is still free is decided when the file results are
// merged in walk order (lf_mergeFileLiveries).
LiveryData lf_makeLiveryData(std::int32_t priority, const std::string& airl, const std::string& type, bool cargo,
                             const std::string& title, const std::string& atcid);

// The named parts of a section: model folder "model." + model, texture folder "texture." +
// texture, flight model file sim + ".air", all below the configuration file's folder and found
// as Windows finds them. The text of the first missing one, as formed, or "" when all are there.
// An error other than absence throws std::filesystem::filesystem_error.
std::string lf_firstMissingSectionFile(const std::filesystem::path& folder, const std::string& model,
                                       const std::string& texture, const std::string& sim, bool simBeforeTexture);

// Reads the file's lines by the encoding code, after checking the size and line bounds above
// (a refused file is reported). False when the file is refused or cannot be read.
bool lf_readCfgLines(std::int32_t encoding, const std::filesystem::path& file, std::vector<std::string>& lines);

// Where the sections of the two file kinds are read differently.
struct SectionRules {
  bool readsParkingCodes;     // the ordinary file lists the airline codes; the IVAO title holds the airline
  bool cutsAtcIdAtSemicolon;  // the ordinary atc_id drops what follows a ';'
  bool simBeforeTexture;      // the order of the file checks, so which missing one is reported
  bool closeOnAnyBracket;     // see FltSimSectionCutter
  // Registration log texts: {0} the title read so far, {1} the atc_id value (cut) or the piece.
  const char* emptyPieceLog;
  const char* longPieceLog;
};
extern const SectionRules ordinarySectionRules;
extern const SectionRules ivaoSectionRules;

// The values of one section while its keys are read.
struct SectionValues {
  std::string title;
  std::string sim;
  std::string model;
  std::string texture;
  std::string registration;
  std::string parkingTypes;  // normalised and upper-cased
  std::string parkingCodes;  // normalised
  bool titleRead = false;
  bool codesRead = false;
  bool typesRead = false;
  bool modelRead = false;
  bool simRead = false;
  bool textureRead = false;
};

// The common first steps of a section (its header first; trailing empty and comment lines are
// dropped): its keys read, its files checked, its title tested. False when the section gives no
// livery; every reason but a don't-use title is reported.
bool lf_readCheckedSection(std::vector<std::string>& lines, const std::filesystem::path& folder,
                           const SectionRules& rules, SectionValues& values);

// The lines read by the encoding and their numbering checked; false when the file is passed over.
bool lf_readNumberedCfgLines(std::int32_t encoding, const std::filesystem::path& file, std::vector<std::string>& lines);

// The lines cut into sections by the rules; the liveries of each section that gives any, in
// file order.
FileLiveries lf_collectFileLiveries(const std::vector<std::string>& lines, const SectionRules& rules,
                                    const std::function<SectionLiveries(std::vector<std::string>&)>& process);

// One [fltsim.N] section (its header first) of an ordinary file.
SectionLiveries lf_procesFltSimSection(std::int32_t priority, std::vector<std::string>& lines, const std::string& type,
                                       const std::filesystem::path& file, const std::filesystem::path& folder);

// The scan task of one ordinary configuration file, run on a worker thread. Lowers workerCount
// once when it ends, also by an exception (which it logs and passes on).
FileLiveries lf_searchLiveriesinFile(int priority, const std::filesystem::path& file);

// Cuts a file's lines into [fltsim.N] sections (the header line first) and hands each section to
// the handler as it closes: at the next header, at a line with a '[' among its first six
// characters (anywhere in the line with closeOnAnyBracket), and at finish().
class FltSimSectionCutter {
 public:
  using Handler = std::function<void(std::vector<std::string>& section)>;
  FltSimSectionCutter(bool closeOnAnyBracket, Handler handler);
  void collectSectionLine(const std::string& line);
  void finish();

 private:
  void closeSection();

  bool closeOnAnyBracket_;
  Handler handler_;
  std::vector<std::string> section_;
  bool inSection_ = false;
};

// Lowers workerCount when the task that owns it ends, however it ends.
class WorkerDoneGuard {
 public:
  WorkerDoneGuard() = default;
  ~WorkerDoneGuard();
  WorkerDoneGuard(const WorkerDoneGuard&) = delete;
  WorkerDoneGuard& operator=(const WorkerDoneGuard&) = delete;
};

}  // namespace hvl
