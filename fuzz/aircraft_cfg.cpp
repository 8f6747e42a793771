// An aircraft configuration file through the livery scan's task for one file; the first byte
// chooses the file: aircraft.cfg or sim.cfg of an ordinary aircraft folder, or the aircraft.cfg
// of an IVAO model-matching type folder. Each folder holds the model, texture and air file
// the seeds' sections name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "liveries/aircraft_cfg.h"
#include "liveries/ivao_files.h"
#include "liveries/reset.h"
#include "refdata/reference_database.h"
#include "refdata/reset.h"
#include "shell/folder_helpers.h"
#include "shell/reset.h"
#include "support/fuzz_support.h"

namespace {

std::filesystem::path withEntries(const std::filesystem::path& made) {
  for (const char* sub : {"model", "model.m", "texture", "texture.t"}) std::filesystem::create_directories(made / sub);
  hvl_fuzz::writeFile(made / "f.air", "air");
  return made;
}

const std::filesystem::path& aircraftFolder() {
  static const std::filesystem::path folder = withEntries(hvl_fuzz::scratch() / "lib" / "ac1");
  return folder;
}

const std::filesystem::path& ivaoFolder() {
  static const std::filesystem::path folder = withEntries(hvl_fuzz::scratch() / "lib" / "IVAO_MTL" / "IVAO_B738");
  return folder;
}

void setReferenceData() {
  hvl::validModels = {"A320", "B738", "B744"};
  hvl::typeFixes = {{"B73H", "B738"}};
  hvl::icaoAirlines = {"AAL", "BAW", "DLH", "KLM", "PVT", "ZZZ"};
  hvl::pvtFixes = {"PRV"};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  hvl_fuzz::setUp();
  if (size == 0) return -1;
  const bool ivao = (data[0] & 2) != 0;
  const char* name = !ivao && (data[0] & 1) != 0 ? "sim.cfg" : "aircraft.cfg";
  const auto file =
      hvl_fuzz::writeFile((ivao ? ivaoFolder() : aircraftFolder()) / name, hvl_fuzz::asText(data + 1, size - 1));
  setReferenceData();
  hvl::workerCount = 1;
  try {
    static_cast<void>(ivao ? hvl::lf_searchLiveriesInIvaoFile(3, file) : hvl::lf_searchLiveriesinFile(3, file));
  } catch (const std::exception&) {
    // A failure the task logs and passes on (a name the file system refuses, say): the walk
    // logs it too and loses only this file.
  }
  // However the task ended, it gave its worker slot back.
  if (hvl::workerCount != 0) std::abort();
  std::filesystem::remove(file);
  hvl::gf_resetLiveriesState(hvl::ResetScope::whole);
  hvl::gf_resetRefdataState(hvl::ResetScope::whole);
  hvl::gf_resetShellState(hvl::ResetScope::whole);
  return 0;
}
