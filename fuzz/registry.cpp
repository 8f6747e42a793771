// The registry stand-in's file through the simulator installation lookup and the reads it makes,
// for each version the program asks about.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/os/registry.h"
#include "shell/reset.h"
#include "shell/sim_install.h"
#include "support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  hvl_fuzz::setUp();
  hvl_fuzz::writeFile(hvl_fuzz::scratch() / "registry.txt", hvl_fuzz::asText(data, size));
  for (int major : {4, 5, 6}) {
    static_cast<void>(hvl::gf_isP3dInstalled(major));
    static_cast<void>(hvl::gf_p3dSetupPath(major));
  }
  static_cast<void>(hvl::gf_simMajorVersion());
  // The value read the way the Win32 calls are made, also with a buffer that is too small.
  hvl::os::RegKey key;
  if (hvl::os::regOpenKeyEx(hvl::os::RegRoot::localMachine, u"SOFTWARE\\Vendor\\Product",
                            hvl::os::keyRead | hvl::os::keyWow64_32Key, key) == hvl::os::errorSuccess) {
    std::uint32_t bytes = 0;
    std::uint32_t type = 0;
    const std::uint32_t flags = hvl::os::rrfRtRegSz | hvl::os::rrfRtRegExpandSz;
    if (hvl::os::regGetValue(key, u"Name", flags, &type, nullptr, &bytes) == hvl::os::errorSuccess) {
      std::vector<char16_t> buffer(bytes / 2 + 1);
      std::uint32_t small = bytes > 2 ? bytes - 2 : 0;
      static_cast<void>(hvl::os::regGetValue(key, u"Name", flags, &type, buffer.data(), &small));
      static_cast<void>(hvl::os::regGetValue(key, u"Name", flags, &type, buffer.data(), &bytes));
    }
    hvl::os::regCloseKey(key);
  }
  hvl::gf_resetShellState(hvl::ResetScope::whole);
  return 0;
}
