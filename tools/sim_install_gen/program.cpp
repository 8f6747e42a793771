/*
 * Turns the command line into options and runs the generator with them. parse fills an Arguments
 * value or returns the text of the first problem. The work is a callback handed to the shared
 * program runner: it builds the reference set, generates the installation from it, adds the
 * scenery if asked for, prints the summary and finally writes the JSON manifest. That order
 * matters, as the scenery has to be in the manifest before either report is made.
 */
#include <charconv>
#include <fstream>
#include <optional>

#include "platform/format.h"
#include "refdata_fixtures/fixtures_program.h"
#include "sim_install_gen/sim_install_gen.h"

namespace hvl::siminstall {

namespace {

constexpr const char* usage =
    "usage: make_sim_install --root DIR | (--drives DIR --appdata DIR --sim DIR --work DIR)\n"
    "         [--seed S] [--files N] [--liveries-per-file N] [--texture-files N] [--no-broken]\n"
    "         [--junk-mb N] [--pairs AAA/TYPE,...] [--demo-pairs] [--aig-titles N]\n"
    "         [--reference-seed S] [--registrations N] [--scenery] [--manifest FILE]\n"
    "  writes a simulator installation (drive root, add-ons.cfg below the data folder, the\n"
    "  installation folder, input/my_regcodes below the working folder); the summary on stdout,\n"
    "  the manifest as JSON to FILE. --scenery adds scenery.cfg, scenery_add-ons.xml and add-on\n"
    "  airports with .BGL files.\n";

using fixtures::argumentNumber;

// The defaults of the two option types apply wherever an argument is not given. An empty manifest
// path means that no JSON is written.
struct Arguments {
  InstallOptions install;
  fixtures::ReferenceOptions reference;
  std::filesystem::path manifest;
};

// Returns nothing on success and the message otherwise. On failure a may already hold the values
// read before the problem.
std::optional<std::string> parse(const std::vector<std::string>& args, Arguments& a) {
  std::filesystem::path root;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& name = args[i];
    // The switches without a value are handled first, so that the code below can take the next
    // argument as the value of whatever is left.
    if (name == "--no-broken") {
      a.install.brokenFiles = false;
      continue;
    }
    if (name == "--scenery") {
      a.install.addonScenery = true;
      continue;
    }
    if (name == "--demo-pairs") {
      const auto pairs = demoTrafficPairs();
      // Appended, not assigned, so it adds to pairs from --pairs in whichever order the two are
      // given.
      a.install.requiredPairs.insert(a.install.requiredPairs.end(), pairs.begin(), pairs.end());
      continue;
    }
    if (i + 1 == args.size()) return hvl::format("{} needs a value", name);
    // Moves i on to the value, whatever it looks like: in "--files --scenery" the second word is
    // taken as the count and rejected.
    const std::string& value = args[++i];
    // Accepts 0 up to and including max and leaves target untouched on failure, so --files 100001
    // is refused and the default stays.
    const auto count = [&](std::size_t& target, std::size_t max) -> std::optional<std::string> {
      const auto n = argumentNumber<std::size_t>(value);
      if (!n || *n > max) return hvl::format("{} \"{}\" is not a count from 0 to {}", name, value, max);
      target = *n;
      return std::nullopt;
    };
    std::optional<std::string> problem;
    if (name == "--root") root = value;
    else if (name == "--drives") a.install.driveRoot = value;
    else if (name == "--appdata") a.install.appData = value;
    else if (name == "--sim") a.install.simInstall = value;
    else if (name == "--work") a.install.workDir = value;
    else if (name == "--manifest") a.manifest = value;
    else if (name == "--files") problem = count(a.install.aircraftFiles, 100000);
    else if (name == "--liveries-per-file") problem = count(a.install.liveriesPerFile, 500);
    else if (name == "--texture-files") problem = count(a.install.textureFiles, 100);
    else if (name == "--junk-mb") problem = count(a.install.junkMegabytes, 1024);
    else if (name == "--aig-titles") problem = count(a.install.aigTitles, 40);
    else if (name == "--registrations") problem = count(a.reference.registrations, 2000000);
    else if (name == "--seed" || name == "--reference-seed") {
      const auto seed = argumentNumber<std::uint32_t>(value);
      if (!seed) return hvl::format("{} \"{}\" is not a 32-bit number", name, value);
      (name == "--seed" ? a.install.seed : a.reference.seed) = *seed;
    } else if (name == "--pairs") {
      std::size_t start = 0;
      while (start <= value.size()) {
        // Without another comma find returns npos, and min turns that into the end of the text.
        // For "AAA/B738,BBB/A320" the items end at 8 and 17; start then becomes 18, past the size
        // of 17, and the loop stops.
        const auto end = std::min(value.find(',', start), value.size());
        const std::string item = value.substr(start, end - start);
        const auto slash = item.find('/');
        // Both sides of the slash must be filled. An empty item has no slash and is refused too,
        // so a trailing comma is an error.
        if (slash == std::string::npos || slash == 0 || slash + 1 == item.size())
          return hvl::format("--pairs item \"{}\" is not AIRLINE/TYPE", item);
        a.install.requiredPairs.push_back({item.substr(0, slash), item.substr(slash + 1)});
        start = end + 1;
      }
    } else return hvl::format("unknown argument \"{}\"", name);
    if (problem) return problem;
    // count allows 0 for every option, so this lower limit is checked separately, once the value
    // has been stored.
    if (name == "--liveries-per-file" && a.install.liveriesPerFile == 0)
      return std::string("--liveries-per-file must be at least 1");
  }
  // Done after the loop so that --root fills only the folders not named themselves, wherever it
  // stands on the line, and so that the final seed is passed on.
  if (!root.empty()) {
    const auto below = optionsBelow(root, a.install.seed);
    if (a.install.driveRoot.empty()) a.install.driveRoot = below.driveRoot;
    if (a.install.appData.empty()) a.install.appData = below.appData;
    if (a.install.simInstall.empty()) a.install.simInstall = below.simInstall;
    if (a.install.workDir.empty()) a.install.workDir = below.workDir;
  }
  if (a.install.driveRoot.empty() || a.install.appData.empty() || a.install.simInstall.empty() ||
      a.install.workDir.empty())
    return std::string("give --root, or all of --drives, --appdata, --sim and --work");
  return std::nullopt;
}

}  // namespace

int runMakeSimInstall(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  return fixtures::runGeneratorProgram<Arguments>("make_sim_install", usage, args, err, parse, [&](const Arguments& a) {
    const auto set = fixtures::buildReferenceSet(a.reference);
    Manifest manifest = generateInstallation(a.install, set);
    if (a.install.addonScenery)
      manifest.scenery = writeAddonScenery(a.install.driveRoot, a.install.simInstall, a.install.simMajorVersion);
    // The summary is already out when the manifest file is opened, so it appears even if writing
    // that file fails.
    writeManifestSummary(manifest, out);
    if (!a.manifest.empty()) {
      std::ofstream file(a.manifest, std::ios::binary | std::ios::trunc);
      writeManifestJson(manifest, file);
      // Closing flushes the buffer, so the test after it also catches errors that only show up
      // when the last bytes are written.
      file.close();
      if (!file) throw std::runtime_error(hvl::format("{} could not be written", a.manifest.string()));
    }
    return 0;
  });
}

}  // namespace hvl::siminstall
