#include "app/migration.h"

#include <optional>
#include <string>

#include <pugixml.hpp>

#include "platform/format.h"
#include "refdata/update_check.h"
#include "shell/file_layout.h"
#include "shell/folder_helpers.h"
#include "shell/log.h"
#include "shell/parameters.h"
#include "shell/parameters_file.h"
#include "shell/version.h"
#include "shell/xml_helpers.h"

namespace hvl {

namespace {

// Keys of older versions that no setting reads any more (the last one is spelled so).
const char* const retiredKeys[] = {"ARCHIVE_VERSION",         "AIG_VERSION",
                                   "DBASE_VERSION",           "DATA_CHECKED_AT_DATE",
                                   "AUTO_RANGE_FLIGHT_LEVEL", "DEFAULT_PARKING_PERCENTAGR"};

void lf_requestScan(CheckBoxParameter& setting) {
  setting.liveValue = true;
  gf_saveBoolParameter(setting);
  setting.showCheck();
}

// Older versions stored AUTO_RANGE_ABOVE_HEIGHT in hundreds of feet (400 or less). The load has
// already clamped such a number into the limits (250 reads as 18000), so the number is taken
// from the file, which still holds the stored text.
void lf_convertAboveHeight() {
  pugi::xml_document document;
  std::string problem;
  if (!gf_loadXmlFile(document, gf_parametersXmlPath(), problem)) return;
  const std::optional<std::int32_t> stored = gf_getIntParameter(document, AUTO_RANGE_ABOVE_HEIGHT.name);
  if (!stored || *stored > 400) return;
  AUTO_RANGE_ABOVE_HEIGHT.setClamped(static_cast<std::int64_t>(*stored) * 100);
  AUTO_RANGE_ABOVE_HEIGHT.save();
  AUTO_RANGE_ABOVE_HEIGHT.showValue();
}

void lf_runUpdateSteps(const ProgramVersion& stored) {
  gf_writeLog(hvl::format("This is a version update from {} -> {}", stored.toString(), programVersion.toString()));
  // A failing removal is a file-system error for the start-up's failure handling.
  gf_removeIfExists(installerFile);
  HOLDING_THRESHOLD_METERS.setClamped(HOLDING_THRESHOLD_METERS.defaultValue);
  HOLDING_THRESHOLD_METERS.save();
  lf_requestScan(SCAN_LIVERIES);
  lf_requestScan(SCAN_AIRPORTS);
  for (const char* key : retiredKeys) Parameter(key).removeFromFile();
  if (MAX_LIVE.value() == 300) {
    MAX_LIVE.setClamped(-1);
    MAX_LIVE.save();
    MAX_LIVE.showValue();
    gf_writeLog("Changed the old default Max Live value 300 into the new default value of -1");
  }
  lf_convertAboveHeight();
}

}  // namespace

void lf_migrateParameters() {
  const std::string running = programVersion.toString();
  const std::string storedText = PROGRAM_VERSION.value();
  if (storedText == PROGRAM_VERSION.defaultValue) {
    PROGRAM_VERSION.setAndSave(running);
    return;
  }
  const ProgramVersion stored = gf_parseVersion(storedText);
  if (stored != programVersion) PROGRAM_VERSION.setAndSave(running);
  if (stored < programVersion) lf_runUpdateSteps(stored);
}

}  // namespace hvl
