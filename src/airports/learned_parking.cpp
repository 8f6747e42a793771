/*
 * Keeps what was learned about an airport's stands in a file apart from the airport file and
 * brings it back in later. gf_locateLearnedApf derives the learned file's place and records it in
 * parkLearnedApf, lf_readLearned applies the file's settings and merges its stands into the given
 * list, and gf_writeLearnedApf saves the list to the recorded place. Locating has to come first,
 * because a failed read can forbid the save only through that record. A learned file that cannot
 * be used is renamed, not overwritten. lf_QualityFactor rates how well options cover the stands.
 */
#include "airports/learned_parking.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <set>
#include <system_error>

#include "airports/airport_file_io.h"
#include "platform/format.h"
#include "shell/file_layout.h"
#include "shell/geometry.h"
#include "shell/log.h"
#include "shell/meta_block.h"
#include "shell/parameters.h"
#include "shell/parameters_file.h"
#include "shell/status_line.h"
#include "shell/string_helpers.h"
#include "shell/xml_helpers.h"

namespace hvl {

// Read by gf_writeLearnedApf: when set, the whole plan is saved, otherwise only its learned part.
std::atomic<bool> handmadeApf{false};
// Each hook may be null and is tested before its call.
LearnedRangeHooks learnedRangeHooks;
// Shared by locating, reading and saving: the path, whether a place was looked for at all, and
// whether a save may write there.
LearnedApfPlace parkLearnedApf;

namespace {

constexpr std::size_t maxComponentBytes = 255;
// The weight of a small stand, as the single-precision 0.3 it has always been.
constexpr double smallStandWeight = static_cast<double>(0.3f);
constexpr double radiusTolerance = 1e-9;  // metres

std::vector<std::string> lf_pathComponents(std::string_view text) {
  std::vector<std::string> components;
  std::string current;
  for (const char c : text) {
    // Both separators count, and empty components vanish: "archive//stock\EHAM.xml" gives three
    // parts. The fixed part counts in lf_learnedApfPath rely on this.
    if (c == '/' || c == '\\') {
      if (!current.empty()) components.push_back(std::move(current));
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) components.push_back(std::move(current));
  return components;
}

std::string lf_blanksFor20(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // compare takes fewer than 3 characters near the end of the text, which then simply differ.
    // The loop's own step adds the third character to the two skipped here.
    if (text.compare(i, 3, "%20") == 0) {
      result += ' ';
      i += 2;
    } else {
      result += text[i];
    }
  }
  return result;
}

bool lf_isIcaoXmlName(const std::string& name) {
  constexpr std::string_view extension = ".xml";
  // compare gives nonzero for a difference, so another extension is refused, upper-case letters
  // included. A bare ".xml" is refused by its length.
  if (name.size() <= extension.size() || name.compare(name.size() - extension.size(), extension.size(), extension))
    return false;
  return gf_isFileNameIcao(std::string_view(name).substr(0, name.size() - extension.size()));
}

// The empty path it returns means that the airport has no learned file; callers test for that.
std::filesystem::path lf_refuseLearnedPath(std::string_view airportFilePath, const std::string& publisher,
                                           std::string_view reason) {
  gf_writeLogWarning(hvl::format("no learned file for \"{}\" of publisher \"{}\": {}",
                                 gf_loggedSettingText(airportFilePath), gf_loggedSettingText(publisher), reason));
  return {};
}

// The first free name of ICAO0.xml, ICAO0.2.xml, ...: an earlier kept file is never replaced.
std::filesystem::path lf_freeKeptName(const std::filesystem::path& file) {
  const std::string stem = file.stem().string();
  const std::string extension = file.extension().string();
  for (int n = 1; n <= maxKeptLearnedFiles; ++n) {
    std::filesystem::path candidate =
        file.parent_path() / (n == 1 ? stem + "0" + extension : hvl::format("{}0.{}{}", stem, n, extension));
    // The error code only keeps the call from throwing. A status that cannot be read is not
    // not_found, so such a name counts as taken.
    std::error_code ec;
    // symlink_status: a dangling link still takes the name.
    if (std::filesystem::symlink_status(candidate, ec).type() == std::filesystem::file_type::not_found)
      return candidate;
  }
  return {};
}

// The unusable file holds learned data: it goes aside before a save could write in its place.
LearnedRead lf_keepAside(const std::filesystem::path& path) {
  LearnedRead outcome = LearnedRead::notKept;
  const std::filesystem::path kept = lf_freeKeptName(path);
  // With every name taken nothing is renamed, and the outcome stays notKept.
  if (kept.empty()) {
    gf_writeLogWarning(hvl::format("learned file \"{}\" left in place, {} kept files exist already", path.string(),
                                   maxKeptLearnedFiles));
  } else {
    std::error_code ec;
    std::filesystem::rename(path, kept, ec);
    if (!ec) {
      gf_writeLogWarning(hvl::format("learned file \"{}\" kept as \"{}\"", path.string(), kept.string()));
      outcome = LearnedRead::keptAside;
    } else {
      gf_writeLogWarning(hvl::format("learned file \"{}\" left in place, not kept as \"{}\": {}", path.string(),
                                     kept.string(), ec.message()));
    }
  }
  // The unusable file still lies where the next save would write. Forbidding the save protects it,
  // but only when it is the file gf_locateLearnedApf recorded.
  if (outcome == LearnedRead::notKept && parkLearnedApf.path == path) parkLearnedApf.saveAllowed = false;
  return outcome;
}

void lf_logSetting(const std::string& key, const std::string& value) {
  gf_writeLogIndented(hvl::format("{:24}: {}", key, value));
}

void lf_applyCheckBox(const pugi::xml_document& document, CheckBoxParameter& setting) {
  const std::optional<bool> value = gf_getBoolParameter(document, setting.name);
  // A setting missing from the file keeps its present value.
  if (!value) return;
  setting.liveValue = *value;
  setting.showCheck();
  lf_logSetting(setting.name, *value ? "true" : "false");
}

void lf_applyAutoRange(const pugi::xml_document& document) {
  const std::optional<bool> value = gf_getBoolParameter(document, AUTO_RANGE.name);
  if (!value) return;
  AUTO_RANGE.liveValue = *value;
  AUTO_RANGE.showCheck();
  lf_logSetting(AUTO_RANGE.name, *value ? "true" : "false");
  if (*value) {
    // The manual range is handed over before the automatic one is computed, so the hook gets the
    // value that stood until then. While the automatic range is on, the manual control is
    // disabled.
    if (learnedRangeHooks.keepManualRange != nullptr) learnedRangeHooks.keepManualRange(LATERAL_RANGE.value());
    if (learnedRangeHooks.computeAutoRange != nullptr) learnedRangeHooks.computeAutoRange();
    LATERAL_RANGE.setEnabled(false);
  } else {
    LATERAL_RANGE.setEnabled(true);
    // Switching the automatic range off goes back to the manual range the hook holds, or to the
    // present setting when there is no hook.
    gf_setInjectionRadius(learnedRangeHooks.manualRange != nullptr ? learnedRangeHooks.manualRange()
                                                                   : LATERAL_RANGE.value());
    gf_clearNotice();
  }
  LATERAL_RANGE.showValue();
  // True only while the automatic range is on and the radius is exactly 10 nautical miles.
  autoRangeShort = AUTO_RANGE.value() && injectionRadiusNm.load() == 10.0;
}

void lf_applyLearnedSettings(const pugi::xml_document& document) {
  lf_applyCheckBox(document, LEARN_SOFT);
  if (const auto maxLive = gf_getIntParameter(document, MAX_LIVE.name)) {
    // The log line shows the number from the file, which may differ from the clamped one in use.
    MAX_LIVE.setClamped(*maxLive);
    lf_logSetting(MAX_LIVE.name, hvl::format("{}", *maxLive));
  } else {
    // Unlike the check boxes, this setting does not keep its old value when the file lacks it: it
    // goes to -1, and parking_percentage further down to 30.
    MAX_LIVE.liveValue = -1;
  }
  MAX_LIVE.showValue();
  if (const auto range = gf_getIntParameter(document, LATERAL_RANGE.name)) {
    // The range comes before lf_applyAutoRange, which reads LATERAL_RANGE and may disable the
    // control that is enabled here.
    gf_setInjectionRadius(*range);
    LATERAL_RANGE.showValue();
    LATERAL_RANGE.setEnabled(true);
    lf_logSetting(LATERAL_RANGE.name, hvl::format("{}", *range));
  }
  lf_applyAutoRange(document);
  lf_applyCheckBox(document, PARK_FAKE);
  lf_applyCheckBox(document, WEEK);
  lf_applyCheckBox(document, PARK_SOFT);
  // Not clamped: the file's value is the user's, as the airport had it.
  if (const auto percentage = gf_getIntParameter(document, parking_percentage.name)) {
    parking_percentage.liveValue = *percentage;
    lf_logSetting(parking_percentage.name, hvl::format("{}", *percentage));
  } else {
    parking_percentage.liveValue = 30;
  }
  parking_percentage.showValue();
  lf_applyCheckBox(document, INITIAL_LOAD_ONLY);
  if (const auto maxFit = gf_getIntParameter(document, MAX_FIT.name)) {
    lf_setMaxFit(*maxFit);
  } else if (const auto maxFitWeek = gf_getIntParameter(document, "MAX_FIT_WEEK")) {
    lf_setMaxFit(*maxFitWeek);
  }
  lf_applyCheckBox(document, RT_PARKTRAFFIC_ONLY);
}

bool lf_hasStand(const std::vector<ParkingPosition>& stands, const std::string& id) {
  return std::any_of(stands.begin(), stands.end(), [&](const ParkingPosition& stand) { return stand.id == id; });
}

void lf_addManualStand(const pugi::xml_node& parkpos, const std::filesystem::path& path,
                       std::vector<ParkingPosition>& stands) {
  std::string id = gf_getStringAttribute(parkpos, "id");
  // Stands that came earlier win, whether from the airport file or from a manual entry further up
  // in the learned file.
  if (lf_hasStand(stands, id)) {
    gf_writeLogWarning(hvl::format("manually created standid {} already exists in {}", id, path.string()));
    return;
  }
  const double latitude = lf_readNumber(parkpos, "latitude");
  const double longitude = lf_readNumber(parkpos, "longitude");
  const double radius = lf_readNumber(parkpos, "radius");
  // A missing or zero radius and a position at or near 0,0 both mean an incomplete entry; it is
  // left out with a warning.
  if (!gf_isPositionKnown({latitude, longitude}) || radius == 0.0) {
    gf_writeLogWarning(hvl::format("manually created standid {} misses correct attributes in {}", id, path.string()));
    return;
  }
  std::vector<StandOption> options;
  std::int32_t sequence = 1;
  for (const pugi::xml_node opt : parkpos.children("opt")) options.push_back(lf_readOpt(opt, sequence++, true));
  options.shrink_to_fit();
  ParkingPosition stand = ParkingPosition::make(
      std::move(id), std::move(options), latitude, longitude, lf_readNumber(parkpos, "heading") * degreesToRadians,
      radius, gf_getBoolAttribute(parkpos, "cargo"), gf_getBoolAttribute(parkpos, "ramp"),
      gf_getBoolAttribute(parkpos, "heli"));
  // The mark makes gf_writeLearnedApf keep the stand even when it has no options.
  stand.manual = true;
  stands.push_back(std::move(stand));
}

}  // namespace

// Decides whether a text may become one folder of a path. Names made only of dots are refused, so
// "." and ".." cannot change the level, as are separators, colons and control characters. Bytes
// from 0x80 up pass; the cast to unsigned keeps them from looking like control characters.
bool gf_isSafePathComponent(std::string_view name) {
  if (name.empty() || name.size() > maxComponentBytes) return false;
  if (name.find_first_not_of('.') == std::string_view::npos) return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return c == '/' || c == '\\' || c == ':' || byte < 0x20 || byte == 0x7f;
  });
}

// Maps the airport file's path to its learned file, by exact first parts and part counts.
// "archive/stock/EHAM.xml" goes to the stock folder; "archive/thirdparty/My%20Field/EHAM.xml" goes
// to "My Field" in the third-party folder; "airports/my_thirdparty/EHAM.xml" names no publisher,
// so the one passed in becomes the folder. The simaddon archive and my_ORBX lead to the same
// place, so a linked and a generated airport share what was learned.
std::filesystem::path lf_learnedApfPath(std::string_view airportFilePath, const std::string& publisher) {
  const std::vector<std::string> parts = lf_pathComponents(airportFilePath);
  if (parts.empty()) return lf_refuseLearnedPath(airportFilePath, publisher, "no path");
  const std::string& file = parts.back();
  // Tested once, ahead of all the branches, because each of them appends this name unchanged.
  if (!lf_isIcaoXmlName(file)) return lf_refuseLearnedPath(airportFilePath, publisher, "no ICAO file name");
  if (parts.front() == "archive") {
    if (parts.size() == 3 && parts[1] == "stock") return learnedStockFolder / file;
    if (parts.size() == 3 && parts[1] == "simaddon") return learnedSimaddonFolder / file;
    if (parts.size() == 4 && parts[1] == "thirdparty") {
      // Decoded first, so that the test below sees the name that will really be used.
      const std::string folder = lf_blanksFor20(parts[2]);
      if (!gf_isSafePathComponent(folder))
        return lf_refuseLearnedPath(airportFilePath, publisher, "the archive folder is no safe folder name");
      return learnedThirdpartyFolder / folder / file;
    }
    return lf_refuseLearnedPath(airportFilePath, publisher, "no archive path of a known kind");
  }
  if (parts.front() == "airports" && parts.size() == 3) {
    if (parts[1] == "my_ORBX") return learnedSimaddonFolder / file;
    if (parts[1] == "my_thirdparty" || parts[1] == "my_thirdparty2024") {
      if (!gf_isSafePathComponent(publisher))
        return lf_refuseLearnedPath(airportFilePath, publisher, "the publisher is no safe folder name");
      return learnedThirdpartyFolder / publisher / file;
    }
  }
  return lf_refuseLearnedPath(airportFilePath, publisher, "no airport file path of a known kind");
}

std::filesystem::path gf_locateLearnedApf(std::string_view airportFilePath, const std::string& publisher) {
  parkLearnedApf.path = lf_learnedApfPath(airportFilePath, publisher);
  // Sets the flag afresh, so a ban left by an earlier airport does not carry over.
  parkLearnedApf.saveAllowed = !parkLearnedApf.path.empty();
  // Set even when the path is empty: gf_writeLearnedApf then refuses to save instead of falling
  // back on the publisher's folder.
  parkLearnedApf.located = true;
  return parkLearnedApf.path;
}

// stands must already hold the airport file's stands; learned entries are matched to them by id.
// Settings are applied before the stands. When the file is absent, does not load or fails the meta
// block check, stands and handmade stay as they were.
LearnedRead lf_readLearned(const std::filesystem::path& path, const ApfHeader& header,
                           std::vector<ParkingPosition>& stands, std::atomic<bool>& handmade) {
  std::error_code existsError;
  if (!std::filesystem::exists(path, existsError)) return LearnedRead::absent;
  pugi::xml_document document;
  std::string problem;
  if (!gf_loadXmlFile(document, path, problem)) {
    gf_writeLogText(hvl::format("{} found, but could not be loaded, saved as *.0.xml: {}", path.string(), problem));
    return lf_keepAside(path);
  }
  gf_writeLogText(hvl::format("Read from learned airport file: \"{}\"", path.string()));
  if (!gf_checkMetaBlock(document)) return lf_keepAside(path);
  try {
    const std::string name = gf_getStringParameter(document, "airport_name").value_or("");
    // A different airport name is only shown as a notice; the file is used all the same.
    if (name != header.airportName)
      gf_showNotice(hvl::format("Warning: learned file airport name: \"{}\" differs from archived file airport "
                                "name: \"{}\"",
                                name, header.airportName),
                    true);
    lf_applyLearnedSettings(document);
    // The mere presence of the parameter decides, whatever its value. A handmade file holds the
    // complete plan, so its stands replace those of the airport file.
    if (const auto handmadeValue = gf_getStringParameter(document, "handmade")) {
      handmade = true;
      stands.clear();
      lf_readParkPositions(document, stands);
      lf_logSetting("handmade", *handmadeValue);
      return LearnedRead::used;
    }
    handmade = false;
    for (const pugi::xml_node parkpos : document.child("parkpositions").children("parkpos")) {
      if (gf_getBoolAttribute(parkpos, "manual")) {
        lf_addManualStand(parkpos, path, stands);
        continue;
      }
      // The predicate changes the stand it matches, and any_of stops there, so a learned entry
      // reaches one stand at most.
      const bool merged = std::any_of(stands.begin(), stands.end(),
                                      [&](ParkingPosition& stand) { return lf_mergeLearnedStand(parkpos, stand); });
      if (!merged)
        gf_writeLogText(
            hvl::format("learned stand {} in {} not found?", gf_getStringAttribute(parkpos, "id"), path.string()));
    }
  } catch (const std::exception& e) {
    gf_writeLogText(hvl::format("exception in lf_readLearned: {}", e.what()));
    // Only part of the file reached the stands: a save would lose the rest.
    return lf_keepAside(path);
  }
  return LearnedRead::used;
}

// False means a different id and an untouched stand. Radius and cargo are taken over only when the
// file marks them as changed, so other stands follow the airport file.
bool lf_mergeLearnedStand(const pugi::xml_node& parkpos, ParkingPosition& stand) {
  if (gf_getStringAttribute(parkpos, "id") != stand.id) return false;
  if (gf_getBoolAttribute(parkpos, "radius_change")) {
    // The file has metres, the field nautical miles.
    stand.radius = lf_readNumber(parkpos, "radius") * nmPerMetre;
    stand.radiusChanged = true;
  }
  if (gf_getBoolAttribute(parkpos, "cargo_change")) {
    stand.cargo = gf_getBoolAttribute(parkpos, "cargo");
    stand.cargoChanged = true;
  }
  // Numbering goes on after the last option: if that has sequence 4, the first one added gets 5.
  // Dropped duplicates use no number.
  std::int32_t sequence = stand.options.empty() ? 1 : stand.options.back().sequence + 1;
  for (const pugi::xml_node opt : parkpos.children("opt")) {
    StandOption option = lf_readOpt(opt, sequence, true);
    // The list already includes options added from this entry, so repeats within the file are
    // dropped too.
    const bool duplicate = std::any_of(stand.options.begin(), stand.options.end(), [&](const StandOption& existing) {
      return lf_isDuplicateOption(option, existing);
    });
    if (duplicate) continue;
    stand.options.push_back(std::move(option));
    ++sequence;
  }
  return true;
}

// Sharing one half-hour is enough: "3,4" and "4,5" count as duplicates when all else is equal, "3"
// and "4" do not. An empty set overlaps nothing and is never a duplicate.
bool lf_isDuplicateOption(const StandOption& added, const StandOption& existing) {
  return added.day == existing.day && added.soft == existing.soft && added.registration == existing.registration &&
         added.airline == existing.airline && added.type == existing.type &&
         added.halfHours.overlaps(existing.halfHours);
}

// Gives the weighted average score of the stands as 0 to 100, for real and soft options
// separately. Example: two stands of equal weight, one with a single real option for one half-hour
// on one day, the other empty. The first scores 20 + 10000 + 100 + 2 = 10122, the average is 5061,
// and times 0.00625 this rounds to 32.
std::pair<std::int32_t, std::int32_t> lf_QualityFactor(const std::vector<ParkingPosition>& stands) {
  const bool anyOption =
      std::any_of(stands.begin(), stands.end(), [](const ParkingPosition& stand) { return !stand.options.empty(); });
  // -1 means that there is nothing to rate, which lf_qualityText shows as blanks; 0 is a real
  // rating.
  if (!anyOption) return {-1, -1};
  try {
    double weights = 0.0;
    double sums[2] = {0.0, 0.0};  // real, soft
    for (const ParkingPosition& stand : stands) {
      // A radius of 10.0 m in the file comes back from nautical miles as 10.000000000000002.
      const double metres = stand.radiusMetres() - radiusTolerance;
      const double weight = metres <= 7.0 ? smallStandWeight : (metres <= 10.0 ? 1.5 : 1.0);
      // Added for stands without options as well, which is how empty stands lower the result.
      weights += weight;
      for (const bool soft : {false, true}) {
        std::int64_t count = 0;
        std::int64_t halfHours = 0;
        std::set<std::int32_t> days;
        for (const StandOption& option : stand.options) {
          // Sequence 0 marks an option the plan has dropped for now.
          if (option.sequence == 0 || option.soft != soft) continue;
          ++count;
          halfHours += option.halfHours.count();
          if (option.day >= 1 && option.day <= 7) days.insert(option.day);
        }
        if (count == 0) continue;
        // The fixed 10000 dominates: having any option matters more than having many. The caps are
        // reached at 200 options and 600 half-hours, so the best score is 4000 + 10000 + 700 +
        // 1200 = 15900, which gives 99.
        const double score = static_cast<double>(std::min<std::int64_t>(20 * count, 4000)) + 10000.0 +
                             100.0 * static_cast<double>(days.size()) +
                             2.0 * static_cast<double>(std::min<std::int64_t>(halfHours, 600));
        sums[soft ? 1 : 0] += score * weight;
      }
    }
    if (!(weights > 0.0)) return {0, 0};
    const auto factor = [weights](double sum) {
      return static_cast<std::int32_t>(std::clamp(std::round(sum / weights * 0.00625), 0.0, 100.0));
    };
    return {factor(sums[0]), factor(sums[1])};
  } catch (const std::exception& e) {
    gf_writeLogText(hvl::format("exception in lf_QualityFactor {}", e.what()));
    return {0, 0};
  }
}

std::pair<std::int32_t, std::int32_t> lf_QualityFactor() { return lf_QualityFactor(parkingPositions); }

std::string lf_qualityText(std::pair<std::int32_t, std::int32_t> factors) {
  if (factors.first < 0 && factors.second < 0) return "  ";
  // The soft factor is shown only while the real one is below 45: 32 and 7 give "32/ 7", 63 and 7
  // give "63".
  if (factors.first < 45) return hvl::format("{:2}/{:2}", factors.first, factors.second);
  return hvl::format("{:2}", factors.first);
}

void lf_setMaxFit(std::int32_t halfHours) {
  MAX_FIT.setClamped(halfHours);
  // Works from the clamped value, not the argument. A value of 5 gives 3.0 hours, 0 gives 0.5.
  const float hours = static_cast<float>(MAX_FIT.value()) * 0.5f + 0.5f;
  MAX_FIT_FL.liveValue = hours;
  MAX_FIT.showValue();
  MAX_FIT_FL.showValue();
  gf_writeLogIndented(hvl::format("{:24}: {} (max number of half hours, is {} hrs decimal)", MAX_FIT.name,
                                  MAX_FIT.value(), gf_floatText(hours)));
}

namespace {

// Where the save goes when no read located a place: the learned folder of the publisher.
std::filesystem::path lf_learnedPathByPublisher(const std::string& icao, const std::string& publisher) {
  const std::filesystem::path file = icao + ".xml";
  // The two fixed names come first, so they never become folders among the third-party publishers.
  if (publisher == "stock") return learnedStockFolder / file;
  if (publisher == "simaddon") return learnedSimaddonFolder / file;
  if (!gf_isSafePathComponent(publisher)) return {};
  return learnedThirdpartyFolder / publisher / file;
}

}  // namespace

// Saves the plan or its learned part. Every refusal over the code or the place comes before stands
// is touched. After that, unless the plan is handmade, the caller's list loses its options that
// were not learned, whether or not the write succeeds.
bool gf_writeLearnedApf(const std::string& icao, const ApfHeader& header, std::vector<ParkingPosition>& stands) {
  if (!gf_isFileNameIcao(icao)) {
    gf_writeLogWarning(hvl::format("learned file of \"{}\" not saved: no ICAO code", gf_loggedSettingText(icao)));
    return false;
  }
  std::filesystem::path path;
  if (parkLearnedApf.located) {
    if (parkLearnedApf.path.empty() || !parkLearnedApf.saveAllowed) {
      gf_writeLogWarning(hvl::format(
          "learned file of {} not saved: {}", icao,
          parkLearnedApf.path.empty() ? std::string("it has no place")
                                      : hvl::format("\"{}\" could not be kept aside", parkLearnedApf.path.string())));
      return false;
    }
    path = parkLearnedApf.path;
  } else {
    path = lf_learnedPathByPublisher(icao, header.publisher);
    if (path.empty()) {
      gf_writeLogWarning(hvl::format("learned file of {} not saved: publisher \"{}\" is no safe folder name", icao,
                                     gf_loggedSettingText(header.publisher)));
      return false;
    }
  }
  // Loaded once, so that a change from another thread cannot mix the two ways of saving.
  const bool handmade = handmadeApf.load();
  AirportFile file;
  file.ident = icao;
  file.airportName = header.airportName;
  file.publisher = header.publisher;
  file.altitude = header.altitude;
  for (ParkingPosition& stand : stands) {
    if (!handmade) std::erase_if(stand.options, [](const StandOption& option) { return !option.isLearned; });
    // What remains is anything the airport file cannot supply: manual stands, learned options, and
    // a changed radius or cargo flag. The stand is copied, so the renumbering below does not reach
    // the caller's list.
    if (handmade || stand.manual || !stand.options.empty() || stand.radiusChanged || stand.cargoChanged)
      file.stands.push_back(stand);
  }
  // The plan drops options with sequence 0 until the next adjustment; they are learned all the
  // same, and the writer passes over sequence 0.
  for (ParkingPosition& stand : file.stands) {
    std::int32_t sequence = 1;
    for (StandOption& option : stand.options) option.sequence = sequence++;
  }
  // Has to follow the renumbering, since lf_QualityFactor ignores options with sequence 0.
  if (handmade) std::tie(file.qfReal, file.qfSoft) = lf_QualityFactor(file.stands);
  std::error_code ec;
  // A folder that exists already is no error here.
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) {
    gf_writeLogWarning(
        hvl::format("learned folder \"{}\" could not be created: {}", path.parent_path().string(), ec.message()));
    return false;
  }
  if (gf_writeApf(file, path, true)) return true;
  gf_writeLogWarning(hvl::format("could not save to \"{}\"", path.string()));
  return false;
}

}  // namespace hvl
