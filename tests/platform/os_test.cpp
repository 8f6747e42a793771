#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "platform/os/app_data.h"
#include "platform/os/atomic_file.h"
#include "platform/os/single_instance.h"
#include "support/test_support.h"

using testing_support::ScopedEnv;
using testing_support::TempDir;

TEST(AppData, FollowsTheEnvironmentInOrder) {
  struct Case {
    std::optional<std::string> appData, xdg, home;
    std::string expected;
  };
  const Case cases[] = {
      {"/a", "/x", "/h", "/a"},
      {std::nullopt, "/x", "/h", "/x"},
      {"", "/x", "/h", "/x"},
      {std::nullopt, std::nullopt, "/h", "/h/.config"},
      {std::nullopt, std::nullopt, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    ScopedEnv a("APPDATA", c.appData), x("XDG_CONFIG_HOME", c.xdg), h("HOME", c.home);
    EXPECT_EQ(os::appDataFolder(), std::filesystem::path(c.expected));
  }
}

TEST(SingleInstance, SecondHolderIsRefusedUntilTheFirstEnds) {
  TempDir dir;
  ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path().string());
  {
    os::NamedMutex first("Local\\$Vantrel_P3D$");
    EXPECT_FALSE(first.alreadyExisted());
    EXPECT_EQ(first.lockFile().parent_path(), dir.path());
    EXPECT_EQ(first.lockFile().filename(), "Local_$Vantrel_P3D$.lock");
    os::NamedMutex second("Local\\$Vantrel_P3D$");
    EXPECT_TRUE(second.alreadyExisted());
    os::NamedMutex other("Local\\other");
    EXPECT_FALSE(other.alreadyExisted());
  }
  os::NamedMutex again("Local\\$Vantrel_P3D$");
  EXPECT_FALSE(again.alreadyExisted());
}

TEST(AtomicFile, ReplacesWholeOrNotAtAll) {
  TempDir dir;
  const auto target = dir / "settings.xml";
  testing_support::writeFile(target, "old contents");
  // A reader that opened the old file keeps seeing all of it: the new file is a new inode.
  const int fd = ::open(target.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(os::writeFileAtomically(target, "new"));
  EXPECT_EQ(testing_support::readFile(target), "new");
  char buffer[64] = {};
  EXPECT_EQ(::read(fd, buffer, sizeof buffer), 12);
  EXPECT_STREQ(buffer, "old contents");
  ::close(fd);
  // No temporary file is left behind.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) files += entry.is_regular_file();
  EXPECT_EQ(files, 1);
  // A folder that does not exist: failure, nothing written.
  EXPECT_FALSE(os::writeFileAtomically(dir / "missing" / "x.xml", "data"));
}

TEST(AtomicFile, LeftoverOfACrashedWriterDoesNotBlockTheNextSave) {
  TempDir dir;
  const auto target = dir / "parameters.xml";
  testing_support::writeFile(target, "old contents");
  // The next temporary names, as a crashed process with this pid left them: "<name>.tmp<pid>-<n>".
  const std::string probe = os::temporarySibling(target).string();
  const auto dash = probe.rfind('-');
  const unsigned next = static_cast<unsigned>(std::stoul(probe.substr(dash + 1))) + 1;
  std::vector<std::filesystem::path> leftovers;
  for (unsigned n = next; n < next + 3; ++n) {
    leftovers.push_back(probe.substr(0, dash + 1) + std::to_string(n));
    testing_support::writeFile(leftovers.back(), "half a file");
  }

  ASSERT_TRUE(os::writeFileAtomically(target, "new"));
  EXPECT_EQ(testing_support::readFile(target), "new");
  for (const auto& leftover : leftovers) EXPECT_EQ(testing_support::readFile(leftover), "half a file");
}

TEST(AtomicFile, KeepsRequestedPermissions) {
  TempDir dir;
  const auto secret = dir / "key";
  ASSERT_TRUE(os::writeFileAtomically(secret, "k", 0600));
  const auto perms = std::filesystem::status(secret).permissions();
  EXPECT_EQ(perms & std::filesystem::perms::all, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}
