#include "app/startup_scans.h"

#include <string_view>
#include <system_error>

#include "airports/addon_scan.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "liveries/scan_driver.h"
#include "platform/format.h"
#include "shell/errors.h"
#include "shell/exit_request.h"
#include "shell/file_layout.h"
#include "shell/log.h"
#include "shell/parameters_file.h"
#include "shell/status_line.h"

namespace hvl {

StartUpScanners startUpScanners{&gf_scanLiveries, &gf_scanAddonAirports};

namespace {

// A one-shot scan setting is switched off once its scan has run.
void lf_scanDone(CheckBoxParameter& setting) {
  setting.liveValue = false;
  gf_saveBoolParameter(setting);
  setting.showCheck();
  gf_invalidateBand(controlsBand);
}

}  // namespace

namespace {

void lf_runLiveriesScan(bool rescan, bool automatic, bool prioritize) {
  if (rescan) {
    const bool prioritized = prioritize && !automatic;
    gf_showNotice(std::string("Scanning ") + (prioritized ? "prioritized " : "") + "for liveries ...", false);
    gf_writeLog(std::string("\n++++++++++++++++++++++++ liveries scan ") + (automatic ? "automatic" : "manual") +
                " starts ++++++++++++++++++++++++++++++++");
  } else {
    gf_writeLog("\n++++++++++++++++++++++++ liveries scan starts ++++++++++++++++++++++++++++++++");
  }
  std::vector<std::string> folders;
  folders.reserve(liveryFolderParameters.size());
  if (rescan && !automatic) {
    for (const StringParameter* setting : liveryFolderParameters) {
      std::string value = setting->value();
      if (!value.empty()) folders.push_back(std::move(value));
    }
    if (folders.empty())
      throw UserErrorException(
          48, "Set lfolder parameter(-s) to your liveries first, see Manual 5.1 (or check Liveries automatic)");
  }
  startUpScanners.liveries(rescan, automatic, prioritize, folders);
  // A rescan cut short by the exit has replaced nothing: the next start scans again.
  if (rescan && !gf_exitPending()) lf_scanDone(SCAN_LIVERIES);
  gf_writeLog("-------------------------- liveries scan ends   --------------------------------\n");
}

// The cache reader's errors: unreadable or not well-formed (51), no liveries section (52), no
// livery in it (533).
bool lf_isDamagedCache(const UserErrorException& e) {
  const std::string_view message = e.what();
  return message.starts_with("51: ") || message.starts_with("52: ") || message.starts_with("533: ");
}

}  // namespace

void lf_prepareLiveries(bool rescan) {
  // Read once: the window may switch them while the stage runs.
  const bool automatic = LIG_AUTOMATIC.value();
  const bool prioritize = LIG_PRIORITIZE.value();
  if (rescan) {
    lf_runLiveriesScan(true, automatic, prioritize);
    return;
  }
  try {
    lf_runLiveriesScan(false, automatic, prioritize);
    return;
  } catch (const UserErrorException& e) {
    // The same error at every start would leave the user stuck; a rescan writes a new cache.
    if (!lf_isDamagedCache(e)) throw;
    gf_showNotice(hvl::format("{}, rescan liveries", e.what()), true);
  }
  SCAN_LIVERIES.liveValue = true;
  gf_saveBoolParameter(SCAN_LIVERIES);
  SCAN_LIVERIES.showCheck();
  gf_invalidateBand(controlsBand);
  lf_runLiveriesScan(true, automatic, prioritize);
}

void lf_collectAddonAirportFolders(const std::array<StringParameter*, 10>& folderSettings,
                                   std::vector<std::string>& folders) {
  // Without an installation path there is no stock scenery to keep out: the bare folder name
  // "Scenery" would otherwise refuse every add-on folder whose path merely mentions it.
  const std::string stock = SIM_INSTALL_PATH.value().empty() ? std::string() : gf_stockSceneryPath().string();
  for (const StringParameter* setting : folderSettings) {
    std::string value = setting->value();
    if (value.empty()) continue;
    if (!stock.empty() && value.find(stock) != std::string::npos)
      throw UserErrorException(
          42, hvl::format("parameter {} points to stock airports instead of add-on airports!", setting->name));
    folders.push_back(std::move(value));
  }
}

void lf_removeFolderFiles(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  try {
    std::error_code ec;
    const fs::file_status status = fs::status(folder, ec);
    if (status.type() == fs::file_type::not_found) return;
    if (ec) throw fs::filesystem_error("status", folder, ec);
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
      if (!fs::exists(entry.symlink_status())) continue;
      if (!fs::remove(entry.path())) gf_writeLog(folder.string() + " could not be removed");
    }
  } catch (const std::exception& e) {
    throw UserErrorException(5, e.what());
  }
}

void lf_runAirportsScan() {
  // Read once: the window may switch it while the scan runs.
  const bool automatic = AFG_AUTOMATIC.value();
  gf_showNotice("Scanning for addon airports ...", false);
  gf_writeLog(std::string("\n++++++++++++++++++++++++ airports scan ") + (automatic ? "automatic " : "manual ") +
              "starts +++++++++++++++++++++++++++++");
  std::vector<std::string> folders;
  folders.reserve(airportFolderParameters.size());
  if (!automatic) {
    lf_collectAddonAirportFolders(airportFolderParameters, folders);
    if (folders.empty())
      throw UserErrorException(49, "Set afolder parameter(-s) to your add-on airports first, see Manual 6.1");
  }
  // The scan replaces my_ORBX and my_thirdparty itself once it has their new files.
  if (!startUpScanners.airports(automatic, folders))
    gf_showNotice("Warning: Scan has not found any add-on airports", true);
  // A scan cut short by the exit has replaced nothing: the next start scans again.
  if (!gf_exitPending()) lf_scanDone(SCAN_AIRPORTS);
  gf_writeLog("-------------------------- airports scan ends    ----------------------------\n");
}

}  // namespace hvl
