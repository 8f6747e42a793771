/*
 * Runs the installation generator into temporary folders and checks the manifest it returns
 * against what then lies on disk. A typical test takes options from smallOptions(), may alter
 * them, calls generateInstallation() with the shared reference set and walks the written folders
 * again with the helpers on top. Text checks on configuration files go through textOf(), which
 * brings UTF-8 and UTF-16 to one form, while encoding checks look at the raw bytes. The last two
 * tests cover options that are refused and the command line entry point.
 */
#include "sim_install_gen/sim_install_gen.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using hvl::siminstall::AirlineType;
using hvl::siminstall::generateInstallation;
using hvl::siminstall::InstallOptions;
using hvl::siminstall::Manifest;
using hvl::siminstall::optionsBelow;
using testing_support::readFile;
using testing_support::TempDir;

// Built on the first call and then shared by the tests of this process; it is const, so no test
// can change it for the next one.
const hvl::fixtures::ReferenceSet& referenceSet() {
  static const auto set = hvl::fixtures::buildReferenceSet();
  return set;
}

// Callers get their own copy and may change it before generating. The seed is a parameter so that
// two runs can differ in nothing else but their root.
InstallOptions smallOptions(const fs::path& root, std::uint32_t seed = 7) {
  auto options = optionsBelow(root, seed);
  options.aircraftFiles = 24;
  options.liveriesPerFile = 5;
  options.requiredPairs = {{"KLM", "B738"}, {"TRA", "B737"}, {"KLC", "E190"}};
  return options;
}

// The manifest's entry count is compared with the sum over these folders, so a root the generator
// also fills but that is not listed here would make that test fail.
std::vector<fs::path> roots(const InstallOptions& o) { return {o.driveRoot, o.appData, o.simInstall, o.workDir}; }

// Relative path -> content ("/" for a folder) of everything below the roots.
std::map<std::string, std::string> tree(const InstallOptions& o) {
  std::map<std::string, std::string> result;
  // Paths are taken relative to the folder that holds the roots, so "b/drives/d:/AI" becomes
  // "drives/d:/AI" and installations below different folders can be compared.
  const auto base = o.driveRoot.parent_path();
  for (const auto& root : roots(o))
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      const auto rel = entry.path().lexically_relative(base).string();
      result[rel] = entry.is_directory() ? "/" : readFile(entry.path());
    }
  return result;
}

// Counts files and folders at every depth, but not dir itself. The iterator throws when dir does
// not exist.
std::size_t entriesOnDisk(const fs::path& dir) {
  return static_cast<std::size_t>(
      std::distance(fs::recursive_directory_iterator(dir), fs::recursive_directory_iterator()));
}

bool isConfigName(std::string name) {
  // Upper-casing the by-value copy makes the match ignore case. The unsigned char parameter
  // matters because toupper is undefined for negative values, which a non-ASCII char may be.
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return name == "AIRCRAFT.CFG" || name == "SIM.CFG";
}

// UTF-16 LE with BOM to UTF-8 (the generator writes only the basic plane here).
std::string fromUtf16le(const std::string& bytes) {
  std::string out;
  // Starts behind the two BOM bytes. The bound i + 1 drops an odd last byte, and input of two
  // bytes or fewer gives an empty string.
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
    // The low byte comes first: E9 00 gives 0xE9. Without the casts a byte of 0x80 or more could
    // be sign-extended and spoil the other half.
    const unsigned u = static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
    if (u < 0x80) {
      out.push_back(static_cast<char>(u));
    } else if (u < 0x800) {
      // Two bytes for 0x80 to 0x7FF: 0xE9 gives C3 (0xC0 | 3) and A9 (0x80 | 0x29).
      out.push_back(static_cast<char>(0xC0 | (u >> 6)));
      out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else {
      // Three bytes for the rest: 0x20AC gives E2 82 AC. Surrogate halves would be encoded one by
      // one here, which is not valid UTF-8.
      out.push_back(static_cast<char>(0xE0 | (u >> 12)));
      out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    }
  }
  return out;
}

// A configuration file's text as the program reads it: UTF-16 converted, a UTF-8 BOM dropped.
std::string textOf(const fs::path& file) {
  const std::string bytes = readFile(file);
  // rfind with position 0 can match only at the start, so this is a prefix test. A file without
  // either BOM is returned byte for byte, an ANSI one included.
  if (bytes.rfind("\xFF\xFE", 0) == 0) return fromUtf16le(bytes);
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) return bytes.substr(3);
  return bytes;
}

class SimInstallGen : public ::testing::Test {
 protected:
  // The framework creates a new fixture object for each test, so no two tests share this folder.
  TempDir dir;
};

TEST_F(SimInstallGen, SameSeedWritesTheSameInstallationAndAnotherSeedAnotherOne) {
  // The first two share seed 7 and differ only in their root; the third has seed 8.
  const auto a = smallOptions(dir / "a"), b = smallOptions(dir / "b"), c = smallOptions(dir / "c", 8);
  const Manifest ma = generateInstallation(a, referenceSet());
  const Manifest mb = generateInstallation(b, referenceSet());
  const Manifest mc = generateInstallation(c, referenceSet());
  // This covers file contents too, so a generated file that named its own root would break it.
  EXPECT_EQ(tree(a), tree(b));
  // The livery records must not depend on the root either; they refer to their folder by its index
  // in the manifest, not by a path.
  EXPECT_EQ(ma.liveries, mb.liveries);
  EXPECT_EQ(ma.entries, mb.entries);
  EXPECT_NE(tree(a), tree(c));
  EXPECT_NE(ma.liveries, mc.liveries);
}

TEST_F(SimInstallGen, ManifestCountsAreWhatIsOnDisk) {
  const auto options = smallOptions(dir.path());
  const Manifest m = generateInstallation(options, referenceSet());
  std::size_t total = 0;
  for (const auto& root : roots(options)) total += entriesOnDisk(root);
  EXPECT_EQ(m.entries, total);
  std::size_t configFiles = 0, liveries = 0;
  for (const auto& folder : m.folders) {
    SCOPED_TRACE(folder.text);
    // Must stop the test here, since walking a missing folder would throw.
    ASSERT_TRUE(fs::is_directory(folder.local));
    EXPECT_EQ(folder.entries, entriesOnDisk(folder.local));
    std::size_t onDisk = 0;
    for (const auto& e : fs::recursive_directory_iterator(folder.local))
      if (e.is_regular_file() && isConfigName(e.path().filename().string())) ++onDisk;
    EXPECT_EQ(folder.configFiles, onDisk);
    EXPECT_GT(folder.liveries, 0u);
    configFiles += folder.configFiles;
    liveries += folder.liveries;
  }
  // The manifest's totals must be the sums over its folders, with one livery record for each
  // livery that a folder counts.
  EXPECT_EQ(m.configFiles, configFiles);
  EXPECT_EQ(m.liveries.size(), liveries);
  // Only a lower bound, as the generator may write more configuration files than were asked for.
  EXPECT_GE(m.configFiles, options.aircraftFiles);
  // The automatic scan's folders come first.
  const auto firstManual = std::find_if(m.folders.begin(), m.folders.end(), [](const auto& f) { return !f.automatic; });
  // Nothing from the first manual folder on may be automatic. With no manual folder the range is
  // empty and the check passes.
  EXPECT_TRUE(std::none_of(firstManual, m.folders.end(), [](const auto& f) { return f.automatic; }));
}

TEST_F(SimInstallGen, EncodingsAreWhatTheManifestSays) {
  const Manifest m = generateInstallation(smallOptions(dir.path()), referenceSet());
  // These lists must not be empty, or the loops below would pass without checking anything.
  ASSERT_FALSE(m.utf8BomFiles.empty());
  ASSERT_FALSE(m.utf16Files.empty());
  ASSERT_EQ(m.ansiFiles.size(), 1u);
  ASSERT_FALSE(m.lfOnlyFiles.empty());
  for (const auto& f : m.utf8BomFiles) EXPECT_EQ(readFile(f).substr(0, 3), "\xEF\xBB\xBF") << f;
  for (const auto& f : m.utf16Files) {
    const std::string bytes = readFile(f);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE") << f;
    ASSERT_EQ(bytes.size() % 2, 0u) << f;
    // Little endian: every ASCII character is followed by a zero byte.
    const std::string text = fromUtf16le(bytes);
    EXPECT_THAT(text, ::testing::HasSubstr("[fltsim.0]\r\n")) << f;
    // The explicit length 4 is needed because the expected bytes contain zeros, at which a plain
    // literal would end. They are "[v" in UTF-16 LE, right behind the BOM.
    EXPECT_EQ(bytes.substr(2, 4), std::string("[\0v\0", 4)) << f;
  }
  const std::string ansi = readFile(m.ansiFiles.front());
  // In this file the accented letter is the single byte E9, where UTF-8 would have C3 A9. The
  // literal is split because the "a" of "al" would otherwise be read as another hex digit of the
  // escape.
  EXPECT_NE(ansi.find("Montr\xE9"
                      "al"),
            std::string::npos);
  EXPECT_NE(ansi.substr(0, 3), "\xEF\xBB\xBF");
  for (const auto& f : m.lfOnlyFiles) EXPECT_EQ(readFile(f).find('\r'), std::string::npos) << f;
  // The rest of the configuration files end their lines with CR LF.
  std::size_t crlf = 0;
  for (const auto& folder : m.folders)
    for (const auto& e : fs::recursive_directory_iterator(folder.local)) {
      if (!e.is_regular_file() || !isConfigName(e.path().filename().string())) continue;
      // Compares the paths as written, so the manifest must spell them as the walk from
      // folder.local does.
      if (std::find(m.lfOnlyFiles.begin(), m.lfOnlyFiles.end(), e.path()) != m.lfOnlyFiles.end()) continue;
      const std::string text = textOf(e.path());
      const auto lf = std::count(text.begin(), text.end(), '\n');
      const auto pairs = static_cast<std::ptrdiff_t>(std::string::npos == text.find("\r\n") ? 0 : 1);
      // Counts the files that do have CR LF line ends, so that the check after the loops proves
      // the search for bare line feeds had something to look at.
      if (lf > 0 && pairs) ++crlf;
      std::size_t bare = 0;
      // Works on the converted text, since in raw UTF-16 the byte before a line feed is not the
      // CR. A line feed at index 0 has nothing before it and counts as bare.
      for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) ++bare;
      EXPECT_EQ(bare, 0u) << e.path();
    }
  EXPECT_GT(crlf, 0u);
  EXPECT_EQ(readFile(m.simObjectsCfg).substr(0, 2), "\xFF\xFE");
  EXPECT_THAT(fromUtf16le(readFile(m.simObjectsCfg)), ::testing::HasSubstr("Path=SimObjects\\MyTraffic\r\n"));
}

TEST_F(SimInstallGen, EveryExpectedTitleIsInAConfigFileOfItsFolderAndTheUnreadOnesAreNot) {
  const Manifest m = generateInstallation(smallOptions(dir.path()), referenceSet());
  // One text per manifest folder, under the same index that a livery's folder field holds.
  std::vector<std::string> configText(m.folders.size());
  std::string otherText;
  for (std::size_t i = 0; i < m.folders.size(); ++i)
    for (const auto& e : fs::recursive_directory_iterator(m.folders[i].local)) {
      if (!e.is_regular_file()) continue;
      // Only the names isConfigName() accepts count as read. Other .cfg and .bak files go into
      // otherText, where the unread titles are expected.
      if (isConfigName(e.path().filename().string())) configText[i] += textOf(e.path());
      else if (e.path().extension() == ".cfg" || e.path().extension() == ".bak") otherText += readFile(e.path());
    }
  // The leading line feed keeps a longer key that ends in "title" from matching, and the line end
  // keeps "title=A" from matching "title=A 2". Both spellings of the key and both line ends are
  // accepted.
  const auto hasTitleLine = [](const std::string& text, const std::string& title) {
    for (const char* key : {"title=", "title = "})
      for (const char* end : {"\r\n", "\n"})
        if (text.find("\n" + std::string(key) + title + end) != std::string::npos) return true;
    return false;
  };
  for (const auto& l : m.liveries) EXPECT_TRUE(hasTitleLine(configText[l.folder], l.title)) << l.title;
  // The exact count keeps the loop below from passing on an empty list.
  ASSERT_EQ(m.unreadTitles.size(), 3u);
  for (const auto& t : m.unreadTitles) {
    EXPECT_NE(otherText.find("title=" + t), std::string::npos) << t;
    // Looks for the bare title without its key, so it may not occur anywhere in a configuration
    // file, whatever line it stands in.
    for (const auto& text : configText) EXPECT_EQ(text.find(t), std::string::npos) << t;
  }
}

TEST_F(SimInstallGen, LiveriesUseKnownCodesAndTitlesAreUniquePerSection) {
  auto options = smallOptions(dir.path());
  const Manifest m = generateInstallation(options, referenceSet());
  std::set<std::string> airlines, types;
  for (const auto& a : referenceSet().airlines) airlines.insert(a.icao);
  for (const auto& t : referenceSet().types) types.insert(t.icao);
  std::map<std::string, std::set<std::size_t>> foldersOfTitle;
  std::map<std::pair<std::string, std::string>, int> recordsOfTitleAirline;
  for (const auto& l : m.liveries) {
    EXPECT_TRUE(airlines.contains(l.airline)) << l.airline;
    EXPECT_TRUE(types.contains(l.type)) << l.type;
    // Holds for the registrations as the manifest expects them: at most 12 characters and no
    // wildcard.
    EXPECT_LE(l.registration.size(), 12u);
    EXPECT_EQ(l.registration.find('*'), std::string::npos);
    foldersOfTitle[l.title].insert(l.folder);
    // A new map entry starts at 0, so the first record gives 1 and a second one with the same
    // title and airline gives 2 and fails. The same title with another airline is allowed.
    EXPECT_EQ(++recordsOfTitleAirline[std::make_pair(l.title, l.airline)], 1) << l.title;
  }
  // A title may have several records, but all of them must be in one folder.
  for (const auto& [title, folders] : foldersOfTitle) EXPECT_EQ(folders.size(), 1u) << title;
  const auto counts = m.liveriesByAirlineType();
  for (const auto& pair : options.requiredPairs)
    EXPECT_GT(counts.count(pair) ? counts.at(pair) : 0, 0u) << pair.airline << " " << pair.type;
  std::size_t automatic = 0;
  for (const auto& [pair, n] : counts) automatic += n;
  // The counts per pair must add up to the automatic liveries, not to the whole livery list, so a
  // required pair is not met by a livery that only a manual folder has.
  EXPECT_EQ(automatic, m.automaticLiveries());
  // The AIG titles of the update host are installed, and the don't-use titles are not expected.
  const auto aig = hvl::fixtures::defaultAigTitles(referenceSet());
  ASSERT_EQ(m.aigTitles.size(), options.aigTitles);
  for (const auto& t : m.aigTitles) {
    EXPECT_NE(std::find(aig.begin(), aig.end(), t), aig.end()) << t;
    EXPECT_TRUE(foldersOfTitle.contains(t)) << t;
  }
  std::size_t dontUse = 0;
  for (const auto& r : m.regcodes) {
    ASSERT_TRUE(fs::is_regular_file(r.file));
    EXPECT_THAT(readFile(r.file), ::testing::HasSubstr(r.title));
    // Checked in both directions: a title with registrations must be installed, and one whose
    // registration list is empty, a don't-use title, must not be.
    EXPECT_EQ(foldersOfTitle.contains(r.title), !r.registrations.empty()) << r.title;
    if (r.registrations.empty()) ++dontUse;
  }
  EXPECT_GE(dontUse, 2u);
}

TEST_F(SimInstallGen, EveryKindOfBrokenFileIsThereWithItsReport) {
  auto options = smallOptions(dir.path());
  // Keeps the junk file small; the size check further down relies on this value.
  options.junkMegabytes = 1;
  const Manifest m = generateInstallation(options, referenceSet());
  // A set for each kind, because several broken files may share a kind and name different reports.
  std::map<std::string, std::set<std::string>> reports;
  for (const auto& b : m.broken) {
    ASSERT_TRUE(fs::is_regular_file(b.file)) << b.kind;
    reports[b.kind].insert(b.report);
  }
  // Kinds that are not listed here do not fail the test; "longLine", for one, is only looked at
  // further down.
  const std::map<std::string, std::string> wanted = {
      {"noSection", R"(output\info\AircraftCfgWithNoFltsimSection.txt)"},
      {"nonConsecutive", R"(output\errors\InvalidAircraftCfgFiles.txt)"},
      {"sectionWithoutNumber", R"(output\errors\InvalidAircraftCfgFiles.txt)"},
      {"numberTooLarge", "Log.txt"},
      {"atcModelMissing", R"(output\errors\InvalidAircraftCfgFiles.txt)"},
      {"unknownModel", R"(output\errors\InvalidAircraftCodes.txt)"},
      {"unknownAirline", R"(output\errors\InvalidAirlineCodes.txt)"},
      {"missingTitle", R"(output\errors\IncompleFltsimSections.txt)"},
      {"twoTitles", R"(output\errors\IncompleFltsimSections.txt)"},
      {"twoParkingCodes", R"(output\errors\IncompleFltsimSections.txt)"},
      {"twoAtcIds", R"(output\errors\IncompleFltsimSections.txt)"},
      {"missingModelFolder", R"(output\errors\IncompleFltsimSections.txt)"},
      {"missingTextureFolder", R"(output\errors\IncompleFltsimSections.txt)"},
      {"missingAirFile", R"(output\errors\IncompleFltsimSections.txt)"},
      {"emptyParkingCodes", R"(output\errors\IncompleFltsimSections.txt)"},
      {"titleInAnotherFile", R"(output\errors\IncompleFltsimSections.txt)"},
      {"wildcardAtcId", "Log.txt"},
      {"longAtcId", "Log.txt"},
      {"modelFix", R"(output\errors\Fixes.txt)"},
      {"pvtFix", R"(output\errors\Fixes.txt)"},
      {"dbaseAirline", R"(output\info\AirlineModelConversions.txt)"},
      {"ivaoLowerCaseAirline", R"(output\errors\InvalidAirlineCodes.txt)"},
      {"ivaoTitleWithoutType", R"(output\errors\IncompleFltsimSections.txt)"},
      {"ivaoOutsideLayout", R"(output\errors\InvalidAircraftCodes.txt)"},
      {"junk", R"(output\errors\InvalidAircraftCfgFiles.txt)"},
  };
  for (const auto& [kind, report] : wanted) {
    SCOPED_TRACE(kind);
    // Asked before the lookup, as operator[] would silently add an empty set for a missing kind.
    ASSERT_TRUE(reports.contains(kind));
    EXPECT_TRUE(reports[kind].contains(report));
  }
  // The fragments of a report line stand in the file that causes it, where they are no paths.
  const auto text = [&](const std::string& kind) {
    // Takes the first file of the kind, which must be in the manifest because the result is used
    // without comparing it with end().
    const auto b = std::find_if(m.broken.begin(), m.broken.end(), [&](const auto& e) { return e.kind == kind; });
    return textOf(b->file);
  };
  EXPECT_THAT(text("nonConsecutive"), ::testing::HasSubstr("[fltsim.3]"));
  // 4294967296 is 2^32, one more than an unsigned 32-bit number can hold.
  EXPECT_THAT(text("numberTooLarge"), ::testing::HasSubstr("[fltsim.4294967296]\r\n"));
  EXPECT_THAT(text("sectionWithoutNumber"), ::testing::HasSubstr("\r\n[fltsim.]\r\n"));
  EXPECT_THAT(text("atcModelMissing"), ::testing::Not(::testing::HasSubstr("atc_model")));
  EXPECT_THAT(text("emptyParkingCodes"), ::testing::HasSubstr("atc_parking_codes=\r\n"));
  std::string longest;
  std::istringstream lines(text("longLine"));
  // getline removes the line feed but leaves a CR, which then counts towards the length.
  for (std::string line; std::getline(lines, line);)
    longest = std::max(longest, line, [](auto& a, auto& b) { return a.size() < b.size(); });
  EXPECT_GE(longest.size(), 100000u);
  const auto junk = std::find_if(m.broken.begin(), m.broken.end(), [](const auto& e) { return e.kind == "junk"; });
  const std::string junkBytes = readFile(junk->file);
  // 1 << 20 is 1048576 bytes, the one megabyte set above. Without any "[" the file cannot contain
  // a section header.
  EXPECT_GE(junkBytes.size(), 1u << 20);
  EXPECT_EQ(junkBytes.find('['), std::string::npos);
  // The IVAO layout: type folders below IVAO_MTL, one with a lower-case w, one upper-case W.
  for (const char* folder :
       {"IVAO_MTL/IVAO_B738w/aircraft.cfg", "IVAO_MTL/IVAO_B744F/aircraft.cfg", "IVAO_MTL/IVAO_B738W/aircraft.cfg"}) {
    // Finds the folder by its content rather than by a fixed index, so the order of the manifest's
    // folders does not matter. IVAO_B738w and IVAO_B738W differ only in case and are two folders
    // only on a case-sensitive file system.
    const auto ivao = std::find_if(m.folders.begin(), m.folders.end(),
                                   [](const auto& f) { return fs::exists(f.local / "IVAO_MTL"); });
    ASSERT_NE(ivao, m.folders.end());
    EXPECT_TRUE(fs::is_regular_file(ivao->local / folder)) << folder;
  }
}

TEST_F(SimInstallGen, AddOnFilesNameTheFoldersOfTheManifest) {
  const Manifest m = generateInstallation(smallOptions(dir.path()), referenceSet());
  const std::string addOns = readFile(m.addOnsCfg);
  EXPECT_THAT(addOns, ::testing::HasSubstr("PATH=D:\\AI\\MyPackage\r\n"));
  EXPECT_THAT(addOns, ::testing::HasSubstr("ACTIVE=false\r\n"));
  EXPECT_THAT(addOns, ::testing::HasSubstr("REQUIRED=true\r\n"));
  // Drive D: of the simulated machine is a plain folder named "d:" below drives, so
  // D:\AI\MyPackage in the text above is this path on disk.
  EXPECT_TRUE(fs::is_regular_file(dir / "drives/d:/AI/MyPackage/add-on.xml"));
  const std::string alphaXml = readFile(dir / "drives/d:/AI/Traffic Alpha/add-on.xml");
  for (const auto& f : m.folders) {
    SCOPED_TRACE(f.text);
    if (f.origin == "add-ons.cfg" && f.text.find("MyPackage") == std::string::npos &&
        f.text.find("Traffic Alpha") != std::string::npos) {
      EXPECT_THAT(alphaXml, ::testing::HasSubstr("<Path>" + f.text + "</Path>"));
    }
    if (f.relative) {
      // Path comparison goes element by element and resolves no "..", so the manifest must hold
      // the local path of a relative folder in its normalized form.
      EXPECT_EQ(f.local, (dir / "drives/d:/AI/Traffic Alpha" / "SimObjects/Alpha Cargo").lexically_normal());
    }
  }
  EXPECT_THAT(alphaXml, ::testing::HasSubstr("Lights Reborn"));
  // Each SimObjects category line is followed by its path, except the one of the late fleet.
  EXPECT_THAT(alphaXml, ::testing::HasSubstr("<Category>SimObjects</Category>\r\n    <Name>"));
  const auto automatic = std::count_if(m.folders.begin(), m.folders.end(), [](const auto& f) { return f.automatic; });
  // An exact count, so an automatic folder added to or taken from the generator needs a change
  // here.
  EXPECT_EQ(automatic, 6);
  for (const auto& path : std::vector<fs::path>{m.addOnsCfg, m.simObjectsCfg})
    EXPECT_EQ(path.string().find("airport"), std::string::npos);
}

// The change is a plain function pointer, so the lambdas of the cases cannot capture anything;
// they work on the options they are given.
struct BadOptionCase {
  const char* name;
  void (*change)(InstallOptions&);
};

TEST_F(SimInstallGen, OptionsItCannotHonourAreRefusedBeforeWriting) {
  // The two pair cases each join one unknown code with a known one, so that only the code named in
  // the case can be the reason for the refusal.
  const BadOptionCase cases[] = {
      {"unknown airline",
       [](InstallOptions& o) {
         o.requiredPairs = {{"Q9Q", "B738"}};
       }},
      {"unknown type",
       [](InstallOptions& o) {
         o.requiredPairs = {{"KLM", "ZX99"}};
       }},
      {"airport in a root", [](InstallOptions& o) { o.driveRoot = o.driveRoot.parent_path() / "airport-drives"; }},
      {"no work folder", [](InstallOptions& o) { o.workDir.clear(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from fresh options, so the change of one does not carry over to the next.
    auto options = smallOptions(dir / c.name);
    c.change(options);
    EXPECT_THROW(generateInstallation(options, referenceSet()), std::runtime_error);
  }
}

TEST_F(SimInstallGen, ProgramWritesTheInstallationAndItsManifest) {
  std::ostringstream out, err;
  const auto manifest = dir / "manifest.json";
  // Called as a function in this process, with string streams in place of its output and error
  // output.
  const int rc =
      hvl::siminstall::runMakeSimInstall({"--root", (dir / "inst").string(), "--files", "10", "--liveries-per-file",
                                          "3", "--pairs", "KLM/B77W,EZY/A320", "--manifest", manifest.string()},
                                         out, err);
  ASSERT_EQ(rc, 0) << err.str();
  const auto j = nlohmann::json::parse(readFile(manifest));
  std::size_t total = 0;
  // These are the folders the program creates below --root. The manifest is written beside "inst"
  // and so is not part of the count.
  for (const char* root : {"drives", "appdata", "Prepar3D v5", "work"}) total += entriesOnDisk(dir / "inst" / root);
  EXPECT_EQ(j.at("entries").get<std::size_t>(), total);
  EXPECT_EQ(j.at("liveryList").size(), j.at("liveries").get<std::size_t>());
  // The pair given as KLM/B77W is keyed with a space in the JSON. A missing key yields the default
  // 0 and fails the comparison instead of throwing.
  EXPECT_GT(j.at("automaticByAirlineType").value("KLM B77W", 0), 0);
  EXPECT_GT(j.at("automaticByAirlineType").value("EZY A320", 0), 0);
  EXPECT_THAT(out.str(), ::testing::HasSubstr("liveries: "));

  // In order: no arguments, an option without its value, a count that is no number, a pair without
  // a slash, an unknown option and a count of zero.
  const std::vector<std::vector<std::string>> bad = {{},
                                                     {"--root"},
                                                     {"--root", "x", "--files", "many"},
                                                     {"--root", "x", "--pairs", "KLM"},
                                                     {"--bogus", "1"},
                                                     {"--root", "x", "--liveries-per-file", "0"}};
  for (const auto& args : bad) {
    // New streams for each call, so the usage text found must come from that call.
    std::ostringstream o, e;
    EXPECT_EQ(hvl::siminstall::runMakeSimInstall(args, o, e), hvl::siminstall::programBadArguments);
    EXPECT_THAT(e.str(), ::testing::HasSubstr("usage: make_sim_install"));
  }
}

}  // namespace
