/*
 * Writes a small scenery tree below two given roots and records in a manifest what a scan of it
 * should and should not find. Airports meant to be found go into the airports list with their
 * stand and helipad counts, while those in files to be passed over leave only their ident. The two
 * configuration files come last and name the folders as Windows paths, while the .BGL files lie
 * below the folder that stands for the drive. Folder texts, paths and counts are therefore given
 * twice and must be changed together. sceneryJson turns the finished manifest into JSON.
 */
#include "sim_install_gen/addon_scenery.h"

#include <fstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "bgl_writer/bgl_writer.h"
#include "bgl_writer/scenery_set.h"
#include "platform/format.h"

namespace hvl::siminstall {

namespace fs = std::filesystem;
namespace fix = hvl::bglfix;

namespace {

constexpr std::size_t helipadsPerAirport = 2;  // generatedAirport writes two

// Binary mode keeps the CR LF pairs of the texts as they are on every platform. A failed open is
// reported too, since writing to an unopened stream sets its error state.
void writeText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error(hvl::format("{} could not be written", path.string()));
}

// Starts from a generated airport and overwrites what identifies it. The name replaces the first
// subrecord instead of being added, so generatedAirport must return at least one.
void writeAirport(const fs::path& path, const std::string& ident, const std::string& name, std::size_t stands,
                  double latitude, double longitude) {
  fix::Airport airport = fix::generatedAirport(0, stands, latitude, longitude);
  airport.ident = ident;
  airport.altitudeMillimetres = 5000;
  airport.subrecords.front() = fix::Name{name, {}};
  fs::create_directories(path.parent_path());
  fix::writeBytes(path, fix::write(fix::singleSection({airport})).bytes);
}

// A file whose only section holds scenery objects: the header test passes over it.
void writeObjectsOnly(const fs::path& path) {
  fix::File file;
  fix::Section objects;
  // The section and its one record carry the same type number, so both have to change together.
  objects.type = 0x25;
  objects.records.emplace_back(fix::OtherRecord{0x25, std::string(240, 'o'), {}});
  file.sections.push_back(std::move(objects));
  fs::create_directories(path.parent_path());
  fix::writeBytes(path, fix::write(file).bytes);
}

}  // namespace

SceneryManifest writeAddonScenery(const fs::path& driveRoot, const fs::path& simInstall, int simMajorVersion) {
  SceneryManifest m;
  // Major version 4 gives the folder "Prepar3D v4".
  const fs::path programData =
      driveRoot / "c:" / "ProgramData" / "Lockheed Martin" / hvl::format("Prepar3D v{}", simMajorVersion);
  // The folder "d:" plays the part of drive D: a file at d:/Addons here is D:\Addons in the
  // configuration texts.
  const fs::path d = driveRoot / "d:";

  // An ORBX airport named by an area of scenery.cfg.
  m.airports.push_back({"EGLC", d / "Addons/ORBX/EGLC London City/scenery/ADE_EGLC.bgl",
                        R"(D:\Addons\ORBX\EGLC London City\scenery)", true, 24, helipadsPerAirport});
  // The path is read back from the entry just added, so each push_back has to come before its
  // writeAirport call. The stand count is passed separately and must equal the one in the entry.
  writeAirport(m.airports.back().bgl, "EGLC", "London City", 24, 51.5048, 0.0495);
  writeObjectsOnly(d / "Addons/ORBX/EGLC London City/scenery/EGLC_objects.bgl");
  // This file does hold an airport, but it lies in a subfolder of the listed scenery folder, and
  // its ident is expected to stay unread.
  writeAirport(d / "Addons/ORBX/EGLC London City/scenery/statics/EGLS_statics.bgl", "EGLS", "Statics", 4, 51.5, 0.05);
  m.unreadIdents.push_back("EGLS");
  // A third-party airport relative to the installation, behind a title that holds "Area".
  m.airports.push_back({"EHRD", simInstall / "Addon Scenery" / "Rotterdam" / "scenery" / "EHRD.BGL",
                        simInstall.string() + R"(\Addon Scenery\Rotterdam)", false, 16, helipadsPerAirport});
  writeAirport(m.airports.back().bgl, "EHRD", "Rotterdam The Hague", 16, 51.9569, 4.4372);
  // One that only scenery_add-ons.xml names.
  m.airports.push_back({"LOWI", d / "Scenery Addons/Innsbruck Pro/scenery/LOWI_AP.bgl",
                        R"(D:\Scenery Addons\Innsbruck Pro\scenery)", false, 12, helipadsPerAirport});
  writeAirport(m.airports.back().bgl, "LOWI", "Innsbruck Kranebitten", 12, 47.2602, 11.3439);
  // Stock scenery and an inactive area: never read.
  writeAirport(simInstall / "Scenery" / "World" / "scenery" / "EHAM_stock.bgl", "EHAM", "Schiphol", 40, 52.3086,
               4.7639);
  m.unreadIdents.push_back("EHAM");
  // The file is complete and its folder is listed; only Active=FALSE in Area.005 rules it out.
  writeAirport(d / "Addons/Dormant/scenery/EDDK.bgl", "EDDK", "Koeln Bonn", 8, 50.8659, 7.1427);
  m.unreadIdents.push_back("EDDK");

  m.sceneryCfg = programData / "scenery.cfg";
  // The areas vary on purpose in form: Area.004 has a relative Local that comes before its Title
  // and names the folder above "scenery", and Area.006 has an empty Local. No area names the
  // Innsbruck folder, which leaves that airport to the XML file below.
  writeText(m.sceneryCfg,
            "[General]\r\nTitle=FS World\r\nDescription=FS Scenery Data\r\nClean_on_Exit=TRUE\r\n\r\n"
            "[Area.001]\r\nTitle=Default Terrain\r\nTexture_ID=1\r\nLocal=Scenery\\World\r\nLayer=1\r\n"
            "Active=TRUE\r\nRequired=TRUE\r\n\r\n"
            "[Area.002]\r\nTitle=Base\r\nLocal=Scenery\\BASE\r\nLayer=2\r\nActive=TRUE\r\nRequired=TRUE\r\n\r\n"
            "[Area.003]\r\nTitle=ORBX EGLC London City\r\nLocal=D:\\Addons\\ORBX\\EGLC London City\\scenery\r\n"
            "Layer=3\r\nActive=TRUE\r\nRequired=FALSE\r\n\r\n"
            "[Area.004]\r\nLocal=Addon Scenery\\Rotterdam\r\nTitle=Rotterdam Area\r\nLayer=4\r\nActive=TRUE\r\n"
            "Required=FALSE\r\n\r\n"
            "[Area.005]\r\nTitle=Dormant\r\nLocal=D:\\Addons\\Dormant\\scenery\r\nLayer=5\r\nActive=FALSE\r\n\r\n"
            "[Area.006]\r\nTitle=Empty entry\r\nLocal=\r\nLayer=6\r\nActive=TRUE\r\n");
  m.sceneryAddonsXml = programData / "scenery_add-ons.xml";
  writeText(m.sceneryAddonsXml,
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<SceneryAddons>\r\n"
            "  <AddOn.Component>\r\n    <Category>Scenery</Category>\r\n"
            "    <Path>D:\\Scenery Addons\\Innsbruck Pro\\scenery</Path>\r\n  </AddOn.Component>\r\n"
            "</SceneryAddons>\r\n");
  return m;
}

nlohmann::json sceneryJson(const SceneryManifest& m) {
  nlohmann::json j;
  j["sceneryCfg"] = m.sceneryCfg.string();
  j["sceneryAddonsXml"] = m.sceneryAddonsXml.string();
  // Set to an array explicitly, because a fresh JSON value is null and would be written as null if
  // no airport followed.
  auto& airports = j["airports"] = nlohmann::json::array();
  for (const SceneryAirport& a : m.airports)
    airports.push_back({{"ident", a.ident},
                        {"bgl", a.bgl.string()},
                        {"folder", a.folder},
                        {"simaddon", a.simaddon},
                        {"stands", a.stands},
                        {"helipads", a.helipads}});
  j["unreadIdents"] = m.unreadIdents;
  return j;
}

}  // namespace hvl::siminstall
