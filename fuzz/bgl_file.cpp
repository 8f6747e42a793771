// A scenery .BGL file through the add-on scan's header test and its walk of the airport
// records (which writes the parking file of every airport it reads into the scratch folder).
#include <cstddef>
#include <cstdint>
#include <string>

#include "airports/bgl_reader.h"
#include "airports/reset.h"
#include "shell/reset.h"
#include "support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  hvl_fuzz::setUp();
  const std::string bytes(hvl_fuzz::asText(data, size));
  const auto file = hvl_fuzz::writeFile(hvl_fuzz::scratch() / "input" / "fuzz.bgl", bytes);
  static_cast<void>(hvl::lf_hasAirportSection(file));
  try {
    hvl::lf_walkBglData(hvl::BglData(bytes), file.string());
  } catch (const hvl::BglFormatError&) {
    // A file that does not hold together: the scan reports it and goes on.
  }
  hvl::gf_resetAirportsState(hvl::ResetScope::whole);
  hvl::gf_resetShellState(hvl::ResetScope::whole);
  hvl_fuzz::emptyFolder(hvl_fuzz::scratch() / "work");
  hvl_fuzz::emptyFolder(hvl_fuzz::scratch() / "appdata");
  return 0;
}
