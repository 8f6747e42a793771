/*
 * Holds the program's settings as global objects and the code that resets, limits and shows them.
 * A setting with a value enters a shared list while it is constructed, and
 * gf_resetParametersToDefaults walks that list. The classes for controls join a value class with
 * ParameterControl and reach the screen only through the function pointers in
 * parameterControlHooks. Changing a live value does not update its control: showValue or showCheck
 * has to be called afterwards.
 */
#include "shell/parameters.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/format.h"
#include "platform/os/text_convert.h"
#include "shell/log.h"
#include "shell/string_helpers.h"

namespace hvl {

namespace {

// Every setting with a value, for the reset to the defaults. Function statics: the settings
// are globals of other files and register while they are constructed.
std::mutex& lf_settingsMutex() {
  // The first setting's constructor creates this mutex and the list, so both are finished before
  // that setting is. Statics are destroyed in reverse order, which keeps them alive until the last
  // global setting has removed itself.
  static std::mutex mutex;
  return mutex;
}
std::vector<Parameter*>& lf_settings() {
  static std::vector<Parameter*> settings;
  return settings;
}

void lf_registerSetting(Parameter* setting) {
  std::lock_guard lock(lf_settingsMutex());
  lf_settings().push_back(setting);
}

// Called from the destructors, so that a later reset does not follow a pointer to a dead setting.
void lf_forgetSetting(Parameter* setting) {
  std::lock_guard lock(lf_settingsMutex());
  std::erase(lf_settings(), setting);
}

}  // namespace

Parameter::Parameter(std::string name) : name(std::move(name)) {}
Parameter::~Parameter() = default;

// Holds the list's mutex throughout, and a text setting takes its own lock inside it. Code that
// holds a text's lock must therefore not construct, destroy or reset settings. The reset is not
// one atomic step: another thread can see some settings already at their defaults and others not
// yet.
void gf_resetParametersToDefaults() {
  std::lock_guard lock(lf_settingsMutex());
  for (Parameter* setting : lf_settings()) setting->resetToDefault();
}

// A bool has no range, so both limits simply repeat the default and must not be used for clamping.
BoolParameter::BoolParameter(std::string name, bool defaultValue)
    : Parameter(std::move(name)),
      defaultValue(defaultValue),
      minValue(defaultValue),
      maxValue(defaultValue),
      liveValue(defaultValue) {
  // Registration comes last, when the value members are ready for a reset from another thread.
  lf_registerSetting(this);
}
BoolParameter::~BoolParameter() { lf_forgetSetting(this); }
void BoolParameter::resetToDefault() { liveValue = defaultValue; }

// The default is stored as given, without clamping, so it has to lie within the limits. The
// minimum must not exceed the maximum, as std::clamp requires.
IntParameter::IntParameter(std::string name, std::int32_t defaultValue, std::int32_t minValue, std::int32_t maxValue)
    : Parameter(std::move(name)),
      defaultValue(defaultValue),
      minValue(minValue),
      maxValue(maxValue),
      liveValue(defaultValue) {
  lf_registerSetting(this);
}
IntParameter::~IntParameter() { lf_forgetSetting(this); }
void IntParameter::resetToDefault() { liveValue = defaultValue; }

// Takes 64 bits so that the limits apply before the number is narrowed. With limits -1 and 300,
// 4294967297 gives 300; cut to 32 bits first, it would have become 1 and passed as valid.
std::int32_t IntParameter::clamped(std::int64_t number) const {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(number, minValue, maxValue));
}

// A direct write to liveValue bypasses the limits, so numbers from outside should come through
// here.
void IntParameter::setClamped(std::int64_t number) { liveValue.store(clamped(number)); }

FloatParameter::FloatParameter(std::string name, float defaultValue, float minValue, float maxValue)
    : Parameter(std::move(name)),
      defaultValue(defaultValue),
      minValue(minValue),
      maxValue(maxValue),
      liveValue(defaultValue) {
  lf_registerSetting(this);
}
FloatParameter::~FloatParameter() { lf_forgetSetting(this); }
void FloatParameter::resetToDefault() { liveValue = defaultValue; }

// Only returns the limited number; storing it is left to the caller.
float FloatParameter::clamped(float number) const { return std::clamp(number, minValue, maxValue); }

// Inside the initializers defaultValue means the argument, not the member. It is copied three
// times and moved only into liveValue_, which is declared last and so initialized last. Moving it
// earlier would leave the later members with an unspecified text.
StringParameter::StringParameter(std::string name, std::string defaultValue)
    : Parameter(std::move(name)),
      defaultValue(defaultValue),
      minValue(defaultValue),
      maxValue(defaultValue),
      liveValue_(std::move(defaultValue)) {
  lf_registerSetting(this);
}
StringParameter::~StringParameter() { lf_forgetSetting(this); }
// Goes through setLive because a std::string, unlike the numbers, cannot be replaced atomically.
void StringParameter::resetToDefault() { setLive(defaultValue); }

// The copy is made while the lock is held, so the caller's text stays valid when another thread
// calls setLive. Two calls in a row can give different texts; take one copy where they must agree.
std::string StringParameter::value() const {
  std::lock_guard lock(liveMutex_);
  return liveValue_;
}

// The text arrives by value, so any copying for the argument happens before the lock is taken.
void StringParameter::setLive(std::string text) {
  std::lock_guard lock(liveMutex_);
  liveValue_ = std::move(text);
}

ParameterControl::ParameterControl(std::uint16_t controlId, std::int32_t rowY) : controlId(controlId), rowY(rowY) {}
ParameterControl::~ParameterControl() = default;

// The pointers are null from the start and are read without a lock, so they must be set before
// other threads use the controls.
ParameterControlHooks parameterControlHooks;

void ParameterControl::enable() const { setEnabled(true); }

// Affects only the control; the setting's live value stays as it is.
void ParameterControl::setEnabled(bool enabled) const {
  if (parameterControlHooks.setEnabled != nullptr) parameterControlHooks.setEnabled(*this, enabled);
}

CheckBoxParameter::CheckBoxParameter(std::string name, bool defaultValue, std::uint16_t controlId, std::int32_t rowY)
    : BoolParameter(std::move(name), defaultValue), ParameterControl(controlId, rowY) {}
CheckBoxParameter::~CheckBoxParameter() = default;

// Reads the live value at the moment of the call, so a change made later needs another call.
void CheckBoxParameter::showCheck() const {
  if (parameterControlHooks.setCheck != nullptr) parameterControlHooks.setCheck(*this, value());
}

IntEditParameter::IntEditParameter(std::string name, std::int32_t defaultValue, std::int32_t minValue,
                                   std::int32_t maxValue, std::uint16_t controlId, std::int32_t rowY)
    : IntParameter(std::move(name), defaultValue, minValue, maxValue), ParameterControl(controlId, rowY) {}
IntEditParameter::~IntEditParameter() = default;

FloatEditParameter::FloatEditParameter(std::string name, float defaultValue, float minValue, float maxValue,
                                       std::uint16_t controlId, std::int32_t rowY)
    : FloatParameter(std::move(name), defaultValue, minValue, maxValue), ParameterControl(controlId, rowY) {}
FloatEditParameter::~FloatEditParameter() = default;

StringEditParameter::StringEditParameter(std::string name, std::string defaultValue, std::uint16_t controlId,
                                         std::int32_t rowY)
    : StringParameter(std::move(name), std::move(defaultValue)), ParameterControl(controlId, rowY) {}
StringEditParameter::~StringEditParameter() = default;

// Neither base class registers the object, so a button is not in the list that the reset walks.
ParameterButton::ParameterButton(std::string name, std::uint16_t controlId, std::int32_t rowY)
    : Parameter(std::move(name)), ParameterControl(controlId, rowY) {}
ParameterButton::~ParameterButton() = default;

namespace {

// The single null check for the three showValue methods, which differ only in how they turn the
// value into text.
void lf_showText(const ParameterControl& control, const std::string& text) {
  if (parameterControlHooks.showText != nullptr) parameterControlHooks.showText(control, text);
}

}  // namespace

void IntEditParameter::showValue() const { lf_showText(*this, hvl::format("{}", value())); }

void FloatEditParameter::showValue() const { lf_showText(*this, gf_floatText(value())); }

void StringEditParameter::showValue() const { lf_showText(*this, value()); }

// Check boxes.
CheckBoxParameter SIM_TIME("SIM_TIME", false, 32862, 231);
// The arguments are the key, the default, the control id and the row. No two controls in this file
// share an id. The check box and edit field rows are 28 apart, from 119 to 371, which lies inside
// the controls band of 112 to 392.
CheckBoxParameter KEEP_SIM_TIME_PAR("KEEP_SIM_TIME_PAR", false, 32863, 287);
CheckBoxParameter RT_PARKTRAFFIC_ONLY("RT_PARKTRAFFIC_ONLY", false, 32857, 371);
CheckBoxParameter AFG_AUTOMATIC("AFG_AUTOMATIC", true, 32803, 175);
CheckBoxParameter COLLISION_USER_AIR("COLLISION_USER_AIR", true, 32833, 287);
CheckBoxParameter COLLISION_USER_GND("COLLISION_USER_GND", true, 32834, 287);
CheckBoxParameter COLLISION_LIVE_PARKED_GND("COLLISION_LIVE_PARKED_GND", false, 32835, 287);
CheckBoxParameter SUPPRESS_STUB("SUPPRESS_STUB", true, 32800, 147);
CheckBoxParameter LOG("LOG", true, 32779, 147);
CheckBoxParameter ALWAYS_ON_TOP("ALWAYS_ON_TOP", false, 32771, 147);
CheckBoxParameter SCAN_LIVERIES("SCAN_LIVERIES", true, 32797, 147);
CheckBoxParameter LIG_AUTOMATIC("LIG_AUTOMATIC", true, 32798, 147);
CheckBoxParameter LIG_PRIORITIZE("LIG_PRIORITIZE", false, 32799, 147);
CheckBoxParameter SCAN_AIRPORTS("SCAN_AIRPORTS", true, 32802, 175);
CheckBoxParameter LIGHT_AIRCRAFT("LIGHT_AIRCRAFT", true, 32809, 203);
CheckBoxParameter HELICOPTERS("HELICOPTERS", true, 32810, 203);
CheckBoxParameter HIGH_PERF_AIRCRAFT("HIGH_PERF_AIRCRAFT", true, 32811, 203);
CheckBoxParameter NAV_LIGHTS_WHILE_PARKED("NAV_LIGHTS_WHILE_PARKED", true, 32778, 175);
CheckBoxParameter AUTO_RANGE("AUTO_RANGE", true, 32819, 231);
CheckBoxParameter LEARN_SOFT("LEARN_SOFT", true, 32777, 175);
CheckBoxParameter STRAIGHT_PBS_ONLY("STRAIGHT_PBS_ONLY", false, 32856, 315);
CheckBoxParameter PARK_SOFT("PARK_SOFT", true, 32851, 371);
CheckBoxParameter PARK_FAKE("PARK_FAKE", false, 32852, 371);
CheckBoxParameter WEEK("WEEK", false, 32854, 371);
CheckBoxParameter INITIAL_LOAD_ONLY("INITIAL_LOAD_ONLY", false, 32850, 371);
CheckBoxParameter GUID_CHANGES("GUID_CHANGES", true, 32773, 203);

// Numbers.
IntParameter CUSTOM_PARKING_PERCENTAGE("CUSTOM_PARKING_PERCENTAGE", -1, -1, 100);
// An edit field takes the same three numbers, followed by its control id and row.
IntEditParameter CUSTOM_MAX_PARK("CUSTOM_MAX_PARK", -1, -1, 500, 32865, 315);
IntParameter MAIN_WINDOW_X("MAIN_WINDOW_X", 400, -30000, 30000);
IntParameter MAIN_WINDOW_Y("MAIN_WINDOW_Y", 20, -30000, 30000);
// The maximum is the largest 32-bit signed value, so a later time is held there instead of
// wrapping to a negative number.
IntParameter LAST_EPOCH_TIME("LAST_EPOCH_TIME", 0, 0, 2147483647);
IntParameter HOLDING_THRESHOLD_METERS("HOLDING_THRESHOLD_METERS", 250, 10, 4000);
IntParameter MAX_HOLDING_MINUTES("MAX_HOLDING_MINUTES", 20, 1, 60);
// Clamping turns 4 into 5 and 7 into 6, so an out-of-range version becomes the nearest accepted
// one.
IntParameter P3D_VERSION("P3D_VERSION", 5, 5, 6);
IntEditParameter MATCHING_DEPTH("MATCHING_DEPTH", 4, 1, 4, 32808, 203);
IntEditParameter LATERAL_RANGE("LATERAL_RANGE", 40, 2, 100, 32818, 231);
IntEditParameter MAX_FIT("MAX_FIT", 47, 0, 47, 32853, 371);
IntEditParameter AUTO_RANGE_ABOVE_HEIGHT("AUTO_RANGE_ABOVE_HEIGHT", 46000, 18000, 46000, 32820, 231);
// A plain atomic and not a registered setting, so the reset to defaults leaves it alone. It starts
// at the same -1 as the default of MAX_LIVE.
std::atomic<int> maxLiveSaved{-1};

IntEditParameter MAX_LIVE("MAX_LIVE", -1, -1, 300, 32821, 315);
IntEditParameter AIRPORT_RANGE("AIRPORT_RANGE", 20, 8, 30, 32841, 343);
IntEditParameter AIRPORT_HEIGHT("AIRPORT_HEIGHT", 18000, 2000, 45000, 32842, 343);
// Days, hours and minutes are limited separately and nothing is carried over: 75 minutes become
// 59, not one hour and 15 minutes.
IntEditParameter TIME_SHIFT_DAYS("TIME_SHIFT_DAYS", 0, 0, 28, 32859, 259);
IntEditParameter TIME_SHIFT_HOURS("TIME_SHIFT_HOURS", 0, 0, 23, 32860, 231);
IntEditParameter TIME_SHIFT_MINS("TIME_SHIFT_MINS", 0, 0, 59, 32861, 287);
IntEditParameter parking_percentage("parking_percentage", 30, 0, 100, 32848, 371);
// A separate object from MAX_FIT with its own limits; setting one does not change the other.
FloatEditParameter MAX_FIT_FL("MAX_FIT_FL", 24.0F, 0.5F, 24.0F, 32855, 371);

// Texts.
StringParameter PROGRAM_VERSION("PROGRAM_VERSION", "");
StringParameter SIM_INSTALL_PATH("SIM_INSTALL_PATH", "");
// A further folder setting also needs its declaration in the header, a place in the folder array
// below and a larger array size.
StringParameter lfolder0("lfolder0", "");
StringParameter lfolder1("lfolder1", "");
StringParameter lfolder2("lfolder2", "");
StringParameter lfolder3("lfolder3", "");
StringParameter lfolder4("lfolder4", "");
StringParameter lfolder5("lfolder5", "");
StringParameter lfolder6("lfolder6", "");
StringParameter lfolder7("lfolder7", "");
StringParameter lfolder8("lfolder8", "");
StringParameter lfolder9("lfolder9", "");
StringParameter afolder0("afolder0", "");
StringParameter afolder1("afolder1", "");
StringParameter afolder2("afolder2", "");
StringParameter afolder3("afolder3", "");
StringParameter afolder4("afolder4", "");
StringParameter afolder5("afolder5", "");
StringParameter afolder6("afolder6", "");
StringParameter afolder7("afolder7", "");
StringParameter afolder8("afolder8", "");
StringParameter afolder9("afolder9", "");
StringParameter PROGRAM_INSTALL_PATH("PROGRAM_INSTALL_PATH", "");
// The update host's downloads folder: the whole address, scheme and port included.
StringParameter UPDATE_HOST("UPDATE_HOST", "https://www.quorvel.com/downloads/");
// The live traffic service's base address: the whole address, scheme and port included.
StringParameter SERVICE_HOST("SERVICE_HOST", "https://rtw.flyrealtraffic.com/");
// Text fields have no limits to enforce: the base class sets both to the default, and setLive
// accepts any text.
StringEditParameter DESTINATION("DESTINATION", "", 32840, 343);
StringEditParameter BLOCK_CALLSIGN("BLOCK_CALLSIGN", "", 32828, 259);
StringEditParameter ALL_INSTALL_PATH("ALL_INSTALL_PATH", "", 32788, 119);

// The size is fixed at 26. Raising it without adding an entry would leave a null pointer at the
// end, while an extra entry without a larger size does not compile.
const std::array<CheckBoxParameter*, 26> checkBoxParameters = {&SIM_TIME,
                                                               &KEEP_SIM_TIME_PAR,
                                                               &RT_PARKTRAFFIC_ONLY,
                                                               &AFG_AUTOMATIC,
                                                               &COLLISION_USER_AIR,
                                                               &COLLISION_USER_GND,
                                                               &COLLISION_LIVE_PARKED_GND,
                                                               &SUPPRESS_STUB,
                                                               &LOG,
                                                               &ALWAYS_ON_TOP,
                                                               &SCAN_LIVERIES,
                                                               &LIG_AUTOMATIC,
                                                               &LIG_PRIORITIZE,
                                                               &SCAN_AIRPORTS,
                                                               &LIGHT_AIRCRAFT,
                                                               &HELICOPTERS,
                                                               &HIGH_PERF_AIRCRAFT,
                                                               &NAV_LIGHTS_WHILE_PARKED,
                                                               &AUTO_RANGE,
                                                               &LEARN_SOFT,
                                                               &STRAIGHT_PBS_ONLY,
                                                               &PARK_SOFT,
                                                               &PARK_FAKE,
                                                               &WEEK,
                                                               &INITIAL_LOAD_ONLY,
                                                               &GUID_CHANGES};

// The index equals the digit in the name, so element 3 is lfolder3. The elements are pointers to
// the globals above, so a change made through the array is seen everywhere.
const std::array<StringParameter*, 10> liveryFolderParameters = {&lfolder0, &lfolder1, &lfolder2, &lfolder3, &lfolder4,
                                                                 &lfolder5, &lfolder6, &lfolder7, &lfolder8, &lfolder9};
const std::array<StringParameter*, 10> airportFolderParameters = {
    &afolder0, &afolder1, &afolder2, &afolder3, &afolder4, &afolder5, &afolder6, &afolder7, &afolder8, &afolder9};

// Push buttons.
ParameterButton UNBLOCK_BUTTON("Unblock", 32829, 257);
ParameterButton REREAD_BUTTON("Re-read", 32838, 341);
ParameterButton FLUSH_STATIC_BUTTON("Flush static", 32858, 369);

// Meta block names.
StringParameter author("author", "");
// These are ordinary registered settings, so a reset to defaults also empties what was last read
// from a meta block.
StringParameter date("date", "");
StringParameter version("version", "");
// Unlike the other three, its live value is what gf_writeMetaBlock writes, so a change here goes
// into every block written afterwards.
StringParameter copyright("copyright", "Copyright (c) VNTR_P3D developers");

}  // namespace hvl
