// scenery.cfg or scenery_add-ons.xml (the first byte chooses) through the readers of the
// scenery folder lists.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "airports/reset.h"
#include "airports/scenery_lists.h"
#include "shell/reset.h"
#include "support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  hvl_fuzz::setUp();
  // Must precede data[0], and size - 1 would wrap round at zero. The -1 keeps the input out of
  // libFuzzer's corpus.
  if (size == 0) return -1;
  // Only the lowest bit counts: '1' (0x31) chooses scenery.cfg, '0' (0x30) the XML list. The byte
  // itself is not written to the file.
  const bool cfg = (data[0] & 1) != 0;
  const auto file = hvl_fuzz::writeFile(hvl_fuzz::scratch() / "input" / (cfg ? "scenery.cfg" : "scenery_add-ons.xml"),
                                        hvl_fuzz::asText(data + 1, size - 1));
  std::vector<std::string> folders;
  if (cfg) {
    static_cast<void>(hvl::lf_readSceneryCfgFile(file, "scenery.cfg", folders));
  } else {
    static_cast<void>(hvl::lf_readSceneryAddonsXmlFile(file, "scenery_add-ons.xml", folders));
  }
  hvl::gf_resetAirportsState(hvl::ResetScope::whole);
  hvl::gf_resetShellState(hvl::ResetScope::whole);
  return 0;
}
