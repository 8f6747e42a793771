/*
 * Builds the program's paths once, at static initialisation, by joining names onto parent folders;
 * nothing here creates or checks a file. Working-folder paths stay relative, so they follow the
 * current directory, while the data folder is asked of the system. The functions at the end
 * compute their result anew on each call, whereas the constants keep the value from start-up.
 */
#include "shell/file_layout.h"

#include "platform/os/app_data.h"

namespace hvl {

// Constants in one source file are initialised from top to bottom, so a parent must stand above
// the paths built from it. Static initialisers in other source files cannot count on these being
// ready.
const path docsFolder = "docs";
const path inputFolder = "input";
const path myRegcodesFolder = inputFolder / "my_regcodes";
const path aigRegcodesFile = inputFolder / "AIG-regcodes.xml";
const path airportsFolder = "airports";
const path learnedFolder = airportsFolder / "learned";
const path learnedStockFolder = learnedFolder / "stock";
const path learnedSimaddonFolder = learnedFolder / "simaddon";
const path learnedThirdpartyFolder = learnedFolder / "thirdparty";
const path myOrbxFolder = airportsFolder / "my_ORBX";
const path myThirdpartyFolder = airportsFolder / "my_thirdparty";
const path myParkAirportsFile = airportsFolder / "my_park_airports.txt";
const path outputFolder = "output";
const path outputInfoFolder = outputFolder / "info";
const path outputErrorsFolder = outputFolder / "errors";
const path liveriesScannedFile = outputFolder / "LiveriesScanned.xml";
const path tbloFolder = "TBLO";
const path airportsDbFile = "airports_p3d.xml";

const path airportsScanLogFile = outputInfoFolder / "AirportsScanLog.txt";
const path aircraftCfgWithNoFltsimSectionFile = outputInfoFolder / "AircraftCfgWithNoFltsimSection.txt";
const path airlineModelConversionsFile = outputInfoFolder / "AirlineModelConversions.txt";
const path liveriesSkippedOnPriorityFile = outputInfoFolder / "LiveriesSkippedOnPriority.txt";
const path inlineRegcodesFile = outputErrorsFolder / "InlineRegcodes.txt";
const path offlineRegcodesFile = outputInfoFolder / "OfflineRegcodes.txt";
const path invalidAirlineCodesFile = outputErrorsFolder / "InvalidAirlineCodes.txt";
const path invalidAircraftCodesFile = outputErrorsFolder / "InvalidAircraftCodes.txt";
const path fixesFile = outputErrorsFolder / "Fixes.txt";
const path invalidAircraftCfgFilesFile = outputErrorsFolder / "InvalidAircraftCfgFiles.txt";
const path incompleteFltsimSectionsFile = outputErrorsFolder / "IncompleFltsimSections.txt";

path gf_appDataFolder() {
  // May be empty; the loop below then ends at once and the empty path is returned.
  path folder = os::appDataFolder();
  // No trailing separator, as the shell gives it.
  while (folder.has_relative_path() && !folder.has_filename()) folder = folder.parent_path();
  return folder;
}

path gf_dataFolder() {
  const path appData = gf_appDataFolder();
  // Without an application data folder the result is the bare folder name, relative to the working
  // folder.
  return appData.empty() ? path(os::programDataFolderName) : appData / os::programDataFolderName;
}

path gf_parametersXmlPath() { return gf_dataFolder() / "parameters.xml"; }

// Must precede parametersXmlPath, which is built from it.
const path dataFolder = gf_dataFolder();
const path parametersXmlPath = dataFolder / "parameters.xml";

}  // namespace hvl
