#include "simlink/flight_plans.h"

#include <system_error>

#include "platform/format.h"
#include "shell/file_layout.h"
#include "shell/log.h"

namespace hvl {

namespace fs = std::filesystem;

SharedPath flightPlanFolder;

namespace {

// create_directory with the failure logged; true when the folder exists afterwards.
bool lf_ensureFolder(const fs::path& folder) {
  std::error_code error;
  if (fs::is_directory(folder, error)) return true;
  fs::create_directory(folder, error);
  if (!error && fs::is_directory(folder, error)) return true;
  gf_writeLog(hvl::format("gf_createFlightPlanFolders: {} {}",
                          error ? error.message() : std::string("not a folder"),
                          folder.string()));
  return false;
}

}  // namespace

bool gf_createFlightPlanFolders() {
  const fs::path data = gf_dataFolder();
  const fs::path folder = data / "orig_dest";
  flightPlanFolder.set(folder);
  return lf_ensureFolder(data) && lf_ensureFolder(folder);
}

void gf_removeFlightPlanFolder() {
  const fs::path folder = flightPlanFolder.get();
  // Never set: there is nothing of ours to remove.
  if (folder.empty()) return;
  std::error_code error;
  fs::remove_all(folder, error);
  if (error) gf_writeLog(hvl::format("gf_removeFlightPlanFolder: {}", error.message()));
}

}  // namespace hvl
