// The add-on package lists through their readers; the first byte chooses the file: add-ons.cfg,
// simobjects.cfg or a package's add-on.xml.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "liveries/addon_packages.h"
#include "liveries/reset.h"
#include "shell/reset.h"
#include "support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  hvl_fuzz::setUp();
  if (size == 0) return -1;
  const std::string_view text = hvl_fuzz::asText(data + 1, size - 1);
  std::vector<std::string> folders;
  try {
    switch (data[0] % 3) {
      case 0:
        hvl::lf_readAddOnsCfgFile(hvl_fuzz::writeFile(hvl_fuzz::scratch() / "input" / "add-ons.cfg", text), folders);
        break;
      case 1:
        hvl::lf_readSimObjectsCfgFile(hvl_fuzz::writeFile(hvl_fuzz::scratch() / "input" / "simobjects.cfg", text),
                                      folders);
        break;
      default: {
        const auto package = hvl_fuzz::scratch() / "input" / "package";
        hvl_fuzz::writeFile(package / "add-on.xml", text);
        hvl::lf_explorePackage(package.string(), folders);
        break;
      }
    }
  } catch (const std::filesystem::filesystem_error&) {
    // A test of a package's add-on.xml that fails other than by its absence (a name the file
    // system refuses): not caught by the readers, the start-up's reporter shows it.
  }
  hvl::gf_resetLiveriesState(hvl::ResetScope::whole);
  hvl::gf_resetShellState(hvl::ResetScope::whole);
  return 0;
}
