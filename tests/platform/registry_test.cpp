/*
 * Checks a registry kept in a text file, reached through calls shaped like those of Windows. Each
 * test names the file through VNTR_REGISTRY, or leaves that unset to see the default path, before
 * it makes the first call. readValue runs the usual sequence of opening a key, asking for the
 * size, reading and closing, and stops at the first status that is not success.
 */
#include <gtest/gtest.h>

#include "platform/os/registry.h"
#include "support/test_support.h"

namespace os = hvl::os;

using testing_support::ScopedEnv;
using testing_support::TempDir;

namespace {

std::u16string readValue(std::u16string_view key, std::u16string_view name, std::uint32_t access, long* status) {
  os::RegKey k;
  *status = os::regOpenKeyEx(os::RegRoot::localMachine, key, access, k);
  if (*status != os::errorSuccess) return {};
  // The first regGetValue call has no buffer and only reports the size in bytes; the second fills
  // a buffer of that size.
  std::uint32_t bytes = 0;
  *status = os::regGetValue(k, name, os::rrfRtRegSz, nullptr, nullptr, &bytes);
  if (*status != os::errorSuccess) return {};
  // The size is in bytes and a UTF-16 unit has two, hence the division.
  std::u16string buffer(bytes / 2, u'\0');
  *status = os::regGetValue(k, name, os::rrfRtRegSz, nullptr, buffer.data(), &bytes);
  os::regCloseKey(k);
  // The reported size may count the closing null, which is no part of the value: C:\Old has 6
  // characters but takes 7 units with it.
  if (!buffer.empty() && buffer.back() == u'\0') buffer.pop_back();
  return buffer;
}

}  // namespace

TEST(Registry, ReadsKeysAndValuesOfTheFile) {
  TempDir dir;
  // The lines differ on purpose: a comment, CRLF and LF endings, the short root name HKLM, a value
  // with a type, a key that ends in a backslash and has no value, and UTF-8 text.
  testing_support::writeFile(dir / "reg.txt",
                             "# the simulator\r\n"
                             "HKEY_LOCAL_MACHINE\\SOFTWARE\\Lockheed Martin\\Prepar3D v6\\SetupPath = /opt/P3D v6/\r\n"
                             "HKLM\\SOFTWARE\\Vendor\\Expand\\SetupPath (REG_EXPAND_SZ) = %ProgramFiles%\\X\n"
                             "HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Old\\SetupPath = C:\\Old\n"
                             "HKEY_LOCAL_MACHINE\\SOFTWARE\\Empty\\\n"
                             "HKEY_LOCAL_MACHINE\\SOFTWARE\\Wide\\SetupPath = /opt/Pr\xC3\xA9par \xE6\x97\xA5\n");
  ScopedEnv env("VNTR_REGISTRY", (dir / "reg.txt").string());
  const auto access64 = os::keyRead | os::keyWow64_64Key;
  struct Case {
    const char16_t* key;
    std::uint32_t access;
    long status;
    std::u16string value;
  };
  // A key that is missing and a key without the value give the same status. The expandable string
  // exists, but readValue accepts plain strings only, so it is reported as the wrong type. The
  // entry below WOW6432Node is found as SOFTWARE\Old when the 32-bit view is asked for.
  const Case cases[] = {
      {u"SOFTWARE\\Lockheed Martin\\Prepar3D v6", access64, os::errorSuccess, u"/opt/P3D v6/"},
      {u"software\\lockheed martin\\prepar3d V6", access64, os::errorSuccess, u"/opt/P3D v6/"},  // case-blind
      {u"SOFTWARE\\Lockheed Martin\\Prepar3D v5", access64, os::errorFileNotFound, u""},
      {u"SOFTWARE\\Vendor\\Expand", access64, os::errorUnsupportedType, u""},
      {u"SOFTWARE\\Old", access64, os::errorFileNotFound, u""},  // only in the 32-bit view
      {u"SOFTWARE\\Old", os::keyRead | os::keyWow64_32Key, os::errorSuccess, u"C:\\Old"},
      {u"SOFTWARE\\Empty", access64, os::errorFileNotFound, u""},  // key without the value
      {u"SOFTWARE\\Wide", access64, os::errorSuccess, u"/opt/Pr\u00e9par \u65e5"},
  };
  for (const auto& c : cases) {
    long status = -1;
    const auto value = readValue(c.key, u"SetupPath", c.access, &status);
    EXPECT_EQ(status, c.status) << std::string(c.key, c.key + std::char_traits<char16_t>::length(c.key));
    EXPECT_EQ(value, c.value);
  }
  // No line of the file names this key on its own; it exists because a longer path runs through
  // it.
  os::RegKey parent;
  EXPECT_EQ(os::regOpenKeyEx(os::RegRoot::localMachine, u"SOFTWARE\\Lockheed Martin", access64, parent),
            os::errorSuccess);
}

TEST(Registry, MissingFileMeansNoKeys) {
  TempDir dir;
  ScopedEnv env("VNTR_REGISTRY", (dir / "absent.txt").string());
  os::RegKey k;
  EXPECT_EQ(os::regOpenKeyEx(os::RegRoot::localMachine, u"SOFTWARE", os::keyRead, k), os::errorFileNotFound);
  // A failed open must leave the key marked as closed.
  EXPECT_FALSE(k.open);
}

TEST(Registry, DefaultFileLiesInTheDataFolder) {
  ScopedEnv reg("VNTR_REGISTRY", std::nullopt);
  ScopedEnv app("APPDATA", "/somewhere");
  EXPECT_EQ(os::registryFile(), std::filesystem::path("/somewhere/VNTR_P3D/registry.txt"));
}
