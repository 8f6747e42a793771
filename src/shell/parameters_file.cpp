/*
 * Carries settings between their live values in memory and parameters.xml, using pugixml. At a
 * session start lf_loadAllParameters gathers the settings into lists, gf_loadParameters fills them
 * from the file and writes the completed file back, and the injection radius is then derived from
 * LATERAL_RANGE. A later save reloads the file, changes one element and writes the result, so
 * other edits made to the file in between survive. How the load ended decides what follows: a
 * loaded document is edited, a missing file is created, an unreadable one must first be renamed.
 * Entry points lock parametersFileMutex and call the helpers; a helper calling an entry point
 * would lock the non-recursive mutex twice.
 */
#include "shell/parameters_file.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <mutex>
#include <system_error>

#include "platform/format.h"
#include "shell/file_layout.h"
#include "shell/log.h"
#include "shell/string_helpers.h"
#include "shell/text_files.h"
#include "shell/xml_helpers.h"

namespace hvl {

std::atomic<double> injectionRadiusNm{40.0};
// Same formula as lf_radiusMeters: 40 nm gives 74080 + 10000 = 84080 m, in force until the first
// load or change.
std::atomic<std::int32_t> injectionRadiusMeters{40 * 1852 + 10000};
std::atomic<bool> autoRangeShort{false};

namespace {

// Held for a whole load, change one element, save cycle on parameters.xml. The helpers
// named ...Locked expect it to be held.
std::mutex parametersFileMutex;

// A missing file may simply be created, but an unreadable one must be moved aside before any
// write; callers rely on the two being kept apart.
enum class FileState { loaded, missing, unreadable };

struct FileLoad {
  FileState state;
  std::string problem;  // why an existing file could not be loaded
};

// The user's comments, processing instructions and DOCTYPE are kept through every save.
constexpr unsigned int parametersParseOptions =
    pugi::parse_default | pugi::parse_comments | pugi::parse_pi | pugi::parse_doctype | pugi::parse_declaration;

// Why a well-formed document is still no settings file: it must have the one root `parameters`,
// or a save would add a second root beside the user's.
std::string lf_rootProblem(const pugi::xml_document& document) {
  std::vector<std::string> roots;
  for (const pugi::xml_node node : document.children()) {
    // The declaration, DOCTYPE, comments and processing instructions are also children of the
    // document, so only element nodes count as roots.
    if (node.type() == pugi::node_element) roots.emplace_back(node.name());
  }
  if (roots.empty()) return "it has no root element";
  if (roots.size() > 1) return hvl::format("it has {} root elements", roots.size());
  if (roots.front() != "parameters") {
    // The root name comes from the file and may be of any length, so it is shortened like a
    // setting value before it reaches the log.
    return hvl::format("its root element is \"{}\", not \"parameters\"", gf_loggedSettingText(roots.front()));
  }
  return {};
}

// Tries in turn whether the file exists, whether it parses and whether its root is right. The
// problem text travels with the unreadable state, for the warning in lf_keepUnreadableFileLocked.
FileLoad lf_loadParametersFile(pugi::xml_document& document, const std::filesystem::path& file) {
  document.reset();
  if (gf_checkRegularFile(file).missing) return {FileState::missing, {}};
  std::string problem;
  if (!gf_loadXmlFile(document, file, problem, parametersParseOptions)) return {FileState::unreadable, problem};
  problem = lf_rootProblem(document);
  if (!problem.empty()) {
    // The parse succeeded, so the tree still holds the foreign roots. lf_saveValueLocked appends a
    // new root to this same document and would otherwise write both.
    document.reset();
    return {FileState::unreadable, problem};
  }
  return {FileState::loaded, {}};
}

// The first free name of parameters.xml.bad, parameters.xml.bad.2, ...: an earlier kept file
// is never overwritten. Empty when all are taken.
std::filesystem::path lf_freeKeptName(const std::filesystem::path& file) {
  // The first name carries no number: n = 1 gives .bad, n = 2 gives .bad.2, and the last one tried
  // is .bad.1000.
  for (int n = 1; n <= maxKeptParameterFiles; ++n) {
    std::filesystem::path candidate = file;
    candidate += n == 1 ? std::string(".bad") : hvl::format(".bad.{}", n);
    // A status error other than not_found yields another file type, so a name that cannot be
    // examined counts as taken.
    std::error_code ec;
    // symlink_status: a dangling link still takes the name.
    if (std::filesystem::symlink_status(candidate, ec).type() == std::filesystem::file_type::not_found) {
      return candidate;
    }
  }
  return {};
}

// An existing file that cannot be loaded holds the user's settings: it is moved aside before
// anything is written in its place. False when it could not be moved; then nothing may be written.
bool lf_keepUnreadableFileLocked(const std::filesystem::path& file, const std::string& problem) {
  const std::filesystem::path bad = lf_freeKeptName(file);
  // With no free name left the rename is not tried, because it could replace a file kept earlier.
  if (bad.empty()) {
    gf_writeLogWarning(hvl::format(
        "parameters.xml could not be read ({}) nor be kept: {} files are kept already, it is left unchanged", problem,
        maxKeptParameterFiles));
    return false;
  }
  std::error_code ec;
  // The error_code overload reports failure through ec instead of throwing, so that the caller
  // gets false and leaves the file alone.
  std::filesystem::rename(file, bad, ec);
  if (!ec) {
    gf_writeLogWarning(hvl::format("parameters.xml could not be read ({}), kept as \"{}\"", problem, bad.string()));
    return true;
  }
  gf_writeLogWarning(
      hvl::format("parameters.xml could not be read ({}) nor be kept as \"{}\" ({}), it is left unchanged", problem,
                  bad.string(), ec.message()));
  return false;
}

// Returns the first match in document order, so of several elements with the same name only the
// first is read, changed or removed. No match gives a null node, which callers test as false.
pugi::xml_node lf_findParameter(const pugi::xml_document& document, const std::string& key) {
  try {
    return document.select_node(gf_parameterXPath(key).c_str()).node();
  } catch (const pugi::xpath_exception&) {
    // A key that does not make a valid query names no element.
    return {};
  }
}

// Does not look for an existing element of that key; a second append would add a twin that lookups
// never reach. A null node is accepted: pugixml then returns a null child and the result is false.
bool lf_appendParameter(pugi::xml_node node, const std::string& key, const std::string& value) {
  pugi::xml_node element = node.append_child("parameter");
  if (!element) return false;
  pugi::xml_attribute nameAttribute = element.append_attribute("name");
  if (!nameAttribute || !nameAttribute.set_value(key.c_str())) return false;
  pugi::xml_attribute valueAttribute = element.append_attribute("value");
  return valueAttribute && valueAttribute.set_value(value.c_str());
}

const char* lf_boolText(bool value) { return value ? "true" : "false"; }

void lf_logKeyValue(const std::string& key, const std::string& text) {
  gf_writeLogText(hvl::format("{}={}", key, gf_loggedSettingText(text)));
}

void lf_logAppendFailed(const std::string& key, const std::string& text) {
  gf_writeLogText(
      hvl::format("{}adding init xml parameter {} with {} failed!", logWarningPrefix, key, gf_loggedSettingText(text)));
}

// Appends a key the loaded file lacks under its first top-level `parameters`, when it has one.
void lf_appendMissing(pugi::xml_document& document, const std::string& key, const std::string& text) {
  // The handle is null when the document has no such root, and appending is then skipped without a
  // log line.
  pugi::xml_node parameters = document.child("parameters");
  if (!parameters) return;
  if (!lf_appendParameter(parameters, key, text)) lf_logAppendFailed(key, text);
}

// Read, change and write of one key in a single step under the lock. If there was no usable file,
// the new one holds just this element; the next load finds the other settings absent and appends
// those that are not folders, with their defaults.
void lf_saveValueLocked(const std::string& key, const std::string& text) {
  const std::filesystem::path file = gf_parametersXmlPath();
  pugi::xml_document document;
  const FileLoad load = lf_loadParametersFile(document, file);
  bool mayWrite = true;
  // The load has already checked the root, so this is null exactly when the state is missing or
  // unreadable.
  pugi::xml_node parameters = load.state == FileState::loaded ? document.child("parameters") : pugi::xml_node();
  if (parameters) {
    if (pugi::xml_node element = lf_findParameter(document, key)) {
      if (pugi::xml_attribute value = element.attribute("value")) value.set_value(text.c_str());
    } else {
      lf_appendParameter(parameters, key, text);
    }
  } else {
    // The move must come before the save below, which would otherwise overwrite the user's
    // settings. If it fails, mayWrite turns false and the change lives in memory and in the log
    // only.
    if (load.state == FileState::unreadable) mayWrite = lf_keepUnreadableFileLocked(file, load.problem);
    lf_appendParameter(document.append_child("parameters"), key, text);
  }
  lf_logKeyValue(key, text);
  if (mayWrite && !gf_saveXmlQuiet(document, file)) gf_writeLogText("saving xml did not work?");
}

// True means that the element was found and taken out of the document; a failed save is logged but
// does not change the result. A file that is missing or unreadable is neither created nor moved
// here.
bool lf_removeFromFileLocked(const std::string& key) {
  const std::filesystem::path file = gf_parametersXmlPath();
  pugi::xml_document document;
  if (lf_loadParametersFile(document, file).state != FileState::loaded) return false;
  bool removed = false;
  if (pugi::xml_node parameters = document.child("parameters")) {
    pugi::xml_node element = lf_findParameter(document, key);
    // The lookup starts at the root, while remove_child works only on a direct child, hence the
    // check of the parent before the call.
    if (element && element.parent() == parameters && parameters.remove_child(element)) {
      gf_writeLogText("Parameter " + key + " removed");
      removed = true;
    }
  }
  if (!gf_saveXmlQuiet(document, file)) gf_writeLogText("saving xml did not work?");
  return removed;
}

// Folder settings differ from the others in two ways: an absent one is not appended to the file,
// and one that is present but empty is taken out.
void lf_readStringLocked(pugi::xml_document& document, StringParameter& setting) {
  if (lf_isFolderParameterName(setting.name)) {
    // An empty folder setting is not kept: neither in the file nor in the document saved below.
    if (setting.readFolderFromXml(document) && setting.value().empty()) {
      // The Locked helper is needed because gf_loadParameters already holds the mutex;
      // removeFromFile would lock it again. It works on its own copy of the file, read afresh.
      lf_removeFromFileLocked(setting.name);
      // The caller's document was parsed earlier and still has the element. Without this second
      // removal the save at the end of the load would put it back.
      if (pugi::xml_node element = lf_findParameter(document, setting.name)) {
        element.parent().remove_child(element);
      }
    }
    return;
  }
  if (!setting.readFromXml(document)) lf_appendMissing(document, setting.name, setting.value());
}

// Fills each setting from the document and adds what the document lacks, so that the save in
// gf_loadParameters completes a file written with fewer settings. Elements that belong to no
// listed setting are left in place.
void lf_readLoadedDocumentLocked(pugi::xml_document& document, const std::vector<BoolParameter*>& boolList,
                                 const std::vector<CheckBoxParameter*>& checkBoxList,
                                 const std::vector<IntParameter*>& intList,
                                 const std::vector<IntEditParameter*>& intEditList,
                                 const std::vector<StringParameter*>& stringList,
                                 const std::vector<StringEditParameter*>& stringEditList) {
  for (BoolParameter* setting : boolList) {
    // On false, readFromXml has already put the default into the live value, so value() here is
    // the default that goes into the file.
    if (!setting->readFromXml(document)) lf_appendMissing(document, setting->name, lf_boolText(setting->value()));
  }
  for (CheckBoxParameter* setting : checkBoxList) {
    if (!setting->readFromXml(document)) lf_appendMissing(document, setting->name, lf_boolText(setting->value()));
  }
  // A separate pass, so that all the check boxes have their values before the first one is shown.
  for (CheckBoxParameter* setting : checkBoxList) setting->showCheck();
  for (IntParameter* setting : intList) {
    if (!setting->readFromXml(document, true)) {
      lf_appendMissing(document, setting->name, hvl::format("{}", setting->value()));
    }
  }
  for (IntEditParameter* setting : intEditList) {
    if (!setting->readFromXml(document, true)) {
      lf_appendMissing(document, setting->name, hvl::format("{}", setting->value()));
    }
  }
  // As with the check boxes, the fields are shown only after the whole list has been read.
  for (IntEditParameter* setting : intEditList) setting->showValue();
  for (StringParameter* setting : stringList) lf_readStringLocked(document, *setting);
  for (StringEditParameter* setting : stringEditList) lf_readStringLocked(document, *setting);
  for (StringEditParameter* setting : stringEditList) setting->showValue();
}

// Builds a complete new document and, apart from folder settings, sets the live values back to
// their defaults on the way, since appendToXml does both. The caller passes an empty document,
// because a new root is appended without looking for one.
void lf_writeDefaults(pugi::xml_document& document, const std::vector<BoolParameter*>& boolList,
                      const std::vector<CheckBoxParameter*>& checkBoxList, const std::vector<IntParameter*>& intList,
                      const std::vector<IntEditParameter*>& intEditList,
                      const std::vector<StringParameter*>& stringList,
                      const std::vector<StringEditParameter*>& stringEditList) {
  pugi::xml_node parameters = document.append_child("parameters");
  for (BoolParameter* setting : boolList) setting->appendToXml(parameters);
  for (CheckBoxParameter* setting : checkBoxList) setting->appendToXml(parameters);
  for (CheckBoxParameter* setting : checkBoxList) setting->showCheck();
  for (IntParameter* setting : intList) setting->appendToXml(parameters);
  for (IntEditParameter* setting : intEditList) setting->appendToXml(parameters);
  for (IntEditParameter* setting : intEditList) setting->showValue();
  for (StringParameter* setting : stringList) {
    if (lf_isFolderParameterName(setting->name)) {
      // The folders of a manual scan stay in memory (the scan of the session to come needs
      // them) and, when set, in the new file, which would otherwise lose them at the next load.
      if (setting->value().empty()) continue;
      // Writes the live value, whereas StringParameter::appendToXml would write the default and
      // also reset the folder in memory.
      if (!gf_appendStringParameter(parameters, setting->name, setting->value()))
        lf_logAppendFailed(setting->name, setting->value());
      setting->logValue();
    } else {
      setting->appendToXml(parameters);
    }
  }
  for (StringEditParameter* setting : stringEditList) setting->appendToXml(parameters);
  for (StringEditParameter* setting : stringEditList) setting->showValue();
}

// Computes in 64 bits and clamps, so a huge radius cannot overflow the 32-bit result: 1159543 nm
// still fits with 2147483636 m, while 1159544 nm is held at 2147483647.
std::int32_t lf_radiusMeters(std::int64_t nm) {
  const std::int64_t meters = nm * 1852 + 10000;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(meters, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

// Reading, appending and logging one setting.

bool BoolParameter::readFromXml(const pugi::xml_document& document) {
  // An empty optional means that the key has no element. The live value then becomes the default,
  // and the false result tells the loader to append the key.
  const std::optional<bool> found = gf_getBoolParameter(document, name);
  liveValue.store(found.value_or(defaultValue));
  logValue();
  return found.has_value();
}

// Writes the default rather than the current live value, then makes the default live, so that file
// and memory agree.
void BoolParameter::appendToXml(pugi::xml_node parent) {
  if (!gf_appendBoolParameter(parent, name, defaultValue)) lf_logAppendFailed(name, lf_boolText(value()));
  liveValue.store(defaultValue);
  logValue();
}

void BoolParameter::logValue() const { lf_logKeyValue(name, lf_boolText(value())); }

bool IntParameter::readFromXml(const pugi::xml_document& document, bool log) {
  const std::optional<std::int32_t> found = gf_getIntParameter(document, name);
  // A number from the file passes through clamped before it goes live. The document is const here,
  // so the file keeps the number as it was typed.
  liveValue.store(found ? clamped(*found) : defaultValue);
  if (log) logValue();
  return found.has_value();
}

void IntParameter::appendToXml(pugi::xml_node parent) {
  if (!gf_appendIntParameter(parent, name, defaultValue)) lf_logAppendFailed(name, hvl::format("{}", value()));
  liveValue.store(defaultValue);
  logValue();
}

void IntParameter::logValue() const { lf_logKeyValue(name, hvl::format("{}", value())); }

bool StringParameter::readFromXml(const pugi::xml_document& document) {
  const std::optional<std::string> found = gf_getStringParameter(document, name);
  setLive(found.value_or(defaultValue));
  logValue();
  return found.has_value();
}

// Same as readFromXml except that an empty value is not logged. True together with an empty value
// is the case in which lf_readStringLocked removes the element.
bool StringParameter::readFolderFromXml(const pugi::xml_document& document) {
  const std::optional<std::string> found = gf_getStringParameter(document, name);
  setLive(found.value_or(defaultValue));
  if (!value().empty()) logValue();
  return found.has_value();
}

void StringParameter::appendToXml(pugi::xml_node parent) {
  if (!gf_appendStringParameter(parent, name, defaultValue)) lf_logAppendFailed(name, value());
  setLive(defaultValue);
  logValue();
}

void StringParameter::logValue() const { lf_logKeyValue(name, value()); }

// Per-change saves and removals.

void gf_saveBoolParameter(const BoolParameter& setting) {
  std::lock_guard lock(parametersFileMutex);
  lf_saveValueLocked(setting.name, lf_boolText(setting.value()));
}

void IntParameter::save() const {
  // The lock comes before value() is read. Of two threads saving the same setting, the later one
  // writes the value live at its own turn and not an older one.
  std::lock_guard lock(parametersFileMutex);
  lf_saveValueLocked(name, hvl::format("{}", value()));
}

void StringParameter::save() const {
  std::lock_guard lock(parametersFileMutex);
  lf_saveValueLocked(name, value());
}

// The live value must be set first, because save takes its text from value(). It stays set even if
// the file cannot be written.
void StringParameter::setAndSave(std::string text) {
  setLive(std::move(text));
  save();
}

// Touches the file only: the live value stays, and a later save of the same setting adds the
// element again.
bool Parameter::removeFromFile() const {
  std::lock_guard lock(parametersFileMutex);
  return lf_removeFromFileLocked(name);
}

// Loading.

void gf_loadParameters(const std::vector<BoolParameter*>& boolList, const std::vector<CheckBoxParameter*>& checkBoxList,
                       const std::vector<IntParameter*>& intList, const std::vector<IntEditParameter*>& intEditList,
                       const std::vector<StringParameter*>& stringList,
                       const std::vector<StringEditParameter*>& stringEditList) {
  // Held until the end of the load, so no save can slip in between the parse and the final write
  // and have its change overwritten.
  std::lock_guard lock(parametersFileMutex);
  gf_writeLogText(gf_bannerLine(70, 0, true, false, "parameters"));
  const std::filesystem::path file = gf_parametersXmlPath();
  pugi::xml_document document;
  const FileLoad load = lf_loadParametersFile(document, file);
  if (load.state == FileState::loaded) {
    gf_writeLogText(hvl::format("from \"{}\"", file.string()));
    lf_readLoadedDocumentLocked(document, boolList, checkBoxList, intList, intEditList, stringList, stringEditList);
    // Written even when nothing was appended. This must come after the read, which adds absent
    // keys and drops empty folders.
    gf_saveXml(document, file);
  } else {
    // The order of the operands matters: a missing file has nothing to keep, so the rename is
    // tried only for an unreadable one.
    const bool mayWrite = load.state == FileState::missing || lf_keepUnreadableFileLocked(file, load.problem);
    gf_writeLogText(file.string() + " not found, default values taken:");
    pugi::xml_document defaults;
    lf_writeDefaults(defaults, boolList, checkBoxList, intList, intEditList, stringList, stringEditList);
    // When the old file could not be moved, the session runs on the defaults and the file on disk
    // stays as it is.
    if (mayWrite) gf_saveXml(defaults, file);
  }
  gf_writeLogText(gf_bannerLine(70, 10, false, true, ""));
}

void lf_loadAllParameters() {
  // The order within the lists, and of the lists themselves, is the order in which settings are
  // read and logged, and in which their elements appear in a file built from defaults.
  const std::vector<BoolParameter*> boolList = {&COLLISION_LIVE_PARKED_GND};
  const std::vector<CheckBoxParameter*> checkBoxList(checkBoxParameters.begin(), checkBoxParameters.end());
  const std::vector<IntParameter*> intList = {
      &CUSTOM_PARKING_PERCENTAGE, &CUSTOM_MAX_PARK,          &MAIN_WINDOW_X,       &MAIN_WINDOW_Y,
      &LAST_EPOCH_TIME,           &HOLDING_THRESHOLD_METERS, &MAX_HOLDING_MINUTES, &P3D_VERSION};
  const std::vector<IntEditParameter*> intEditList = {
      &MATCHING_DEPTH, &LATERAL_RANGE,   &MAX_FIT,         &AUTO_RANGE_ABOVE_HEIGHT, &MAX_LIVE,       &AIRPORT_RANGE,
      &AIRPORT_HEIGHT, &CUSTOM_MAX_PARK, &TIME_SHIFT_DAYS, &TIME_SHIFT_HOURS,        &TIME_SHIFT_MINS};
  std::vector<StringParameter*> stringList = {&PROGRAM_VERSION, &SIM_INSTALL_PATH};
  stringList.insert(stringList.end(), liveryFolderParameters.begin(), liveryFolderParameters.end());
  stringList.insert(stringList.end(), airportFolderParameters.begin(), airportFolderParameters.end());
  stringList.push_back(&PROGRAM_INSTALL_PATH);
  stringList.push_back(&DESTINATION);
  stringList.push_back(&UPDATE_HOST);
  stringList.push_back(&SERVICE_HOST);
  const std::vector<StringEditParameter*> stringEditList = {&BLOCK_CALLSIGN};

  // Takes and releases the mutex itself, so the caller must not hold it. The radius below needs
  // LATERAL_RANGE as loaded and therefore comes afterwards.
  gf_loadParameters(boolList, checkBoxList, intList, intEditList, stringList, stringEditList);
  // The start-up migrates the settings (lf_migrateParameters) right after this; it does not
  // touch the radius.

  LATERAL_RANGE.setClamped(LATERAL_RANGE.value());
  // Read back after the clamping above, so both radii follow from the value that was kept, not
  // from the one in the file.
  const std::int32_t nm = LATERAL_RANGE.value();
  injectionRadiusNm.store(nm);
  injectionRadiusMeters.store(lf_radiusMeters(nm));
}

// Changes the radius during a session and calls no save itself. Both stored radii come from the
// same nm: 10 gives 18520 + 10000 = 28520 m.
void gf_setInjectionRadius(int nm) {
  LATERAL_RANGE.setClamped(nm);
  injectionRadiusNm.store(nm);
  injectionRadiusMeters.store(lf_radiusMeters(nm));
}

// A text of exactly 512 bytes passes unchanged. One of 600 bytes is cut to at most 512 and ends in
// "... (600 bytes)", so the log line can be a little longer than the limit.
std::string gf_loggedSettingText(std::string_view text) {
  if (text.size() <= maxLoggedSettingText) return std::string(text);
  // Cut at a character, so that the log line stays valid UTF-8.
  return std::string(gf_cutAtCharacter(text, maxLoggedSettingText)) + hvl::format("... ({} bytes)", text.size());
}

// XML parameter helpers.

std::string gf_parameterXPath(const std::string& key) {
  // The key AUTO_RANGE gives /parameters/parameter[@name='AUTO_RANGE']. The key is inserted
  // without escaping, so it should hold no apostrophe.
  return std::string("/") + "parameters" + "/" + "parameter" + "[" + "@" + "name" + "=" + "'" + key + "'" + "]";
}

// Matches the text anywhere in the name and is case-sensitive. A new string setting whose name
// contains either part gets the folder treatment at load and when defaults are written.
bool lf_isFolderParameterName(const std::string& key) {
  return key.find("lfolder") != std::string::npos || key.find("afolder") != std::string::npos;
}

bool gf_appendBoolParameter(pugi::xml_node node, const std::string& key, bool value) {
  return lf_appendParameter(node, key, lf_boolText(value));
}

bool gf_appendIntParameter(pugi::xml_node node, const std::string& key, std::int32_t value) {
  return lf_appendParameter(node, key, hvl::format("{}", value));
}

bool gf_appendStringParameter(pugi::xml_node node, const std::string& key, const std::string& value) {
  return lf_appendParameter(node, key, value);
}

// The optional tells only whether the element exists. If it does, the result has a value, even
// when its value attribute is absent.
std::optional<bool> gf_getBoolParameter(const pugi::xml_document& document, const std::string& key) {
  const pugi::xml_node element = lf_findParameter(document, key);
  if (!element) return std::nullopt;
  return gf_getBoolAttribute(element, "value");
}

// An element without a usable number counts as found with 0, so IntParameter::readFromXml clamps
// that 0 instead of taking the default.
std::optional<std::int32_t> gf_getIntParameter(const pugi::xml_document& document, const std::string& key) {
  const pugi::xml_node element = lf_findParameter(document, key);
  if (!element) return std::nullopt;
  return gf_getIntAttribute(element, "value");
}

std::optional<std::string> gf_getStringParameter(const pugi::xml_document& document, const std::string& key) {
  const pugi::xml_node element = lf_findParameter(document, key);
  if (!element) return std::nullopt;
  return gf_getStringAttribute(element, "value");
}

// Returns 0 for a null node, an absent attribute and text that does not start with a number;
// callers cannot tell these from a stored 0.
std::int32_t gf_getIntAttribute(const pugi::xml_node& node, const std::string& name) {
  if (!node) return 0;
  return node.attribute(name.c_str()).as_int(0);
}

}  // namespace hvl
