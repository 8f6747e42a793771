/*
 * Tries the operating system helpers on real files in temporary folders, with environment
 * variables set for the length of a test. It covers the choice of the data folder, a named lock
 * that admits one holder, and files that are replaced as a whole. The writer and the clean-up are
 * tied together by the temporary name: it carries the writer's pid, and the clean-up removes a
 * temporary only when that process has ended.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/os/app_data.h"
#include "platform/os/atomic_file.h"
#include "platform/os/single_instance.h"
#include "support/test_support.h"

namespace os = hvl::os;

using testing_support::ScopedEnv;
using testing_support::TempDir;

TEST(AppData, FollowsTheEnvironmentInOrder) {
  struct Case {
    // nullopt leaves the variable unset, while an empty string sets it to nothing; for APPDATA
    // both mean that the next variable is asked.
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
    // All three are set for every case, so values from the machine running the test cannot decide
    // the result.
    ScopedEnv a("APPDATA", c.appData), x("XDG_CONFIG_HOME", c.xdg), h("HOME", c.home);
    EXPECT_EQ(os::appDataFolder(), std::filesystem::path(c.expected));
  }
}

TEST(SingleInstance, SecondHolderIsRefusedUntilTheFirstEnds) {
  TempDir dir;
  // Puts the lock files into the test's folder, away from those of a program that is really
  // running.
  ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path().string());
  {
    os::NamedMutex first("Local\\$Vantrel_P3D$");
    EXPECT_FALSE(first.alreadyExisted());
    EXPECT_EQ(first.lockFile().parent_path(), dir.path());
    // The backslash of the Windows name becomes an underscore and .lock is added, which keeps the
    // name a single file in the folder.
    EXPECT_EQ(first.lockFile().filename(), "Local_$Vantrel_P3D$.lock");
    // Both holders are in one process. The lock must therefore belong to the object: fcntl record
    // locks belong to the process and would let the second one in.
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
  // 12 is the length of the old text. A writer that truncated the file in place would change what
  // this descriptor reads. The zeroed buffer ends the string for the comparison below.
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
  // The next temporary names, as a crashed process with this pid left them:
  // "<name>.vntr-tmp-<pid>-<n>".
  const std::string probe = os::temporarySibling(target).string();
  const auto dash = probe.rfind('-');
  // Relies on the number growing by one with each name: a probe ending in 5 means that 6, 7 and 8
  // are blocked. Three in a row make the writer try more than one new name.
  const unsigned next = static_cast<unsigned>(std::stoul(probe.substr(dash + 1))) + 1;
  std::vector<std::filesystem::path> leftovers;
  for (unsigned n = next; n < next + 3; ++n) {
    leftovers.push_back(probe.substr(0, dash + 1) + std::to_string(n));
    testing_support::writeFile(leftovers.back(), "half a file");
  }

  ASSERT_TRUE(os::writeFileAtomically(target, "new"));
  EXPECT_EQ(testing_support::readFile(target), "new");
  // The writer steps past the leftovers; it neither overwrites nor deletes them.
  for (const auto& leftover : leftovers) EXPECT_EQ(testing_support::readFile(leftover), "half a file");
}

// The pid of a process that has ended.
pid_t endedProcess() {
  const pid_t child = ::fork();
  // _exit skips the exit handlers and buffered output that the child inherited from the test
  // program.
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  // The child has been waited for by now. Until then its pid would still exist as a zombie and
  // could count as a running process.
  return child;
}

TEST(AtomicFile, StaleTemporariesOfEndedProcessesGoAndEverythingElseStays) {
  TempDir dir;
  const std::string dead = std::to_string(endedProcess());
  // The parent is another process that is normally still running while the test does.
  const std::string live = std::to_string(::getppid());
  const auto file = [&](const std::string& name) {
    testing_support::writeFile(dir / name, "bytes");
    return dir / name;
  };
  // In name order, as removed is sorted below.
  const std::vector<std::filesystem::path> stale = {file("dbase.zip.vntr-tmp-" + dead + "-17"),
                                                    file("parameters.xml.vntr-tmp-" + dead + "-0")};
  // This process's own (a save in progress), a live process's and names that only look alike.
  const std::filesystem::path own = os::temporarySibling(dir / "settings.xml");
  testing_support::writeFile(own, "in progress");
  // The near misses each break one part of the pattern: another marker, a number that is not one,
  // no name in front, no number, text after the number, no pid. The first entry is written
  // already, so the loop below starts at 1 to keep its contents.
  const std::vector<std::string> kept = {
      own.filename().string(),
      "other.xml.vntr-tmp-" + live + "-0",
      "parameters.xml.tmp" + dead + "-0",
      "notes.vntr-tmp-" + dead + "-x",
      ".vntr-tmp-" + dead + "-0",
      "report.vntr-tmp-" + dead,
      "report.vntr-tmp-" + dead + "-0.txt",
      "report.vntr-tmp--0",
      "user.txt",
  };
  for (std::size_t i = 1; i < kept.size(); ++i) file(kept[i]);
  std::filesystem::create_directory(dir / ("folder.vntr-tmp-" + dead + "-0"));
  // The link's name fits and its target is a regular file, so it stays only if the link itself is
  // examined and not what it points to.
  std::filesystem::create_symlink(dir / "user.txt", dir / ("link.vntr-tmp-" + dead + "-0"));
  std::filesystem::create_directory(dir / "sub");
  file("sub/inner.xml.vntr-tmp-" + dead + "-0");

  std::vector<std::filesystem::path> removed = os::removeStaleTemporaries(dir.path());
  // Directory iteration has no fixed order.
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed, stale);
  for (const auto& gone : stale) EXPECT_FALSE(std::filesystem::exists(gone)) << gone;
  for (const auto& name : kept) EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
  EXPECT_TRUE(std::filesystem::is_directory(dir / ("folder.vntr-tmp-" + dead + "-0")));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / ("link.vntr-tmp-" + dead + "-0")));
  EXPECT_TRUE(std::filesystem::exists(dir / "sub" / ("inner.xml.vntr-tmp-" + dead + "-0"))) << "only the folder itself";
  EXPECT_EQ(testing_support::readFile(dir / "user.txt"), "bytes");
  EXPECT_TRUE(os::removeStaleTemporaries(dir / "missing").empty());
}

TEST(AtomicFile, TemporaryNamesAreKnownAsOursWithTheirPid) {
  // 0 is not a pid the name could carry, so the comparison below proves that the function filled
  // it in.
  long pid = 0;
  EXPECT_TRUE(os::isTemporarySiblingName(os::temporarySibling("/data/parameters.xml").filename().string(), &pid));
  EXPECT_EQ(pid, static_cast<long>(::getpid()));
  EXPECT_EQ(os::temporarySibling("/data/parameters.xml").parent_path(), std::filesystem::path("/data"));
  EXPECT_FALSE(os::isTemporarySiblingName("parameters.xml"));
  EXPECT_FALSE(os::isTemporarySiblingName("a.vntr-tmp-0-1")) << "no process has pid 0";
}

TEST(AtomicFile, KeepsRequestedPermissions) {
  TempDir dir;
  const auto secret = dir / "key";
  ASSERT_TRUE(os::writeFileAtomically(secret, "k", 0600));
  const auto perms = std::filesystem::status(secret).permissions();
  // The mask drops special bits such as setuid and compares the nine permission bits alone.
  EXPECT_EQ(perms & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}
