// An airport link file (the .txt that names a file of the update host's archive) through its
// reader and, for what it names, the archive path's check.
#include <cstddef>
#include <cstdint>
#include <string>

#include "airports/airport_file_io.h"
#include "airports/reset.h"
#include "shell/reset.h"
#include "support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  hvl_fuzz::setUp();
  const auto file =
      hvl_fuzz::writeFile(hvl_fuzz::scratch() / "work" / "airports" / "EHAM.txt", hvl_fuzz::asText(data, size));
  std::string archivePath;
  if (hvl::lf_readApfRedirect(file, archivePath)) static_cast<void>(hvl::gf_isFileNameIcao(archivePath));
  hvl::gf_resetAirportsState(hvl::ResetScope::whole);
  hvl::gf_resetShellState(hvl::ResetScope::whole);
  return 0;
}
