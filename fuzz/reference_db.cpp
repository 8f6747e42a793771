// The reference database (the text of dbase.zip) through its reader and a few of the lookups
// that use what it read.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "refdata/reference_database.h"
#include "refdata/reset.h"
#include "shell/reset.h"
#include "support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  hvl_fuzz::setUp();
  const auto file =
      hvl_fuzz::writeFile(hvl_fuzz::scratch() / "work" / "input" / "temp2.xml", hvl_fuzz::asText(data, size));
  try {
    hvl::lf_readDbaseFile(file);
    for (const char* type : {"B738", "A320", "ZZZZ", ""}) {
      static_cast<void>(hvl::gf_aircraftCategory(type));
      static_cast<void>(hvl::gf_halfWingspan(type));
      static_cast<void>(hvl::gf_isValidModel(type));
    }
    static_cast<void>(hvl::gf_isIcaoAirline("KLM"));
  } catch (const std::exception&) {
    // A file that will not load, an empty list or a code the decoders refuse: the start-up
    // reports it.
  }
  hvl::gf_resetRefdataState(hvl::ResetScope::whole);
  hvl::gf_resetShellState(hvl::ResetScope::whole);
  hvl_fuzz::emptyFolder(hvl_fuzz::scratch() / "work");
  return 0;
}
