/*
 * Checks where the service key is looked for, which key files are accepted and how a new one is
 * written. Each test starts with an existing data folder, no key file and no key in the
 * environment. readServiceKey answers in two parts: no key with an empty problem means that
 * nothing was found, and no key with a text means that a file was there but was refused.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/os/secret_store.h"
#include "support/test_support.h"

namespace os = hvl::os;

using testing_support::ScopedEnv;
using testing_support::TempDir;
namespace fs = std::filesystem;

namespace {

// A data folder of the test's own, and no credential in the environment.
class ServiceKeyStore : public ::testing::Test {
 protected:
  ServiceKeyStore() : appData_("APPDATA", dir_.path().string()), key_("VNTR_SERVICE_KEY", std::nullopt) {
    fs::create_directories(dir_ / "VNTR_P3D");
  }
  fs::path file() const { return dir_ / "VNTR_P3D" / "service_key"; }
  // The mode is set after writing, so it is exactly the one asked for whatever the umask is.
  void writeKeyFile(const std::string& bytes, fs::perms mode) {
    testing_support::writeFile(file(), bytes);
    fs::permissions(file(), mode);
  }

  // Has to stay the first member: the constructor takes the APPDATA value from it, and members are
  // built in order of declaration.
  TempDir dir_;
  ScopedEnv appData_;
  ScopedEnv key_;
};

constexpr fs::perms ownerReadWrite = fs::perms::owner_read | fs::perms::owner_write;

}  // namespace

TEST_F(ServiceKeyStore, FileOfTheOwnerAloneIsReadAndTrimmed) {
  EXPECT_EQ(os::serviceKeyFile(), file());
  struct Case {
    std::string bytes;
    fs::perms mode;
    std::optional<std::string> key;
  };
  // White space goes from the end only as far as the last other character; the space inside the
  // third key stays. Read-only comes last because a later case would have to write to a file whose
  // mode denies that to a normal user.
  const Case cases[] = {
      {"ABCD-1234-EFGH\n", ownerReadWrite, "ABCD-1234-EFGH"},
      {"ABCD-1234-EFGH\r\n \t", ownerReadWrite, "ABCD-1234-EFGH"},
      {"ABCD 1234\n", fs::perms::owner_read, "ABCD 1234"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    writeKeyFile(c.bytes, c.mode);
    // Starts with a text to show that a successful read clears it.
    std::string problem = "old";
    EXPECT_EQ(os::readServiceKey(problem), c.key);
    EXPECT_EQ(problem, "");
  }
}

TEST_F(ServiceKeyStore, EnvironmentComesFirst) {
  writeKeyFile("FROM-FILE\n", ownerReadWrite);
  std::string problem;
  {
    ScopedEnv env("VNTR_SERVICE_KEY", std::string("FROM-ENV \n"));
    EXPECT_EQ(os::readServiceKey(problem), std::optional<std::string>("FROM-ENV"));
  }
  {
    // A blank variable is no credential: the file counts.
    ScopedEnv env("VNTR_SERVICE_KEY", std::string(" "));
    EXPECT_EQ(os::readServiceKey(problem), std::optional<std::string>("FROM-FILE"));
  }
}

TEST_F(ServiceKeyStore, FileOthersCanReachIsRefused) {
  struct Case {
    const char* name;
    fs::perms mode;
  };
  // Each mode is 0600 with a single extra bit, so one bit for group or others is enough for a
  // refusal, even if it does not allow reading.
  const Case cases[] = {
      {"group readable", ownerReadWrite | fs::perms::group_read},
      {"others readable", ownerReadWrite | fs::perms::others_read},
      {"group writable", ownerReadWrite | fs::perms::group_write},
      {"others may run it", ownerReadWrite | fs::perms::others_exec},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeKeyFile("ABCD-1234-EFGH\n", c.mode);
    std::string problem;
    EXPECT_EQ(os::readServiceKey(problem), std::nullopt);
    EXPECT_NE(problem.find("chmod 600 " + file().string()), std::string::npos) << problem;
    // The refusal never quotes the credential.
    EXPECT_EQ(problem.find("ABCD-1234-EFGH"), std::string::npos);
  }
}

TEST_F(ServiceKeyStore, OnlyARegularFileCounts) {
  writeKeyFile("ABCD-1234-EFGH\n", ownerReadWrite);
  // The file moves with its contents and mode, so the link points to a key that would be accepted
  // in its own place. The refusal then comes from the link alone.
  fs::rename(file(), dir_ / "elsewhere");
  fs::create_symlink(dir_ / "elsewhere", file());
  std::string problem;
  EXPECT_EQ(os::readServiceKey(problem), std::nullopt);
  EXPECT_NE(problem.find("chmod 600"), std::string::npos) << problem;

  // Removes the link and not its target; mkfifo fails if the name is taken.
  fs::remove(file());
  ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
  // Opening a FIFO for reading normally waits for a writer. None ever comes here, so a reader that
  // simply opened it would hang the test.
  EXPECT_EQ(os::readServiceKey(problem), std::nullopt);
  EXPECT_NE(problem.find("not a regular file"), std::string::npos) << problem;
}

TEST_F(ServiceKeyStore, FileOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  writeKeyFile("ABCD-1234-EFGH\n", ownerReadWrite);
  // The mode is still 0600, so only a comparison of the owner can refuse the file; root could read
  // it anyway.
  ASSERT_EQ(::chown(file().c_str(), 65534, 65534), 0);
  std::string problem;
  EXPECT_EQ(os::readServiceKey(problem), std::nullopt);
  EXPECT_NE(problem.find("another user"), std::string::npos) << problem;
}

TEST_F(ServiceKeyStore, NothingThereOrNothingInIt) {
  std::string problem = "old";
  // A missing file is the normal state before a key is stored, so it is not reported as a problem,
  // unlike the blank file below.
  EXPECT_EQ(os::readServiceKey(problem), std::nullopt);
  EXPECT_EQ(problem, "");
  writeKeyFile(" \n", ownerReadWrite);
  EXPECT_EQ(os::readServiceKey(problem), std::nullopt);
  EXPECT_NE(problem.find("empty"), std::string::npos) << problem;
}

TEST_F(ServiceKeyStore, WriterCreatesTheFileForItsOwnerOnly) {
  // The data folder is made when it is missing.
  fs::remove_all(dir_ / "VNTR_P3D");
  std::string problem;
  ASSERT_TRUE(os::writeServiceKey("ABCD-1234-EFGH\n", problem)) << problem;
  struct stat info {};
  ASSERT_EQ(::stat(file().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // The bytes are stored as given, with the line end; trimming is left to the reader.
  EXPECT_EQ(testing_support::readFile(file()), "ABCD-1234-EFGH\n");
  EXPECT_EQ(os::readServiceKey(problem), std::optional<std::string>("ABCD-1234-EFGH"));

  // An old file anyone could read is replaced, not reused.
  fs::permissions(file(), fs::perms::all);
  ASSERT_TRUE(os::writeServiceKey("WXYZ-9", problem)) << problem;
  // The old file had mode 0777. Writing into it would have kept that, so 0600 here shows that the
  // mode does not depend on what was there before.
  ASSERT_EQ(::stat(file().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(os::readServiceKey(problem), std::optional<std::string>("WXYZ-9"));

  // White space alone is no key for the writer either, which matches how the reader treats it.
  EXPECT_FALSE(os::writeServiceKey(" \n", problem));
  EXPECT_FALSE(problem.empty());
}
