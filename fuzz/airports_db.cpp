// The airports database through its reader and the lookups over what it read.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "refdata/airport_record.h"
#include "refdata/airports_database.h"
#include "refdata/reset.h"
#include "shell/errors.h"
#include "shell/reset.h"
#include "support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  hvl_fuzz::setUp();
  const auto file = hvl_fuzz::writeFile(hvl_fuzz::scratch() / "input" / "airports.xml", hvl_fuzz::asText(data, size));
  std::vector<hvl::AirportRecord> list;
  try {
    static_cast<void>(hvl::lf_loadAirportList(file, list));
  } catch (const hvl::UserErrorException&) {
    // The failure text goes to the user; what was read before it stays.
  }
  hvl::gf_resetRefdataState(hvl::ResetScope::whole);
  hvl::gf_resetShellState(hvl::ResetScope::whole);
  return 0;
}
