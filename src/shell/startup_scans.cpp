#include "shell/startup_scans.h"

#include <string>
#include <vector>

#include "liveries/livery_services.h"
#include "shell/parameters.h"

namespace hvl {

// The folder checks and reports of the two stages come with the scans themselves.
void lf_prepareLiveries(bool scan) {
  std::vector<std::string> folders;
  for (const StringParameter* folder : liveryFolderParameters)
    if (!folder->value().empty()) folders.push_back(folder->value());
  gf_scanLiveries(scan, LIG_AUTOMATIC.value(), LIG_PRIORITIZE.value(), folders);
}

void lf_runAirportsScan() {}

}  // namespace hvl
