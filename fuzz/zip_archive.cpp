// A zip archive from the update host through the program's zip reader, as the reference
// archives (each file entry's text, bounded) and the installer (streamed in chunks) use it.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "refdata/reset.h"
#include "refdata/zip_archive.h"
#include "shell/reset.h"
#include "support/fuzz_support.h"

namespace {

// Small bounds, so that a highly compressed entry ends with the bound's error, not with memory.
constexpr std::uint64_t maxTextBytes = 1 << 20;
constexpr std::size_t chunkBytes = 4096;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  hvl_fuzz::setUp();
  const auto file = hvl_fuzz::writeFile(hvl_fuzz::scratch() / "input" / "fuzz.zip", hvl_fuzz::asText(data, size));
  {
    const hvl::ZipArchive zip(file);
    if (zip.isOpen()) {
      for (const hvl::ZipEntry& entry : zip.entries()) {
        std::string text;
        static_cast<void>(zip.readText(entry, text, maxTextBytes));
        std::ostringstream out;
        static_cast<void>(zip.streamTo(entry, out, chunkBytes, maxTextBytes));
      }
    } else {
      static_cast<void>(zip.openError());
    }
  }
  hvl::gf_resetRefdataState(hvl::ResetScope::whole);
  hvl::gf_resetShellState(hvl::ResetScope::whole);
  return 0;
}
