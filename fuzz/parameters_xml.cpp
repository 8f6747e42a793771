// parameters.xml in the data folder through the load of every stored setting (which keeps a
// file it cannot read aside and writes the defaults).
#include <cstddef>
#include <cstdint>

#include "shell/file_layout.h"
#include "shell/parameters_file.h"
#include "shell/reset.h"
#include "support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  hvl_fuzz::setUp();
  hvl_fuzz::emptyFolder(hvl_fuzz::scratch() / "appdata");
  hvl_fuzz::writeFile(hvl::gf_parametersXmlPath(), hvl_fuzz::asText(data, size));
  hvl::lf_loadAllParameters();
  hvl::gf_resetShellState(hvl::ResetScope::whole);
  return 0;
}
