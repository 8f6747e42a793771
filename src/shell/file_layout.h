#pragma once
// Every path of the program's files. Working-folder paths are relative: the working folder is
// the installation folder. The per-user data folder lies below the application data folder.
#include <filesystem>

namespace hvl {

using std::filesystem::path;

// Working folder.
extern const path docsFolder;
extern const path inputFolder;
extern const path myRegcodesFolder;
extern const path aigRegcodesFile;
extern const path airportsFolder;
extern const path learnedFolder;
extern const path learnedStockFolder;
extern const path learnedSimaddonFolder;
extern const path learnedThirdpartyFolder;
extern const path myOrbxFolder;
extern const path myThirdpartyFolder;
extern const path myParkAirportsFile;
extern const path outputFolder;
extern const path outputInfoFolder;
extern const path outputErrorsFolder;
extern const path liveriesScannedFile;
extern const path tbloFolder;
extern const path airportsDbFile;

// Report files of the scans.
extern const path airportsScanLogFile;
extern const path aircraftCfgWithNoFltsimSectionFile;
extern const path airlineModelConversionsFile;
extern const path liveriesSkippedOnPriorityFile;
extern const path inlineRegcodesFile;
extern const path offlineRegcodesFile;
extern const path invalidAirlineCodesFile;
extern const path invalidAircraftCodesFile;
extern const path fixesFile;
extern const path invalidAircraftCfgFilesFile;
extern const path incompleteFltsimSectionsFile;

// The user's application data folder; empty when it cannot be found.
path gf_appDataFolder();

// Per-user data folder, built at static initialisation.
extern const path dataFolder;
extern const path parametersXmlPath;

// The same two paths computed from the environment as it is now (tests change it at run time).
path gf_dataFolder();
path gf_parametersXmlPath();

}  // namespace hvl
