#pragma once
// The add-on airport scan of the start-up: the .BGL files of the add-on scenery folders are
// read by scan workers, which link or generate airport parking files; the scan report goes to
// AirportsScanLog.txt and copies of the generated files fit for offline learning to TBLO.
//
// The scan builds its files in a folder of its own and puts them in place of airports\my_ORBX
// and airports\my_thirdparty only when it has run to its end, so that a scan that fails, finds
// no scenery list or is stopped by an exit leaves the files of the last scan (and TBLO) alone.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace hvl {

// The number of generated airport parking files the scan copied into the folder TBLO;
// written by the scan on the start-up thread, shown by the controls band.
extern std::atomic<std::int32_t> tbloAirportCount;

// Where the scan builds its folders before they replace airports\my_ORBX and
// airports\my_thirdparty.
std::filesystem::path gf_scanBuildFolder();

// What the scan calls out to; each empty by default.
struct AddonScanHooks {
  // Whether an airport's generated file is worth learning offline (the archive's stock file
  // answers it). Empty: no file is copied into TBLO, and the report says so.
  std::function<bool(const std::string& icao)> suitableForOfflineLearning;
  // The worker body for one file; empty: lf_toParkingPositions. It must release the worker
  // slot as lf_toParkingPositions does (calling it does).
  std::function<void(const std::filesystem::path& file)> worker;
  // Called on the scanning thread after the worker of a file has started; index counts the
  // files of the whole scan in walk order from 0.
  std::function<void(std::size_t index, const std::filesystem::path& file)> workerStarted;
};
extern AddonScanHooks addonScanHooks;

// Scans the scenery of the add-on airports (the folders of the simulator's scenery lists when
// automatic, else the given folders in order) and generates their airport parking files;
// true when at least one file was generated or linked.
bool gf_scanAddonAirports(bool automatic, const std::vector<std::string>& folders);

// Exactly ".BGL" or ".bgl".
bool lf_isBglExtension(std::string_view extension);
// Whether the path (a Windows text or a local path) lies in the simulator's own scenery folder.
bool lf_inStockSceneryFolder(std::string_view path);

// The hooks back to empty.
void lf_resetAddonScanState();

}  // namespace hvl
