// The livery cache (output/LiveriesScanned.xml) through its reader.
#include <cstddef>
#include <cstdint>

#include "liveries/livery_cache.h"
#include "liveries/reset.h"
#include "refdata/reset.h"
#include "shell/errors.h"
#include "shell/file_layout.h"
#include "shell/reset.h"
#include "support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  hvl_fuzz::setUp();
  hvl_fuzz::writeFile(hvl_fuzz::scratch() / "work" / hvl::liveriesScannedFile, hvl_fuzz::asText(data, size));
  try {
    hvl::lf_readLiveriesScanned();
  } catch (const hvl::UserErrorException&) {
    // Not loadable, no liveries element or no livery: the scan runs instead.
  }
  hvl::gf_resetLiveriesState(hvl::ResetScope::whole);
  hvl::gf_resetRefdataState(hvl::ResetScope::whole);
  hvl::gf_resetShellState(hvl::ResetScope::whole);
  return 0;
}
