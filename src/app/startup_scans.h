#pragma once
// The shell's side of the two start-up scans: the mode from the settings, notices and log
// banners, the folder lists handed over and their checks, the clearing of the generated
// airport files, and the one-shot scan settings switched off after a scan.
#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "shell/parameters.h"

namespace hvl {

// The scans the stages run: the livery scan and the add-on airport scan of their subsystems,
// unless a test has put others in their place.
struct StartUpScanners {
  std::function<bool(bool rescan, bool withAddOnPackages, bool skipOnPriority, std::vector<std::string>& folders)>
      liveries;
  std::function<bool(bool automatic, const std::vector<std::string>& folders)> airports;
};
extern StartUpScanners startUpScanners;

// The liveries stage of the start-up: with rescan (SCAN_LIVERIES) scans the installed
// liveries, else reads the livery cache; a damaged cache is replaced by a rescan.
void lf_prepareLiveries(bool rescan);
// The add-on airports stage; run only while SCAN_AIRPORTS is on.
void lf_runAirportsScan();
// Appends every set afolder value in order; throws user error 42 for one inside the
// simulator's own scenery.
void lf_collectAddonAirportFolders(const std::array<StringParameter*, 10>& folderSettings,
                                   std::vector<std::string>& folders);
// Removes every entry directly in the folder, when the folder exists; a file-system failure
// becomes user error 5.
void lf_removeFolderFiles(const std::filesystem::path& folder);

}  // namespace hvl
