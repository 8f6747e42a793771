/*
 * Checks the program's log: its header line, the rotation of earlier logs at each start, the
 * prefixes of the writers, and the behaviour while it is closed, shared by threads or impossible
 * to create. The log uses file names relative to the working folder, so each test first moves into
 * a temporary one. Lines are written only between a start and a close.
 */
#include <gtest/gtest.h>

#include <thread>

#include "shell/errors.h"
#include "shell/log.h"
#include "shell_test_support.h"

using namespace hvl;
using testing_support::readCrlfLines;
using testing_support::readFile;
using testing_support::ScopedCwd;
using testing_support::TempDir;

namespace {
// "Www Mmm dd hh:mm:ss yyyy (utc) VNTR_P3D version 10.8.2 for Prepar3D v5/v6"
bool isHeader(const std::string& line) {
  const std::string tail = " (utc) VNTR_P3D version 10.8.2 for Prepar3D v5/v6";
  // The length is compared first, because substr(24) throws on a shorter line. The first 24
  // characters are the date.
  return line.size() == 24 + tail.size() && line.substr(24) == tail &&
         testing_support::hasShape(line.substr(0, 24), "Aaa Aaa 99 99:99:99 9999");
}
}  // namespace

// Each start moves Log0.txt to Log00.txt and Log.txt to Log0.txt before a new Log.txt begins, so
// after three starts the first run is found in Log00.txt.
TEST(Log, StartsWithTheHeaderAndKeepsTwoEarlierLogs) {
  TempDir dir;
  ScopedCwd cwd(dir.path());
  gf_startLog();
  gf_writeLog("first run");
  gf_closeLog();
  EXPECT_FALSE(std::filesystem::exists("Log0.txt"));
  EXPECT_FALSE(std::filesystem::exists("Log00.txt"));

  gf_startLog();
  gf_writeLog("second run");
  gf_closeLog();
  EXPECT_FALSE(std::filesystem::exists("Log00.txt"));
  EXPECT_EQ(readCrlfLines("Log0.txt").back(), "first run");

  gf_startLog();
  gf_closeLog();
  const auto current = readCrlfLines("Log.txt");
  ASSERT_EQ(current.size(), 1u);
  EXPECT_TRUE(isHeader(current[0])) << current[0];
  EXPECT_EQ(readCrlfLines("Log0.txt").back(), "second run");
  EXPECT_EQ(readCrlfLines("Log00.txt").back(), "first run");
}

// A line break inside a text starts a new log line, and the prefix goes only before the first
// part. A break at the end leaves an empty line, so "two\r\nlines\n" becomes three lines.
TEST(Log, WritersAndTheirPrefixes) {
  testing_support::LogFixture log;
  gf_writeLog("plain");
  gf_writeLogText(std::string("text"));
  gf_writeLogWarning("careful");
  gf_writeLogIndented("more");
  gf_writeLog("");
  gf_writeLog("\nNo match found for: ");
  gf_writeLogWarning("two\r\nlines\n");
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"plain", "text", "===> careful", "          more", "", "",
                                                   "No match found for: ", "===> two", "lines", ""}));
}

TEST(Log, LinesWhileClosedAreDropped) {
  TempDir dir;
  ScopedCwd cwd(dir.path());
  gf_writeLog("before the start");
  gf_startLog();
  gf_writeLog("kept");
  gf_closeLog();
  gf_writeLogWarning("after the end");
  const auto lines = readCrlfLines("Log.txt");
  // The header and the one line written while the log was open.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "kept");
}

TEST(Log, ConcurrentWritersNeverInterleaveWithinALine) {
  testing_support::LogFixture log;
  constexpr int threads = 8, perThread = 200;
  std::vector<std::thread> writers;
  for (int t = 0; t < threads; ++t)
    writers.emplace_back([t] {
      // Each thread repeats one letter of its own, so a line with two different letters would
      // prove that two writers got mixed.
      const std::string line(500, static_cast<char>('a' + t));
      for (int i = 0; i < perThread; ++i) (i % 2 ? gf_writeLogIndented(line) : gf_writeLog(line));
    });
  for (auto& w : writers) w.join();
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(threads * perThread));
  for (const auto& line : lines) {
    // Takes off the ten blanks of the indented writer, leaving the 500 letters.
    const std::string body = line.rfind("          ", 0) == 0 ? line.substr(10) : line;
    ASSERT_EQ(body.size(), 500u);
    EXPECT_EQ(body.find_first_not_of(body[0]), std::string::npos);
  }
}

// Rotation puts a 0 before the dot of the name, so a name without one has no place for it and the
// file stays as it is.
TEST(Log, RotationOfANameWithoutDotDoesNothing) {
  TempDir dir;
  ScopedCwd cwd(dir.path());
  testing_support::writeFile("Logfile", "x");
  gf_rotateFile("Logfile");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator()), 1);
}

TEST(Log, UnwritableLogIsSystemError40) {
  TempDir dir;
  const auto gone = dir / "gone";
  std::filesystem::create_directory(gone);
  ScopedCwd cwd(gone);
  std::filesystem::remove(gone);  // the working folder vanished: nothing can be created in it
  try {
    gf_startLog();
    FAIL() << "no throw";
  } catch (const SysErrorException& e) {
    EXPECT_STREQ(e.what(), "sys error 40: Failed to write file Log.txt");
  }
  gf_writeLog("dropped");  // still closed, no crash
}
