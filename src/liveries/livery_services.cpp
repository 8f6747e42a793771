#include "liveries/livery_services.h"

#include "shell/log.h"
#include "shell/parameters.h"

namespace hvl {

std::string genericAirline = "ZZZ";
std::set<std::string> refusedModels;

void gf_logRefusedModels() {
  if (!LOG.value() || refusedModels.empty()) return;
  gf_writeLog("\nNo match found for: ");
  for (const std::string& model : refusedModels) gf_writeLog(model);
}

// The matching counts that the summary reports come with the livery matching.
void gf_logLiveryMatchingSummary() {}

}  // namespace hvl
