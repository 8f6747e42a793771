// The registration files through their readers; the first byte chooses the file: the AIG
// registration file (AIG-regcodes.xml, also read for the titles never to use) or a user's file
// of input/my_regcodes.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "liveries/regcodes.h"
#include "liveries/reset.h"
#include "refdata/reset.h"
#include "shell/reset.h"
#include "support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  hvl_fuzz::setUp();
  if (size == 0) return -1;
  const std::string_view text = hvl_fuzz::asText(data + 1, size - 1);
  std::vector<hvl::RegcodeRecord> records;
  if ((data[0] & 1) == 0) {
    const auto file = hvl_fuzz::writeFile(hvl_fuzz::scratch() / "input" / "AIG-regcodes.xml", text);
    static_cast<void>(hvl::gf_readAigRegcodesXml(file, records));
    hvl::lf_readDontUseTitlesFile(file);
  } else {
    const auto folder = hvl_fuzz::scratch() / "input" / "my_regcodes";
    hvl_fuzz::writeFile(folder / "my_fleet.txt", text);
    static_cast<void>(hvl::gf_readRegcodeFolder(folder, records));
  }
  hvl::lf_applyRegcodeList(records);
  hvl::gf_resetLiveriesState(hvl::ResetScope::whole);
  hvl::gf_resetRefdataState(hvl::ResetScope::whole);
  hvl::gf_resetShellState(hvl::ResetScope::whole);
  return 0;
}
