#include "liveries/livery_services.h"

#include "shell/log.h"
#include "shell/parameters.h"

namespace hvl {

std::string genericAirline = "ZZZ";
std::set<std::string> refusedModels;

// The livery scan, the livery cache and the indexes come with the liveries.
bool gf_scanLiveries(bool, bool, bool, const std::vector<std::string>&) { return true; }

void gf_logRefusedModels() {
  if (!LOG.value() || refusedModels.empty()) return;
  gf_writeLog("\nNo match found for: ");
  for (const std::string& model : refusedModels) gf_writeLog(model);
}

// The matching counts that the summary reports come with the livery matching.
void gf_logLiveryMatchingSummary() {}

}  // namespace hvl
