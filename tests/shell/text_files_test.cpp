/*
 * Tests reading and writing of whole text files, from the detection of the encoding to the bytes
 * on disk. The reading tests write exact bytes, then compare the detected code, the lines
 * returned, the status line notice and the log, because a failure has to show up in the right one
 * of these places. Special files of the system stand in for disk errors: one that opens but cannot
 * be read, and one that opens but cannot be written. Log and status line carry over between reads,
 * so tests that check them set up a fresh log and reset the status line first.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <list>
#include <string>
#include <vector>

#include "platform/format.h"
#include "shell/status_line.h"
#include "shell/text_files.h"
#include "shell_test_support.h"

using namespace hvl;
using testing_support::readFile;
using testing_support::writeFile;

namespace {

const std::string bomLe = "\xFF\xFE";
const std::string bomBe = "\xFE\xFF";
const std::string bomUtf8 = "\xEF\xBB\xBF";

// Writes each code unit as two bytes and adds no byte order mark; callers put it in front. The
// letter a (0x0061) becomes 61 00 in little endian and 00 61 in big endian. Surrogates are not
// checked, which lets the malformed cases below pass lone ones through.
std::string utf16Bytes(std::u16string_view text, bool bigEndian) {
  std::string out;
  for (const char16_t c : text) {
    const char hi = static_cast<char>(c >> 8);
    const char lo = static_cast<char>(c & 0xFF);
    out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
  }
  return out;
}

// The lines every fixture of the encoding table holds: ASCII, Latin letters, an empty line and a
// character outside the BMP (a surrogate pair in UTF-16).
const std::vector<std::string> tableLines = {"abc", "\xC3\xA4\xC3\xB6", "", "x \xF0\x9D\x84\x9E"};
// The last character is the surrogate pair D834 DD1E here and the four bytes F0 9D 84 9E in the
// UTF-8 tables, so all tables decode to tableLines.
const std::u16string tableText16CrLf = u"abc\r\näö\r\n\r\nx \U0001D11E\r\n";
// Ends without a line end: the last line has to be returned all the same.
const std::u16string tableText16LfOpenEnd = u"abc\näö\n\nx \U0001D11E";
const std::string tableText8CrLf = "abc\r\n\xC3\xA4\xC3\xB6\r\n\r\nx \xF0\x9D\x84\x9E\r\n";
const std::string tableText8LfOpenEnd = "abc\n\xC3\xA4\xC3\xB6\n\nx \xF0\x9D\x84\x9E";

}  // namespace

TEST(TextFileEncodings, EveryEncodingGivesTheSameUtf8Lines) {
  struct Case {
    const char* name;
    std::string bytes;
    std::int32_t code;
  };
  const std::vector<Case> cases = {
      {"utf16 le, CR LF", bomLe + utf16Bytes(tableText16CrLf, false), encodingUtf16Le},
      {"utf16 be, CR LF", bomBe + utf16Bytes(tableText16CrLf, true), encodingUtf16Be},
      {"utf16 le, LF, open last line", bomLe + utf16Bytes(tableText16LfOpenEnd, false), encodingUtf16Le},
      {"utf16 be, LF, open last line", bomBe + utf16Bytes(tableText16LfOpenEnd, true), encodingUtf16Be},
      {"utf8 bom, CR LF", bomUtf8 + tableText8CrLf, encodingUtf8Mark},
      {"utf8 bom, LF, open last line", bomUtf8 + tableText8LfOpenEnd, encodingUtf8Mark},
      {"plain, CR LF", tableText8CrLf, encodingNoMark},
      {"plain, LF, open last line", tableText8LfOpenEnd, encodingNoMark},
  };
  testing_support::LogFixture log;
  gf_resetStatusLine();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = log.dir() / "in.txt";
    writeFile(file, c.bytes);
    EXPECT_EQ(gf_detectEncoding(file), c.code);
    std::vector<std::string> lines;
    EXPECT_TRUE(gf_readExtTextFileToStringVector(file, lines));
    EXPECT_EQ(lines, tableLines);
  }
  // Checked once after the loop, as log and status line collect over all cases: a valid file must
  // leave no trace in either.
  EXPECT_EQ(gf_statusLineSnapshot().noticeText, "");
  EXPECT_TRUE(log.lines().empty());
}

TEST(TextFileEncodings, ShortFiles) {
  struct Case {
    const char* name;
    std::string bytes;
    std::int32_t code;
    std::vector<std::string> lines;
  };
  // The edges differ by encoding. A UTF-16 mark alone gives no line, while a UTF-8 mark alone
  // gives one empty line. EF BB without its third byte already counts as the UTF-8 mark, yet a
  // single FF is plain text. Bytes without a mark are not validated, so E9 comes back unchanged
  // although it is not valid UTF-8 here.
  const std::vector<Case> cases = {
      {"empty", "", encodingNoMark, {}},
      {"one byte", "a", encodingNoMark, {"a"}},
      {"one byte FF", "\xFF", encodingNoMark, {"\xFF"}},
      {"two bytes", "ab", encodingNoMark, {"ab"}},
      {"ANSI bytes stay as they are", "caf\xE9\r\n", encodingNoMark, {"caf\xE9"}},
      {"utf16 mark alone", bomLe, encodingUtf16Le, {}},
      {"utf16 one line end", bomBe + utf16Bytes(u"\r\n", true), encodingUtf16Be, {""}},
      {"utf8 mark alone", bomUtf8, encodingUtf8Mark, {""}},
      {"utf8 mark cut short", "\xEF\xBB", encodingUtf8Mark, {""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::TempDir dir;
    const auto file = dir / "short.txt";
    writeFile(file, c.bytes);
    EXPECT_EQ(gf_detectEncoding(file), c.code);
    std::vector<std::string> lines;
    EXPECT_TRUE(gf_readExtTextFileToStringVector(file, lines));
    EXPECT_EQ(lines, c.lines);
  }
}

TEST(TextFileEncodings, MalformedUtf16IsRefusedWithTheNotice) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> keptLines;
  };
  // Lines completed before the bad unit stay in the vector although the call returns false; the
  // line holding a bad surrogate and everything after it are missing. In the odd-length case "de"
  // is kept too, because its own units are whole and only the byte after them is not.
  const std::vector<Case> cases = {
      {"lone high surrogate, le", bomLe + utf16Bytes(u"abc\r\nx\xD800y\r\nlast\r\n", false), {"abc"}},
      {"lone low surrogate, be", bomBe + utf16Bytes(u"abc\r\n\xDC00\r\n", true), {"abc"}},
      {"surrogate cut off at the end", bomLe + utf16Bytes(u"abc\r\n\xD834", false), {"abc"}},
      // The stray byte is half a code unit: the file is cut short, not whole.
      {"odd number of bytes", bomLe + utf16Bytes(u"abc\r\nde", false) + "f", {"abc", "de"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new log for each case, so that exactly one notice is expected below rather than a growing
    // list.
    testing_support::LogFixture log;
    gf_resetStatusLine();
    const auto file = log.dir() / "bad16.txt";
    writeFile(file, c.bytes);
    std::vector<std::string> lines;
    EXPECT_FALSE(gf_readExtTextFileToStringVector(file, lines));
    EXPECT_EQ(lines, c.keptLines);
    const std::string notice = "conversion from error from utf16 to utf8, code: 1113";
    EXPECT_EQ(gf_statusLineSnapshot().noticeText, notice);
    EXPECT_EQ(log.lines(), std::vector<std::string>{notice});
  }
}

TEST(TextFileEncodings, UnopenableFileGivesCodeFiveAndTheLogLine) {
  testing_support::LogFixture log;
  const auto missing = log.dir() / "no such file.txt";
  EXPECT_EQ(gf_detectEncoding(missing), encodingOpenFailed);
  std::vector<std::string> lines;
  EXPECT_FALSE(gf_readExtTextFileToStringVector(missing, lines));
  EXPECT_TRUE(lines.empty());
  const std::string line = hvl::format("cannot open file {} for character encoding, err: {}", missing.string(), ENOENT);
  // The same line appears twice because gf_detectEncoding logs it once when called directly and
  // once more through gf_readExtTextFileToStringVector.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{line, line}));
  for (const std::int32_t code : {encodingNoMark, encodingUtf16Le, encodingUtf16Be, encodingUtf8Mark})
    EXPECT_FALSE(gf_readTextByEncoding(code, missing, lines)) << code;
  // Log.txt exists and can be read, so the refusal here comes from the unknown code 4 and not from
  // the file.
  EXPECT_FALSE(gf_readTextByEncoding(4, log.dir() / "Log.txt", lines));
}

// A regular file that opens but fails on the first read: /proc/self/mem (EIO at address 0).
// Whatever was read of such a file is not the file.
TEST(TextFileReadErrors, ReadFailureAfterOpeningIsReportedAsFailure) {
  for (const std::filesystem::path& path : {std::filesystem::path{"/proc/self/mem"}}) {
    testing_support::LogFixture log;
    gf_resetStatusLine();
    SCOPED_TRACE(path.string());
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no " << path;

    std::vector<std::string> lines;
    EXPECT_FALSE(gf_readExtTextFileToStringVector(path, lines));
    // Taken before the next read, so the single entry belongs to gf_readExtTextFileToStringVector.
    const auto logged = log.lines();
    ASSERT_EQ(logged.size(), 1u);
    // rfind with position 0 tests only for a prefix: the rest of the message may vary.
    EXPECT_EQ(logged[0].rfind("gf_readExtTextFileToStringVector cannot read file " + path.string(), 0), 0u)
        << logged[0];

    lines.clear();
    EXPECT_FALSE(gf_readTextByEncoding(encodingUtf16Le, path, lines));
    EXPECT_EQ(gf_statusLineSnapshot().noticeText.rfind("conversion from error from utf16 to utf8: cannot read file", 0),
              0u)
        << gf_statusLineSnapshot().noticeText;

    TextFileReader reader;
    // Opening must succeed here; otherwise the next check would pass because of a failed open and
    // prove nothing about read errors.
    ASSERT_TRUE(reader.open(path));
    EXPECT_FALSE(reader.readLines(lines));
    // Lines already there must not make a failed read look like a file with lines.
    TextFile file{path, {"kept"}};
    EXPECT_EQ(file.readLines(4), nullptr);
  }
}

// A folder or a pipe is no file to read whole: every reader refuses it before opening it (a pipe
// without a writer would block the open for ever) and says why.
TEST(TextFileReadErrors, NonRegularFilesAreRefusedBeforeOpening) {
  struct Case {
    const char* name;
    std::string problem;
  };
  const std::vector<Case> cases = {{"folder", "it is a folder, not a file"}, {"pipe", "it is a pipe, not a file"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::LogFixture log;
    gf_resetStatusLine();
    const auto path = log.dir() / "in.txt";
    if (std::string(c.name) == "folder") {
      std::filesystem::create_directory(path);
    } else {
      // The pipe has no writer. A reader that opened it in blocking mode would hang the test
      // instead of failing it.
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    }
    const RegularFileCheck check = gf_checkRegularFile(path);
    // A refused path is neither regular nor missing: callers can tell a wrong kind of file from an
    // absent one, and problem holds the words for the log.
    EXPECT_FALSE(check.regular);
    EXPECT_FALSE(check.missing);
    EXPECT_EQ(check.problem, c.problem);

    const std::string encodingLine =
        hvl::format("cannot open file {} for character encoding: {}", path.string(), c.problem);
    const std::string readerLine = hvl::format("===> \"{}\" is not read: {}", path.string(), c.problem);
    EXPECT_EQ(gf_detectEncoding(path), encodingOpenFailed);
    // The entry already there shows that a refused read neither clears the vector nor adds to it.
    std::vector<std::string> lines{"kept"};
    EXPECT_FALSE(gf_readExtTextFileToStringVector(path, lines));
    for (const std::int32_t code : {encodingNoMark, encodingUtf16Le, encodingUtf16Be, encodingUtf8Mark})
      EXPECT_FALSE(gf_readTextByEncoding(code, path, lines)) << code;
    TextFileReader reader;
    EXPECT_FALSE(reader.open(path));
    EXPECT_FALSE(reader.readLines(lines));
    TextFile file{path, {}};
    EXPECT_EQ(file.readLines(4), nullptr);
    EXPECT_EQ(lines, std::vector<std::string>{"kept"});
    // Two lines come from the encoding detection, called directly and by the reading function. The
    // six reader lines follow from the four codes, the reader's open and the TextFile; readLines
    // on the reader that failed to open adds none.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{encodingLine, encodingLine, readerLine, readerLine, readerLine,
                                                     readerLine, readerLine, readerLine}));
    // A refusal goes to the log only, even for the UTF-16 codes, whose read errors do set the
    // notice.
    EXPECT_EQ(gf_statusLineSnapshot().noticeText, "");
  }
}

TEST(TextFileReadErrors, RegularFileCheckTellsFilesLinksAndMissingPaths) {
  testing_support::TempDir dir;
  writeFile(dir / "file.txt", "x");
  std::filesystem::create_symlink(dir / "file.txt", dir / "link.txt");
  std::filesystem::create_symlink(dir.path(), dir / "folder-link");
  const RegularFileCheck file = gf_checkRegularFile(dir / "file.txt");
  EXPECT_TRUE(file.regular);
  EXPECT_EQ(file.problem, "");
  // Links are followed: the answer describes the target, so a link to a file is regular and one to
  // a folder is reported as a folder.
  EXPECT_TRUE(gf_checkRegularFile(dir / "link.txt").regular);
  EXPECT_EQ(gf_checkRegularFile(dir / "folder-link").problem, "it is a folder, not a file");
  const RegularFileCheck missing = gf_checkRegularFile(dir / "none.txt");
  EXPECT_FALSE(missing.regular);
  EXPECT_TRUE(missing.missing);
  if (std::filesystem::exists("/dev/null")) {
    EXPECT_EQ(gf_checkRegularFile("/dev/null").problem, "it is a device, not a file");
  }
}

TEST(TextFileReader, ReadsLinesWithEitherLineEnd) {
  testing_support::TempDir dir;
  const auto file = dir / "list.txt";
  // Mixes both line ends, with an empty line in the middle and no line end after KJFK, so one file
  // covers every way a line can finish.
  writeFile(file, "EDDF,V155\r\nLOWW\n\r\nKJFK");
  const std::vector<std::string> expected = {"EDDF,V155", "LOWW", "", "KJFK"};
  {
    TextFileReader reader;
    ASSERT_TRUE(reader.open(file));
    std::vector<std::string> lines{"kept"};
    EXPECT_TRUE(reader.readLines(lines));
    // readLines appends, so a caller that reuses a vector must clear it first.
    EXPECT_EQ(lines.front(), "kept");
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), expected);
  }
  {
    // A second reader is opened because the first one has already read to the end of the file.
    TextFileReader reader;
    ASSERT_TRUE(reader.open(file));
    std::list<std::string> lines;
    EXPECT_TRUE(reader.readLinesToList(lines));
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end()), expected);
  }
  TextFileReader missing;
  EXPECT_FALSE(missing.open(dir / "missing.txt"));
  std::vector<std::string> none;
  // Reading from a reader whose open failed is allowed and returns false without adding lines.
  EXPECT_FALSE(missing.readLines(none));
  EXPECT_TRUE(none.empty());
}

TEST(TextFileReader, TextFileGivesItsLinesOrNull) {
  testing_support::TempDir dir;
  writeFile(dir / "empty.txt", "");
  writeFile(dir / "two.txt", "a\r\nb\r\n");

  TextFile empty{dir / "empty.txt", {}};
  // An empty file gives null just like a missing one, so a caller cannot tell the two apart by the
  // result.
  EXPECT_EQ(empty.readLines(10), nullptr);
  TextFile missing{dir / "missing.txt", {}};
  EXPECT_EQ(missing.readLines(10), nullptr);

  TextFile two{dir / "two.txt", {}};
  // The pointer leads to the object's own lines member, so it must not be used after the TextFile
  // is gone.
  const auto* lines = two.readLines(50);
  ASSERT_EQ(lines, &two.lines);
  EXPECT_EQ(*lines, (std::vector<std::string>{"a", "b"}));
  // The argument is room to reserve, not a limit: 50 is requested for a file of two lines.
  EXPECT_GE(two.lines.capacity(), 50u);
}

TEST(TextFileWriters, WriteTextAndLinesWithCrLf) {
  struct Case {
    const char* name;
    std::string text;
    bool withLineEnd;
    std::string bytes;
  };
  // The binary text is built with an explicit length of 6, since a plain literal would end at its
  // zero byte. It also shows that a lone line feed is not turned into CR LF here.
  const std::vector<Case> cases = {
      {"without line end", "0.9.5", false, "0.9.5"},
      {"with line end", "0.9.5", true, "0.9.5\r\n"},
      {"empty with line end", "", true, "\r\n"},
      // Zip entries (the installer) go through here: every byte stays as it is.
      {"binary stays byte for byte", std::string("MZ\n\0\r\xFF", 6), false, std::string("MZ\n\0\r\xFF", 6)},
  };
  testing_support::TempDir dir;
  const auto file = dir / "out.txt";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The old content is longer than each new text, so a writer that failed to truncate would
    // leave a tail behind.
    writeFile(file, "an older and longer content\r\n");
    EXPECT_TRUE(gf_writeTextFile(c.text, file, c.withLineEnd));
    EXPECT_EQ(readFile(file), c.bytes);
  }

  writeFile(file, "an older and longer content\r\nsecond\r\nthird\r\n");
  // An element may hold line feeds itself: the banner is one element but reads back as three
  // lines, an empty one, the text and another empty one.
  EXPECT_TRUE(gf_writeLines({"a", "", "\xC3\xA4", "\n*** banner ***\n"}, file));
  EXPECT_EQ(testing_support::readCrlfLines(file),
            (std::vector<std::string>{"a", "", "\xC3\xA4", "", "*** banner ***", ""}));
  // No lines still means a write: the old content goes and an empty file remains.
  EXPECT_TRUE(gf_writeLines({}, file));
  EXPECT_EQ(readFile(file), "");
}

TEST(TextFileWriters, FailuresAreReported) {
  testing_support::TempDir dir;
  const auto noFolder = dir / "missing" / "out.txt";
  EXPECT_FALSE(gf_writeTextFile("x", noFolder, true));
  EXPECT_FALSE(gf_writeLines({"x"}, noFolder));
  // The writers must not create missing folders on their own.
  EXPECT_FALSE(std::filesystem::exists(noFolder.parent_path()));

  // /dev/full opens but every write fails with ENOSPC, as a full disk does.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // With buffered output a text this short may fail only when it is flushed, so the result has to
  // cover that step as well.
  EXPECT_FALSE(gf_writeTextFile("x", "/dev/full", true));
  EXPECT_FALSE(gf_writeLines({"x"}, "/dev/full"));
}
