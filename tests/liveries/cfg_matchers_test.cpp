// The hand-written matchers against the regular expressions they stand for, on short lines, and
// on lines far longer than a recursive regular expression engine can take.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "liveries/aircraft_cfg.h"
#include "liveries/ivao_files.h"
#include "liveries/scan_reports.h"
#include "scan_test_support.h"
#include "shell/folder_helpers.h"
#include "shell/shell_test_support.h"
#include "shell/text_files.h"

using namespace hvl;
using namespace std::string_literals;

namespace {

std::string regexGroup(const std::regex& re, const std::string& text, std::size_t group) {
  std::smatch m;
  if (!std::regex_match(text, m, re)) return "<none>";
  return m[group].str();
}

std::string orNone(const std::string& s) { return s.empty() ? "<none>" : s; }

}  // namespace

TEST(CfgMatchers, KeyMatcherAgreesWithTheKeyPattern) {
  // The carriage return rows pin down how whitespace and line ends differ. In "title=a\r" the
  // trailing \s* takes the \r and the value is "a". In "title=\r x" the \s* after the equals sign
  // takes it and the value is "x". In "title=a\rb" the dot cannot cross it, so there is no match.
  // The s suffix on the row with \0 keeps the bytes from the NUL on, which a plain literal would
  // lose.
  const std::vector<std::string> lines = {"title=A",
                                          " Title = A b ",
                                          "title=",
                                          "title= ",
                                          "title =x\t",
                                          "TITLE=x",
                                          "titlex=y",
                                          "title=a\rb",
                                          "title=a\r",
                                          "\ttitle\v=\fx",
                                          "xtitle=y",
                                          "title=a=b",
                                          "title==b",
                                          "title=\x01",
                                          "title=\xC3\xB6",
                                          "title=a\nb",
                                          "title = \r\n",
                                          "  title",
                                          "title=\xC3\xA4 \r",
                                          "title=\0x"s,
                                          "title\t\t=\t\tvalue with  blanks\t\t",
                                          "ti tle=x",
                                          "title=\r x",
                                          "model=m",
                                          "models=m",
                                          "MODEL = m.2 ",
                                          "atc_parking_codes=AAL, BAW",
                                          "atc_parking_codes =",
                                          "sim=",
                                          "sim=f",
                                          "Sim=F ",
                                          "atc_id=N1;x"};
  for (const char* key : {"title", "model", "sim", "atc_parking_codes", "atc_id"}) {
    // Group 2 is the value. Ending it in \S leaves trailing blanks to the last \s*, so " Title = A
    // b " gives "A b" and "title= " gives no match. Only whitespace may stand between key and
    // equals sign, which keeps "models=m" from answering for "model".
    const std::regex re("\\s*(" + std::string(key) + ")\\s*=\\s*(.*\\S)\\s*",
                        std::regex::ECMAScript | std::regex::icase);
    for (const std::string& line : lines) {
      SCOPED_TRACE(std::string(key) + " on \"" + line + "\"");
      EXPECT_EQ(orNone(lf_matchCfgKey(line, key)), regexGroup(re, line, 2));
    }
  }
}

TEST(CfgMatchers, HeaderTestAgreesWithTheHeaderPattern) {
  const std::regex re("\\s*(\\[fltsim\\.)(\\d+)\\]\\s*", std::regex::ECMAScript | std::regex::icase);
  const std::vector<std::string> lines = {
      "[fltsim.0]",  " [FLTSIM.12] ",   "[fltsim.]",    "[fltsim.x]",  "[fltsim.2] //c", "[fltsim.2]\r", "x[fltsim.2]",
      "[fltsim.02]", "[fltsim.2]]",     "[Fltsim.3]\t", "[fltsim .3]", "\t[fLtSiM.7]",   "[General]",    "",
      "[FltSim.4",   "title=[FLTSIM.1]"};
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    const std::string expected = regexGroup(re, line, 2);
    const std::string got = lf_matchFltSimHeader(line);
    // The matcher goes further than the pattern here, so a failed match does not always mean an
    // empty answer. "[fltsim.x]" and "title=[FLTSIM.1]" hold a tag without a usable number and
    // give "10000". "[FltSim.4" gives an empty string, because the fallback knows only the
    // all-lower and all-upper spellings.
    if (expected != "<none>") {
      EXPECT_EQ(got, expected);
    } else {
      // No usable number: the marker exactly when one of the tags stands in the line.
      const bool tagged = line.find("[fltsim.") != std::string::npos || line.find("[FLTSIM.") != std::string::npos;
      EXPECT_EQ(got, tagged ? "10000" : "");
    }
  }
  // Kept out of the table because the rule above would expect "10000": the tag is in the line, but
  // the slashes before it must silence it.
  EXPECT_EQ(lf_matchFltSimHeader("//[fltsim.0]"), "");
  EXPECT_EQ(lf_matchFltSimHeader("//[FLTSIM.x]"), "");
}

TEST(CfgMatchers, IvaoTitleMatcherAgreesWithTheTitlePattern) {
  const std::vector<std::string> titles = {"B738 AAL American", "B738AAL",  "IVAO B738 AAL", "B738 aal",
                                           "b738 AAL",          "B738  AA", "B738 A_1x",     "B738\tDLH\rx",
                                           "B738 AA-",          "B738",     "B7381234",      "B738 \xC3\xA4\xC3\xA4x",
                                           "B738 \t BAW"};
  for (const char* type : {"B738", "b738"}) {
    // There is no leading \s* or wildcard, so the type must open the title and "IVAO B738 AAL"
    // fails. The blanks after the type are optional: "B7381234" gives "123". The code keeps the
    // case it has in the title, so "B738 aal" gives "aal".
    const std::regex re(std::string(type) + "\\s*(\\w\\w\\w).*$", std::regex::ECMAScript | std::regex::icase);
    for (const std::string& title : titles) {
      SCOPED_TRACE(std::string(type) + " on " + title);
      EXPECT_EQ(orNone(lf_matchIvaoAirline(title, type)), regexGroup(re, title, 1));
    }
  }
}

TEST(CfgMatchers, IvaoPathMatcherAgreesWithThePathPatternForEitherSeparator) {
  // The .+ needs at least one character before the first separator, so a path starting with
  // \IVAO_MTL fails. The dot before cfg takes any character but a line end: aircraftXcfg matches,
  // aircraft\rcfg does not. IVAO_IVAO_B738 gives "IVAO_B738", since only the first prefix stands
  // outside the group.
  const std::regex re(".+\\\\IVAO_MTL\\\\IVAO_(\\w+)\\\\aircraft.cfg$", std::regex::ECMAScript | std::regex::icase);
  const std::vector<std::string> paths = {
      "C:\\x\\IVAO_MTL\\IVAO_B738w\\aircraft.cfg", "\\IVAO_MTL\\IVAO_B738\\aircraft.cfg",
      "x\\IVAO_MTL\\IVAO_B738\\aircraft.cfg",      "x\\ivao_mtl\\ivao_b738\\AIRCRAFT.CFG",
      "x\\IVAO_MTL\\IVAO_B7-38\\aircraft.cfg",     "x\\IVAO_MTL\\IVAO_\\aircraft.cfg",
      "x\\IVAO_MTL\\IVAO_B738\\sim.cfg",           "x\\IVAO_MTL\\IVAO_B738\\aircraftXcfg",
      "x\\IVAO_MTL\\sub\\IVAO_B738\\aircraft.cfg", "x\\IVAO_MTL\\IVAO_IVAO_B738\\aircraft.cfg",
      "x\\XIVAO_MTL\\IVAO_B738\\aircraft.cfg",     "x\\IVAO_MTL\\xIVAO_B738\\aircraft.cfg",
      "ab\\IVAO_MTL\\IVAO_A320\\aircraft.cfg.bak", "a\\b\\IVAO_MTL\\IVAO_GLID_SH\\aircraft.cfg",
      "IVAO_MTL\\IVAO_B738\\aircraft.cfg",         "x\\IVAO_MTL\\IVAO_B738\\\\aircraft.cfg",
      "\r\\IVAO_MTL\\IVAO_B738\\aircraft.cfg",     "x\\IVAO_MTL\\IVAO_B738\\aircraft\rcfg"};
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const std::string expected = regexGroup(re, path, 1);
    EXPECT_EQ(orNone(lf_matchIvaoPath(path)), expected);
    // The pattern knows backslashes only, so the expected value comes from the original path and
    // the slashed copy must give the same answer.
    std::string slashed = path;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    EXPECT_EQ(orNone(lf_matchIvaoPath(slashed)), expected);
  }
}

// Expected values are written out by hand, because running the patterns on such lines could
// exhaust the stack.
TEST(CfgMatchers, LinesOfAHundredThousandCharactersAreMatchedCleanly) {
  const std::string longText(100000, 'a');
  EXPECT_EQ(lf_matchCfgKey("title=" + longText + "  ", "title"), longText);
  EXPECT_EQ(lf_matchCfgKey(" " + longText + "=x", "title"), "");
  const std::string digits(100000, '7');
  // The section number comes back as text, digit for digit, so its length is not bounded by an
  // integer type.
  EXPECT_EQ(lf_matchFltSimHeader("[fltsim." + digits + "]"), digits);
  // Without the closing bracket there is no number, yet the tag must still be found behind 100000
  // other characters.
  EXPECT_EQ(lf_matchFltSimHeader(longText + "[fltsim.1"), "10000");
  EXPECT_EQ(lf_matchIvaoAirline("B738 AAL" + longText, "B738"), "AAL");
  EXPECT_EQ(lf_matchIvaoPath("/" + longText + "/IVAO_MTL/IVAO_B738/aircraft.cfg"), "B738");
  EXPECT_EQ(lf_matchIvaoPath("/x/IVAO_MTL/IVAO_" + longText + "/aircraft.cfg"), longText);
}

TEST(CfgFileBounds, TheLineVectorIsReservedForTheLinesNotTheBytes) {
  testing_support::LogFixture log;
  // About 4 MB of letters in lines of 1 to 120 characters.
  std::string junk;
  // A fixed seed and unsigned arithmetic that wraps at 32 bits give the same file on every run.
  std::uint32_t seed = 12345;
  std::size_t lineFeeds = 0;
  while (junk.size() < 4u * 1024u * 1024u) {
    seed = seed * 1103515245u + 12345u;
    const std::size_t length = 1 + (seed >> 16) % 120;
    // Letters alone can form neither a section header nor a key, which the empty-file report at
    // the end relies on.
    for (std::size_t i = 0; i < length; ++i) junk += static_cast<char>('a' + (seed >> (i % 16)) % 26);
    junk += '\n';
    ++lineFeeds;
  }
  testing_support::writeFile("junk.cfg", junk);
  std::vector<std::string> lines;
  ASSERT_TRUE(lf_readCfgLines(encodingNoMark, "junk.cfg", lines));
  EXPECT_EQ(lines.size(), lineFeeds);
  // Reserved for the file's size this would be over four million entries.
  EXPECT_LE(lines.capacity(), lineFeeds + 1);

  scan_testing::setReferenceData();
  // Stands in for the caller that counts a task before starting it; the search lowers the count
  // once as it ends.
  workerCount = 1;
  EXPECT_TRUE(lf_searchLiveriesinFile(1, "junk.cfg").empty());
  EXPECT_EQ(workerCount.load(), 0);
  EXPECT_EQ(scan_testing::currentReports().emptyCfg, std::vector<std::string>{"junk.cfg"});
}

TEST(CfgFileBounds, FilesBeyondTheBoundsAreRefusedUnreadAndReported) {
  struct Case {
    const char* name;
    std::string file;
    std::uintmax_t sparseSize;  // a file of zero bytes this long, when not 0
    std::string bytes;
    bool refused;
    std::size_t lineCount;
    std::string line;
  };
  // Line feeds alone make exactly the allowed number of empty lines, so one more byte crosses the
  // bound.
  const std::string lf(maxCfgFileLines, '\n');
  const std::string lf16 = [&] {
    std::string s = "\xFF\xFE";
    // Counting up to and including the limit gives one line too many. Each line feed is two bytes
    // here, low byte first as the mark FF FE announces, and the s suffix keeps the zero byte.
    for (std::size_t i = 0; i <= maxCfgFileLines; ++i) s += "\n\0"s;
    return s;
  }();
  // The expected messages spell the limits out, so a change to either constant must be checked
  // against them. The last row has no line feed at all and therefore counts as one line.
  const Case cases[] = {
      {"as many lines as allowed", "a.cfg", 0, lf, false, maxCfgFileLines, ""},
      {"one line more", "b.cfg", 0, lf + "\n", true, 0, "b.cfg is not read: it holds more than 500000 lines"},
      {"one line more in UTF-16", "c.cfg", 0, lf16, true, 0, "c.cfg is not read: it holds more than 500000 lines"},
      {"larger than allowed", "d.cfg", maxCfgFileBytes + 1, "", true, 0, "d.cfg is not read: it is larger than 32 MB"},
      {"as large as allowed, one line", "e.cfg", maxCfgFileBytes, "", false, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::LogFixture log;
    // Reports outlive a case, and a line left by the one before would break the exact comparison
    // below.
    lf_clearScanLists();
    testing_support::writeFile(c.file, c.bytes);
    // The file must exist before it can be resized, hence the empty write first. Growing it fills
    // it with zero bytes without building 32 MB in memory.
    if (c.sparseSize != 0) std::filesystem::resize_file(c.file, c.sparseSize);
    std::vector<std::string> lines;
    EXPECT_EQ(lf_readCfgLines(gf_detectEncoding(c.file), c.file, lines), !c.refused);
    // A refused file must leave the vector empty, with no partial lines.
    EXPECT_EQ(lines.size(), c.lineCount);
    EXPECT_EQ(scan_testing::currentReports().invalidCfg,
              c.refused ? std::vector<std::string>{c.line} : std::vector<std::string>{});
  }
}
