/*
 * Runs the update check and the two reference downloads against a local FakeUpdateHost, then
 * examines the log, the status line and the working folder. A test places a version file or
 * archive under the host's root, may set a fault for it, and calls the function, which finds the
 * host through UPDATE_HOST. A newer version that unpacks ends in a UserErrorException naming the
 * installer, while the failures tested here are reported by messages and let the program go on.
 * The final tests read ZipArchive directly, without a host.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fake_update_host/fake_update_host.h"
#include "platform/format.h"
#include "refdata/update_check.h"
#include "refdata/zip_archive.h"
#include "refdata_fixtures/reference_fixtures.h"
#include "shell/errors.h"
#include "shell/parameters.h"
#include "shell/shell_test_support.h"
#include "shell/status_line.h"

using namespace hvl;
namespace fs = std::filesystem;
using testing_support::LogFixture;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;
using tools::FakeUpdateHost;
using tools::HostFault;

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// A working folder with Log.txt, and an update host serving a tree of our own.
class UpdateHostFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    tools::FakeUpdateHostOptions options;
    options.root = root_.path();
    host_ = std::make_unique<FakeUpdateHost>(options);
    // Has to follow the creation of the host, which supplies the address. Later calls then go to
    // this test's own host.
    UPDATE_HOST.setLive(host_->baseUrl());
  }

  // The path below the root is also the path in the request. Serving the same path again replaces
  // the content, which the loops use to change the version between cases.
  void serve(const std::string& relative, const std::string& bytes) {
    const fs::path file = root_ / relative;
    fs::create_directories(file.parent_path());
    writeFile(file, bytes);
  }
  void serveZip(const std::string& relative, const Entries& entries) {
    const fs::path file = root_ / relative;
    fs::create_directories(file.parent_path());
    fixtures::writeZip(file, entries);
  }
  // Has to agree with the name the update check derives from the version: the tests serve the
  // archive under it and look for it in the log.
  static std::string installerName(const ProgramVersion& version) {
    return hvl::format("setup_VNTR_P3D_d_v{}.zip", version.toString());
  }
  bool requested(const std::string& relative) const { return host_->requestCount(relative) > 0; }
  // What the working folder holds besides the log files.
  std::vector<std::string> workFiles() const {
    std::vector<std::string> names;
    // The log fixture's folder serves as the working folder, so files written under relative
    // names, such as install_new_version.exe, turn up here.
    for (const auto& entry : fs::directory_iterator(log_.dir().path())) {
      const std::string name = entry.path().filename().string();
      // Searching backwards from position 0 can match only at the start, so this skips each name
      // that begins with "Log".
      if (name.rfind("Log", 0) != 0) names.push_back(name);
    }
    // A directory iterator gives names in no particular order; sorting makes the result comparable
    // with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<std::string> lines() const { return log_.lines(); }
  bool logged(const std::string& line) const {
    // lines() returns a new vector on each call, so it is kept in one variable for both ends of
    // the search to belong to the same list.
    const auto all = lines();
    return std::find(all.begin(), all.end(), line) != all.end();
  }

  LogFixture log_;
  TempDir root_;
  // Declared after root_ and so destroyed before it: the host is gone by the time the folder it
  // serves is removed.
  std::unique_ptr<FakeUpdateHost> host_;
};

// Offsets the running version field by field. Passing the negated value of a field sets it to
// zero, as a real release does when a higher field goes up.
ProgramVersion bumped(int major, int minor, int patch) {
  return {programVersion.major + major, programVersion.minor + minor, programVersion.patch + patch};
}

using UpdateCheck = UpdateHostFixture;

TEST_F(UpdateCheck, EqualOrOlderRemoteVersionsDoNothing) {
  // A lower minor or major with higher numbers behind it is still older. If the running version
  // were 2.3.4, the last two would be 2.2.11 and 1.12.13, and neither may count as an update.
  const std::vector<ProgramVersion> versions = {programVersion, bumped(0, 0, -1), bumped(0, -1, 7), bumped(-1, 9, 9)};
  serveZip(installerName(programVersion), {{"setup.exe", "MZ"}});
  for (const ProgramVersion& version : versions) {
    SCOPED_TRACE(version.toString());
    serve("release/version_P3D.json", version.toString() + "\n");
    EXPECT_NO_THROW(gf_checkForUpdate());
  }
  // The host's record of requests shows that the check stopped after the version file and asked
  // for no installer.
  for (const std::string& request : host_->requests()) EXPECT_NE(request.find("version_P3D.json"), std::string::npos);
  EXPECT_TRUE(lines().empty());
  EXPECT_TRUE(workFiles().empty());
  EXPECT_EQ(gf_statusLineSnapshot().noticeText, "");
}

TEST_F(UpdateCheck, NewerVersionFetchesAndUnpacksTheInstaller) {
  // Newer in each field alone, including the patch only (the fields are compared in order).
  const std::vector<ProgramVersion> versions = {bumped(0, 0, 1), bumped(0, 1, -programVersion.patch),
                                                bumped(1, -programVersion.minor, -programVersion.patch)};
  for (const ProgramVersion& version : versions) {
    SCOPED_TRACE(version.toString());
    // The version is served as JSON here and as plain text in other tests, so both forms have to
    // be understood. The doubled braces are how the format string writes a literal brace.
    serve("release/version_P3D.json",
          hvl::format(R"({{"major": {}, "minor": {}, "patch": {}}})", version.major, version.minor, version.patch));
    serveZip("release/" + installerName(version), {{"VNTR_P3D_setup.exe", "MZ installer " + version.toString()}});
    // The stored installation path is from an earlier run elsewhere; the message names this folder.
    PROGRAM_INSTALL_PATH.setLive("/somewhere/old");
    // Caught by hand because the message is examined as well; reaching the line after the call
    // means that nothing was thrown.
    try {
      gf_checkForUpdate();
      ADD_FAILURE() << "no error 99";
    } catch (const UserErrorException& e) {
      const fs::path installer = fs::current_path() / "install_new_version.exe";
      EXPECT_EQ(std::string(e.what()),
                hvl::format("New version {} available. Exit here, and run as administrator:   \"{}\"",
                            version.toString(), installer.string()));
    }
    EXPECT_EQ(readFile("install_new_version.exe"), "MZ installer " + version.toString());
    // The exact list also proves that the downloaded archive was removed after unpacking.
    EXPECT_EQ(workFiles(), std::vector<std::string>{"install_new_version.exe"});
    EXPECT_TRUE(logged("downloaded " + installerName(version)));
    EXPECT_TRUE(logged(installerName(version) + " unzipped to install_new_version.exe"));
  }
}

TEST_F(UpdateCheck, TheLastFileEntryOfTheInstallerArchiveStays) {
  const ProgramVersion version = bumped(0, 0, 1);
  serve("release/version_P3D.json", version.toString());
  // Each file entry is unpacked to the same installer name, so "second" overwrites "first". The
  // folder entry between them is passed over and doesn't end the loop.
  serveZip("release/" + installerName(version), {{"first.exe", "first"}, {"folder/", ""}, {"second.exe", "second"}});
  EXPECT_THROW(gf_checkForUpdate(), UserErrorException);
  EXPECT_EQ(readFile("install_new_version.exe"), "second");
}

// Spoils the stored CRC of the named entry, in its central record and its local header: the
// archive still opens and lists the entry, but reading it fails at its end.
void damageEntryCrc(const fs::path& zipFile, const std::string& name) {
  std::string bytes = readFile(zipFile);
  // Reads a little-endian number, starting from its last byte: the bytes 34 12 (hex) with width 2
  // give 12, then 1234. Going through unsigned char keeps bytes above 127 from turning negative,
  // and at() throws if a position lies outside the archive.
  const auto number = [&bytes](std::size_t at, int width) {
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i)
      value = value << 8 | static_cast<unsigned char>(bytes.at(at + static_cast<std::size_t>(i)));
    return value;
  };
  const std::string central("PK\x01\x02", 4);
  for (auto at = bytes.find(central); at != std::string::npos; at = bytes.find(central, at + 4)) {
    // The positions come from the ZIP format. In a central record the CRC is at 16, the name
    // length at 28, the position of the local header at 42 and the name at 46; in the local header
    // the CRC is at 14.
    const std::size_t nameLength = number(at + 28, 2);
    if (bytes.compare(at + 46, nameLength, name) != 0 || nameLength != name.size()) continue;
    // Inverting the byte guarantees a different value. The local header gets the same change, so
    // the two records still agree with each other and only the check against the data fails.
    bytes.at(at + 16) = static_cast<char>(~bytes.at(at + 16));
    const std::size_t local = number(at + 42, 4);
    bytes.at(local + 14) = static_cast<char>(~bytes.at(local + 14));
    writeFile(zipFile, bytes);
    return;
  }
  // A misspelt entry name ends the test here; otherwise it would run on with an undamaged archive.
  throw std::runtime_error("no entry " + name);
}

// An entry that fails after one that unpacked keeps the good installer, which the message
// names; when no entry unpacks, an installer of an earlier run does not pass for this one.
TEST_F(UpdateCheck, AFailingEntryNeitherRemovesAGoodInstallerNorPassesForOne) {
  const ProgramVersion version = bumped(0, 0, 1);
  const std::string failedNotice =
      "The downloading/unzipping of the new version failed? Try manually via Quorvel website";
  serve("release/version_P3D.json", version.toString());
  // Describes one archive with a single damaged entry and the installer expected to remain after
  // it.
  struct Case {
    const char* name;
    Entries entries;
    const char* damaged;
    const char* installer;  // what install_new_version.exe holds afterwards; null: no file
  };
  const std::vector<Case> cases = {
      {"good, then damaged", {{"first.exe", "MZ first"}, {"second.exe", "MZ second"}}, "second.exe", "MZ first"},
      {"damaged, then good", {{"first.exe", "MZ first"}, {"second.exe", "MZ second"}}, "first.exe", "MZ second"},
      {"only a damaged one", {{"setup.exe", "MZ setup"}}, "setup.exe", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts an older installer in place before each case, so a file found afterwards has to be told
    // apart by its content.
    writeFile("install_new_version.exe", "MZ of an earlier run");
    serveZip("release/" + installerName(version), c.entries);
    // Comes after serveZip, which writes the archive anew and would undo the damage.
    damageEntryCrc(root_ / "release" / installerName(version), c.damaged);
    // The log keeps growing across the cases, so the count so far marks where the lines of this
    // one begin.
    const std::size_t before = lines().size();
    // Stays empty when nothing is thrown, which is the expected outcome for the case in which no
    // entry unpacks.
    std::string error;
    try {
      gf_checkForUpdate();
    } catch (const UserErrorException& e) {
      error = e.what();
    }
    const auto all = lines();
    const std::vector<std::string> added(all.begin() + static_cast<long>(before), all.end());
    // Each archive has one damaged entry, so exactly one error line is due. A good entry before or
    // after it adds none.
    EXPECT_EQ(std::count_if(added.begin(), added.end(),
                            [](const std::string& l) { return l.rfind("===> unzipping error code : ", 0) == 0; }),
              1);
    if (c.installer != nullptr) {
      const fs::path installer = fs::current_path() / "install_new_version.exe";
      EXPECT_EQ(error, hvl::format("New version {} available. Exit here, and run as administrator:   \"{}\"",
                                   version.toString(), installer.string()));
      ASSERT_TRUE(fs::exists(installer)) << "the message names a file that is not there";
      EXPECT_EQ(readFile(installer), c.installer);
      EXPECT_EQ(workFiles(), std::vector<std::string>{"install_new_version.exe"});
    } else {
      // With no entry unpacked there is no exception to stop the program, only the notice on the
      // status line, and the older installer has been removed as well.
      EXPECT_EQ(error, "");
      EXPECT_EQ(gf_statusLineSnapshot().noticeText, failedNotice);
      EXPECT_TRUE(workFiles().empty()) << "no archive, no temporary file and no installer of an earlier run";
    }
  }
}

TEST_F(UpdateCheck, MissingOrUnreadableVersionFileIsAWarningOnly) {
  // The garbage case sets no fault: the host answers normally, but the text it serves can't be
  // read as a version.
  const std::vector<std::pair<std::string, HostFault>> cases = {
      {"missing", HostFault::notFound}, {"server error", HostFault::serverError}, {"garbage", HostFault::none}};
  serve("release/version_P3D.json", "not a version\n");
  for (const auto& [name, fault] : cases) {
    SCOPED_TRACE(name);
    // Faults stay set on the host until cleared, so one from the previous case would otherwise
    // carry over.
    host_->clearFaults();
    if (fault != HostFault::none) host_->setFault("release/version_P3D.json", fault);
    EXPECT_NO_THROW(gf_checkForUpdate());
    EXPECT_TRUE(logged("===> Program Version file not found?"));
    // This failure goes to the log alone; the status line shows nothing, unlike after a failed
    // installer download.
    EXPECT_EQ(gf_statusLineSnapshot().noticeText, "");
    EXPECT_TRUE(workFiles().empty());
  }
}

TEST_F(UpdateCheck, AFailedInstallerIsTwoNoticesAndTheStartGoesOn) {
  const ProgramVersion version = bumped(0, 0, 1);
  const std::string failedNotice =
      "The downloading/unzipping of the new version failed? Try manually via Quorvel website";
  serve("release/version_P3D.json", version.toString());
  // The served archive is sound, so the outcome of each case comes from the fault set on the host.
  serveZip("release/" + installerName(version), {{"setup.exe", "MZ"}});

  struct Case {
    const char* name;
    HostFault fault;
    std::vector<std::string> expectedLines;
  };
  // The first two cases fail while downloading. The corrupt archive arrives complete, so
  // "downloaded" is logged first and the failure shows on opening it; all three end with the same
  // notice.
  const std::vector<Case> cases = {
      {"not found",
       HostFault::notFound,
       {"Downloading program installer file version " + version.toString() + " failed", failedNotice}},
      {"truncated",
       HostFault::truncated,
       {"Downloading program installer file version " + version.toString() + " failed", failedNotice}},
      {"corrupt",
       HostFault::corruptZip,
       {"downloaded " + installerName(version), "===> could not open " + installerName(version), failedNotice}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_->clearFaults();
    host_->setFault("release/" + installerName(version), c.fault);
    const std::size_t before = lines().size();
    EXPECT_NO_THROW(gf_checkForUpdate());
    const auto all = lines();
    const std::vector<std::string> added(all.begin() + static_cast<long>(before), all.end());
    // Comparing the whole list makes a missing, additional or reordered line fail the test.
    EXPECT_EQ(added, c.expectedLines);
    EXPECT_EQ(gf_statusLineSnapshot().noticeText, failedNotice);
    EXPECT_TRUE(workFiles().empty()) << "no archive and no installer are left";
  }
}

TEST_F(UpdateCheck, AddressesBelowTheBase) {
  // The base address may be set with or without its final slash; one is added where it is absent,
  // so both settings give the same folder address.
  UPDATE_HOST.setLive("https://updates.example.org/downloads");
  EXPECT_EQ(gf_updateBaseUrl(), "https://updates.example.org/downloads/");
  EXPECT_EQ(gf_updateFolderUrl(), "https://updates.example.org/downloads/P3D/");
  UPDATE_HOST.setLive("https://updates.example.org/downloads/");
  EXPECT_EQ(gf_updateFolderUrl(), "https://updates.example.org/downloads/P3D/");
}

TEST_F(UpdateCheck, PlainHttpElsewhereThanThisComputerIsRefused) {
  // Replaces the address of the fixture's host. The refusal is treated like a failed download: it
  // is logged with its reason, the version file then counts as not found, and no exception leaves
  // the check.
  UPDATE_HOST.setLive("http://updates.example.org/downloads/");
  EXPECT_NO_THROW(gf_checkForUpdate());
  EXPECT_TRUE(logged("===> Program Version file not found?"));
  EXPECT_TRUE(
      logged("===> refused to download \"http://updates.example.org/downloads/release/version_P3D.json\": "
             "https is required"));
}

// The two reference archives behave alike; each case runs for both.
struct ReferenceArchive {
  const char* archive;
  // The name as it appears in the warnings, without the ending .zip.
  const char* word;
  // Both download functions take the target file and return whether it was written, so a pointer
  // is enough to run the same cases on each.
  bool (*download)(const fs::path&);
};
const ReferenceArchive referenceArchives[] = {{"dbase.zip", "dbase", &gf_downloadDbase},
                                              {"AIG-regcodes.zip", "AIG-regcodes", &gf_downloadAigRegcodes}};

using ReferenceDownload = UpdateHostFixture;

TEST_F(ReferenceDownload, FileEntriesAreWrittenToTheTargetAndTheArchiveRemoved) {
  struct Case {
    const char* name;
    Entries entries;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"one file", {{"temp2.xml", "<aircrafts/>\r\n<x/>"}}, "<aircrafts/>\r\n<x/>"},
      {"a folder and a file", {{"data/", ""}, {"data/temp2.xml", "<only/>"}}, "<only/>"},
      {"two files: the second stays", {{"a.xml", "<first/>"}, {"b.xml", "<second/>"}}, "<second/>"},
  };
  fs::create_directory("input");
  for (const ReferenceArchive& archive : referenceArchives) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(archive.archive) + ": " + c.name);
      // The target of the previous case is still there, so each case also shows that existing
      // content is replaced and not added to.
      serveZip(archive.archive, c.entries);
      const fs::path target = fs::path("input") / "target.xml";
      EXPECT_TRUE(archive.download(target));
      EXPECT_EQ(readFile(target), c.expected);
      // The relative name means the copy in the working folder; the one being served lies under
      // the host's root and stays.
      EXPECT_FALSE(fs::exists(archive.archive));
      EXPECT_TRUE(requested(archive.archive));
    }
  }
  // Holds for all the cases together: a successful download writes nothing to the log.
  EXPECT_TRUE(lines().empty());
}

TEST_F(ReferenceDownload, FailuresLeaveNoTargetAndNoArchive) {
  struct Case {
    const char* name;
    HostFault fault;
    Entries entries;      // empty: a zero-byte file
    const char* warning;  // "downloading" or "unzipping"
  };
  // The cases fall into two kinds. In the first three the archive doesn't arrive whole; in the
  // others it arrives but can't be opened or holds no file to unpack.
  const std::vector<Case> cases = {
      {"not found", HostFault::notFound, {{"x.xml", "<x/>"}}, "downloading"},
      {"server error", HostFault::serverError, {{"x.xml", "<x/>"}}, "downloading"},
      {"truncated", HostFault::truncated, {{"x.xml", std::string(200000, 'x')}}, "downloading"},
      {"corrupt", HostFault::corruptZip, {{"x.xml", "<x/>"}}, "unzipping"},
      {"zero bytes", HostFault::none, {}, "unzipping"},
      {"no file entry", HostFault::none, {{"only/", ""}}, "unzipping"},
  };
  fs::create_directory("input");
  const fs::path target = fs::path("input") / "target.xml";
  for (const ReferenceArchive& archive : referenceArchives) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(archive.archive) + ": " + c.name);
      // An empty list stands for a file of zero bytes, so it is served as plain content and not
      // written by writeZip.
      if (c.entries.empty()) serve(archive.archive, "");
      else serveZip(archive.archive, c.entries);
      host_->clearFaults();
      if (c.fault != HostFault::none) host_->setFault(archive.archive, c.fault);
      // Text of an earlier start must not pass for this one's.
      writeFile(target, "<stale/>");
      const bool downloadFailed = std::string(c.warning) == "downloading";
      EXPECT_FALSE(archive.download(target));
      EXPECT_TRUE(logged(hvl::format("===> {} {} failed?", c.warning, archive.word)));
      // After a failed download the earlier target is still there with its old text, while a
      // failed unpack has removed it. The false return value is therefore what tells a caller not
      // to use the file.
      EXPECT_EQ(fs::exists(target), downloadFailed) << "a failed unpack removes the target";
      EXPECT_FALSE(fs::exists(archive.archive));
    }
  }
}

TEST(ZipArchiveReader, EntriesTextAndBounds) {
  TempDir dir;
  const fs::path file = dir / "a.zip";
  const std::string big(100000, 'b');
  fixtures::writeZip(file, {{"one.txt", "first"}, {"dir/", ""}, {"dir/big.bin", big}});
  const ZipArchive zip(file);
  ASSERT_TRUE(zip.isOpen()) << zip.openError();
  // Entries come in the order in which they were written. Folders are listed too, with a slash at
  // the end of their name.
  const std::vector<ZipEntry> entries = zip.entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "one.txt");
  EXPECT_EQ(entries[1].name, "dir/");
  EXPECT_EQ(entries[2].name, "dir/big.bin");
  EXPECT_EQ(entries[2].size, big.size());

  std::string text;
  EXPECT_TRUE(zip.readText(entries[0], text, 100));
  EXPECT_EQ(text, "first");
  EXPECT_TRUE(zip.readText(entries[2], text, big.size()));
  EXPECT_EQ(text, big);
  // The limit is inclusive: 100000 bytes pass with a limit of 100000 and are refused with 99999.
  // The refusal also empties text, which still held the previous read, so old content can't be
  // mistaken for a result.
  const ZipResult tooLarge = zip.readText(entries[2], text, big.size() - 1);
  EXPECT_EQ(tooLarge.code, ZipArchive::entryTooLarge);
  EXPECT_TRUE(text.empty());

  std::ostringstream out;
  EXPECT_TRUE(zip.streamTo(entries[2], out, 4096, big.size()));
  EXPECT_EQ(out.str(), big);
}

TEST(ZipArchiveReader, WhatDoesNotOpenSaysWhy) {
  TempDir dir;
  // One file has no bytes at all, the other has enough to be searched but no archive structure.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"empty.zip", ""}, {"text.zip", "this is not an archive at all, but it is long enough to look at"}};
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    writeFile(dir / name, bytes);
    const ZipArchive zip(dir / name);
    EXPECT_FALSE(zip.isOpen());
    EXPECT_FALSE(zip.openError().empty());
    // entries() may be called on an archive that didn't open and gives an empty list.
    EXPECT_TRUE(zip.entries().empty());
  }
  const ZipArchive missing(dir / "missing.zip");
  EXPECT_FALSE(missing.isOpen());
}

}  // namespace
