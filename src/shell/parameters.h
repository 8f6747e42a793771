#pragma once
// The settings: one global object per setting, holding its key, default, limits and the live
// value that every part of the program reads. The file operations declared here (read, append,
// log, save, remove) are defined in parameters_file.cpp.
//
// Live values are shared between the UI thread, the start-up thread and the readers: numbers
// and bools are atomics, a text is copied out under its own small lock.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace pugi {
class xml_document;
class xml_node;
}  // namespace pugi

namespace hvl {

class Parameter {
 public:
  explicit Parameter(std::string name);
  virtual ~Parameter();
  Parameter(const Parameter&) = delete;
  Parameter& operator=(const Parameter&) = delete;

  // Removes this setting's element from parameters.xml; true when one was removed.
  bool removeFromFile() const;

  // The live value back to the default (a push button has none).
  virtual void resetToDefault() {}

  // The key in parameters.xml; for a push button its caption.
  const std::string name;
};

// Every setting's live value back to its default; the file is not touched.
void gf_resetParametersToDefaults();

class BoolParameter : public Parameter {
 public:
  BoolParameter(std::string name, bool defaultValue);
  ~BoolParameter() override;
  void resetToDefault() override;

  bool value() const { return liveValue.load(); }

  bool readFromXml(const pugi::xml_document& document);
  void appendToXml(pugi::xml_node parent);
  void logValue() const;

  const bool defaultValue;
  const bool minValue;
  const bool maxValue;
  std::atomic<bool> liveValue;
};

class IntParameter : public Parameter {
 public:
  IntParameter(std::string name, std::int32_t defaultValue, std::int32_t minValue, std::int32_t maxValue);
  ~IntParameter() override;
  void resetToDefault() override;

  std::int32_t value() const { return liveValue.load(); }
  std::int32_t clamped(std::int64_t number) const;
  // Stores the number clamped into the limits.
  void setClamped(std::int64_t number);

  bool readFromXml(const pugi::xml_document& document, bool log);
  void appendToXml(pugi::xml_node parent);
  void logValue() const;
  // Writes the live value to parameters.xml.
  void save() const;

  const std::int32_t defaultValue;
  const std::int32_t minValue;
  const std::int32_t maxValue;
  std::atomic<std::int32_t> liveValue;
};

// Never stored: its one instance is the field MAX_FIT_FL.
class FloatParameter : public Parameter {
 public:
  FloatParameter(std::string name, float defaultValue, float minValue, float maxValue);
  ~FloatParameter() override;
  void resetToDefault() override;

  float value() const { return liveValue.load(); }
  float clamped(float number) const;

  const float defaultValue;
  const float minValue;
  const float maxValue;
  std::atomic<float> liveValue;
};

class StringParameter : public Parameter {
 public:
  StringParameter(std::string name, std::string defaultValue);
  ~StringParameter() override;
  void resetToDefault() override;

  // A copy of the live value.
  std::string value() const;
  void setLive(std::string text);

  bool readFromXml(const pugi::xml_document& document);
  // As readFromXml, but an empty value is not logged.
  bool readFolderFromXml(const pugi::xml_document& document);
  void appendToXml(pugi::xml_node parent);
  void logValue() const;
  void save() const;
  void setAndSave(std::string text);

  const std::string defaultValue;
  const std::string minValue;
  const std::string maxValue;

 private:
  mutable std::mutex liveMutex_;
  std::string liveValue_;
};

// The control of the main window that shows a setting. The application creates the control
// and keeps its window handle here; until then the handle is null and showing a value does
// nothing. What a control does on screen goes through parameterControlHooks.
class ParameterControl {
 public:
  ParameterControl(std::uint16_t controlId, std::int32_t rowY);
  virtual ~ParameterControl();
  ParameterControl(const ParameterControl&) = delete;
  ParameterControl& operator=(const ParameterControl&) = delete;

  void enable() const;
  void setEnabled(bool enabled) const;

  const std::uint16_t controlId;
  const std::int32_t rowY;
  // The control's window and, for an edit field, the procedure it replaced: handles of the
  // window layer, opaque here (app/parameter_controls.h reads and writes them).
  void* window = nullptr;
  void (*previousProc)() = nullptr;
};

// The window side of the controls, set by the application when it starts. Unset (no window
// layer), showing a value does nothing.
struct ParameterControlHooks {
  // Shows the text in the control and repaints the controls band.
  void (*showText)(const ParameterControl& control, const std::string& text) = nullptr;
  void (*setCheck)(const ParameterControl& control, bool checked) = nullptr;
  void (*setEnabled)(const ParameterControl& control, bool enabled) = nullptr;
};
extern ParameterControlHooks parameterControlHooks;

class CheckBoxParameter : public BoolParameter, public ParameterControl {
 public:
  CheckBoxParameter(std::string name, bool defaultValue, std::uint16_t controlId, std::int32_t rowY);
  ~CheckBoxParameter() override;

  // Sets the check mark from the live value.
  void showCheck() const;
};

class IntEditParameter : public IntParameter, public ParameterControl {
 public:
  IntEditParameter(std::string name, std::int32_t defaultValue, std::int32_t minValue, std::int32_t maxValue,
                   std::uint16_t controlId, std::int32_t rowY);
  ~IntEditParameter() override;

  // Shows the value in the field and repaints the controls band.
  void showValue() const;
};

class FloatEditParameter : public FloatParameter, public ParameterControl {
 public:
  FloatEditParameter(std::string name, float defaultValue, float minValue, float maxValue, std::uint16_t controlId,
                     std::int32_t rowY);
  ~FloatEditParameter() override;

  // Shows the value in the field and repaints the controls band.
  void showValue() const;
};

class StringEditParameter : public StringParameter, public ParameterControl {
 public:
  StringEditParameter(std::string name, std::string defaultValue, std::uint16_t controlId, std::int32_t rowY);
  ~StringEditParameter() override;

  // Shows the value in the field and repaints the controls band.
  void showValue() const;
};

// A push button: its name is the caption; it has no value and is never stored.
class ParameterButton : public Parameter, public ParameterControl {
 public:
  ParameterButton(std::string name, std::uint16_t controlId, std::int32_t rowY);
  ~ParameterButton() override;
};

// Check boxes, in the order of the check box list.
extern CheckBoxParameter SIM_TIME;
extern CheckBoxParameter KEEP_SIM_TIME_PAR;
extern CheckBoxParameter RT_PARKTRAFFIC_ONLY;
extern CheckBoxParameter AFG_AUTOMATIC;
extern CheckBoxParameter COLLISION_USER_AIR;
extern CheckBoxParameter COLLISION_USER_GND;
extern CheckBoxParameter COLLISION_LIVE_PARKED_GND;
extern CheckBoxParameter SUPPRESS_STUB;
extern CheckBoxParameter LOG;
extern CheckBoxParameter ALWAYS_ON_TOP;
extern CheckBoxParameter SCAN_LIVERIES;
extern CheckBoxParameter LIG_AUTOMATIC;
extern CheckBoxParameter LIG_PRIORITIZE;
extern CheckBoxParameter SCAN_AIRPORTS;
extern CheckBoxParameter LIGHT_AIRCRAFT;
extern CheckBoxParameter HELICOPTERS;
extern CheckBoxParameter HIGH_PERF_AIRCRAFT;
extern CheckBoxParameter NAV_LIGHTS_WHILE_PARKED;
extern CheckBoxParameter AUTO_RANGE;
extern CheckBoxParameter LEARN_SOFT;
extern CheckBoxParameter STRAIGHT_PBS_ONLY;
extern CheckBoxParameter PARK_SOFT;
extern CheckBoxParameter PARK_FAKE;
extern CheckBoxParameter WEEK;
extern CheckBoxParameter INITIAL_LOAD_ONLY;
extern CheckBoxParameter GUID_CHANGES;

// MAX_LIVE as it was at the start of the session.
extern std::atomic<int> maxLiveSaved;

// Numbers.
extern IntParameter CUSTOM_PARKING_PERCENTAGE;
extern IntEditParameter CUSTOM_MAX_PARK;
extern IntParameter MAIN_WINDOW_X;
extern IntParameter MAIN_WINDOW_Y;
extern IntParameter LAST_EPOCH_TIME;
extern IntParameter HOLDING_THRESHOLD_METERS;
extern IntParameter MAX_HOLDING_MINUTES;
extern IntParameter P3D_VERSION;
extern IntEditParameter MATCHING_DEPTH;
extern IntEditParameter LATERAL_RANGE;
extern IntEditParameter MAX_FIT;
extern IntEditParameter AUTO_RANGE_ABOVE_HEIGHT;
extern IntEditParameter MAX_LIVE;
extern IntEditParameter AIRPORT_RANGE;
extern IntEditParameter AIRPORT_HEIGHT;
extern IntEditParameter TIME_SHIFT_DAYS;
extern IntEditParameter TIME_SHIFT_HOURS;
extern IntEditParameter TIME_SHIFT_MINS;
extern IntEditParameter parking_percentage;
extern FloatEditParameter MAX_FIT_FL;

// Texts.
extern StringParameter PROGRAM_VERSION;
extern StringParameter SIM_INSTALL_PATH;
extern StringParameter lfolder0;
extern StringParameter lfolder1;
extern StringParameter lfolder2;
extern StringParameter lfolder3;
extern StringParameter lfolder4;
extern StringParameter lfolder5;
extern StringParameter lfolder6;
extern StringParameter lfolder7;
extern StringParameter lfolder8;
extern StringParameter lfolder9;
extern StringParameter afolder0;
extern StringParameter afolder1;
extern StringParameter afolder2;
extern StringParameter afolder3;
extern StringParameter afolder4;
extern StringParameter afolder5;
extern StringParameter afolder6;
extern StringParameter afolder7;
extern StringParameter afolder8;
extern StringParameter afolder9;
extern StringParameter PROGRAM_INSTALL_PATH;
extern StringParameter UPDATE_HOST;
extern StringParameter SERVICE_HOST;
extern StringEditParameter DESTINATION;
extern StringEditParameter BLOCK_CALLSIGN;
extern StringEditParameter ALL_INSTALL_PATH;

// Every check box setting, in the order parameters.xml lists them.
extern const std::array<CheckBoxParameter*, 26> checkBoxParameters;

// lfolder0..lfolder9 and afolder0..afolder9 in order, for the scans that walk them.
extern const std::array<StringParameter*, 10> liveryFolderParameters;
extern const std::array<StringParameter*, 10> airportFolderParameters;

// Push buttons.
extern ParameterButton UNBLOCK_BUTTON;
extern ParameterButton REREAD_BUTTON;
extern ParameterButton FLUSH_STATIC_BUTTON;

// The names of the meta block entries of the program's other XML files.
extern StringParameter author;
extern StringParameter date;
extern StringParameter version;
extern StringParameter copyright;

}  // namespace hvl
