/*
 * Builds one small reference set, writes it as a file tree into a temporary folder and puts a fake
 * update host on that folder. The install methods write further input from the same set into
 * folders the caller names, so the airports and aircraft on disk fit the data the host serves.
 * They can be called in either order, since each reads only the set and its own argument.
 */
#include "shell/support/reference_host.h"

#include <algorithm>
#include <string>
#include <vector>

namespace testing_support {

namespace {

hvl::fixtures::ReferenceSet smallSet(std::size_t registrations) {
  hvl::fixtures::ReferenceOptions options;
  options.registrations = registrations;
  return hvl::fixtures::buildReferenceSet(options);
}

}  // namespace

// The tree is written before the host is made, so the host finds a complete folder from the start.
ReferenceHost::ReferenceHost(std::size_t registrations) : set_(smallSet(registrations)) {
  hvl::fixtures::HostTreeOptions tree;
  tree.version = "1.0.0";
  hvl::fixtures::writeUpdateHostTree(root_.path(), set_, tree);
  hvl::tools::FakeUpdateHostOptions options;
  options.root = root_.path();
  host_ = std::make_unique<hvl::tools::FakeUpdateHost>(options);
}

// Members go in reverse order of declaration: the host ends first, while the folder it serves
// still exists.
ReferenceHost::~ReferenceHost() = default;

void ReferenceHost::installAirports(const std::filesystem::path& workFolder) const {
  std::filesystem::create_directories(workFolder / "input");
  writeFile(workFolder / "input" / "airports_p3d.xml", hvl::fixtures::airportsXml(set_));
}

void ReferenceHost::installAiPackage(const std::filesystem::path& appData) const {
  namespace fs = std::filesystem;
  const fs::path package = appData / "AI package";
  const auto known = [](const auto& rows, const std::string& code) {
    return std::any_of(rows.begin(), rows.end(), [&](const auto& row) { return row.icao == code; });
  };
  // The first airline and type of the set, and the airlines and types the fake live service
  // flies around its airport, as far as the set knows them.
  std::vector<std::string> types{set_.types.front().icao};
  // If the set's first type is also in this list it is added twice; the index in folder and title
  // keeps the two aircraft apart.
  for (const char* type : {"B738", "A320", "B77W", "E190", "B737", "A321"})
    if (known(set_.types, type)) types.emplace_back(type);
  std::string airlines = set_.airlines.front().icao;
  for (const char* airline : {"KLM", "DLH", "BAW", "EZY", "TRA", "KLC"})
    if (known(set_.airlines, airline)) airlines += std::string(",") + airline;
  for (std::size_t i = 0; i < types.size(); ++i) {
    const std::string& type = types[i];
    const fs::path aircraft = package / "SimObjects" / ("Test aircraft " + std::to_string(i));
    fs::create_directories(aircraft / "model");
    fs::create_directories(aircraft / "texture.one");
    fs::create_directories(aircraft / "texture.two");
    writeFile(aircraft / "plane.air", "");
    std::string cfg = "[General]\r\natc_model=" + type + "\r\n";
    int n = 0;
    for (const char* texture : {"one", "two"}) {
      // Numbers the sections fltsim.0 and fltsim.1; sim=plane refers to plane.air, and texture=one
      // to the folder texture.one.
      cfg += "\r\n[fltsim." + std::to_string(n++) + "]\r\ntitle=Test " + type + " " + std::to_string(i) + " " +
             texture + "\r\nsim=plane\r\nmodel=\r\ntexture=" + texture + "\r\natc_parking_codes=" + airlines + "\r\n";
    }
    writeFile(aircraft / "aircraft.cfg", cfg);
  }
  writeFile(package / "add-on.xml",
            "<?xml version=\"1.0\"?>\r\n<SimBase.Document Type=\"AddOnXml\" version=\"4,0\">\r\n"
            "  <AddOn.Component>\r\n    <Category>SimObjects</Category>\r\n    <Path>SimObjects</Path>\r\n"
            "  </AddOn.Component>\r\n</SimBase.Document>\r\n");
  const fs::path addOns = appData / "Lockheed Martin" / "Prepar3D v5" / "add-ons.cfg";
  fs::create_directories(addOns.parent_path());
  writeFile(addOns, "[Package.0]\r\nPATH=" + package.string() + "\r\nTITLE=AI package\r\nACTIVE=true\r\n");
}

}  // namespace testing_support
