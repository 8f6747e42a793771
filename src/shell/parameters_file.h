#pragma once
// parameters.xml: the load of every setting at a session start, the save of one setting after
// a change, and the small XML routines for `parameter` elements that the airport parking files
// share. One lock serialises every load-change-save cycle on the file; it is taken before
// logMutex, never after.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/parameters.h"

namespace pugi {
class xml_document;
class xml_node;
}  // namespace pugi

namespace hvl {

// The traffic injection radius, nautical miles, and the same in metres plus a 10 km margin.
extern std::atomic<double> injectionRadiusNm;
extern std::atomic<std::int32_t> injectionRadiusMeters;
// The automatic radius (AUTO_RANGE) came out at 10 nm.
extern std::atomic<bool> autoRangeShort;

// Setting values that go to the log are cut to this many bytes: a value is the user's text and
// may be of any length.
inline constexpr std::size_t maxLoggedSettingText = 512;
std::string gf_loggedSettingText(std::string_view text);

// parameters.xml files that cannot be loaded are kept aside as parameters.xml.bad, .bad.2, ...
// up to this many; beyond it a broken file is left where it is and nothing is written.
inline constexpr int maxKeptParameterFiles = 1000;

// Loads every stored setting from parameters.xml, then sets the injection radius.
void lf_loadAllParameters();

void gf_loadParameters(const std::vector<BoolParameter*>& boolList, const std::vector<CheckBoxParameter*>& checkBoxList,
                       const std::vector<IntParameter*>& intList, const std::vector<IntEditParameter*>& intEditList,
                       const std::vector<StringParameter*>& stringList,
                       const std::vector<StringEditParameter*>& stringEditList);

void gf_saveBoolParameter(const BoolParameter& setting);

void gf_setInjectionRadius(int nm);

// XML parameter helpers.
std::string gf_parameterXPath(const std::string& key);
bool lf_isFolderParameterName(const std::string& key);
bool gf_appendBoolParameter(pugi::xml_node node, const std::string& key, bool value);
bool gf_appendIntParameter(pugi::xml_node node, const std::string& key, std::int32_t value);
bool gf_appendStringParameter(pugi::xml_node node, const std::string& key, const std::string& value);
std::optional<bool> gf_getBoolParameter(const pugi::xml_document& document, const std::string& key);
std::optional<std::int32_t> gf_getIntParameter(const pugi::xml_document& document, const std::string& key);
std::optional<std::string> gf_getStringParameter(const pugi::xml_document& document, const std::string& key);
std::int32_t gf_getIntAttribute(const pugi::xml_node& node, const std::string& name);

}  // namespace hvl
