/*
 * Checks how the airports file is read, how an airport is looked up by code, and how the closest
 * airport and its nearest parking stand are chosen. Tests write input files, call the gf_
 * functions and compare both the results and the log lines. The shared state is airportList: a
 * completed read holds for the whole process, so tests that read the file need to start with it
 * unread, while others fill the list by hand. The last tests compare the indexed search with a
 * plain walk over thousands of positions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <numbers>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "platform/format.h"
#include "refdata/airports_database.h"
#include "refdata/closest_stand.h"
#include "shell/errors.h"
#include "shell/file_layout.h"
#include "shell/geometry.h"
#include "shell/shell_test_support.h"

using namespace hvl;
using testing_support::LogFixture;
using testing_support::writeFile;

namespace {

constexpr double feetPerNm = 6076.11549;
// One nautical mile is 1852 metres, so this is about 3.28084 feet.
constexpr double feetPerMetre = feetPerNm / 1852.0;
constexpr double pi = std::numbers::pi;

// Relative to the working folder; the same text appears in the expected log line and error
// messages, so it must match the program's own path.
const std::filesystem::path dbFile = std::filesystem::path("input") / "airports_p3d.xml";

std::string readLine(std::size_t count) { return hvl::format("{} airports read from \"{}\"", count, dbFile.string()); }

// Writes input/airports_p3d.xml in the working folder.
void writeAirportsFile(const std::string& xml) {
  std::filesystem::create_directories(dbFile.parent_path());
  writeFile(dbFile, xml);
}

// Writes the iata attribute even when it is empty; tests that need it absent write their XML by
// hand. Values are not escaped, so codes must not contain quotes, ampersands or angle brackets.
std::string airportElement(const AirportRecord& a) {
  return hvl::format("<airport code=\"{}\" iata=\"{}\" lat=\"{}\" lon=\"{}\" alt=\"{}\"/>\n", a.code, a.iata, a.lat,
                     a.lon, a.alt);
}

std::string airportsXml(const std::vector<AirportRecord>& airports) {
  std::string xml = "<?xml version=\"1.0\"?>\n<airports>\n";
  for (const AirportRecord& a : airports) xml += airportElement(a);
  return xml + "</airports>\n";
}

// Joins code and iata, so records sharing a code can still be told apart and their order checked.
std::vector<std::string> codesOf(const std::vector<AirportRecord>& list) {
  std::vector<std::string> codes;
  for (const AirportRecord& a : list) codes.push_back(a.code + "/" + a.iata);
  return codes;
}

// The what() of the standard conversion on that text.
std::string conversionError(const std::function<void()>& convert) {
  // The wording of these exceptions differs between standard libraries, so the expected text is
  // taken from a real failing conversion instead of being spelled out. If nothing is thrown, the
  // returned text makes the comparison fail.
  try {
    convert();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no error";
}

// The bearing is in radians, clockwise from north: pi / 2 is east. gf_destinationPoint takes feet,
// hence the conversion.
LatLon at(const LatLon& from, double bearing, double nm) { return gf_destinationPoint(from, bearing, nm * feetPerNm); }

// The farthest point on the bearing whose distance to the airport is still not above 5 nm.
LatLon atMostFiveNm(const LatLon& airport, double bearing) {
  // Going out exactly 5 nm and measuring back can give slightly more or less than 5 because of
  // rounding. Bisection on the measured distance finds the true edge: lo stays a distance that
  // measures at most 5 nm, and hi one that measures more.
  double lo = 4.99 * feetPerNm;
  double hi = 5.01 * feetPerNm;
  for (int i = 0; i < 100; ++i) {
    // Each pass halves the 0.02 nm gap; 100 passes are more than a double can resolve, so lo and
    // hi end up next to each other. The conditional picks which of the two variables receives mid.
    const double mid = (lo + hi) / 2.0;
    (gf_distanceNm(gf_destinationPoint(airport, bearing, mid), airport) <= 5.0 ? lo : hi) = mid;
  }
  return gf_destinationPoint(airport, bearing, lo);
}

// An airport parking file as the program writes it: three top-level elements, no root.
struct Stand {
  std::string id;
  LatLon position;
};
// The file is named after the airport code, which is how the search finds it. Tests choose the
// folder to check which one is looked at first.
void writeParkingFile(const std::filesystem::path& folder, const std::string& code, const std::vector<Stand>& stands) {
  std::filesystem::create_directories(folder);
  std::string xml =
      "<?xml version=\"1.0\"?>\n<meta>\n<info name=\"author\" value=\"VNTR_P3D\"/>\n</meta>\n"
      "<parameters>\n<parameter name=\"altitude\" value=\"100\"/>\n</parameters>\n<parkpositions>\n";
  for (const Stand& s : stands)
    xml += hvl::format("<parkpos id=\"{}\" latitude=\"{}\" longitude=\"{}\" radius=\"20.0\"/>\n", s.id, s.position.lat,
                       s.position.lon);
  writeFile(folder / (code + ".xml"), xml + "</parkpositions>\n");
}

// The plain walk over the whole list, for comparison with the indexed search.
struct Walk {
  // Both are indexes into the walked list. A neighbour exists only if a nearest was found and
  // later replaced.
  std::optional<std::size_t> nearest;
  std::optional<std::size_t> neighbour;
};
// Goes through the list in order and keeps the airport that was nearest before the last change as
// the neighbour. With distances 2, 1 and 1.5 nm the nearest is the second and the neighbour the
// first, although the third is nearer than the first.
Walk referenceWalk(const std::vector<AirportRecord>& list, const LatLon& position) {
  Walk walk;
  double best = 100.0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const double d = gf_distanceNm(position, {list[i].lat, list[i].lon});
    // The strict comparison with best keeps the earlier record on equal distances. A distance that
    // is not a number fails the first test, so such a record is passed over.
    if (d <= 5.0 && d < best) {
      walk.neighbour = walk.nearest;
      walk.nearest = i;
      best = d;
    }
  }
  return walk;
}

// Runs gf_closestAirport at every position and compares it with the plain walk: the same
// airport, and the same neighbour named in the log. Answers how many found an airport and
// how many had a neighbour.
std::pair<int, int> compareWithWalk(const LogFixture& log, const std::vector<LatLon>& positions) {
  // The walk uses this copy, and the line count taken next lets the log check below leave out the
  // line written when the file was read.
  const std::vector<AirportRecord> list = airportList;
  const std::size_t linesBefore = log.lines().size();
  std::vector<std::string> expectedLines;
  int found = 0;
  int withNeighbour = 0;
  for (const LatLon& p : positions) {
    const Walk walk = referenceWalk(list, p);
    const std::optional<AirportRecord> result = gf_closestAirport(p);
    if (!walk.nearest) {
      // Streaming result->code is fine here: the message is evaluated only when the expectation
      // fails, and then the result has a value.
      EXPECT_FALSE(result.has_value()) << gf_latLonText(p) << " found " << result->code;
      continue;
    }
    ++found;
    // No parking files here: the nearest always wins.
    EXPECT_EQ(result, list[*walk.nearest]) << gf_latLonText(p);
    if (walk.neighbour) {
      ++withNeighbour;
      expectedLines.push_back(
          hvl::format("Airport {} is closest, neighbour is {}", list[*walk.nearest].code, list[*walk.neighbour].code));
    }
  }
  // Compares all new lines at once, in the order of the positions. An extra line, a missing one or
  // a wrong neighbour fails here, even where the airport itself was right.
  const std::vector<std::string> lines = log.lines();
  EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(linesBefore), lines.end()),
            expectedLines);
  return {found, withNeighbour};
}

// The fields of one line of a CSV file with quoted fields ("" inside quotes is a quote).
std::vector<std::string> csvFields(const std::string& line) {
  // Starts with one empty field and adds another at each comma outside quotes, so n commas give n
  // + 1 fields, empty ones included. For example, "a,""b""",c gives the two fields a,"b" and c.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      // The doubled quote must be tested before the closing quote, otherwise the first of the pair
      // would end the field. The extra step of i skips the second one.
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        fields.back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      // Commas reach this branch only outside quotes; inside them they are ordinary text.
      fields.emplace_back();
    } else if (c != '\r') {
      fields.back() += c;
    }
  }
  return fields;
}

// input/airports_p3d.xml from the real airports table; answers the number of airports.
std::size_t writeRealAirportsFile() {
  std::ifstream csv(std::filesystem::path(VNTR_DATA_DIR) / "openflights" / "airports.csv");
  EXPECT_TRUE(csv.is_open());
  std::string line;
  std::getline(csv, line);
  // The columns are picked by index below, so a changed header has to fail here before values land
  // in the wrong attributes.
  EXPECT_EQ(csvFields(line),
            (std::vector<std::string>{"icao", "iata", "name", "latitude", "longitude", "altitude_ft", "country"}));
  pugi::xml_document document;
  pugi::xml_node airports = document.append_child("airports");
  std::size_t count = 0;
  while (std::getline(csv, line)) {
    if (line.empty() || line == "\r") continue;
    const std::vector<std::string> f = csvFields(line);
    // Google Test's ASSERT macros cannot be used in a function that returns a value, so the row is
    // reported and then skipped to avoid indexing past its end.
    EXPECT_EQ(f.size(), 7u) << line;
    if (f.size() != 7) continue;
    // Building the document through pugixml takes care of escaping. Coordinates are passed on as
    // the table's own text, with no rounding on the way.
    pugi::xml_node airport = airports.append_child("airport");
    airport.append_attribute("code") = f[0].c_str();
    airport.append_attribute("iata") = f[1].c_str();
    airport.append_attribute("lat") = f[3].c_str();
    airport.append_attribute("lon") = f[4].c_str();
    airport.append_attribute("alt") = f[5].c_str();
    ++count;
  }
  std::filesystem::create_directories(dbFile.parent_path());
  EXPECT_TRUE(document.save_file(dbFile.c_str()));
  return count;
}

}  // namespace

// ---- reading ----

TEST(AirportsDatabase, ReadsSortsStablyAndLogs) {
  // The input mixes an element that is not an airport, a record without iata, a code that occurs
  // three times and a lower-case code. Six records must remain.
  LogFixture log;
  writeAirportsFile(
      "<?xml version=\"1.0\"?>\n<airports>\n"
      "<airport code=\"LOWW\" iata=\"VIE\" lat=\"48.110298\" lon=\"16.5697\" alt=\"600\"/>\n"
      "<comment text=\"skipped\"/>\n"
      "<airport code=\"EDDF\" iata=\"FRA\" lat=\"50.033333\" lon=\"8.570556\" alt=\"364.7\"/>\n"
      "<airport code=\"EDDF\" iata=\"XX1\" lat=\"1\" lon=\"2\" alt=\"3\"/>\n"
      "<airport code=\"AAAA\" lat=\"-1.5\" lon=\"-179.25\" alt=\"-12\"/>\n"
      "<airport code=\"EDDF\" iata=\"XX2\" lat=\"4\" lon=\"5\" alt=\"6\"/>\n"
      "<airport code=\"aaaa\" iata=\"LOW\" lat=\"0\" lon=\"0\" alt=\"0\"/>\n"
      "</airports>\n");

  EXPECT_TRUE(gf_readAirports());

  // Byte order puts upper case before lower case; equal codes keep the file's order.
  EXPECT_EQ(codesOf(airportList),
            (std::vector<std::string>{"AAAA/", "EDDF/FRA", "EDDF/XX1", "EDDF/XX2", "LOWW/VIE", "aaaa/LOW"}));
  // The altitude is converted through float, so 364.7 becomes the nearest float widened to double;
  // comparing with the plain double 364.7 would fail.
  EXPECT_EQ(airportList[1], (AirportRecord{"EDDF", "FRA", 50.033333, 8.570556, static_cast<double>(364.7f)}));
  EXPECT_EQ(airportList[0], (AirportRecord{"AAAA", "", -1.5, -179.25, -12.0}));
  // The list stays in memory for the whole run, so the reader gives back the spare capacity left
  // from growing it.
  EXPECT_EQ(airportList.capacity(), airportList.size());
  EXPECT_EQ(log.lines(), std::vector<std::string>{readLine(6)});

  // Once per process: a second call neither reads nor logs.
  std::filesystem::remove(dbFile);
  // With the file deleted, a second read would throw, so success shows that the call did not touch
  // the disk.
  EXPECT_TRUE(gf_readAirports());
  EXPECT_EQ(airportList.size(), 6u);
  EXPECT_EQ(log.lines().size(), 1u);
}

TEST(AirportsDatabase, ManyDuplicatesKeepTheFileOrder) {
  LogFixture log;
  // Enough records that a sort which is not stable would reorder equal codes.
  const std::vector<std::string> codes = {"LOWW", "EDDF", "KJFK", "EDDM", "AAAA", "EDDF"};
  std::vector<AirportRecord> records;
  // The standard fixes the output of mt19937 for a given seed, so every run builds the same
  // records. The iata is the three-digit file position, 000 to 199, which makes text order equal
  // to file order.
  std::mt19937 random(5);
  for (int i = 0; i < 200; ++i)
    records.push_back({codes[random() % codes.size()], hvl::format("{:03}", i), 0.0, 0.0, 0.0});
  writeAirportsFile(airportsXml(records));
  ASSERT_TRUE(gf_readAirports());
  ASSERT_EQ(airportList.size(), records.size());
  for (std::size_t i = 1; i < airportList.size(); ++i) {
    const AirportRecord& a = airportList[i - 1];
    const AirportRecord& b = airportList[i];
    // Within one code a rising iata means the file order was kept; between codes only the code
    // decides.
    EXPECT_TRUE(a.code < b.code || (a.code == b.code && a.iata < b.iata)) << i;
  }
  for (const std::string& code : codes) {
    // Searches the unsorted records, so this is the first record with that code in the file, and
    // the lookup must return the same one.
    const auto first =
        std::find_if(records.begin(), records.end(), [&](const AirportRecord& r) { return r.code == code; });
    EXPECT_EQ(gf_findAirport(code), *first) << code;
  }
}

TEST(AirportsDatabase, AnEmptyFileReadsNoAirportsOnce) {
  LogFixture log;
  writeAirportsFile("<airports/>");
  // False means that no airports are available, not that the read failed. The empty read still
  // counts as done, so the file written next is ignored and only one log line appears.
  EXPECT_FALSE(gf_readAirports());
  writeAirportsFile(airportsXml({{"EDDF", "FRA", 50.0, 8.5, 364.0}}));
  EXPECT_FALSE(gf_readAirports());
  EXPECT_TRUE(airportList.empty());
  EXPECT_EQ(log.lines(), std::vector<std::string>{readLine(0)});
}

TEST(AirportsDatabase, FailuresRaiseUserError88AndLeaveTheListUnread) {
  // Takes pugixml's own description for the same text, so the test does not depend on that
  // library's wording.
  const auto parseError = [](const std::string& xml) {
    pugi::xml_document document;
    return std::string(document.load_string(xml.c_str()).description());
  };
  const std::string missingFile = [] {
    pugi::xml_document document;
    return std::string(document.load_file("no such file.xml").description());
  }();
  const std::string good =
      "<airport code=\"LOWW\" iata=\"VIE\" lat=\"48.1\" lon=\"16.5\" alt=\"600\"/>"
      "<airport code=\"EDDF\" iata=\"FRA\" lat=\"50.0\" lon=\"8.5\" alt=\"364\"/>";
  struct Case {
    const char* name;
    std::optional<std::string> file;  // nullopt: no file
    std::string failure;
    std::vector<std::string> left;  // codes left in the list, in file order
  };
  // Records are added as they are converted and sorted only at the end. A bad third record
  // therefore leaves the first two in file order, LOWW before EDDF, while a bad first record or a
  // file that cannot be parsed leaves none. 1e40 exceeds the float range, which ends near 3.4e38,
  // and 1e400 exceeds that of a double.
  const std::vector<Case> cases = {
      {"missing alt",
       "<airports>" + good + "<airport code=\"KJFK\" lat=\"40\" lon=\"-73\"/></airports>",
       conversionError([] { (void)std::stof(""); }),
       {"LOWW/VIE", "EDDF/FRA"}},
      {"non-numeric lat",
       "<airports>" + good + "<airport code=\"KJFK\" lat=\"north\" lon=\"-73\" alt=\"13\"/></airports>",
       conversionError([] { (void)std::stod("north"); }),
       {"LOWW/VIE", "EDDF/FRA"}},
      {"non-numeric lon",
       "<airports><airport code=\"KJFK\" lat=\"40\" lon=\"\" alt=\"13\"/>" + good + "</airports>",
       conversionError([] { (void)std::stod(""); }),
       {}},
      {"alt out of float range",
       "<airports>" + good + "<airport code=\"KJFK\" lat=\"40\" lon=\"-73\" alt=\"1e40\"/></airports>",
       conversionError([] { (void)std::stof("1e40"); }),
       {"LOWW/VIE", "EDDF/FRA"}},
      {"lat out of double range",
       "<airports>" + good + "<airport code=\"KJFK\" lat=\"1e400\" lon=\"-73\" alt=\"1\"/></airports>",
       conversionError([] { (void)std::stod("1e400"); }),
       {"LOWW/VIE", "EDDF/FRA"}},
      {"broken XML",
       "<airports>" + good + "<airport code=",
       dbFile.string() + " not loaded " + parseError("<airports>" + good + "<airport code="),
       {}},
      {"no file", std::nullopt, dbFile.string() + " not loaded " + missingFile, {}},
      {"no airports element", "<airport_list>" + good + "</airport_list>", dbFile.string() + " not found", {}},
      {"airports not at the top", "<root><airports>" + good + "</airports></root>", dbFile.string() + " not found", {}},
  };
  LogFixture log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removing a file that is not there is no error, so this also works for the first case and
    // after the one without a file.
    std::filesystem::remove(dbFile);
    if (c.file) writeAirportsFile(*c.file);
    try {
      gf_readAirports();
      ADD_FAILURE() << "no exception";
    } catch (const UserErrorException& e) {
      // Builds the expected message through the exception class itself, so only the number 88 and
      // the failure text are fixed here.
      EXPECT_STREQ(e.what(), UserErrorException(88, c.failure).what());
    }
    // Several cases expect an empty list right after one that left two records, which shows that
    // each attempt clears the list before loading.
    EXPECT_EQ(codesOf(airportList), c.left);
  }
  EXPECT_TRUE(log.lines().empty());

  // A folder in the file's place is refused before the parser sizes a buffer for it.
  std::filesystem::remove(dbFile);
  // Creates only the last path level; the input folder already exists from the cases above.
  std::filesystem::create_directory(dbFile);
  try {
    gf_readAirports();
    ADD_FAILURE() << "no exception";
  } catch (const UserErrorException& e) {
    EXPECT_STREQ(e.what(), UserErrorException(88, dbFile.string() + " not loaded it is a folder, not a file").what());
  }
  // The folder must go before the repaired file can be written under the same name. It is empty,
  // so a plain remove is enough.
  std::filesystem::remove(dbFile);

  // Not marked as read: the next call reads the repaired file, without the records an
  // earlier failed read left behind.
  writeAirportsFile("<airports>" + good + "</airports>");
  EXPECT_TRUE(gf_readAirports());
  EXPECT_EQ(codesOf(airportList), (std::vector<std::string>{"EDDF/FRA", "LOWW/VIE"}));
  EXPECT_EQ(log.lines(), std::vector<std::string>{readLine(2)});
}

TEST(AirportsDatabase, LoadAirportListReadsAnyFileRepeatedly) {
  LogFixture log;
  const std::filesystem::path file = log.dir() / "other.xml";
  writeFile(file, airportsXml({{"LOWW", "VIE", 48.1, 16.5, 600.0}, {"EDDF", "FRA", 50.0, 8.5, 364.0}}));
  std::vector<AirportRecord> list;
  // The second pass passes in a filled list; two codes instead of four show that loading replaces
  // the contents rather than appending.
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(lf_loadAirportList(file, list));
    EXPECT_EQ(codesOf(list), (std::vector<std::string>{"EDDF/FRA", "LOWW/VIE"}));
    EXPECT_EQ(list.capacity(), list.size());
  }
  // The program's list and the log are not touched.
  EXPECT_TRUE(airportList.empty());
  EXPECT_TRUE(log.lines().empty());
}

// ---- lookup by code ----

TEST(AirportsDatabase, FindAirportMatchesTheCodeExactly) {
  LogFixture log;
  writeAirportsFile(airportsXml({{"LOWW", "VIE", 48.1, 16.5, 600.0},
                                 {"EDDF", "FRA", 50.0, 8.5, 364.0},
                                 {"EDDM", "MUC", 48.3, 11.7, 1487.0},
                                 {"EDDF", "DUP", 1.0, 2.0, 3.0},
                                 {"KJFK", "JFK", 40.6, -73.7, 13.0}}));
  // Before the read the lookup answers with no airport instead of reading the file itself or
  // throwing.
  EXPECT_FALSE(gf_findAirport("EDDF").has_value());  // not read yet
  ASSERT_TRUE(gf_readAirports());
  struct Case {
    std::string code;
    std::optional<std::string> iata;
  };
  // Besides the hits, the codes probe the edges of a search in sorted order: AAAA and the empty
  // code lie before the first record, ZZZZ after the last, EDDG between two, and EDD and EDDFX
  // differ from a stored code only in length.
  const std::vector<Case> cases = {
      {"EDDF", "FRA"},                                    // of two records with one code, the file's first
      {"EDDM", "MUC"}, {"KJFK", "JFK"}, {"LOWW", "VIE"},  // the last one
      {"eddf", {}},    {"EDD", {}},     {"EDDFX", {}},   {"EDDG", {}}, {"", {}}, {"ZZZZ", {}}, {"AAAA", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const std::optional<AirportRecord> found = gf_findAirport(c.code);
    // Stops here on a mismatch, because the check below dereferences the expected iata whenever a
    // record was found.
    ASSERT_EQ(found.has_value(), c.iata.has_value());
    if (found) {
      EXPECT_EQ(found->code, c.code);
      EXPECT_EQ(found->iata, *c.iata);
    }
  }
}

TEST(AirportsDatabase, FindAirportSearchesAListNotReadFromTheFile) {
  // Filled by hand, unsorted, as a failed read leaves it.
  airportList = {{"LOWW", "VIE", 48.1, 16.5, 600.0}, {"EDDF", "FRA", 50.0, 8.5, 364.0}, {"EDDF", "DUP", 1, 2, 3}};
  // LOWW stands before EDDF here, so a search that relied on sorted order could miss a record. Of
  // the two EDDF records, the first in the list counts.
  EXPECT_EQ(gf_findAirport("EDDF")->iata, "FRA");
  EXPECT_EQ(gf_findAirport("LOWW")->iata, "VIE");
  EXPECT_FALSE(gf_findAirport("KJFK").has_value());
}

// ---- closest airport ----

TEST(AirportsDatabase, ClosestAirportFindsFiveNmButNotMore) {
  struct Case {
    const char* name;
    LatLon airport;
    double bearing;
  };
  // 89.95 degrees is 3 nm from the pole, so going 5 nm north passes over it and comes down on the
  // other side. At longitude 179.99 the date line is about 0.6 nm away, so the longitude changes
  // sign on the way.
  const std::vector<Case> cases = {
      {"north", {50.0, 8.0}, 0.0},
      {"south-west", {50.0, 8.0}, 3.9},
      {"east over the date line", {-17.0, 179.99}, pi / 2},
      {"west over the date line", {-17.0, -179.99}, 3 * pi / 2},
      {"over the north pole", {89.95, 10.0}, 0.0},
      {"around the south pole", {-90.0, 0.0}, 1.0},
      {"at the equator", {0.0, 0.0}, pi},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set by hand (the file is read once per process): the search walks the list.
    const LatLon within = atMostFiveNm(c.airport, c.bearing);
    // The two assertions guard the test itself: the point has to lie within 5 nm and within a
    // billionth of the limit, otherwise the search would not be tested at the edge.
    const double distance = gf_distanceNm(within, c.airport);
    ASSERT_LE(distance, 5.0);
    ASSERT_GT(distance, 5.0 - 1e-9);
    airportList = {{"EDDF", "FRA", c.airport.lat, c.airport.lon, 364.0}};
    EXPECT_EQ(gf_closestAirport(within), airportList[0]);
    EXPECT_FALSE(gf_closestAirport(at(c.airport, c.bearing, 5.01)).has_value());
  }
}

TEST(AirportsDatabase, ClosestAirportFindsFiveNmButNotMoreThroughTheIndex) {
  LogFixture log;
  const std::vector<LatLon> airports = {{50.0, 8.0},   {-17.0, 179.99}, {-16.0, -179.99},
                                        {89.95, 10.0}, {-90.0, 0.0},    {0.0, 0.0}};
  // The codes A000 to A005 follow the order of the places. The places lie far more than 10 nm
  // apart, so a position can be in reach of only one airport, and anything beyond its edge must
  // find none.
  std::vector<AirportRecord> records;
  for (std::size_t i = 0; i < airports.size(); ++i)
    records.push_back({hvl::format("A{:03}", i), "", airports[i].lat, airports[i].lon, 0.0});
  writeAirportsFile(airportsXml(records));
  ASSERT_TRUE(gf_readAirports());
  for (const AirportRecord& airport : records) {
    // Eight directions around each airport, including the four main ones, so the search has to
    // look past every side of whatever area it picks out.
    for (const double bearing : {0.0, 1.0, pi / 2, 2.5, pi, 4.0, 3 * pi / 2, 5.5}) {
      SCOPED_TRACE(airport.code + hvl::format(" bearing {}", bearing));
      const LatLon within = atMostFiveNm({airport.lat, airport.lon}, bearing);
      EXPECT_EQ(gf_closestAirport(within), airport);
      const LatLon beyond = at({airport.lat, airport.lon}, bearing, 5.01);
      EXPECT_FALSE(gf_closestAirport(beyond).has_value());
    }
  }
}

TEST(AirportsDatabase, ClosestAirportKeepsTheSmallerCodeOnEqualDistances) {
  LogFixture log;
  // Mirror images across the equator are exactly equally far from a point on it.
  writeAirportsFile(airportsXml({{"SBBB", "", 0.05, 30.0, 0.0},
                                 {"SAAA", "", -0.05, 30.0, 0.0},
                                 {"TBBB", "", -0.03, 60.0, 0.0},
                                 {"TAAA", "", 0.03, 60.0, 0.0}}));
  // File order and hemisphere both differ from code order: the expected winner lies south of the
  // equator in the first pair and north in the second. Only the sorted codes can explain both
  // results.
  ASSERT_TRUE(gf_readAirports());
  struct Case {
    LatLon position;
    std::string expected;
  };
  for (const Case& c : {Case{{0.0, 30.0}, "SAAA"}, Case{{0.0, 60.0}, "TAAA"}}) {
    SCOPED_TRACE(c.expected);
    // The tie must be exact to the last bit; with a tiny difference the nearer airport would win
    // and the code order would go untested.
    ASSERT_EQ(gf_distanceNm(c.position, {0.05, 30.0}), gf_distanceNm(c.position, {-0.05, 30.0}));
    ASSERT_EQ(gf_distanceNm(c.position, {0.03, 60.0}), gf_distanceNm(c.position, {-0.03, 60.0}));
    EXPECT_EQ(gf_closestAirport(c.position)->code, c.expected);
  }
  // The later one never replaced the first: no neighbour to compare.
  EXPECT_EQ(log.lines().size(), 1u);
}

TEST(AirportsDatabase, ClosestAirportNeighbourIsTheNearestItReplaced) {
  const LatLon user{47.0, 11.0};
  struct Place {
    std::string code;
    double nm;
    double bearing;
  };
  struct Case {
    const char* name;
    std::vector<Place> airports;
    std::string nearest;    // empty: none
    std::string neighbour;  // empty: none
  };
  // The neighbour is the airport that was nearest just before the final one, not the second
  // nearest. With distances 3, 2 and 1 nm it is the one at 2; with only one airport, or the
  // nearest first in the list, there is none and nothing is logged.
  const std::vector<Case> cases = {
      {"one airport", {{"EAAA", 3.0, 0.0}}, "EAAA", ""},
      {"nearer one later in code order", {{"EAAA", 2.0, 0.0}, {"EBBB", 1.0, pi}}, "EBBB", "EAAA"},
      {"nearer one earlier in code order", {{"EAAA", 1.0, 0.0}, {"EBBB", 2.0, pi}}, "EAAA", ""},
      {"a farther one after the nearest is no neighbour",
       {{"EAAA", 2.0, 0.0}, {"EBBB", 1.0, pi}, {"ECCC", 1.5, 2.0}},
       "EBBB",
       "EAAA"},
      {"the last replaced one", {{"EAAA", 3.0, 0.0}, {"EBBB", 2.0, pi}, {"ECCC", 1.0, 2.0}}, "ECCC", "EBBB"},
      {"one beyond 5 nm is never nearest", {{"EAAA", 5.5, 0.0}, {"EBBB", 2.0, pi}, {"ECCC", 1.0, 2.0}}, "ECCC", "EBBB"},
      {"none within 5 nm", {{"EAAA", 5.5, 0.0}, {"EBBB", 7.0, pi}}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new log for each case, because the expected lines are compared with the whole log.
    LogFixture log;
    airportList.clear();
    for (const Place& p : c.airports) {
      const LatLon position = at(user, p.bearing, p.nm);
      airportList.push_back({p.code, "", position.lat, position.lon, 0.0});
    }
    const std::optional<AirportRecord> result = gf_closestAirport(user);
    EXPECT_EQ(result ? result->code : "", c.nearest);
    const std::vector<std::string> expected =
        c.neighbour.empty()
            ? std::vector<std::string>{}
            : std::vector<std::string>{hvl::format("Airport {} is closest, neighbour is {}", c.nearest, c.neighbour)};
    EXPECT_EQ(log.lines(), expected);
  }
}

TEST(AirportsDatabase, ClosestAirportAsksTheStandsWhenThereIsANeighbour) {
  // EBBB is the nearest (1 nm), EAAA (2 nm) the neighbour it replaced.
  const LatLon user{47.0, 11.0};
  const LatLon eaaa = at(user, 0.0, 2.0);
  const LatLon ebbb = at(user, pi, 1.0);
  // Stand distances are given in metres from the user, to match the log line: metres(100, 1.0)
  // lies about 328 feet away.
  const auto metres = [&](double m, double bearing) { return gf_destinationPoint(user, bearing, m * feetPerMetre); };
  struct File {
    std::filesystem::path folder;
    std::string code;
    std::vector<Stand> stands;
  };
  struct Case {
    const char* name;
    std::vector<File> files;
    std::string expected;
    std::string standLine;  // the line of a neighbour that wins; empty: none
  };
  const std::string closest = "Airport EBBB is closest, neighbour is EAAA";
  // The neighbour wins only if its nearest stand is strictly nearer than that of the nearest
  // airport. An airport without a usable stand counts as 100 nm: a neighbour's stand at 4000 m,
  // about 2.2 nm, then wins, while one at 100.5 nm leaves both at 100 and the nearest airport
  // stays. In the last case T1 at 2000 m counts and O1 at 10 m does not, so B1 at 1000 m keeps
  // EBBB.
  const std::vector<Case> cases = {
      {"no parking files", {}, "EBBB", ""},
      {"the neighbour's stand is nearer",
       {{myThirdpartyFolder, "EAAA", {{"S1", metres(100, 1.0)}}}, {myOrbxFolder, "EBBB", {{"G7", metres(300, 2.0)}}}},
       "EAAA",
       "Airport EBBB is closest, but stand S1 at neighbouring airport EAAA is closest at 100 meters ..."},
      {"equal stand distances keep the nearest",
       {{myThirdpartyFolder, "EAAA", {{"S1", metres(100, 1.0)}}},
        {myThirdpartyFolder, "EBBB", {{"G7", metres(100, 1.0)}}}},
       "EBBB",
       ""},
      {"the nearest's stand is nearer",
       {{myThirdpartyFolder, "EAAA", {{"S1", metres(100, 1.0)}}},
        {myThirdpartyFolder, "EBBB", {{"G7", metres(50, 2.0)}}}},
       "EBBB",
       ""},
      {"the nearest without a file counts 100 nm",
       {{myOrbxFolder, "EAAA", {{"S1", metres(4000, 1.0)}}}},
       "EAAA",
       "Airport EBBB is closest, but stand S1 at neighbouring airport EAAA is closest at 4000 meters ..."},
      {"stands 100 nm away count as none",
       {{myThirdpartyFolder, "EAAA", {{"FAR", metres(1852.0 * 100.5, 1.0)}}}},
       "EBBB",
       ""},
      {"the nearest of the neighbour's stands",
       {{myThirdpartyFolder, "EAAA", {{"A1", metres(500, 1.0)}, {"A2", metres(80, 3.0)}, {"A3", metres(900, 0.0)}}},
        {myThirdpartyFolder, "EBBB", {{"B1", metres(200, 2.0)}}}},
       "EAAA",
       "Airport EBBB is closest, but stand A2 at neighbouring airport EAAA is closest at 80 meters ..."},
      {"my_thirdparty before my_ORBX",
       {{myThirdpartyFolder, "EAAA", {{"T1", metres(2000, 1.0)}}},
        {myOrbxFolder, "EAAA", {{"O1", metres(10, 1.0)}}},
        {myThirdpartyFolder, "EBBB", {{"B1", metres(1000, 2.0)}}}},
       "EBBB",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases rely on no parking file surviving from the one before: the case where EBBB has no
    // file follows one that wrote it.
    LogFixture log;
    airportList = {{"EAAA", "", eaaa.lat, eaaa.lon, 0.0}, {"EBBB", "", ebbb.lat, ebbb.lon, 0.0}};
    for (const File& f : c.files) writeParkingFile(f.folder, f.code, f.stands);
    const std::optional<AirportRecord> result = gf_closestAirport(user);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->code, c.expected);
    // The line naming the neighbour is written whenever stands are compared; the stand line
    // follows only when the neighbour wins.
    std::vector<std::string> expectedLines{closest};
    if (!c.standLine.empty()) expectedLines.push_back(c.standLine);
    EXPECT_EQ(log.lines(), expectedLines);
  }
}

// ---- nearest stand ----

TEST(AirportsDatabase, NearestStandReadsTheFirstParkPositionsOnly) {
  LogFixture log;
  const LatLon user{47.0, 11.0};
  // The chosen stand is at 0.5 nm, while the stands that must be ignored are nearer, at 0.1 nm. If
  // the search went into the nested group or the second parkpositions element, it would return one
  // of those.
  const LatLon near = at(user, 1.0, 0.5);
  const LatLon nearer = at(user, 1.0, 0.1);
  std::filesystem::create_directories(myThirdpartyFolder);
  writeFile(myThirdpartyFolder / "EAAA.xml",
            hvl::format("<meta/><parkpositions><parkpos id=\"N\" latitude=\"{}\" longitude=\"{}\"/>"
                        "<group><parkpos id=\"INNER\" latitude=\"{}\" longitude=\"{}\"/></group></parkpositions>"
                        "<parkpositions><parkpos id=\"SECOND\" latitude=\"{}\" longitude=\"{}\"/></parkpositions>",
                        near.lat, near.lon, nearer.lat, nearer.lon, nearer.lat, nearer.lon));
  std::string stand = "before";
  // The exact comparison works only if the coordinates come back from the file's text as the same
  // doubles.
  EXPECT_EQ(gf_readDestApfForClosestStand({"EAAA", "", 47.0, 11.0, 0.0}, user, stand), gf_distanceNm(user, near));
  EXPECT_EQ(stand, "N");
  EXPECT_TRUE(log.lines().empty());
}

TEST(AirportsDatabase, NearestStandIs100WithoutAUsableStand) {
  const LatLon user{47.0, 11.0};
  const LatLon standPosition = at(user, 1.0, 0.5);
  // A good stand half a mile from the user. Where a case uses it and still expects 100, the file
  // must not have been opened at all.
  const std::string oneStand =
      hvl::format("<parkpositions><parkpos id=\"S1\" latitude=\"{}\" longitude=\"{}\"/></parkpositions>",
                  standPosition.lat, standPosition.lon);
  struct Case {
    const char* name;
    std::string code;
    std::filesystem::path file;  // empty: none
    std::string content;
  };
  // The last four cases put a usable file exactly where the unchecked code would lead, so only a
  // check of the code itself can give 100. The far stands stay on the user's meridian, which is
  // why longitude 11 is right for both. The broken file counts as no stand and is not logged.
  const std::vector<Case> cases = {
      {"no file", "EAAA", {}, ""},
      {"a file of another airport", "EAAA", myThirdpartyFolder / "EBBB.xml", oneStand},
      {"broken file", "EAAA", myThirdpartyFolder / "EAAA.xml", "<parkpositions><parkpos id="},
      {"no parkpositions", "EAAA", myOrbxFolder / "EAAA.xml", "<meta/><parameters/>"},
      {"no stands", "EAAA", myOrbxFolder / "EAAA.xml", "<parkpositions/>"},
      {"stands 100 nm or farther", "EAAA", myOrbxFolder / "EAAA.xml",
       hvl::format("<parkpositions><parkpos id=\"F1\" latitude=\"{}\" longitude=\"11\"/>"
                   "<parkpos id=\"F2\" latitude=\"{}\" longitude=\"11\"/></parkpositions>",
                   at(user, 0.0, 100.5).lat, at(user, pi, 150.0).lat)},
      // A code is a file name only when it is letters and digits.
      {"code leaving the folder", "../EAAA", airportsFolder / "EAAA.xml", oneStand},
      {"code with a dot", "EA.A", myThirdpartyFolder / "EA.A.xml", oneStand},
      {"code with a separator", "X/EAAA", myThirdpartyFolder / "X" / "EAAA.xml", oneStand},
      {"empty code", "", myThirdpartyFolder / ".xml", oneStand},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogFixture log;
    // Needed even without a file in it: on systems that resolve a path step by step, going up with
    // .. works only from a folder that exists.
    std::filesystem::create_directories(myThirdpartyFolder);
    if (!c.file.empty()) {
      std::filesystem::create_directories(c.file.parent_path());
      writeFile(c.file, c.content);
    }
    std::string stand = "unchanged";
    // 100 is also the starting limit of the search, so a stand at that distance or beyond never
    // replaces it, and the caller's stand name keeps its old value.
    EXPECT_EQ(gf_readDestApfForClosestStand({c.code, "", 47.0, 11.0, 0.0}, user, stand), 100.0);
    EXPECT_EQ(stand, "unchanged");
    EXPECT_TRUE(log.lines().empty());
  }
}

TEST(AirportsDatabase, NearestStandLogsAFailureAndAnswers100) {
  LogFixture log;
  // A file where the folder should be: the existence test fails with "not a directory".
  std::filesystem::create_directories(airportsFolder);
  // This works only while no folder of that name exists, so just its parent is created above.
  writeFile(myThirdpartyFolder, "not a folder");
  std::string stand = "unchanged";
  EXPECT_EQ(gf_readDestApfForClosestStand({"EAAA", "", 47.0, 11.0, 0.0}, {47.0, 11.0}, stand), 100.0);
  EXPECT_EQ(stand, "unchanged");
  const std::vector<std::string> lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("exception in gf_readDestApfForClosestStand: ")) << lines[0];
  // The rest of the message depends on the standard library, so only the name of the failed call
  // is looked for.
  EXPECT_NE(lines[0].find("exists"), std::string::npos) << lines[0];
}

// ---- the index against the plain walk ----

TEST(AirportsDatabase, ClosestAirportAgreesWithThePlainWalkOnTheRealAirports) {
  LogFixture log;
  const std::size_t count = writeRealAirportsFile();
  ASSERT_TRUE(gf_readAirports());
  ASSERT_EQ(airportList.size(), count);
  // A shortened table would still pass the comparison below, so the size is checked too.
  ASSERT_GT(count, 7000u);

  // The fixed seed makes the engine repeat its numbers; how the distribution turns them into
  // doubles is left to the library, so the counts below are only lower limits.
  std::mt19937 random(20240521);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const auto bearing = [&] { return unit(random) * 2.0 * pi; };
  std::vector<LatLon> positions;
  // Around every airport, up to a little beyond 5 nm.
  for (const AirportRecord& a : airportList) positions.push_back(at({a.lat, a.lon}, bearing(), unit(random) * 6.0));
  // Half way between airports less than 10 nm apart, and on the airports themselves.
  std::vector<std::size_t> byLat(airportList.size());
  for (std::size_t i = 0; i < byLat.size(); ++i) byLat[i] = i;
  // Sorts indexes rather than the airports, because airportList has to stay in code order for the
  // search under test.
  std::sort(byLat.begin(), byLat.end(),
            [](std::size_t a, std::size_t b) { return airportList[a].lat < airportList[b].lat; });
  int pairs = 0;
  for (std::size_t i = 0; i < byLat.size(); ++i) {
    const AirportRecord& a = airportList[byLat[i]];
    // A degree of latitude is 60 nm, so 10.0 / 60.0 degrees is 10 nm. Once the latitudes differ by
    // more than that, no later airport can be close enough, which avoids comparing every pair of
    // more than 7000 airports.
    for (std::size_t j = i + 1; j < byLat.size() && airportList[byLat[j]].lat - a.lat < 10.0 / 60.0; ++j) {
      const AirportRecord& b = airportList[byLat[j]];
      // Averaging longitudes fails across the date line: 179.9 and -179.9 would give 0, on the
      // other side of the earth. Such pairs are left out here; the date line has its own positions
      // below.
      if (gf_distanceNm({a.lat, a.lon}, {b.lat, b.lon}) >= 10.0 || std::abs(a.lon - b.lon) > 180.0) continue;
      positions.push_back({(a.lat + b.lat) / 2.0, (a.lon + b.lon) / 2.0});
      positions.push_back({a.lat, a.lon});
      ++pairs;
    }
  }
  EXPECT_GT(pairs, 100);
  // Near the poles and the date line, and anywhere.
  for (int i = 0; i < 300; ++i) {
    // 0.3 degrees is 18 nm, so these points lie on both sides of the 5 nm limit around anything at
    // the pole. Longitudes there cover the full circle.
    positions.push_back({90.0 - unit(random) * 0.3, unit(random) * 360.0 - 180.0});
    positions.push_back({-90.0 + unit(random) * 0.3, unit(random) * 360.0 - 180.0});
    positions.push_back(at({-90.0, 0.0}, bearing(), unit(random) * 6.0));
    // One third of the latitudes are spread from pole to pole, one third lie between -19 and -16,
    // and one third are fixed at 68.87. Each is used on both sides of the date line.
    const double lat = i % 3 == 0 ? unit(random) * 180.0 - 90.0 : (i % 3 == 1 ? -16.0 - unit(random) * 3.0 : 68.87);
    positions.push_back({lat, 180.0 - unit(random) * 0.3});
    positions.push_back({lat, -180.0 + unit(random) * 0.3});
  }
  positions.push_back({-17.0, 180.0});
  positions.push_back({-17.0, -180.0});
  positions.push_back({68.87, 180.0});
  positions.push_back({90.0, 0.0});
  positions.push_back({-90.0, 123.0});
  // The arcsine of a uniform value from -1 to 1 spreads points evenly over the sphere; a uniform
  // latitude would crowd them at the poles. A draw of 0.75 gives asin(0.5), which is 30 degrees.
  for (int i = 0; i < 1000; ++i)
    positions.push_back({std::asin(unit(random) * 2.0 - 1.0) * 180.0 / pi, unit(random) * 360.0 - 180.0});

  const auto [found, withNeighbour] = compareWithWalk(log, positions);
  // These limits keep the comparison from passing emptily, with hardly any position near an
  // airport or a neighbour to name.
  EXPECT_GT(found, 5000);
  EXPECT_GT(withNeighbour, 500);
}

TEST(AirportsDatabase, ClosestAirportAgreesWithThePlainWalkOnOddPositions) {
  LogFixture log;
  // Airports crowded at the poles and the date line, and positions no real airport has: the
  // file is read with the standard conversions, which take these too.
  std::string xml = "<airports>\n";
  std::mt19937 random(77);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<LatLon> places;
  // Even entries lie just west of the date line and odd ones just east. In each group of eight,
  // four lie within 0.1 degrees of the equator, two between 89.775 and 89.925 north and two in the
  // same band south.
  for (int i = 0; i < 400; ++i) {
    const double lon = i % 2 == 0 ? 180.0 - unit(random) * 0.2 : -180.0 + unit(random) * 0.2;
    const double lat =
        i % 4 < 2 ? unit(random) * 0.2 - 0.1 : (i % 8 < 4 ? 89.85 : -89.85) + unit(random) * 0.15 - 0.075;
    places.push_back({lat, lon});
  }
  // The code repeats after 350 places, so P000 to P049 occur twice, and equal codes also take part
  // in the comparison.
  for (std::size_t i = 0; i < places.size(); ++i)
    xml += hvl::format("<airport code=\"P{:03}\" lat=\"{}\" lon=\"{}\" alt=\"0\"/>\n", i % 350, places[i].lat,
                       places[i].lon);
  // Latitude 95 at longitude 10 runs over the pole to 85 at -170; 190 is the same meridian as
  // -170, and -540 the same as 180. Records with nan or inf must be read without error but never
  // be found.
  for (const char* odd :
       {"lat=\"90\" lon=\"45\"", "lat=\"-90\" lon=\"-180\"", "lat=\"0\" lon=\"180\"", "lat=\"0\" lon=\"-180\"",
        "lat=\"95\" lon=\"10\"", "lat=\"-91\" lon=\"0\"", "lat=\"0.01\" lon=\"190\"", "lat=\"0.02\" lon=\"-540\"",
        "lat=\"nan\" lon=\"0\"", "lat=\"0\" lon=\"inf\"", "lat=\"-inf\" lon=\"0\""})
    xml += hvl::format("<airport code=\"Q{}\" {} alt=\"0\"/>\n", xml.size() % 7, odd);
  writeAirportsFile(xml + "</airports>\n");
  ASSERT_TRUE(gf_readAirports());

  std::vector<LatLon> positions;
  // Four positions per airport: three at random up to 6 nm away, so some fall beyond the limit,
  // and the airport's own coordinates, even where these are out of range or not numbers.
  for (const AirportRecord& a : airportList) {
    for (int k = 0; k < 3; ++k) positions.push_back(at({a.lat, a.lon}, unit(random) * 2.0 * pi, unit(random) * 6.0));
    positions.push_back({a.lat, a.lon});
  }
  // The points the odd ones stand for, and positions out of range themselves.
  for (const LatLon& p : std::vector<LatLon>{{85.0, -170.0},
                                             {89.0, 180.0},
                                             {0.01, -170.0},
                                             {0.02, 180.0},
                                             {90.0, 0.0},
                                             {-90.0, 0.0},
                                             {0.0, 180.0},
                                             {0.0, -180.0},
                                             {95.0, 10.0},
                                             {0.01, 190.0},
                                             {0.0, 540.0},
                                             {-91.0, 0.0},
                                             {std::numeric_limits<double>::quiet_NaN(), 0.0},
                                             {0.0, std::numeric_limits<double>::infinity()}})
    positions.push_back(p);

  const auto [found, withNeighbour] = compareWithWalk(log, positions);
  // The 400 crowded places and 11 odd ones give 1658 positions in all, so more than half must find
  // an airport.
  EXPECT_GT(found, 1000);
  EXPECT_GT(withNeighbour, 100);
}
