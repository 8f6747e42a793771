// Files of the update host through the program's own downloads: a loopback server answers every
// request with the input. The first line names what is fetched: the version file (the update
// check, which also fetches the installer when the version is newer), the installer archive (it
// unpacks install_new_version.exe), the reference database archive (fetched, unpacked and read)
// or the AIG registration archive (fetched, unpacked and read for the titles never to use).
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "liveries/regcodes.h"
#include "liveries/reset.h"
#include "refdata/reference_database.h"
#include "refdata/reset.h"
#include "refdata/update_check.h"
#include "shell/file_layout.h"
#include "shell/parameters.h"
#include "shell/reset.h"
#include "shell/version.h"
#include "support/body_server.h"
#include "support/fuzz_support.h"

namespace {

fuzz_support::BodyServer& server() {
  static fuzz_support::BodyServer instance(fuzz_support::BodyServer::Method::get, "application/octet-stream");
  return instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  hvl_fuzz::setUp();
  const std::string_view input = hvl_fuzz::asText(data, size);
  const std::size_t lineEnd = input.find('\n');
  if (lineEnd == std::string_view::npos) return -1;
  const std::string_view file = input.substr(0, lineEnd);
  server().setBody(input.substr(lineEnd + 1));
  hvl::UPDATE_HOST.setLive(server().baseUrl());
  std::filesystem::create_directories(hvl::inputFolder);

  try {
    if (file == "version") {
      hvl::gf_checkForUpdate();
    } else if (file == "installer") {
      static_cast<void>(hvl::lf_downloadInstaller(hvl::ProgramVersion{99, 0, 0}));
    } else if (file == "dbase") {
      hvl::gf_readDbase();
    } else if (file == "regcodes") {
      if (hvl::gf_downloadAigRegcodes(hvl::aigRegcodesFile)) hvl::lf_readDontUseTitlesFile(hvl::aigRegcodesFile);
    } else {
      return -1;
    }
  } catch (const std::exception&) {
    // A newer version to install, or a reference database that could not be fetched, will not
    // load or holds a code the decoders refuse: the start-up reports it.
  }

  hvl::gf_resetLiveriesState(hvl::ResetScope::whole);
  hvl::gf_resetRefdataState(hvl::ResetScope::whole);
  hvl::gf_resetShellState(hvl::ResetScope::whole);
  hvl_fuzz::emptyFolder(hvl_fuzz::scratch() / "work");
  return 0;
}
