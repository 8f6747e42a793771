// The archived airport parking files of the update host.
#include <sstream>

#include <pugixml.hpp>

#include "platform/format.h"
#include "refdata_fixtures/reference_fixtures.h"
#include "shell/meta_block.h"
#include "shell/parameters_file.h"

namespace hvl::fixtures {

namespace {

// The flags are positional: S72 passes true for cargo, G1 passes false, true for ramp and HP1
// passes false, false, true for heli. The learned options start empty and are filled in later by
// stand id.
ArchiveStand stand(std::string id, double lat, double lon, double heading, double radius, bool cargo = false,
                   bool ramp = false, bool heli = false) {
  return {std::move(id), lat, lon, heading, radius, cargo, ramp, heli, {}};
}

// Schiphol's piers as the demo needs them. The stands the fake live service's scenario parks
// at or leaves from (E18, E20, E22, F4, F7, D3, D7, D14, D22, H3, B13) lie exactly where the scenario
// puts them; the rest continue their piers, spaced so that no two stands overlap.
ArchiveParkingFile schiphol() {
  ArchiveParkingFile file;
  // Relative to the P3D folder of the host tree; archiveFilePath puts the root in front.
  file.path = "archive/stock/EHAM.xml";
  file.airportName = "Amsterdam Airport Schiphol";
  file.publisher = "stock";
  file.altitude = -11;
  file.qfReal = 58;
  file.qfSoft = 23;
  file.week = 14;
  file.rtTrafficWeek = 14;
  file.stands = {
      stand("E14", 52.308600, 4.767600, 303.0, 38.0),
      stand("E16", 52.309200, 4.768500, 303.0, 38.0),
      stand("E18", 52.309800, 4.769400, 303.0, 38.0),
      stand("E20", 52.310400, 4.770300, 303.0, 38.0),
      stand("E22", 52.311000, 4.771100, 303.0, 38.0),
      stand("E24", 52.311600, 4.772000, 303.0, 38.0),
      stand("F2", 52.311100, 4.763600, 214.0, 35.0),
      stand("F4", 52.311900, 4.764800, 214.0, 35.0),
      stand("F7", 52.312700, 4.766000, 34.0, 35.0),
      stand("F9", 52.313500, 4.767200, 34.0, 35.0),
      stand("D2", 52.308950, 4.760800, 22.0, 16.0),
      stand("D3", 52.308800, 4.761200, 22.0, 16.0),
      stand("D4", 52.308650, 4.761600, 22.0, 16.0),
      stand("D5", 52.308500, 4.762000, 22.0, 16.0),
      stand("D6", 52.308350, 4.762400, 22.0, 16.0),
      stand("D7", 52.308200, 4.762800, 22.0, 16.0),
      stand("D8", 52.308050, 4.763200, 22.0, 16.0),
      stand("D12", 52.307430, 4.766140, 202.0, 19.0),
      stand("D14", 52.307300, 4.766700, 202.0, 19.0),
      stand("D16", 52.307170, 4.767260, 202.0, 19.0),
      stand("D22", 52.309300, 4.759800, 202.0, 19.0),
      stand("H1", 52.305800, 4.762200, 180.0, 22.0),
      stand("H2", 52.305800, 4.763000, 180.0, 22.0),
      stand("H3", 52.305800, 4.763800, 180.0, 22.0),
      stand("H4", 52.305800, 4.764600, 180.0, 22.0),
      stand("H5", 52.305800, 4.765400, 180.0, 22.0),
      stand("B11", 52.310800, 4.759400, 315.0, 20.0),
      stand("B13", 52.311200, 4.759800, 315.0, 20.0),
      stand("B15", 52.311600, 4.760200, 315.0, 20.0),
      stand("B17", 52.312000, 4.760600, 315.0, 20.0),
      stand("S72", 52.283500, 4.774500, 250.0, 40.0, true),
      stand("S73", 52.284300, 4.774700, 250.0, 40.0, true),
      stand("S74", 52.285100, 4.774900, 250.0, 40.0, true),
      stand("S75", 52.285900, 4.775100, 250.0, 40.0, true),
      stand("G1", 52.301200, 4.760000, 0.0, 12.0, false, true),
      stand("G2", 52.301200, 4.760400, 0.0, 12.0, false, true),
      stand("G3", 52.301200, 4.760800, 0.0, 12.0, false, true),
      stand("HP1", 52.300500, 4.765500, 90.0, 15.0, false, false, true),
  };
  // What the archive learned of the airport's regulars; the demo's static parking draws on it.
  const auto options = [&](const std::string& id, std::vector<ArchiveOption> list) {
    // Replaces the list of the stand with this id. An unknown id changes nothing and raises no
    // error, and the stands must already be filled in. The list is moved, so a second stand with
    // the same id would get an empty one; the ids above are distinct.
    for (ArchiveStand& s : file.stands)
      if (s.id == id) s.options = std::move(list);
  };
  // One entry stands for one day, so KLM591 appears twice, for day 1 and day 3, with the same half
  // hours. The last value is the soft flag, set here for KLM685 alone.
  options("E18", {{"KLM", "A332", "PH-AOA", "KLM591", 1, "14,15,16,17", false},
                  {"KLM", "A332", "PH-AOA", "KLM591", 3, "14,15,16,17", false},
                  {"KLM", "A333", "PH-AKB", "KLM685", 5, "20,21,22", true}});
  options("E22", {{"KLM", "B789", "PH-BHA", "KLM871", 2, "10,11,12,13", false}});
  options("F4", {{"KLM", "B77W", "PH-BVB", "KLM691", 1, "18,19,20", false},
                 {"KLM", "B77W", "PH-BVB", "KLM691", 4, "18,19,20", false}});
  // The airline and the callsign need not share a prefix: a KLC aircraft flies here as KLM1385.
  options("D3", {{"KLC", "E190", "PH-EZA", "KLM1385", 2, "30,31", false}});
  options("H3", {{"TRA", "B738", "PH-HSB", "TRA5123", 6, "24,25,26", false},
                 {"EZY", "A320", "G-EZWX", "EZY7941", 6, "28,29", true}});
  options("D22", {{"EZY", "A320", "G-EZOA", "EZY7931", 7, "16,17", false}});
  options("B13", {{"DLH", "A321", "D-AISB", "DLH2305", 1, "22,23", false}});
  options("S72", {{"MPH", "B744", "PH-MPS", "MPH6843", 3, "2,3,4,5,6,7,8", false}});
  return file;
}

// Guernsey by a third-party publisher whose name holds blanks.
ArchiveParkingFile guernsey() {
  // Stands 1 to 4 have a radius of 22 and no ramp flag, stands 5 to 18 a radius of 12 and the
  // flag. Each step of 0.00035 degrees north and 0.0004 east is about 48 metres, more than two
  // radii of 22, so neighbours do not overlap. Stand 18 ends up at 49.441150, -2.596700.
  ArchiveParkingFile file;
  // The path keeps its blanks escaped as %20 while the publisher below has plain ones.
  // archiveFilePath turns the escapes back into blanks for the disk.
  file.path = "archive/thirdparty/Burning%20Blue%20Design/EGJB.xml";
  file.airportName = "Guernsey";
  file.publisher = "Burning Blue Design";
  // The Qf and week values are left unset, so the XML has no parameters for them.
  file.altitude = 336;
  for (int i = 0; i < 18; ++i)
    file.stands.push_back(stand(hvl::format("{}", i + 1), 49.4352 + 0.00035 * i, -2.6035 + 0.0004 * i, 160.0,
                                i < 4 ? 22.0 : 12.0, false, i >= 4));
  return file;
}

// Queenstown from the simaddon publisher, with too few weeks of learning to be copied.
ArchiveParkingFile queenstown() {
  ArchiveParkingFile file;
  file.path = "archive/simaddon/NZQN.xml";
  file.airportName = "Queenstown";
  file.publisher = "simaddon";
  file.altitude = 1171;
  // Qf_soft and RT_traffic_week stay unset and are left out of the XML.
  file.qfReal = 31;
  file.week = 11;
  for (int i = 0; i < 8; ++i)
    file.stands.push_back(stand(hvl::format("{}", i + 1), -45.0195 - 0.0004 * i, 168.7410 + 0.0003 * i, 340.0, 21.0));
  // Needs the loop above to have run, as it indexes the first stand. The other seven stands keep
  // an empty list and are written without opt elements.
  file.stands[0].options = {{"ANZ", "A320", "ZK-OXB", "ANZ619", 5, "12,13", false}};
  return file;
}

// pugixml copies the text, so callers may pass a temporary such as the result of format.
// Attributes are appended, which makes the order of the calls the order in the file.
bool attribute(pugi::xml_node node, const char* name, const std::string& value) {
  return node.append_attribute(name).set_value(value.c_str());
}

}  // namespace

const std::vector<ArchiveParkingFile>& archiveParkingFiles() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. writeUpdateHostTree writes the files in this order.
  static const std::vector<ArchiveParkingFile> files = {schiphol(), guernsey(), queenstown()};
  return files;
}

std::string archiveParkingFileXml(const ArchiveParkingFile& file) {
  pugi::xml_document document;
  // Top-level nodes come out in the order they are appended, so the meta block precedes the
  // parameters and the stands.
  gf_writeMetaBlock(document);
  pugi::xml_node parameters = document.append_child("parameters");
  gf_appendStringParameter(parameters, "airport_name", file.airportName);
  gf_appendStringParameter(parameters, "publisher", file.publisher);
  // Tests whether a value is present, not whether it is zero: an altitude of 0 would be written,
  // an unset one is left out.
  if (file.altitude) gf_appendIntParameter(parameters, "altitude", *file.altitude);
  // Taken from the list itself, so the count matches the parkpos elements written below.
  gf_appendIntParameter(parameters, "num_parkpos", static_cast<std::int32_t>(file.stands.size()));
  if (file.qfReal) gf_appendIntParameter(parameters, "Qf_real", *file.qfReal);
  if (file.qfSoft) gf_appendIntParameter(parameters, "Qf_soft", *file.qfSoft);
  if (file.week) gf_appendIntParameter(parameters, "WEEK", *file.week);
  if (file.rtTrafficWeek) gf_appendIntParameter(parameters, "RT_traffic_week", *file.rtTrafficWeek);
  // Appended to the document and not to parameters, so the two are siblings at the top level.
  pugi::xml_node parkpositions = document.append_child("parkpositions");
  for (const ArchiveStand& s : file.stands) {
    pugi::xml_node parkpos = parkpositions.append_child("parkpos");
    attribute(parkpos, "id", s.id);
    // A fixed number of decimals hides the rounding noise of computed positions: the second
    // Guernsey stand is written as 49.435550.
    attribute(parkpos, "latitude", hvl::format("{:.6f}", s.lat));
    attribute(parkpos, "longitude", hvl::format("{:.6f}", s.lon));
    attribute(parkpos, "heading", hvl::format("{:.1f}", s.heading));
    attribute(parkpos, "radius", hvl::format("{:.1f}", s.radiusMetres));
    // A helicopter stand gets heli in place of cargo, so its cargo flag is not written. HP1 comes
    // out with heli="true" and ramp="false", G1 with cargo="false" and ramp="true".
    if (s.heli) attribute(parkpos, "heli", "true");
    else attribute(parkpos, "cargo", s.cargo ? "true" : "false");
    attribute(parkpos, "ramp", s.ramp ? "true" : "false");
    for (const ArchiveOption& o : s.options) {
      pugi::xml_node opt = parkpos.append_child("opt");
      attribute(opt, "reg", o.registration);
      attribute(opt, "airl", o.airline);
      attribute(opt, "type", o.type);
      // Written only when set, unlike the stand flags cargo and ramp, which are also written as
      // "false".
      if (o.soft) attribute(opt, "soft", "true");
      attribute(opt, "day", hvl::format("{}", o.day));
      attribute(opt, "hh", o.halfHours);
      attribute(opt, "cs", o.callsign);
    }
  }
  std::ostringstream out;
  // Two blanks per level, and UTF-8 whatever the platform's default. The same file data gives the
  // same text below the meta block.
  document.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
  return out.str();
}

std::filesystem::path archiveFilePath(const std::filesystem::path& root, const ArchiveParkingFile& file) {
  // Works on a copy, so file.path keeps its escaped form. Only %20 is replaced:
  // "Burning%20Blue%20Design" becomes "Burning Blue Design", and another escape would stay as it
  // is.
  std::string path = file.path;
  for (std::size_t at = path.find("%20"); at != std::string::npos; at = path.find("%20", at + 1))
    path.replace(at, 3, " ");
  // The path must not start with a slash, because joining an absolute path would drop the root and
  // P3D in front of it.
  return root / "P3D" / path;
}

}  // namespace hvl::fixtures
