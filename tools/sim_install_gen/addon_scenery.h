#pragma once
// The add-on scenery of a demo installation: scenery.cfg and scenery_add-ons.xml where the
// simulator keeps them, a few add-on airports with .BGL files (one below an ORBX path, the
// others by third parties), and files the airport scan must pass over (stock scenery, static
// objects, files without an airport). The manifest is written from the intent.
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace hvl::siminstall {

struct SceneryAirport {
  std::string ident;
  std::filesystem::path bgl;  // where its .BGL file lies here
  std::string folder;         // the folder text the scenery lists name
  bool simaddon = false;      // below an ORBX path: its file goes to my_ORBX, else my_thirdparty
  std::size_t stands = 0;     // parking records written (helipads come on top)
  std::size_t helipads = 0;
};

struct SceneryManifest {
  std::filesystem::path sceneryCfg;
  std::filesystem::path sceneryAddonsXml;
  std::vector<SceneryAirport> airports;   // the add-on airports a correct scan finds
  std::vector<std::string> unreadIdents;  // airports in files the scan must not read
  bool empty() const { return airports.empty() && sceneryCfg.empty(); }
};

// driveRoot and simInstall as in InstallOptions; simMajorVersion names the ProgramData folder.
SceneryManifest writeAddonScenery(const std::filesystem::path& driveRoot, const std::filesystem::path& simInstall,
                                  int simMajorVersion);

nlohmann::json sceneryJson(const SceneryManifest& scenery);

}  // namespace hvl::siminstall
