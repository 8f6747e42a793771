/*
 * Builds os::NamedMutex against lock files and lock folders laid out in a temp folder, then checks
 * its outcome and its error text. The table-driven test puts something at the lock path through
 * arrange, takes the mutex, and compares what it reports. The fixture tests unset XDG_RUNTIME_DIR
 * so that the lock moves to a per-user folder, and tamper with that folder first. Where the lock
 * goes depends on the environment, so the variables must be set before a path is asked for or a
 * mutex is built.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/os/single_instance.h"
#include "support/test_support.h"

namespace os = hvl::os;

using Outcome = os::NamedMutex::Outcome;
using testing_support::ScopedEnv;
using testing_support::TempDir;
namespace fs = std::filesystem;

namespace {

constexpr const char* mutexName = "Local\\$Vantrel_P3D$";

// Another process that holds the lock file until it is let go.
class LockHolder {
 public:
  // Forks a child that takes the lock and reports one byte through the ready pipe. The constructor
  // blocks on that byte, so once it returns the lock is either taken or held() is false, and no
  // sleep is needed.
  explicit LockHolder(const fs::path& lockFile) {
    int ready[2], release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      // Only async-signal-safe calls between fork and _exit.
      ::close(ready[0]);
      ::close(release[1]);
      // The child opens the file itself, so the flock belongs to a descriptor that only the child
      // has. It goes away when the child exits.
      const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT, 0600);
      const char ok = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? '1' : '0';
      if (::write(ready[1], &ok, 1) != 1) ::_exit(2);
      char c;
      // No byte is ever sent on this pipe. The read returns 0 when the parent closes its write
      // end, which works only because the child closed its own copy of that end above.
      while (::read(release[0], &c, 1) > 0) {}
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char ok = '0';
    // A child that dies before it writes gives a read of 0 bytes here instead of a hang, since the
    // parent has already closed its copy of the write end.
    held_ = ::read(ready[0], &ok, 1) == 1 && ok == '1';
    ::close(ready[0]);
  }
  ~LockHolder() { letGo(); }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  bool held() const { return held_; }
  // Closing the pipe ends the child, and waitpid returns only when it has exited, so the lock is
  // free on return. The -1 makes a second call, such as the destructor's, do nothing.
  void letGo() {
    if (release_ < 0) return;
    ::close(release_);
    release_ = -1;
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool held_ = false;
};

struct LockCase {
  const char* name;
  // Puts something where the lock file goes; may start a holder.
  std::function<void(const fs::path& lockFile, std::unique_ptr<LockHolder>& holder)> arrange;
  Outcome outcome;
  const char* reason;  // the end of the message for failed
  bool needsNonRoot = false;
};

const LockCase lockCases[] = {
    {"NothingThere", [](const fs::path&, auto&) {}, Outcome::owned, ""},
    {"LeftoverFileOfAnEndedRun", [](const fs::path& f, auto&) { testing_support::writeFile(f, ""); }, Outcome::owned,
     ""},
    {"HeldByAnotherProcess", [](const fs::path& f, auto& holder) { holder = std::make_unique<LockHolder>(f); },
     Outcome::heldElsewhere, ""},
    {"Folder", [](const fs::path& f, auto&) { fs::create_directory(f); }, Outcome::failed, ": it is a folder"},
    {"DanglingLink", [](const fs::path& f, auto&) { fs::create_symlink(f.parent_path() / "missing", f); },
     Outcome::failed, ": it is a symbolic link"},
    {"LinkToAFile",
     [](const fs::path& f, auto&) {
       // The content lets the test see whether the file behind the link was truncated or
       // rewritten.
       testing_support::writeFile(f.parent_path() / "target", "keep");
       fs::create_symlink(f.parent_path() / "target", f);
     },
     Outcome::failed, ": it is a symbolic link"},
    {"Fifo", [](const fs::path& f, auto&) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }, Outcome::failed,
     ": it is not a plain file"},
    {"FileWeCannotOpen",
     [](const fs::path& f, auto&) {
       testing_support::writeFile(f, "");
       fs::permissions(f, fs::perms::none);
     },
     Outcome::failed, ": Permission denied", true},
};

class LockFileCases : public ::testing::TestWithParam<LockCase> {};

}  // namespace

TEST_P(LockFileCases, OnlyALockHeldElsewhereMeansAnotherInstance) {
  const LockCase& c = GetParam();
  // Root opens a file of mode 000 all the same.
  if (c.needsNonRoot && ::geteuid() == 0) GTEST_SKIP() << "root opens any file";
  TempDir dir;
  ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path().string());
  // Must come after the ScopedEnv above, since the path is built from the variable.
  const fs::path lockFile = os::lockFileFor(mutexName);
  ASSERT_EQ(lockFile.parent_path(), dir.path());
  std::unique_ptr<LockHolder> holder;
  c.arrange(lockFile, holder);
  if (holder) {
    ASSERT_TRUE(holder->held());
  }

  {
    // Lives in its own block so that a lock it took is given up before the mutex is tried again
    // below.
    const os::NamedMutex mutex(mutexName);
    EXPECT_EQ(mutex.outcome(), c.outcome);
    // A failure must not count as a running instance: alreadyExisted is true for heldElsewhere
    // alone.
    EXPECT_EQ(mutex.alreadyExisted(), c.outcome == Outcome::heldElsewhere);
    if (c.outcome == Outcome::failed) {
      EXPECT_EQ(mutex.error(), "cannot open the lock file " + lockFile.string() + c.reason);
    } else {
      EXPECT_EQ(mutex.error(), "");
    }
  }
  // Nothing was followed or created through a link.
  EXPECT_FALSE(fs::exists(dir / "missing"));
  if (fs::exists(dir / "target")) {
    EXPECT_EQ(testing_support::readFile(dir / "target"), "keep");
  }
  // Once the other process is gone, the lock is free.
  if (holder) {
    holder->letGo();
    EXPECT_EQ(os::NamedMutex(mutexName).outcome(), Outcome::owned);
  }
}

INSTANTIATE_TEST_SUITE_P(SingleInstance, LockFileCases, ::testing::ValuesIn(lockCases),
                         [](const ::testing::TestParamInfo<LockCase>& info) { return std::string(info.param.name); });

// Without a runtime folder the lock lies in a folder of the user's own in the temp folder.
class PerUserLockFolder : public ::testing::Test {
 protected:
  // Declared first because the members below read its path in their initialisers, and members are
  // initialised in declaration order.
  TempDir temp;
  ScopedEnv tmpdir{"TMPDIR", temp.path().string()};
  ScopedEnv runtime{"XDG_RUNTIME_DIR", std::nullopt};
  // The effective user id ends the name, so user 1000 gets vntr-1000.
  const fs::path folder = temp / ("vntr-" + std::to_string(::geteuid()));

  void expectFailure(const std::string& message) const {
    const os::NamedMutex mutex(mutexName);
    EXPECT_EQ(mutex.outcome(), Outcome::failed);
    EXPECT_EQ(mutex.error(), message);
  }
};

TEST_F(PerUserLockFolder, IsMadeOwnerOnlyAndUsed) {
  EXPECT_EQ(os::lockFolder(), folder);
  {
    const os::NamedMutex first(mutexName);
    EXPECT_EQ(first.outcome(), Outcome::owned) << first.error();
    // The backslash of the mutex name cannot stay in a file name and turns into an underscore.
    EXPECT_EQ(first.lockFile(), folder / "Local_$Vantrel_P3D$.lock");
    struct stat st {};
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    // The first mutex is still alive here, so the lock keeps out a second one even within the same
    // process.
    EXPECT_TRUE(os::NamedMutex(mutexName).alreadyExisted());
  }
  // The folder stays and serves the next run.
  EXPECT_EQ(os::NamedMutex(mutexName).outcome(), Outcome::owned);
}

TEST_F(PerUserLockFolder, ARuntimeVariableThatNamesNoFolderFallsBackToIt) {
  ScopedEnv notAFolder("XDG_RUNTIME_DIR", (temp / "missing").string());
  EXPECT_EQ(os::lockFolder(), folder);
  EXPECT_EQ(os::NamedMutex(mutexName).outcome(), Outcome::owned);
}

TEST_F(PerUserLockFolder, PlantedAsALinkIsRefused) {
  // Another user's folder, linked where ours would be made.
  fs::create_directory(temp / "elsewhere");
  // The link leads to a usable folder, so following it would succeed. The refusal has to come from
  // looking at the link itself.
  fs::create_directory_symlink(temp / "elsewhere", folder);
  expectFailure("cannot open the lock folder " + folder.string() + ": it is a symbolic link");
  EXPECT_TRUE(fs::is_empty(temp / "elsewhere"));
}

TEST_F(PerUserLockFolder, OpenToOtherUsersIsRefused) {
  fs::create_directory(folder);
  fs::permissions(folder, fs::perms::all);
  expectFailure("cannot use the lock folder " + folder.string() + ": other users may write to it");
  EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(PerUserLockFolder, AFileInItsPlaceIsRefused) {
  testing_support::writeFile(folder, "");
  expectFailure("cannot open the lock folder " + folder.string() + ": it is not a folder");
}

TEST_F(PerUserLockFolder, OfAnotherUserIsRefused) {
  // Only root can give a folder away.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a folder of another user";
  fs::create_directory(folder);
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
  // The mode is already owner-only, so the owner is the one thing left to refuse.
  ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
  expectFailure("cannot use the lock folder " + folder.string() + ": it belongs to another user");
  EXPECT_TRUE(fs::is_empty(folder));
}

TEST(SingleInstance, ARuntimeFolderOpenToEveryoneIsRefused) {
  TempDir dir;
  // A runtime folder that exists but is open to others is an error. Unlike a missing one, it does
  // not lead to the per-user folder.
  fs::permissions(dir.path(), fs::perms::all);
  ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path().string());
  const os::NamedMutex mutex(mutexName);
  EXPECT_EQ(mutex.outcome(), Outcome::failed);
  EXPECT_EQ(mutex.error(), "cannot use the lock folder " + dir.path().string() + ": other users may write to it");
}
