/*
 * Reports a finished installation manifest in two forms: complete JSON for programs and a short
 * text for people. Both functions only read the manifest and write to the stream they are given,
 * so opening it and checking it for errors is left to the caller. Both leave the scenery part out
 * when the manifest has none.
 */
#include <nlohmann/json.hpp>

#include "platform/format.h"
#include "sim_install_gen/sim_install_gen.h"

namespace hvl::siminstall {

namespace {

// Starts from an explicit array so that an empty list is written as [] and not as null.
nlohmann::json paths(const std::vector<std::filesystem::path>& list) {
  auto array = nlohmann::json::array();
  for (const auto& p : list) array.push_back(p.string());
  return array;
}

}  // namespace

// Keys are written in alphabetical order, since the library's default object type sorts them; the
// order of the assignments here does not show in the output.
void writeManifestJson(const Manifest& m, std::ostream& out) {
  nlohmann::json j;
  j["seed"] = m.options.seed;
  j["driveRoot"] = m.options.driveRoot.string();
  j["appData"] = m.options.appData.string();
  j["simInstall"] = m.options.simInstall.string();
  j["workDir"] = m.options.workDir.string();
  j["addOnsCfg"] = m.addOnsCfg.string();
  j["simObjectsCfg"] = m.simObjectsCfg.string();
  // The key is missing altogether without scenery, so a reader has to test for it first.
  if (!m.scenery.empty()) j["scenery"] = sceneryJson(m.scenery);
  j["configFiles"] = m.configFiles;
  j["entries"] = m.entries;
  // Only the number of liveries; the liveries themselves follow under "liveryList".
  j["liveries"] = m.liveries.size();
  j["automaticLiveries"] = m.automaticLiveries();
  auto& folders = j["folders"] = nlohmann::json::array();
  for (const auto& f : m.folders)
    folders.push_back({{"text", f.text},
                       {"local", f.local.string()},
                       {"origin", f.origin},
                       {"automatic", f.automatic},
                       {"relative", f.relative},
                       {"pathHoldsPackageWord", f.pathHoldsPackageWord},
                       {"note", f.note},
                       {"configFiles", f.configFiles},
                       {"entries", f.entries},
                       {"liveries", f.liveries}});
  // Airline and type are joined by a blank into one key, so a count for AAA and B738 stands under
  // "AAA B738". Without any pair the value is an empty object.
  auto& byPair = j["automaticByAirlineType"] = nlohmann::json::object();
  for (const auto& [pair, count] : m.liveriesByAirlineType()) byPair[pair.airline + " " + pair.type] = count;
  auto& liveries = j["liveryList"] = nlohmann::json::array();
  for (const auto& l : m.liveries)
    liveries.push_back({{"title", l.title},
                        {"airline", l.airline},
                        {"type", l.type},
                        {"registration", l.registration},
                        {"cargo", l.cargo},
                        {"folder", l.folder}});
  // The references taken into j stay valid while further keys are added, because the default
  // object type is a std::map, whose elements do not move.
  auto& broken = j["broken"] = nlohmann::json::array();
  for (const auto& b : m.broken)
    broken.push_back({{"kind", b.kind},
                      {"file", b.file.string()},
                      {"report", b.report},
                      {"fragments", b.fragments},
                      {"folder", b.folder}});
  j["unreadTitles"] = m.unreadTitles;
  auto& regcodes = j["regcodes"] = nlohmann::json::array();
  for (const auto& r : m.regcodes)
    regcodes.push_back(
        {{"title", r.title}, {"registrations", r.registrations}, {"special", r.special}, {"file", r.file.string()}});
  j["aigTitles"] = m.aigTitles;
  j["utf8BomFiles"] = paths(m.utf8BomFiles);
  j["utf16Files"] = paths(m.utf16Files);
  j["ansiFiles"] = paths(m.ansiFiles);
  j["lfOnlyFiles"] = paths(m.lfOnlyFiles);
  // The ANSI title holds a Latin-1 byte: shown replaced here, exact in the library's manifest.
  out << j.dump(1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

// Prints totals first, then one line for each folder, then the configuration paths. The scenery
// lines must stay last, because the function returns before them when there is no scenery.
void writeManifestSummary(const Manifest& m, std::ostream& out) {
  out << hvl::format("installation (seed {}): {} configuration files, {} file-system entries\n", m.options.seed,
                     m.configFiles, m.entries);
  out << hvl::format("liveries: {} in all, {} in the automatic scan's folders\n", m.liveries.size(),
                     m.automaticLiveries());
  out << "livery folders:\n";
  // The four blanks are as wide as "auto", and the numbers have fixed widths, so the columns line
  // up. The free-length text and the optional note come last for the same reason.
  for (const auto& f : m.folders)
    out << hvl::format("  {} {:5} liveries {:4} files {:6} entries  {}{}\n", f.automatic ? "auto" : "    ", f.liveries,
                       f.configFiles, f.entries, f.text, f.note.empty() ? "" : " (" + f.note + ")");
  out << hvl::format("broken on purpose: {}, unread titles: {}, registration lines: {}, AIG titles: {}\n",
                     m.broken.size(), m.unreadTitles.size(), m.regcodes.size(), m.aigTitles.size());
  out << hvl::format("add-ons.cfg:     {}\nsimobjects.cfg:  {}\n", m.addOnsCfg.string(), m.simObjectsCfg.string());
  if (m.scenery.empty()) return;
  out << hvl::format("scenery.cfg:     {}\nscenery add-ons: {}\n", m.scenery.sceneryCfg.string(),
                     m.scenery.sceneryAddonsXml.string());
  // The stand count excludes the helipads, which are printed beside it. The label follows from the
  // simaddon flag.
  for (const SceneryAirport& a : m.scenery.airports)
    out << hvl::format("  add-on airport {} ({}, {} stands, {} helipads)  {}\n", a.ident,
                       a.simaddon ? "my_ORBX" : "my_thirdparty", a.stands, a.helipads, a.folder);
}

}  // namespace hvl::siminstall
