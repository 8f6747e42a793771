/*
 * Checks how installed simulator versions are found in the registry and how the program's file
 * paths are formed. The registry is replaced by a text file named in an environment variable, and
 * the folder tests set or clear the variables that the paths depend on.
 */
#include <gtest/gtest.h>

#include "shell/file_layout.h"
#include "shell/sim_install.h"
#include "support/test_support.h"

using namespace hvl;
using testing_support::ScopedEnv;
using testing_support::TempDir;

// An installation counts as present when its key exists, even if the key holds no SetupPath; the
// path is then empty. Version 4 appears only below WOW6432Node and so is not found.
TEST(SimInstall, FindsTheInstalledVersionsInTheRegistry) {
  TempDir dir;
  testing_support::writeFile(
      dir / "reg.txt",
      "HKEY_LOCAL_MACHINE\\SOFTWARE\\Lockheed Martin\\Prepar3D v6\\SetupPath = /sims/P3D v6 \xE2\x9C\x88\n"
      "HKEY_LOCAL_MACHINE\\SOFTWARE\\Lockheed Martin\\Prepar3D v5\\Other = x\n"
      "HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Lockheed Martin\\Prepar3D v4\\SetupPath = /old\n");
  ScopedEnv env("VNTR_REGISTRY", (dir / "reg.txt").string());
  EXPECT_TRUE(gf_isP3dInstalled(6));
  EXPECT_EQ(gf_p3dSetupPath(6), std::filesystem::path("/sims/P3D v6 \xE2\x9C\x88"));
  EXPECT_TRUE(gf_isP3dInstalled(5));                       // the key is there
  EXPECT_EQ(gf_p3dSetupPath(5), std::filesystem::path());  // but no SetupPath
  EXPECT_FALSE(gf_isP3dInstalled(4));                      // only the 32-bit view holds it
}

// The type is given in brackets after the name. Only a plain string is taken as the path, so the
// version is installed but its path stays empty.
TEST(SimInstall, ExpandStringIsNoSetupPath) {
  TempDir dir;
  testing_support::writeFile(
      dir / "reg.txt", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Lockheed Martin\\Prepar3D v6\\SetupPath (REG_EXPAND_SZ) = %P%\n");
  ScopedEnv env("VNTR_REGISTRY", (dir / "reg.txt").string());
  EXPECT_TRUE(gf_isP3dInstalled(6));
  EXPECT_EQ(gf_p3dSetupPath(6), std::filesystem::path());
}

TEST(FileLayout, PathsOfTheWorkingAndDataFolders) {
  EXPECT_EQ(learnedThirdpartyFolder, std::filesystem::path("airports/learned/thirdparty"));
  EXPECT_EQ(incompleteFltsimSectionsFile, std::filesystem::path("output/errors/IncompleFltsimSections.txt"));
  EXPECT_EQ(myParkAirportsFile, std::filesystem::path("airports/my_park_airports.txt"));
  {
    // The folder name holds UTF-8 bytes, which must survive the conversion to a path.
    ScopedEnv app("APPDATA", "/users/\xC3\xA9l\xC3\xA8ve/AppData/Roaming/");
    EXPECT_EQ(gf_parametersXmlPath(),
              std::filesystem::path("/users/\xC3\xA9l\xC3\xA8ve/AppData/Roaming/VNTR_P3D/parameters.xml"));
  }
  // An empty optional removes the variable, so that none of the three can supply a base folder.
  ScopedEnv a("APPDATA", std::nullopt), x("XDG_CONFIG_HOME", std::nullopt), h("HOME", std::nullopt);
  EXPECT_EQ(gf_dataFolder(), std::filesystem::path("VNTR_P3D"));  // no shell folder: below the working folder
}
