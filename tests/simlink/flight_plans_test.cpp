#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "shell/shell_test_support.h"
#include "simlink/flight_plans.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using testing_support::LogFixture;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

bool hasLineStartingWith(const std::vector<std::string>& lines, const std::string& start) {
  for (const auto& line : lines) {
    if (line.rfind(start, 0) == 0) return true;
  }
  return false;
}

}  // namespace

TEST(FlightPlanFolders, CreatedBelowTheDataFolderAndRemovedWithEverythingInIt) {
  LogFixture log;
  TempDir appData;
  ScopedEnv env("APPDATA", appData.path().string());
  const fs::path data = appData / "VNTR_P3D";
  const fs::path folder = data / "orig_dest";

  ASSERT_TRUE(hvl::gf_createFlightPlanFolders());
  EXPECT_EQ(hvl::flightPlanFolder.get(), folder);
  EXPECT_TRUE(fs::is_directory(folder));
  // Both there already: nothing to do, still a success.
  EXPECT_TRUE(hvl::gf_createFlightPlanFolders());

  writeFile(folder / "1234.pln", "plan\r\n");
  fs::create_directory(folder / "inner");
  writeFile(folder / "inner" / "x.pln", "plan\r\n");
  writeFile(data / "parameters.xml", "<keep/>");

  hvl::gf_removeFlightPlanFolder();
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_TRUE(fs::exists(data / "parameters.xml"));
  // Gone already: removes nothing and reports nothing.
  hvl::gf_removeFlightPlanFolder();
  EXPECT_TRUE(log.lines().empty());

  // A restart creates it again for the next session.
  EXPECT_TRUE(hvl::gf_createFlightPlanFolders());
  EXPECT_TRUE(fs::is_directory(folder));
}

TEST(FlightPlanFolders, RemovalBeforeAnyCreationTouchesNothing) {
  LogFixture log;  // the working folder is a fresh temporary folder
  writeFile("Log0.txt", "old");
  fs::create_directory("orig_dest");
  hvl::gf_removeFlightPlanFolder();
  EXPECT_TRUE(fs::exists("Log0.txt"));
  EXPECT_TRUE(fs::is_directory("orig_dest"));
}

TEST(FlightPlanFolders, CreationFailureIsLoggedAndNotThrown) {
  struct Case {
    const char* name;
    bool appDataExists;  // the folder APPDATA names
    bool fileInTheWay;   // a file named orig_dest in the data folder
  };
  const Case cases[] = {
      {"application data folder missing", false, false},
      {"a file where the folder belongs", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LogFixture log;
    TempDir root;
    const fs::path appData = c.appDataExists ? root.path() : root / "missing";
    ScopedEnv env("APPDATA", appData.string());
    if (c.fileInTheWay) {
      fs::create_directory(appData / "VNTR_P3D");
      writeFile(appData / "VNTR_P3D" / "orig_dest", "not a folder");
    }
    bool created = true;
    EXPECT_NO_THROW(created = hvl::gf_createFlightPlanFolders());
    EXPECT_FALSE(created);
    EXPECT_TRUE(hasLineStartingWith(log.lines(), "gf_createFlightPlanFolders: "));
  }
}
