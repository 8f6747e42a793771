/*
 * Tests how parking files are found, downloaded and read, by running the real functions against a
 * fake update host that serves a temporary folder. The base fixture fills that folder, starts the
 * host and points the program at it; a derived fixture adds a park airport and records which
 * window controls get switched. Much of the result lands in program-wide state, such as the park
 * airport, the learned file's path, the window state and the memory of archive downloads.
 * Table-driven tests therefore clean folders, reset that memory or clear the stand list before a
 * row runs, or the row before would decide the result. Requests are counted at the host, so the
 * tests also check when no download may happen.
 */
#include "airports/airport_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "airports/learned_parking.h"
#include "airports/park_airport.h"
#include "airports/parking_file.h"
#include "fake_live_service/scenario.h"
#include "fake_update_host/fake_update_host.h"
#include "platform/format.h"
#include "platform/os/clock.h"
#include "refdata/airports_database.h"
#include "refdata/closest_stand.h"
#include "refdata_fixtures/reference_fixtures.h"
#include "shell/errors.h"
#include "shell/file_layout.h"
#include "shell/log.h"
#include "shell/parameters.h"
#include "shell/shell_test_support.h"
#include "shell/window_state.h"

namespace {

using namespace hvl;
using testing_support::LogFixture;
using testing_support::TempDir;
using testing_support::writeFile;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Carries author, version and date together. The reader refuses a file whose date is missing, as
// FailuresComeBackAsTexts shows, so files meant to load need the whole block.
const char* const metaBlock =
    "<meta><info name=\"author\" value=\"VNTR_P3D\"/><info name=\"version\" value=\"1.0.0\"/>"
    "<info name=\"date\" value=\"Jan  1, 2024\"/></meta>";

// Name and value go in unescaped, so callers must pass text that is already valid inside an XML
// attribute.
std::string parameter(const std::string& name, const std::string& value) {
  return "<parameter name=\"" + name + "\" value=\"" + value + "\"/>";
}

std::string parkpos(const std::string& id, double lat, double lon, double radius = 20.0) {
  return hvl::format("<parkpos id=\"{}\" latitude=\"{:.7f}\" longitude=\"{:.7f}\" heading=\"90\" radius=\"{}\"/>", id,
                     lat, lon, radius);
}

// A parking file with the given parameters and stands.
std::string apfXml(const std::string& parameters, const std::string& stands, const char* meta = metaBlock) {
  // The three blocks are siblings with no root element around them, so the reader has to accept
  // more than one top-level element.
  return std::string(meta) + "<parameters>" + parameters + "</parameters><parkpositions>" + stands + "</parkpositions>";
}

// The altitude is there because the park airport's reader throws without it.
std::string oneStandFile(const std::string& extraParameters = "") {
  return apfXml(parameter("airport_name", "Test Field") + parameter("altitude", "300") + extraParameters,
                parkpos("A1", 50.0, 8.0));
}

// Throws on an unknown path, so a misspelt one ends the test at once and is not compared against
// an empty record.
const fixtures::ArchiveParkingFile& archiveFile(const std::string& path) {
  for (const auto& file : fixtures::archiveParkingFiles())
    if (file.path == path) return file;
  throw std::runtime_error("no archive file " + path);
}

// The update host serving the fixtures' tree of archived parking files (and whatever a test
// adds), with the working folder and its log.
class AirportFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto& file : fixtures::archiveParkingFiles()) {
      fs::create_directories(fixtures::archiveFilePath(root_.path(), file).parent_path());
      writeFile(fixtures::archiveFilePath(root_.path(), file), fixtures::archiveParkingFileXml(file));
    }
    fs::create_directories(root_.path() / "P3D" / "archive" / "stock");
    tools::FakeUpdateHostOptions options;
    options.root = root_.path();
    // The host must run before its base URL can be handed to UPDATE_HOST, and it gets the root
    // folder through its options, so the tree is prepared first.
    host_ = std::make_unique<tools::FakeUpdateHost>(options);
    UPDATE_HOST.setLive(host_->baseUrl());
    // Tests write link files and local parking files straight into these two folders without
    // creating them.
    fs::create_directories(myThirdpartyFolder);
    fs::create_directories(myOrbxFolder);
  }

  // relativePath below the host's P3D folder.
  void serve(const std::string& relativePath, const std::string& content) {
    // Archive paths in the tests leave out the P3D part: "archive/stock/EDDF.xml" is stored as
    // P3D/archive/stock/EDDF.xml and requested from the host under that same path.
    const fs::path file = root_.path() / "P3D" / relativePath;
    fs::create_directories(file.parent_path());
    writeFile(file, content);
  }
  // Removing a file that is not there is no error, so a row can call this whatever the row before
  // served.
  void unserve(const std::string& relativePath) { fs::remove(root_.path() / "P3D" / relativePath); }
  // The count runs on for as long as the host lives, so tests note it beforehand and compare the
  // difference.
  std::size_t asked(const std::string& relativePath) const { return host_->requestCount("P3D/" + relativePath); }
  std::string url(const std::string& relativePath) const { return host_->baseUrl() + "P3D/" + relativePath; }

  // Everything the working folder holds at its top level besides the log and the folders.
  std::vector<std::string> strayFiles() const {
    // Looks for downloads left behind after a check. The order of directory entries is
    // unspecified, so the result is only fit for comparing with an empty list or for searching.
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(fs::current_path()))
      if (entry.is_regular_file() && entry.path().filename() != "Log.txt")
        files.push_back(entry.path().filename().string());
    return files;
  }

  LogFixture log_;
  TempDir root_;
  // Members are destroyed in reverse order, so being last makes the host go before root_, the
  // folder it serves from.
  std::unique_ptr<tools::FakeUpdateHost> host_;
};

// ---- locating ----

TEST_F(AirportFiles, FindsTheFileInTheFixedOrderOfPlaces) {
  // The line ending must be dropped from the result, while the escaped space stays as %20 because
  // the path is used in a URL.
  const std::string link = "archive/thirdparty/Big%20Co/EDDF.xml\r\n";
  const std::string orbxLink = "archive/simaddon/EDDF.xml\n";
  struct Case {
    const char* name;
    std::optional<std::string> thirdpartyTxt, orbxTxt;  // link file content
    bool thirdpartyXml, orbxXml, stock;
    std::string found;
    bool available;
    std::size_t probes;  // stock downloads asked of the host by both calls
  };
  const std::string tpXml = (myThirdpartyFolder / "EDDF.xml").generic_string();
  const std::string orbxXml = (myOrbxFolder / "EDDF.xml").generic_string();
  // Going down the rows, places that would win are taken away so that the next one shows. The
  // probe counts follow from the order: in "nowhere" both calls get as far as the stock archive
  // and ask once each, giving 2. With only an empty link, finding goes on to the archive, but
  // availability is satisfied by the link file's existence, giving 1.
  const std::vector<Case> cases = {
      {"every place: the third-party link", link, orbxLink, true, true, true, "archive/thirdparty/Big%20Co/EDDF.xml",
       true, 0},
      {"an empty third-party link gives its xml", std::string(), orbxLink, true, true, true, tpXml, true, 0},
      {"a link without .xml gives its xml", std::string("nothing here\n"), std::nullopt, true, false, false, tpXml,
       true, 0},
      {"third-party xml before the simaddon link", std::nullopt, orbxLink, true, true, true, tpXml, true, 0},
      {"an unreadable third-party link falls through to simaddon", std::string(), std::nullopt, false, true, false,
       orbxXml, true, 0},
      {"the simaddon link before its xml", std::nullopt, orbxLink, false, true, true, "archive/simaddon/EDDF.xml", true,
       0},
      {"the simaddon xml", std::nullopt, std::nullopt, false, true, true, orbxXml, true, 0},
      {"the stock archive last", std::nullopt, std::nullopt, false, false, true, "archive/stock/EDDF.xml", true, 2},
      {"nowhere", std::nullopt, std::nullopt, false, false, false, "", false, 2},
      // Availability does not open link files; finding does and finds none usable.
      {"only an empty link", std::string(), std::nullopt, false, false, false, "", true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears both names in both folders, since a file left from the row before could win over the
    // place under test.
    for (const fs::path& folder : {myThirdpartyFolder, myOrbxFolder})
      for (const char* name : {"EDDF.txt", "EDDF.xml"}) fs::remove(folder / name);
    // An optional holding an empty string writes an empty link file, whereas nullopt writes none;
    // the rows rely on that difference.
    if (c.thirdpartyTxt) writeFile(myThirdpartyFolder / "EDDF.txt", *c.thirdpartyTxt);
    if (c.orbxTxt) writeFile(myOrbxFolder / "EDDF.txt", *c.orbxTxt);
    if (c.thirdpartyXml) writeFile(myThirdpartyFolder / "EDDF.xml", oneStandFile());
    if (c.orbxXml) writeFile(myOrbxFolder / "EDDF.xml", oneStandFile());
    if (c.stock) serve("archive/stock/EDDF.xml", oneStandFile());
    else unserve("archive/stock/EDDF.xml");
    // A failed download is remembered for a while. Without this reset the failure in "nowhere"
    // would answer for the row after it, and its one expected probe would not reach the host.
    lf_resetArchiveMemory();
    const std::size_t before = asked("archive/stock/EDDF.xml");

    EXPECT_EQ(gf_findApf("EDDF"), c.found);
    // Reset again so that the second call has to ask the host itself; otherwise "nowhere" would
    // count 1 and not 2.
    lf_resetArchiveMemory();
    EXPECT_EQ(gf_apfAvailable("EDDF"), c.available);
    EXPECT_EQ(asked("archive/stock/EDDF.xml") - before, c.probes);
    EXPECT_EQ(strayFiles(), std::vector<std::string>{});
  }
}

TEST_F(AirportFiles, CodesThatCannotNameAFileFindNothingAndAskNothing) {
  // Covers an empty code, a path that climbs out of the folder, a dot, a slash, a trailing space
  // and a code of nine characters.
  for (const std::string code : {"", "../EHAM", "EH.AM", "EH/AM", "EHAM ", "EHAMEHAMX"}) {
    SCOPED_TRACE(code);
    // Counts requests for whatever path, so a download under an oddly built name would be noticed
    // too.
    const std::size_t before = host_->requests().size();
    EXPECT_EQ(gf_findApf(code), "");
    EXPECT_FALSE(gf_apfAvailable(code));
    EXPECT_FALSE(gf_suitableForOfflineLearning(code));
    std::string stand = "unchanged";
    // 100.0 is the distance returned when no stand was found, and the stand argument then keeps
    // the caller's value.
    EXPECT_EQ(gf_readDestApfForClosestStand(code, {52.31, 4.76}, stand), 100.0);
    EXPECT_EQ(stand, "unchanged");
    EXPECT_EQ(host_->requests().size(), before);
  }
}

TEST_F(AirportFiles, AFailedTestForAFileIsRaisedAsExists) {
  fs::remove_all(myThirdpartyFolder);
  // With a plain file in place of the folder, looking for a file below it fails. Both functions
  // must pass that on as an exception and not treat it as "no such file".
  writeFile(myThirdpartyFolder, "a file where the folder belongs");
  // The plus turns each lambda into a plain function pointer. Two lambdas have different types and
  // could not share one initializer list otherwise.
  for (const auto& call : {+[] { gf_findApf("EHAM"); }, +[] { gf_apfAvailable("EHAM"); }}) {
    try {
      call();
      ADD_FAILURE() << "no error";
    } catch (const fs::filesystem_error& e) {
      EXPECT_NE(std::string(e.what()).find("exists"), std::string::npos) << e.what();
    }
  }
}

// ---- the archive downloads on the start-up thread ----

TEST_F(AirportFiles, ArchiveDownloadsAreBoundedAndAFailureIsNotAskedAgainWithinThePeriod) {
  // Each fault would hold a download with the default bounds (30 s connect, 60 s stall,
  // 10 minutes in all) far longer than the limit checked here.
  const auto limit = std::chrono::seconds(12);
  // The limit is measured in real time, so it only makes sense while the program's own total bound
  // is below 12 s. If that constant grows, the test stops here and not with a timing failure in a
  // row.
  ASSERT_LT(archiveTotalTimeout, limit);
  struct Case {
    const char* name;
    tools::HostFault fault;
    std::chrono::milliseconds delay;
  };
  // Waiting out either 20 s delay would break the 12 s limit. The drip keeps data coming, so a
  // bound on silence alone would not end that download; the bound on the whole transfer has to.
  const std::vector<Case> cases = {
      {"missing", tools::HostFault::notFound, std::chrono::milliseconds(0)},
      {"server error", tools::HostFault::serverError, std::chrono::milliseconds(0)},
      {"slow to answer", tools::HostFault::slow, std::chrono::seconds(20)},
      {"silent after a byte", tools::HostFault::stall, std::chrono::seconds(20)},
      {"a byte now and then", tools::HostFault::drip, std::chrono::milliseconds(300)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Two clocks are at work: the manual one decides when a remembered failure expires, so no row
    // has to wait for it, and the steady clock measures how long the calls really take.
    os::ManualClock manual;
    os::ScopedClock scoped(manual);
    lf_resetArchiveMemory();
    host_->clearFaults();
    host_->setFault("P3D/archive/stock/EHAM.xml", c.fault, c.delay);
    const std::size_t before = asked("archive/stock/EHAM.xml");

    const auto start = Clock::now();
    EXPECT_FALSE(gf_apfAvailable("EHAM"));
    EXPECT_LT(Clock::now() - start, limit);
    // Exactly one more request, so the failed download is not repeated within the same call.
    EXPECT_EQ(asked("archive/stock/EHAM.xml"), before + 1);

    // The park airport cycle asks again 16 s later, and every reader of the same file with it.
    manual.advance(std::chrono::seconds(16));
    const auto again = Clock::now();
    // Three different functions ask for the same file, and the count below stays where it was: the
    // remembered failure is shared between them.
    EXPECT_FALSE(gf_apfAvailable("EHAM"));
    EXPECT_EQ(gf_findApf("EHAM"), "");
    EXPECT_FALSE(gf_suitableForOfflineLearning("EHAM"));
    EXPECT_LT(Clock::now() - again, limit);
    EXPECT_EQ(asked("archive/stock/EHAM.xml"), before + 1);

    // Once the period is over the archive is asked again, and now it answers.
    host_->clearFaults();
    // Together with the 16 s above, the clock now stands past the full period counted from the
    // failure, so the remembered failure no longer applies.
    manual.advance(archiveRetryPeriod);
    EXPECT_TRUE(gf_apfAvailable("EHAM"));
    EXPECT_EQ(asked("archive/stock/EHAM.xml"), before + 2);
    EXPECT_EQ(strayFiles(), std::vector<std::string>{});
  }
}

TEST_F(AirportFiles, AFailedArchiveDownloadIsReportedWithItsAddress) {
  const fs::path local = "copy.xml";
  // An empty text means success; a failure returns the message itself.
  EXPECT_EQ(lf_downloadArchiveFile("archive/stock/EHAM.xml", local), "");
  EXPECT_EQ(testing_support::readFile(local), fixtures::archiveParkingFileXml(archiveFile("archive/stock/EHAM.xml")));

  // The message quotes the full URL, not the archive path passed in, and the same text must appear
  // as a complete line in the log.
  const std::string missing = hvl::format("failed to download: \"{}\"", url("archive/stock/ZZZZ.xml"));
  EXPECT_EQ(lf_downloadArchiveFile("archive/stock/ZZZZ.xml", local), missing);
  const auto lines = log_.lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), missing), lines.end());
  // The earlier copy is not spoilt by the failure.
  EXPECT_EQ(testing_support::readFile(local), fixtures::archiveParkingFileXml(archiveFile("archive/stock/EHAM.xml")));
}

// ---- reading the park airport's file ----

// Records what the reader does to the controls of the window.
std::vector<std::pair<std::uint16_t, bool>> enabledControls;

// Runs the park airport's reader with EHAM set. The reader's three outputs are members, so the
// tests can inspect them after read().
class ParkAirportRead : public AirportFiles {
 protected:
  void SetUp() override {
    AirportFiles::SetUp();
    // The list lives outside the fixture and would otherwise still hold entries from the test
    // before.
    enabledControls.clear();
    parameterControlHooks.setEnabled = [](const ParameterControl& control, bool enabled) {
      enabledControls.emplace_back(control.controlId, enabled);
    };
    // The altitude starts at 0 so that a test can see the reader fill it in from the file.
    parkAirport.set({"EHAM", "AMS", 52.3086, 4.7639, 0.0});
  }
  // The hook is program-wide and must not stay set for tests that do not expect recording.
  // AirportFiles has no TearDown of its own to call.
  void TearDown() override { parameterControlHooks.setEnabled = nullptr; }

  // Returns the reader's text, empty on success. Tests that read repeatedly clear stands_ in
  // between, so what they check comes from the last read.
  std::string read(const std::string& path) { return gf_readApf(path, header_, factors_, stands_); }
  // Tells whether the control was set this way at some point, not what its final state is.
  bool wasEnabled(const ParameterControl& control, bool enabled) const {
    return std::find(enabledControls.begin(), enabledControls.end(), std::pair(control.controlId, enabled)) !=
           enabledControls.end();
  }
  bool logged(const std::string& line) const {
    const auto lines = log_.lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  ApfHeader header_;
  // Starts at 0, which differs from the -1 that stands for a factor missing from the file, so a
  // reader that leaves the pair untouched is noticed.
  std::pair<std::int32_t, std::int32_t> factors_{0, 0};
  std::vector<ParkingPosition> stands_;
};

TEST_F(ParkAirportRead, TheDemoAirportsArchiveFileGivesItsStands) {
  const fixtures::ArchiveParkingFile& file = archiveFile("archive/stock/EHAM.xml");
  ASSERT_EQ(gf_findApf("EHAM"), file.path);
  ASSERT_EQ(read(file.path), "");

  EXPECT_EQ(header_.airportName, file.airportName);
  EXPECT_EQ(header_.publisher, file.publisher);
  EXPECT_EQ(header_.altitude, *file.altitude);
  EXPECT_EQ(parkAirport.get().alt, *file.altitude);
  // The optionals are dereferenced without a check, so this fixture file must keep its altitude,
  // both factors and its traffic week.
  EXPECT_EQ(factors_, std::pair(*file.qfReal, *file.qfSoft));
  EXPECT_EQ(parkRtTrafficWeek, *file.rtTrafficWeek);
  ASSERT_EQ(stands_.size(), file.stands.size());
  for (std::size_t i = 0; i < stands_.size(); ++i) {
    SCOPED_TRACE(file.stands[i].id);
    EXPECT_EQ(stands_[i].id, file.stands[i].id);
    // Indexes count from 1, and the neighbour lists hold these numbers, not positions in the
    // vector.
    EXPECT_EQ(stands_[i].index, static_cast<std::int32_t>(i + 1));
    EXPECT_NEAR(stands_[i].position.lat, file.stands[i].lat, 1e-9);
    EXPECT_NEAR(stands_[i].position.lon, file.stands[i].lon, 1e-9);
    EXPECT_NEAR(stands_[i].radiusMetres(), file.stands[i].radiusMetres, 1e-6);
    EXPECT_EQ(stands_[i].cargo, file.stands[i].cargo);
    EXPECT_EQ(stands_[i].ramp, file.stands[i].ramp);
    EXPECT_EQ(stands_[i].heli, file.stands[i].heli);
    EXPECT_EQ(stands_[i].options.size(), file.stands[i].options.size());
    // The apron is laid out without overlapping stands.
    EXPECT_TRUE(stands_[i].neighbours.empty());
  }
  EXPECT_TRUE(parkingActive);
  EXPECT_EQ(mainWindowState.standCount, static_cast<std::int32_t>(file.stands.size()));
  EXPECT_EQ(mainWindowState.parkAirportPublisher.get(), file.publisher);
  // The expected text is built from the factors just read, so this checks that the window shows
  // the same pair.
  EXPECT_EQ(mainWindowState.qualityText.get(), lf_qualityText(factors_));
  EXPECT_TRUE(wasEnabled(FLUSH_STATIC_BUTTON, true));
  // No learned file yet: the default share of stands, which the user cannot change here yet.
  EXPECT_EQ(parking_percentage.value(), 30);
  EXPECT_TRUE(wasEnabled(parking_percentage, false));
  EXPECT_EQ(parkLearnedApf.path, learnedStockFolder / "EHAM.xml");
  EXPECT_TRUE(logged(hvl::format("Airport file read from \"{}\" for {}", file.path, file.airportName)));
  // The name is padded to 24 columns: num_parkpos has 11 characters, so 13 spaces follow before
  // the colon.
  EXPECT_TRUE(logged(hvl::format("          {:24}: {}", "num_parkpos", file.stands.size())));
  EXPECT_TRUE(logged(hvl::format("          {:24}: {} ft", "altitude", *file.altitude)));
  EXPECT_TRUE(logged(hvl::format("          {:24}: {}%", "parking_percentage", 30)));
}

TEST_F(ParkAirportRead, EveryParkedAircraftOfTheLiveServiceStandsOnAStandOfTheDemoAirport) {
  ASSERT_EQ(read("archive/stock/EHAM.xml"), "");
  const tools::Scenario scenario = tools::Scenario::defaultScenario();
  // With an empty list the loop below would pass without checking a thing.
  ASSERT_FALSE(scenario.parked.empty());
  for (const tools::ParkedAircraft& aircraft : scenario.parked) {
    if (!aircraft.stand.starts_with("EHAM_")) continue;
    SCOPED_TRACE(aircraft.stand);
    // Drops the airport prefix, so a stand named "EHAM_E18" is looked up as "E18".
    const std::string id = aircraft.stand.substr(aircraft.stand.find('_') + 1);
    const auto stand = std::find_if(stands_.begin(), stands_.end(), [&](const auto& s) { return s.id == id; });
    ASSERT_NE(stand, stands_.end());
    // The stand's radius is compared directly with a distance in nautical miles, so it is held in
    // that unit; radiusMetres() gives the metres.
    EXPECT_LT(gf_distanceNm(stand->position, {aircraft.lat, aircraft.lon}), stand->radius);
  }
}

TEST_F(ParkAirportRead, LinkedArchiveFilesOfEveryKindAreReadWithTheirLearnedPlace) {
  struct Case {
    fs::path linkFile;
    std::string archivePath;
    fs::path learned;
  };
  // The escaped spaces of the archive path become real spaces in the learned file's folder name.
  const std::vector<Case> cases = {
      {myThirdpartyFolder / "EGJB.txt", "archive/thirdparty/Burning%20Blue%20Design/EGJB.xml",
       learnedThirdpartyFolder / "Burning Blue Design" / "EGJB.xml"},
      {myOrbxFolder / "NZQN.txt", "archive/simaddon/NZQN.xml", learnedSimaddonFolder / "NZQN.xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archivePath);
    const fixtures::ArchiveParkingFile& file = archiveFile(c.archivePath);
    const std::string icao = c.linkFile.stem().string();
    writeFile(c.linkFile, c.archivePath + "\r\n");
    parkAirport.set({icao, "", file.stands[0].lat, file.stands[0].lon, 0.0});
    stands_.clear();
    ASSERT_EQ(gf_findApf(icao), c.archivePath);
    ASSERT_EQ(read(gf_findApf(icao)), "");
    EXPECT_EQ(header_.publisher, file.publisher);
    EXPECT_EQ(stands_.size(), file.stands.size());
    // A factor the file does not contain is reported as -1.
    EXPECT_EQ(factors_, std::pair(file.qfReal.value_or(-1), file.qfSoft.value_or(-1)));
    EXPECT_EQ(parkLearnedApf.path, c.learned);
  }
}

TEST_F(ParkAirportRead, FailuresComeBackAsTexts) {
  const std::string local = (myThirdpartyFolder / "EHAM.xml").generic_string();
  struct Case {
    const char* name;
    std::string park;      // the park airport's code
    std::string path;      // handed to the reader
    std::string content;   // of the local file
    std::string expected;  // the whole result, or its start when prefix
    bool prefix = false;
  };
  // Each row is valid up to the fault it is about; the row without stands, for instance, has its
  // altitude, or the reader would throw before reaching the stands. For the broken file only the
  // start is compared, because the XML parser's own text follows.
  const std::vector<Case> cases = {
      {"no park airport", "", local, oneStandFile(), "gf_readApf, no park airport set"},
      {"not in the archive", "EHAM", "archive/stock/ZZZZ.xml", "",
       hvl::format("failed to download: \"{}\"", url("archive/stock/ZZZZ.xml"))},
      {"broken", "EHAM", local, "<parameters><parameter", local + " could not be loaded: ", true},
      {"meta without its date", "EHAM", local,
       apfXml(parameter("altitude", "1"), parkpos("A", 50, 8),
              "<meta><info name=\"author\" value=\"x\"/><info name=\"version\" value=\"1\"/></meta>"),
       local + " but refused to load, copyright problem"},
      {"no stands", "EHAM", local, apfXml(parameter("altitude", "1"), ""), "no stands found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    parkAirport.set({c.park, "", 52.3, 4.76, 0.0});
    writeFile(local, c.content);
    stands_.clear();
    const std::string result = read(c.path);
    if (c.prefix) EXPECT_TRUE(result.starts_with(c.expected)) << result;
    else EXPECT_EQ(result, c.expected);
  }
}

// Unlike the failures above, this one is thrown and not returned, and parking must be off
// afterwards.
TEST_F(ParkAirportRead, AFileWithoutAltitudeIsAUserError) {
  const fs::path local = myThirdpartyFolder / "EHAM.xml";
  writeFile(local, apfXml(parameter("airport_name", "X"), parkpos("A", 50, 8)));
  try {
    read(local.generic_string());
    ADD_FAILURE() << "no error";
  } catch (const UserErrorException& e) {
    EXPECT_EQ(std::string(e.what()), "65: Parameter altitude not found");
  }
  EXPECT_FALSE(parkingActive);
}

TEST_F(ParkAirportRead, QualityFactorsComeFromTheLearnedFileWhenThereIsOne) {
  const fs::path local = myThirdpartyFolder / "EHAM.xml";
  // The folder comes from the publisher parameter in the airport file. This path is expected in
  // each row, even where no learned file exists.
  const fs::path learned = learnedThirdpartyFolder / "Pub" / "EHAM.xml";
  const std::string base =
      parameter("airport_name", "Test Field") + parameter("altitude", "300") + parameter("publisher", "Pub");
  const std::string stands = parkpos("A1", 50.0, 8.0) + parkpos("A2", 50.001, 8.0);
  // Only A1 has learned data. Finding one option on the first stand shows that it was matched to
  // the airport file's stand.
  const std::string learnedStands =
      "<parkpos id=\"A1\"><opt airl=\"DLH\" type=\"A320\" reg=\"D-AIZZ\" day=\"1\" hh=\"10,11\" "
      "cs=\"DLH1\"/></parkpos>";
  struct Case {
    const char* name;
    std::string qualityParameters;
    std::optional<std::string> learnedFile;
    std::int32_t percentage;
  };
  const std::vector<Case> cases = {
      {"none written, no learned file", "", std::nullopt, 30},
      {"written, no learned file", parameter("Qf_real", "40") + parameter("Qf_soft", "10"), std::nullopt, 30},
      {"written, and a learned file", parameter("Qf_real", "40") + parameter("Qf_soft", "10"),
       apfXml(parameter("airport_name", "Test Field") + parameter("parking_percentage", "55"), learnedStands), 55},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(local, apfXml(base + c.qualityParameters, stands));
    // Removes the whole learned tree so that a row without a learned file really has none.
    fs::remove_all(learnedThirdpartyFolder);
    if (c.learnedFile) {
      fs::create_directories(learned.parent_path());
      writeFile(learned, *c.learnedFile);
    }
    stands_.clear();
    ASSERT_EQ(read(local.generic_string()), "");
    if (c.learnedFile) {
      EXPECT_EQ(factors_, lf_QualityFactor(stands_));
      // Makes sure the computed pair differs from the written 40 and 10; if they were equal, the
      // check above could not tell which source was used.
      EXPECT_NE(factors_, std::pair(40, 10));
      ASSERT_EQ(stands_[0].options.size(), 1u);
    } else if (c.qualityParameters.empty()) {
      EXPECT_EQ(factors_, std::pair(-1, -1));
    } else {
      EXPECT_EQ(factors_, std::pair(40, 10));
    }
    EXPECT_EQ(parking_percentage.value(), c.percentage);
    EXPECT_EQ(parkLearnedApf.path, learned);
  }
}

// ---- neighbours ----

TEST(NeighbourStands, StandsOverlapWhenTheirRadiiExceedATenthMoreThanTheirDistance) {
  // 40 m apart along a meridian.
  const double lat40m = 40.0 / 1852.0 / 60.0;
  struct Case {
    double radiusA, radiusB;
    bool neighbours;
  };
  // At 40 m apart the mark is 44 m. 25 + 20 = 45 m is above it and overlaps, while 20 + 20 = 40 m
  // and 5 + 5 = 10 m stay below. 22 + 22 lies right on the mark and is expected to count as
  // overlapping.
  const std::vector<Case> cases = {{25, 20, true}, {20, 20, false}, {22, 22, true}, {5, 5, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(hvl::format("{} + {}", c.radiusA, c.radiusB));
    std::vector<ParkingPosition> stands = {
        ParkingPosition::make("A", {}, 50.0, 8.0, 0.0, c.radiusA, false, false, false),
        ParkingPosition::make("B", {}, 50.0 + lat40m, 8.0, 0.0, c.radiusB, false, false, false)};
    // The neighbour lists are filled with these indexes, so they must be set before the search;
    // make() takes no index.
    stands[0].index = 1;
    stands[1].index = 2;
    lf_findNeighbourStands(stands);
    EXPECT_EQ(stands[0].neighbours, c.neighbours ? std::vector<std::int32_t>{2} : std::vector<std::int32_t>{});
    EXPECT_EQ(stands[1].neighbours, c.neighbours ? std::vector<std::int32_t>{1} : std::vector<std::int32_t>{});
  }
}

TEST(NeighbourStands, ListsKeepTheOrderOfTheStandsAndAreRebuilt) {
  const double lat10m = 10.0 / 1852.0 / 60.0;
  std::vector<ParkingPosition> stands;
  // Three in a row 10 m apart, and a far one.
  for (int i = 0; i < 3; ++i)
    stands.push_back(
        ParkingPosition::make(hvl::format("S{}", i), {}, 50.0 + i * lat10m, 8.0, 0.0, 15, false, false, false));
  stands.push_back(ParkingPosition::make("FAR", {}, 51.0, 8.0, 0.0, 15, false, false, false));
  for (std::size_t i = 0; i < stands.size(); ++i) stands[i].index = static_cast<std::int32_t>(i + 1);
  stands[3].neighbours = {1};  // left from an earlier load
  lf_findNeighbourStands(stands);
  // The outer two stands are 20 m apart, and their radii add up to 30 m, above the 22 m needed, so
  // each of the three lists both others. Lists ascend and leave out the stand itself.
  EXPECT_EQ(stands[0].neighbours, (std::vector<std::int32_t>{2, 3}));
  EXPECT_EQ(stands[1].neighbours, (std::vector<std::int32_t>{1, 3}));
  EXPECT_EQ(stands[2].neighbours, (std::vector<std::int32_t>{1, 2}));
  EXPECT_TRUE(stands[3].neighbours.empty());
}

// ---- the nearest stand ----

TEST_F(AirportFiles, NearestStandFromEveryKindOfPlace) {
  const LatLon user{52.3099, 4.7695};  // beside E18
  const fixtures::ArchiveParkingFile& eham = archiveFile("archive/stock/EHAM.xml");
  const LatLon e18{eham.stands[2].lat, eham.stands[2].lon};
  // Ties the position taken by number above to the stand the expected results name.
  ASSERT_EQ(eham.stands[2].id, "E18");
  struct Case {
    const char* name;
    std::optional<std::string> localXml;  // my_ORBX/EHAM.xml
    std::optional<std::string> link;      // my_thirdparty/EHAM.txt
    double expected;
    std::string stand;
    bool downloadKept;  // airport.xml stays after the read
  };
  const LatLon far{user.lat + 2.0, user.lon};  // 120 nm north
  // The local files here have no altitude, so this reader asks less of a file than the park
  // airport's reader does. A broken linked file gives 100 and leaves the name alone: the stock
  // file, though present, is not tried instead. Its download is removed, while one that was read
  // well stays.
  const std::vector<Case> cases = {
      {"the stock archive", std::nullopt, std::nullopt, gf_distanceNm(user, e18), "E18", true},
      {"a generated file", apfXml("", parkpos("L1", 52.31, 4.7695)), std::nullopt, gf_distanceNm(user, {52.31, 4.7695}),
       "L1", false},
      {"a link to a broken archive file", std::nullopt, std::string("archive/thirdparty/Pub/EHAM.xml"), 100.0, "none",
       false},
      {"stands 100 nm or farther", apfXml("", parkpos("FAR", far.lat, far.lon)), std::nullopt, 100.0, "none", false},
  };
  serve("archive/thirdparty/Pub/EHAM.xml", "<parkpositions><parkpos id=");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removed first so that the check for the file at the end speaks for this row alone.
    fs::remove(closestStandDownload);
    fs::remove(myOrbxFolder / "EHAM.xml");
    fs::remove(myThirdpartyFolder / "EHAM.txt");
    if (c.localXml) writeFile(myOrbxFolder / "EHAM.xml", *c.localXml);
    if (c.link) writeFile(myThirdpartyFolder / "EHAM.txt", *c.link + "\n");
    std::string stand = "none";
    // Allows only a few units in the last place, so the reader's distance must agree with
    // gf_distanceNm almost to the bit.
    EXPECT_DOUBLE_EQ(gf_readDestApfForClosestStand("EHAM", user, stand), c.expected);
    EXPECT_EQ(stand, c.stand);
    EXPECT_EQ(fs::exists(closestStandDownload), c.downloadKept);
  }
}

TEST_F(AirportFiles, TheClosestAirportSearchUsesTheArchive) {
  // Two airports within 5 nm of the user; the farther one's archive file has a stand under the
  // user, which only the archive reader can see.
  const LatLon user{52.3098, 4.7694};
  // By position EHXX is nearer, about 0.6 nm (0.0102 degrees * 60) against 1.2 nm for EHAM. Only
  // EHAM's stands can turn the order round.
  airportList = {{"EHAM", "AMS", 52.3300, 4.7694, 0.0}, {"EHXX", "", 52.3200, 4.7694, 0.0}};
  // Clears the program-wide reader even when ASSERT_TRUE leaves the test early.
  struct Restore {
    ~Restore() { closestStandReader = nullptr; }
  } restore;
  gf_installAirportFileReaders();
  const std::optional<AirportRecord> found = gf_closestAirport(user);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->code, "EHAM");
  // Without a reader the search falls back to the airports' own positions, so the answer changes
  // to EHXX.
  closestStandReader = nullptr;
  EXPECT_EQ(gf_closestAirport(user)->code, "EHXX");
}

// ---- offline learning ----

TEST_F(AirportFiles, OnlyAStockFileWithEnoughWeeksIsSuitableForOfflineLearning) {
  struct Case {
    const char* name;
    std::optional<std::string> parameters;  // none: no file in the archive
    bool suitable;
  };
  // Two conditions must hold: at least one factor other than -1, and a numeric WEEK of 12 or more.
  // A real factor of 0 counts as a factor, and a soft factor of 7 is enough when the real one is
  // -1.
  const std::vector<Case> cases = {
      {"soft factor, 12 weeks", parameter("Qf_real", "-1") + parameter("Qf_soft", "7") + parameter("WEEK", "12"), true},
      {"real factor 0, 20 weeks", parameter("Qf_real", "0") + parameter("WEEK", "20"), true},
      {"11 weeks", parameter("Qf_real", "-1") + parameter("Qf_soft", "7") + parameter("WEEK", "11"), false},
      {"WEEK as a bool", parameter("Qf_real", "-1") + parameter("Qf_soft", "7") + parameter("WEEK", "true"), false},
      {"no WEEK", parameter("Qf_real", "50"), false},
      {"both factors -1", parameter("Qf_real", "-1") + parameter("Qf_soft", "-1") + parameter("WEEK", "30"), false},
      {"no factors", parameter("WEEK", "30"), false},
      {"not in the archive", std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lf_resetArchiveMemory();
    if (c.parameters) serve("archive/stock/EDDF.xml", apfXml(*c.parameters, parkpos("A", 50, 8)));
    else unserve("archive/stock/EDDF.xml");
    // The log grows over the rows, so only lines added after this point belong to the current one.
    const std::size_t before = log_.lines().size();
    EXPECT_EQ(gf_suitableForOfflineLearning("EDDF"), c.suitable);
    const auto lines = log_.lines();
    const std::vector<std::string> added(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end());
    // A file that is present but unsuitable is turned down silently; the warning appears only when
    // there is no file.
    if (c.parameters) EXPECT_TRUE(added.empty());
    else
      EXPECT_EQ(added,
                std::vector<std::string>{std::string(logWarningPrefix) + "EDDF Not suitable for offline learning"});
    EXPECT_EQ(strayFiles(), std::vector<std::string>{});
  }
  // The host's own stock file of the demo airport has learned long enough.
  EXPECT_TRUE(gf_suitableForOfflineLearning("EHAM"));
}

}  // namespace
