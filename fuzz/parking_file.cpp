// An airport parking file of the park airport (Schiphol) through the reader of the park
// airport's stands, with no learned file beside it.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "airports/airport_file.h"
#include "airports/airport_files.h"
#include "airports/park_airport.h"
#include "airports/parking_position.h"
#include "airports/reset.h"
#include "shell/errors.h"
#include "shell/reset.h"
#include "support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  hvl_fuzz::setUp();
  hvl_fuzz::writeFile(hvl_fuzz::scratch() / "work" / "airports" / "EHAM.xml", hvl_fuzz::asText(data, size));
  hvl::parkAirport.set(hvl::AirportRecord{"EHAM", "AMS", 52.3086, 4.7639, -11.0});
  hvl::ApfHeader header;
  std::pair<std::int32_t, std::int32_t> qualityFactors{0, 0};
  std::vector<hvl::ParkingPosition> stands;
  try {
    static_cast<void>(hvl::gf_readApf("airports/EHAM.xml", header, qualityFactors, stands));
  } catch (const hvl::UserErrorException&) {
    // A missing altitude or a stand id seen twice: the user is told.
  }
  hvl::gf_resetAirportsState(hvl::ResetScope::whole);
  hvl::gf_resetShellState(hvl::ResetScope::whole);
  hvl_fuzz::emptyFolder(hvl_fuzz::scratch() / "work");
  hvl_fuzz::emptyFolder(hvl_fuzz::scratch() / "appdata");
  return 0;
}
