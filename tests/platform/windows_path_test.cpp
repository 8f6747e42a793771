/*
 * Checks how os::localPath turns Windows path text into local paths and how os::driveRoot picks
 * the folder that holds the drives. The path tests build a real folder tree on disk, because
 * matching names regardless of case needs entries to match against. Expected paths are built from
 * that same tree, so they hold wherever the temporary folder lies.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/os/windows_path.h"
#include "support/test_support.h"

using testing_support::ScopedCwd;
using testing_support::ScopedEnv;
using testing_support::TempDir;
namespace fs = std::filesystem;

namespace {

// A small tree with names in mixed case, as an installation copied from Windows has them.
struct Tree {
  // Must stay the first member: drives and base are initialised from it in declaration order.
  TempDir dir;
  fs::path drives = dir / "drives";
  fs::path base = dir / "Pkg";
  Tree() {
    fs::create_directories(drives / "c:" / "ProgramData" / "Lockheed Martin" / "Prepar3D v5");
    fs::create_directories(drives / "d:" / "AI" / "MyPackage" / "SimObjects");
    fs::create_directories(base / "Model");
    fs::create_directories(base / "texture");
    fs::create_directories(dir / "Shared" / "Liveries");
    testing_support::writeFile(base / "B738.air", "");
  }
};

}  // namespace

TEST(WindowsPath, FindsNamesAsWindowsWould) {
  Tree tree;
  // Has to be in place before the first localPath call, since the drive cases expect results under
  // this tree.
  ScopedEnv drives("VNTR_DRIVES", tree.drives.string());
  struct Case {
    const char* text;
    fs::path expected;
  };
  // Names that exist take the spelling on disk, while missing ones keep the text's: simobjects.cfg
  // is never created, yet its path still comes back. Surplus ".." steps stop at the drive, so
  // C:\..\..\ProgramData ends in c:/ProgramData.
  const Case cases[] = {
      {"C:\\ProgramData\\Lockheed Martin\\Prepar3D v5\\simobjects.cfg",
       tree.drives / "c:" / "ProgramData" / "Lockheed Martin" / "Prepar3D v5" / "simobjects.cfg"},
      {"c:\\programdata\\LOCKHEED MARTIN\\prepar3d V5",
       tree.drives / "c:" / "ProgramData" / "Lockheed Martin" / "Prepar3D v5"},
      {"D:/AI/mypackage\\simobjects\\", tree.drives / "d:" / "AI" / "MyPackage" / "SimObjects"},
      {"\\ProgramData", tree.drives / "c:" / "ProgramData"},
      {"\\\\server\\share\\x", tree.drives / "unc" / "server" / "share" / "x"},
      {"C:\\..\\..\\ProgramData", tree.drives / "c:" / "ProgramData"},
      // Relative names start at the base; a trailing dot is dropped as Windows drops it.
      {"model.", tree.base / "Model"},
      {"texture.", tree.base / "texture"},
      {"b738.AIR", tree.base / "B738.air"},
      {".\\MODEL\\.", tree.base / "Model"},
      {"..\\shared\\liveries", tree.dir / "Shared" / "Liveries"},
      {"missing\\Model", tree.base / "missing" / "Model"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(os::localPath(c.text, tree.base), c.expected);
  }
}

TEST(WindowsPath, LocalAbsolutePathsStayAndRelativeOnesStartAtTheWorkingFolder) {
  Tree tree;
  ScopedCwd cwd(tree.base);
  // A leading forward slash marks a local path, so no drive is put in front, unlike \ProgramData
  // above; the case of "model" is still matched.
  EXPECT_EQ(os::localPath(tree.base.string() + "/model"), tree.base / "Model");
  // Compared with current_path() because the system may report the folder with symbolic links
  // resolved, unlike tree.base.
  EXPECT_EQ(os::localPath("TEXTURE"), fs::current_path() / "texture");
  EXPECT_EQ(os::localPath(""), fs::current_path());
}

TEST(WindowsPath, DriveRootFollowsTheEnvironmentAsWineDoes) {
  ScopedEnv home("HOME", "/home/pilot");
  {
    ScopedEnv drives("VNTR_DRIVES", "/srv/drives");
    ScopedEnv prefix("WINEPREFIX", "/opt/wine");
    // Taken as it stands, ahead of WINEPREFIX; the two fallbacks below gain a dosdevices part.
    EXPECT_EQ(os::driveRoot(), fs::path("/srv/drives"));
  }
  {
    ScopedEnv drives("VNTR_DRIVES", std::nullopt);
    ScopedEnv prefix("WINEPREFIX", "/opt/wine");
    EXPECT_EQ(os::driveRoot(), fs::path("/opt/wine/dosdevices"));
  }
  ScopedEnv drives("VNTR_DRIVES", std::nullopt);
  ScopedEnv prefix("WINEPREFIX", std::nullopt);
  EXPECT_EQ(os::driveRoot(), fs::path("/home/pilot/.wine/dosdevices"));
}
