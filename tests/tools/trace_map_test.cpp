/*
 * Checks the trace map from its arithmetic up to the whole program: projecting positions to
 * pixels, drawing, parsing a trace of JSON lines, matching simulator objects to feed aircraft, and
 * measuring how far positions lie from the feed track. Most picture tests share one small scenario
 * and one small trace, whose pixels are known from 50 px per nm on a 1000 by 1000 image. The same
 * pixel expectations are applied to an image rendered in memory and to one read back from the PNG
 * that the program wrote. The program tests call its entry function in-process with files in a
 * temporary directory and check the status, both output streams and the files left behind.
 * Changing a coordinate in the small scenario or trace therefore shifts expected pixels in several
 * tests.
 */
#include "trace_map/trace_map.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using hvl::tools::GeoPoint;
using hvl::tools::Image;
using hvl::tools::kBackground;
using hvl::tools::kMarkColour;
using hvl::tools::kUnmatchedColour;
using hvl::tools::PixelPoint;
using hvl::tools::Projection;
using hvl::tools::Rgb;
using hvl::tools::Scenario;
using testing::HasSubstr;
using testing_support::TempDir;
using testing_support::writeFile;

// ---- projection ----

struct ProjectionCase {
  const char* what;
  GeoPoint center;
  // Ground distance from the centre to the nearer picture edge. On 1000 px, a radius of 10 gives
  // 500 / 10 = 50 px per nm and a radius of 20 gives 25.
  double radiusNm;
  GeoPoint point;
  double x, y;  // worked out by hand: 60 nm a degree, a degree of longitude cos(lat0) of that
};

class TraceMapProjection : public testing::TestWithParam<ProjectionCase> {};

// Pixel y grows downwards, so north gives a smaller y. The south-west case traces both axes: at 25
// px per nm, 0.1 degree west at 60 N is 3 nm or 75 px, so x is 425, and 0.1 degree south is 6 nm
// or 150 px, so y is 650. The antimeridian cases need the longitude difference wrapped: 179.9 to
// -179.9 is 0.2 degree or 12 nm, hence 300 px from the middle, not almost a full turn the other
// way.
TEST_P(TraceMapProjection, LandsOnTheKnownPixel) {
  const auto& c = GetParam();
  Projection p;
  p.center = c.center;
  p.radiusNm = c.radiusNm;
  p.width = 1000;
  p.height = 1000;
  const PixelPoint at = p.toPixel(c.point);
  // The result is fractional and is not rounded to whole pixels, which is why the tolerance can be
  // this small.
  EXPECT_NEAR(at.x, c.x, 1e-6) << c.what;
  EXPECT_NEAR(at.y, c.y, 1e-6) << c.what;
}

// cos(60 deg) = 0.5: 0.1 deg of longitude is 3 nm there, 0.1 deg of latitude 6 nm.
INSTANTIATE_TEST_SUITE_P(
    Cases, TraceMapProjection,
    testing::Values(ProjectionCase{"the centre", {52.3, 4.76}, 10, {52.3, 4.76}, 500, 500},
                    ProjectionCase{"east at 60 N", {60, 10}, 10, {60, 10.1}, 650, 500},
                    ProjectionCase{"north", {60, 10}, 10, {60.1, 10}, 500, 200},
                    ProjectionCase{"south-west", {60, 10}, 20, {59.9, 9.9}, 425, 650},
                    ProjectionCase{"the radius reaches the edge", {0, 0}, 10, {0, 10.0 / 60}, 1000, 500},
                    ProjectionCase{"across the antimeridian eastwards", {0, 179.9}, 20, {0, -179.9}, 800, 500},
                    ProjectionCase{"across the antimeridian westwards", {0, -179.9}, 20, {0, 179.9}, 200, 500}));

// One scale serves both axes, otherwise shapes would be stretched. One nm east and one nm north
// both move 40 px from the middle (400, 200), giving 440 and 160.
TEST(TraceMapProjectionShape, KeepsTheScaleWhenThePictureIsNotSquare) {
  Projection p;
  p.center = {0, 0};
  p.radiusNm = 5;
  p.width = 800;
  p.height = 400;  // the radius reaches the nearer edge: 200 px for 5 nm
  EXPECT_DOUBLE_EQ(p.pixelsPerNm(), 40);
  const PixelPoint at = p.toPixel({1.0 / 60, 1.0 / 60});
  EXPECT_NEAR(at.x, 440, 1e-6);
  EXPECT_NEAR(at.y, 160, 1e-6);
}

TEST(TraceMapScale, IsARoundLengthOfAtMostHalfTheRadius) {
  // Round lengths here are 1, 2 or 5 times a power of ten. For a radius of 25 the limit is 12.5
  // and the bar is 10; for 3 the limit is 1.5 and the bar is 1. A radius of 10 hits its limit of 5
  // exactly, so the limit itself is allowed.
  const std::vector<std::pair<double, double>> cases = {{10, 5}, {3, 1}, {1, 0.5}, {0.3, 0.1}, {25, 10}, {4, 2}};
  for (const auto& [radius, bar] : cases) EXPECT_NEAR(hvl::tools::scaleBarNm(radius), bar, 1e-12) << radius;
}

// ---- drawing ----

TEST(TraceMapDrawing, LinesAreThinAndClippedToThePicture) {
  Image image(1000, 1000, kBackground);
  const Rgb red{200, 0, 0};
  // Far beyond both edges: only the visible part is walked, and all of it is drawn.
  hvl::tools::drawLine(image, {-1e7, 500}, {1e7, 500}, red);
  // Columns 0 and 999 are the outermost ones, so clipping must not lose a pixel at either end.
  for (int x : {0, 1, 250, 999}) EXPECT_EQ(image.at(x, 500), red) << x;
  // The neighbouring rows stay background, which pins the thickness to one pixel.
  EXPECT_EQ(image.at(500, 499), kBackground);
  EXPECT_EQ(image.at(500, 501), kBackground);
  // A diagonal passes through its middle.
  hvl::tools::drawLine(image, {10, 10}, {50, 30}, red);
  EXPECT_EQ(image.at(30, 20), red);
  EXPECT_EQ(image.at(30, 25), kBackground);
  // Entirely outside: nothing drawn, no crash.
  Image untouched(50, 50, kBackground);
  // Both ends have a negative x, so the line stays left of the picture although its y range spans
  // every row. Clipping by rows alone would not reject it.
  hvl::tools::drawLine(untouched, {-100, -100}, {-10, 400}, red);
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 50; ++x) ASSERT_EQ(untouched.at(x, y), kBackground);
}

TEST(TraceMapDrawing, HuesDifferPerAircraftAndPositionsAreDarkerThanTheirTrack) {
  // Twelve indices are compared pairwise, each new colour against those before it, so a palette
  // that repeats within the first twelve fails here.
  for (std::size_t i = 0; i < 12; ++i) {
    const Rgb track = hvl::tools::trackColour(i), dot = hvl::tools::positionColour(i);
    EXPECT_NE(track, dot);
    // The sum of the three channels serves as the measure of darkness.
    EXPECT_LT(dot.r + dot.g + dot.b, track.r + track.g + track.b);
    EXPECT_NE(track, kBackground);
    for (std::size_t j = 0; j < i; ++j) EXPECT_NE(track, hvl::tools::trackColour(j)) << i << " " << j;
  }
}

// ---- a small trace on a small scenario ----

// One aircraft flying east through the centre (52 N 5 E); at 10 nm to 500 px a nm is 50 px.
Scenario smallScenario() {
  // At 52 N, 0.05 degree of longitude is 3 nm times cos 52, about 1.85 nm or 92 px, so the track
  // runs from x 408 to 592. The parked aircraft is 0.05 degree or 3 nm north, which puts its stand
  // on row 350.
  return Scenario::fromJson(nlohmann::json::parse(R"({
    "airport": "TEST",
    "stations": [{"icao": "TEST", "lat": 52.0, "lon": 5.0}],
    "parked": [{"key": "aa0001", "lat": 52.05, "lon": 5.0, "stand": "TEST_A1"}],
    "aircraft": [{"key": "aa0002", "callsign": "TST1", "registration": "PH-TST",
                  "waypoints": [{"t": 0, "lat": 52.0, "lon": 4.95}, {"t": 60, "lat": 52.0, "lon": 5.05}]}]})"));
}

constexpr double kNm = 1.0 / 60;  // a nautical mile north, in degrees of latitude

// A dump without indentation holds no line breaks, so each entry takes exactly one line, as the
// line-based trace format needs.
std::string line(const nlohmann::json& j) { return j.dump() + "\n"; }

std::string smallTrace() {
  // Degrees of longitude that make one nm at 52 N. Meridians converge, so this is larger than kNm
  // by 1 / cos 52, about 0.027 against 0.017.
  const double east = kNm / std::cos(52.0 * std::numbers::pi / 180);
  std::string t;
  t += line({{"kind", "connected"}, {"t", 0}, {"client", "VNTR_P3D"}});
  // The lower case and the trailing underscore are deliberate input for the matching: this object
  // must still be found as TST1.
  t += line({{"kind", "created"},
             {"t", 1},
             {"id", 7},
             {"title", "B738"},
             {"atcId", "tst1_"},
             {"byClient", true},
             {"lat", 52.0 + 2 * kNm},
             {"lon", 5.0}});
  t += line({{"kind", "position"}, {"t", 2}, {"id", 7}, {"lat", 52.0 + kNm}, {"lon", 5.0}});
  t += line({{"kind", "position"}, {"t", 3}, {"id", 7}, {"lat", 52.0 + kNm}, {"lon", 5.0 + east}});
  // A removal carries no position, so its mark has to come from the last one known for the object,
  // here 1 nm north and 1 nm east, pixel (550, 450).
  t += line({{"kind", "removed"}, {"t", 4}, {"id", 7}});
  // The time steps back to 1 here: entries are grouped by object, not sorted by time over the
  // whole trace. This callsign matches nothing in the scenario.
  t += line({{"kind", "created"}, {"t", 1}, {"id", 9}, {"atcId", "NOPE"}, {"lat", 52.0 - 3 * kNm}, {"lon", 5.0}});
  t += line({{"kind", "position"}, {"t", 2}, {"id", 9}, {"lat", 52.0 - kNm}, {"lon", 5.0}});
  return t;
}

hvl::tools::Trace parsed(const std::string& text) {
  std::istringstream in(text);
  return hvl::tools::parseTrace(in);
}

// What the small trace must look like, wherever the picture comes from.
void expectSmallMap(const Image& image) {
  // Index 0 is the aircraft's place in the scenario, not the object's id 7. Track and positions
  // take their shades from that same index, which ties them together on the map.
  const Rgb track = hvl::tools::trackColour(0), dot = hvl::tools::positionColour(0);
  // The feed track: x 408 to 592 on row 500, one pixel thick.
  for (int x = 410; x <= 590; x += 10) {
    if (x == 500) continue;  // the airport's cross lies under it there
    EXPECT_EQ(image.at(x, 500), track) << x;
    EXPECT_EQ(image.at(x, 502), kBackground) << x;
  }
  // These two columns lie just outside the ends at 408 and 592, so the track must not run on past
  // its waypoints.
  EXPECT_EQ(image.at(400, 500), kBackground);
  EXPECT_EQ(image.at(600, 500), kBackground);
  // Its simulator position 1 nm north, a dot of the darker shade.
  EXPECT_EQ(image.at(500, 450), dot);
  EXPECT_EQ(image.at(501, 450), dot);
  // Three pixels above the centre is already background, which bounds the size of the dot.
  EXPECT_EQ(image.at(500, 447), kBackground);
  // Created 2 nm north: a ring around the point; removed at its last position 1 nm east of it.
  EXPECT_EQ(image.at(505, 400), kMarkColour);
  // The ring is hollow. A created point does not get a position dot of its own, or this pixel
  // would be coloured.
  EXPECT_EQ(image.at(500, 400), kBackground);
  // A position dot lies on this pixel too, so the removal mark has to be drawn after the
  // positions.
  EXPECT_EQ(image.at(550, 450), kMarkColour);
  // Four pixels out on the diagonal: the arms of the mark run slantwise.
  EXPECT_EQ(image.at(554, 454), kMarkColour);
  // The object the feed does not know: grey.
  EXPECT_EQ(image.at(500, 550), kUnmatchedColour);
  // The stand 3 nm north: a square outline.
  EXPECT_EQ(image.at(503, 350), hvl::tools::kStandColour);
  EXPECT_EQ(image.at(500, 350), kBackground);
}

TEST(TraceMapRender, DrawsTheTrackThePositionsAndTheMarks) {
  const auto trace = parsed(smallTrace());
  // The two ids make two objects; the connection entry makes none but is not counted as skipped
  // either.
  ASSERT_EQ(trace.objects.size(), 2u);
  EXPECT_EQ(trace.skipped, 0u);
  // Two positions of id 7 and one of id 9. Created entries carry coordinates but do not count as
  // positions.
  EXPECT_EQ(trace.positionCount(), 3u);
  // Size and radius keep their defaults, which the expected pixels rely on.
  Projection p;
  p.center = {52.0, 5.0};
  hvl::tools::MapSummary summary;
  const Image image = hvl::tools::renderMap(trace, smallScenario(), p, &summary);
  expectSmallMap(image);
  EXPECT_EQ(summary.tracks, 1u);
  EXPECT_EQ(summary.simObjects, 2u);
  EXPECT_EQ(summary.matched, 1u);
  EXPECT_EQ(summary.positions, 3u);
  // The 5 nm scale bar from x 24, 250 px long, on row 976.
  EXPECT_EQ(image.at(24, 976), kMarkColour);
  EXPECT_EQ(image.at(274, 976), kMarkColour);
  // Four pixels past the end of the bar, clear of whatever closes it off at x 274.
  EXPECT_EQ(image.at(278, 976), kBackground);
}

TEST(TraceMapRender, StaticParkedAircraftAreFilledSquaresAndCounted) {
  // Ours with a star, a star not ours, ours without a star.
  std::string t = smallTrace();
  // An object counts as parked when the client created it and its id ends in a star. This one has
  // both; the next two each lack one of them, so the summary must report one.
  t += line({{"kind", "created"},
             {"t", 5},
             {"id", 12},
             {"atcId", "KLM591*"},
             {"byClient", true},
             {"lat", 52.0 + 4 * kNm},
             {"lon", 5.0}});
  t += line({{"kind", "created"}, {"t", 5}, {"id", 13}, {"atcId", "OTHER*"}, {"lat", 52.0 - 4 * kNm}, {"lon", 5.0}});
  t += line({{"kind", "created"},
             {"t", 5},
             {"id", 14},
             {"atcId", "KLM592"},
             {"byClient", true},
             {"lat", 52.0 - 6 * kNm},
             {"lon", 5.0}});
  Projection p;
  p.center = {52.0, 5.0};
  hvl::tools::MapSummary summary;
  const Image image = hvl::tools::renderMap(parsed(t), smallScenario(), p, &summary);
  EXPECT_EQ(summary.parked, 1u);
  // 4 nm north at 50 px per nm: the square fills its centre; the others have none.
  EXPECT_EQ(image.at(502, 300), hvl::tools::kParkedColour);
  // The two near misses lie 4 nm and 6 nm south, at 200 and 300 px below the middle.
  EXPECT_NE(image.at(500, 700), hvl::tools::kParkedColour);
  EXPECT_NE(image.at(500, 800), hvl::tools::kParkedColour);
}

TEST(TraceMapRender, MatchesByCallsignThenRegistrationIgnoringCaseAndTheGhostMark) {
  const Scenario s = smallScenario();
  hvl::tools::TraceObject o;
  // Case is ignored and trailing underscores are dropped, even several of them, before the id is
  // compared with the callsign and the registration.
  for (const char* id : {"TST1", "tst1", "TST1_", "ph-tst", "PH-TST__"}) {
    o.atcId = id;
    EXPECT_EQ(hvl::tools::matchAircraft(s, o), std::optional<std::size_t>(0)) << id;
  }
  // Ids that must not match: an empty one, one that becomes empty once the underscore is gone, a
  // mere prefix of the callsign, the registration without its hyphen, and the scenario key, which
  // is no part of the comparison.
  for (const char* id : {"", "_", "TST", "PHTST", "aa0002"}) {
    o.atcId = id;
    EXPECT_EQ(hvl::tools::matchAircraft(s, o), std::nullopt) << id;
  }
}

// ---- the distance across the feed track ----

struct LateralCase {
  const char* what;
  std::vector<hvl::tools::Waypoint> track;
  GeoPoint position;
  double distanceNm;
  // Where the shortest line from the position meets the track; it may be a waypoint or a point
  // between two.
  GeoPoint nearest;
};

// Sets the coordinates alone, since the distance depends on the shape of the track and not on its
// times.
hvl::tools::Waypoint at(double lat, double lon) {
  hvl::tools::Waypoint w;
  w.lat = lat;
  w.lon = lon;
  return w;
}

class TraceMapLateral : public testing::TestWithParam<LateralCase> {};

// The nearest point is held within each leg: 0.1 degree past the end at 60 N is 3 nm from the last
// waypoint, not 0 from the extended line. With two legs the closer wins: from 60.5 N 10.9 E the
// first leg is 30 nm away, the second 0.1 degree of longitude. That is 6 nm times cos 60.5, about
// 2.95, so longitude is scaled at the position's own latitude. One waypoint counts as a point.
TEST_P(TraceMapLateral, IsTheDistanceToTheNearestPointOfTheTrack) {
  const auto& c = GetParam();
  const auto d = hvl::tools::distanceToTrack(c.track, c.position);
  // Must stop the test here, because the lines below dereference the optional.
  ASSERT_TRUE(d) << c.what;
  EXPECT_NEAR(d->distanceNm, c.distanceNm, 1e-6) << c.what;
  EXPECT_NEAR(d->nearest.lat, c.nearest.lat, 1e-9) << c.what;
  // Longitudes are compared as plain numbers, so the antimeridian case also requires 180 rather
  // than -180.
  EXPECT_NEAR(d->nearest.lon, c.nearest.lon, 1e-9) << c.what;
}

// 1 nm of latitude is 1/60 degree; at 60 N a degree of longitude is 30 nm.
INSTANTIATE_TEST_SUITE_P(
    Cases, TraceMapLateral,
    testing::Values(LateralCase{"on the track", {at(60, 10), at(60, 11)}, {60, 10.5}, 0, {60, 10.5}},
                    LateralCase{"north of a leg", {at(60, 10), at(60, 11)}, {60 + 1.0 / 60, 10.4}, 1, {60, 10.4}},
                    LateralCase{"past the last point", {at(60, 10), at(60, 11)}, {60, 11.1}, 3, {60, 11}},
                    LateralCase{"before the first point", {at(60, 10), at(60, 11)}, {60, 9.9}, 3, {60, 10}},
                    LateralCase{"the nearer of two legs",
                                {at(60, 10), at(60, 11), at(61, 11)},
                                {60.5, 10.9},
                                6 * std::cos(60.5 * std::numbers::pi / 180),
                                {60.5, 11}},
                    LateralCase{"a standing aircraft", {at(60, 10)}, {60 + 2.0 / 60, 10}, 2, {60, 10}},
                    LateralCase{
                        "across the antimeridian", {at(0, 179.9), at(0, -179.9)}, {1.0 / 60, 180}, 1, {0, 180}}));

// No waypoints gives an empty optional, which callers can tell apart from a distance of 0 on the
// track.
TEST(TraceMapLateralEmpty, ATrackWithoutWaypointsHasNoDistance) {
  EXPECT_FALSE(hvl::tools::distanceToTrack({}, {52, 5}));
}

TEST(TraceMapLateralLargest, IsTheFarthestPositionOfAnObjectOnAFeedTrack) {
  // TST1 flies east along 52 N: its positions lie 0.2 nm south, 0.7 nm north and 0.4 nm north of
  // the track; the object the feed does not know lies 3 nm off and does not count.
  std::string t;
  t += line({{"kind", "created"}, {"t", 1}, {"id", 7}, {"atcId", "TST1"}, {"lat", 52.0}, {"lon", 4.96}});
  // The largest value is in the middle, so neither taking the first nor the last position would
  // pass. One offset is negative because the side of the track must not matter.
  const double offsets[] = {-0.2, 0.7, 0.4};
  for (int i = 0; i < 3; ++i)
    t += line(
        {{"kind", "position"}, {"t", 2 + i}, {"id", 7}, {"lat", 52.0 + offsets[i] * kNm}, {"lon", 4.97 + 0.01 * i}});
  // This object is farther off than any of TST1's positions, so forgetting the match would yield 3
  // instead of 0.7.
  t += line({{"kind", "created"}, {"t", 1}, {"id", 9}, {"atcId", "NOPE"}, {"lat", 52.0 - 3 * kNm}, {"lon", 5.0}});
  t += line({{"kind", "position"}, {"t", 2}, {"id", 9}, {"lat", 52.0 - 3 * kNm}, {"lon", 5.0}});
  const auto largest = hvl::tools::largestLateralDistance(parsed(t), smallScenario());
  ASSERT_TRUE(largest);
  EXPECT_NEAR(largest->distanceNm, 0.7, 1e-6);
  // The id comes from the trace, while the aircraft index below refers to the scenario's list.
  EXPECT_EQ(largest->objectId, 7);
  EXPECT_EQ(largest->aircraftIndex, 0u);
  // 4.97 + 0.01 is the longitude of the second position, which proves that the reported point
  // belongs to the 0.7 nm one.
  EXPECT_NEAR(largest->nearest.lon, 4.98, 1e-9);
  // Only unknown objects: nothing to measure.
  EXPECT_FALSE(hvl::tools::largestLateralDistance(
      parsed(line({{"kind", "position"}, {"t", 2}, {"id", 9}, {"lat", 52.1}, {"lon", 5.0}})), smallScenario()));
}

TEST(TraceMapLateralLargest, IsRingedAndJoinedToItsTrackOnTheMap) {
  // The small trace's farthest position is the first one, 1 nm north of the centre (50 px above
  // it); the track runs through the centre.
  Projection p;
  p.center = {52.0, 5.0};
  hvl::tools::MapSummary summary;
  const Image image = hvl::tools::renderMap(parsed(smallTrace()), smallScenario(), p, &summary);
  ASSERT_TRUE(summary.largestLateral);
  // The object was created 2 nm north, so a result of 1 shows that created points are not
  // measured. Its two positions are equally far off, and the earlier one keeps the place.
  EXPECT_NEAR(summary.largestLateral->distanceNm, 1.0, 1e-6);
  // The ring has a radius of 9 px, wide enough to leave a gap around the dot.
  EXPECT_EQ(image.at(509, 450), hvl::tools::kLateralColour);  // the ring
  EXPECT_EQ(image.at(491, 450), hvl::tools::kLateralColour);
  // Row 475 is halfway between the position on row 450 and the track on row 500.
  EXPECT_EQ(image.at(500, 475), hvl::tools::kLateralColour);  // the line down to the track
  EXPECT_EQ(image.at(500, 450), hvl::tools::positionColour(0)) << "the position stays on top";
  // Background between dot and ring: the ring is an outline and does not hide what it surrounds.
  EXPECT_EQ(image.at(505, 450), kBackground);
}

// ---- the program ----

struct Outcome {
  // 0 when a map was written, 1 when an input or output file fails, 2 when the arguments are
  // wrong.
  int status;
  std::string out;
  std::string err;
};

// The arguments start after the program's name; an empty list stands for a call without any.
Outcome run(const std::vector<std::string>& arguments) {
  std::ostringstream out, err;
  const int status = hvl::tools::runTraceMap(arguments, out, err);
  return {status, out.str(), err.str()};
}

// GoogleTest builds a new fixture for each test, so files written by one test are not seen by the
// next through this member.
class TraceMapProgram : public testing::Test {
 protected:
  TempDir dir;
  // Writes the file anew on each call. The scenario goes out through toJson and is read back by
  // the program, so the two formats must agree.
  fs::path scenarioFile() {
    const fs::path file = dir / "scenario.json";
    writeFile(file, smallScenario().toJson().dump());
    return file;
  }
};

TEST_F(TraceMapProgram, WritesThePngAndSaysWhatItDrew) {
  writeFile(dir / "trace.jsonl", smallTrace());
  const fs::path png = dir / "map.png";
  const Outcome r = run({"--trace", (dir / "trace.jsonl").string(), "--out", png.string(), "--scenario",
                         scenarioFile().string(), "--center", "52,5"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_THAT(r.out, HasSubstr("1 feed tracks, 2 simulator aircraft (1 on a feed track) with 3 positions"));
  // 1 nm is 1852 m. The callsign comes from the scenario, not from the trace's spelling tst1_.
  EXPECT_THAT(r.out, HasSubstr("scale bar 5 nm; largest lateral distance 1852.0 m (TST1)\n"));
  const auto image = hvl::tools::readPng(png);
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->width(), 1000);
  EXPECT_EQ(image->height(), 1000);
  // Holds for the decoded file as well, so writing and reading the PNG must preserve each checked
  // colour.
  expectSmallMap(*image);
  // The temporary name must be gone once the finished picture is in place.
  EXPECT_FALSE(fs::exists(dir / "map.png.partial"));
}

TEST_F(TraceMapProgram, CentresOnTheScenarioAirportAndHonoursTheRadius) {
  writeFile(dir / "trace.jsonl", smallTrace());
  const fs::path png = dir / "map.png";
  // Without --center the middle comes from the scenario's station for its airport, 52 N 5 E.
  const Outcome r = run({"--trace", (dir / "trace.jsonl").string(), "--out", png.string(), "--scenario",
                         scenarioFile().string(), "--radius-nm", "5"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto image = hvl::tools::readPng(png);
  ASSERT_TRUE(image.has_value());
  // 100 px a nm now: the position 1 nm north of the airport lies 100 px above the middle.
  EXPECT_EQ(image->at(500, 400), hvl::tools::positionColour(0));
  // Half the radius is 2.5 nm, and the next round length below it is 2.
  EXPECT_THAT(r.out, HasSubstr("scale bar 2 nm"));
}

TEST_F(TraceMapProgram, SkipsBrokenLinesWithAWarningCount) {
  // The small trace has 7 lines and 3 bad ones are added, which makes 10; the blank lines at the
  // end are not counted. The bad ones fail in different ways: no JSON, JSON that is not an object,
  // and a latitude that is not a number.
  writeFile(dir / "trace.jsonl", "{not json\n" + smallTrace() + "[1,2]\n" +
                                     line({{"kind", "position"}, {"t", 5}, {"id", 7}, {"lat", "north"}}) + "\n\n");
  const fs::path png = dir / "map.png";
  const Outcome r =
      run({"--trace", (dir / "trace.jsonl").string(), "--out", png.string(), "--scenario", scenarioFile().string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("skipped 3 of 10 lines"));
  // The entry with the unusable latitude is dropped whole and does not raise the count from 3 to
  // 4.
  EXPECT_THAT(r.out, HasSubstr("with 3 positions"));
  EXPECT_TRUE(hvl::tools::readPng(png).has_value());
}

TEST_F(TraceMapProgram, AnEmptyOrBrokenTraceEndsWithAClearMessage) {
  struct Case {
    const char* what;
    std::string content;
    const char* message;
  };
  // Blank lines, even with spaces in them, count neither as lines nor as skipped, whereas each
  // broken line counts as both.
  const std::vector<Case> cases = {
      {"empty", "", "holds no entries (0 lines, 0 skipped)"},
      {"only blank lines", "\n  \n\n", "holds no entries (0 lines, 0 skipped)"},
      {"only broken lines", "garbage\n{\"kind\":\n\x01\x02\n", "holds no entries (3 lines, 3 skipped)"},
  };
  for (const auto& c : cases) {
    writeFile(dir / "trace.jsonl", c.content);
    const fs::path png = dir / "map.png";
    const Outcome r = run({"--trace", (dir / "trace.jsonl").string(), "--out", png.string()});
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_THAT(r.err, HasSubstr(c.message)) << c.what;
    // The trace is checked before anything is written, so a failed run leaves no picture.
    EXPECT_FALSE(fs::exists(png)) << c.what;
  }
  const Outcome missing = run({"--trace", (dir / "absent.jsonl").string(), "--out", (dir / "m.png").string()});
  EXPECT_EQ(missing.status, 1);
  EXPECT_THAT(missing.err, HasSubstr("cannot read the trace"));
  writeFile(dir / "bad-scenario.json", "{\"aircraft\": 3}");
  // A good trace again, so that the runs below can fail only on the scenario or on the output
  // path.
  writeFile(dir / "trace.jsonl", smallTrace());
  const Outcome badScenario = run({"--trace", (dir / "trace.jsonl").string(), "--out", (dir / "m.png").string(),
                                   "--scenario", (dir / "bad-scenario.json").string()});
  EXPECT_EQ(badScenario.status, 1);
  EXPECT_THAT(badScenario.err, HasSubstr("\"aircraft\" is not a list"));
  // The directories no/such do not exist, and the program reports that rather than creating them.
  const Outcome unwritable =
      run({"--trace", (dir / "trace.jsonl").string(), "--out", (dir / "no/such/m.png").string()});
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_THAT(unwritable.err, HasSubstr("cannot write"));
}

TEST_F(TraceMapProgram, ATraceWithoutAircraftStillMapsTheFeed) {
  // Connection entries count as entries, so this trace is not empty: the run succeeds with a
  // warning instead of ending with status 1.
  writeFile(dir / "trace.jsonl", line({{"kind", "connected"}, {"t", 0}, {"client", "VNTR_P3D"}}) +
                                     line({{"kind", "disconnected"}, {"t", 9}, {"client", "VNTR_P3D"}}));
  const fs::path png = dir / "map.png";
  const Outcome r =
      run({"--trace", (dir / "trace.jsonl").string(), "--out", png.string(), "--scenario", scenarioFile().string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("holds no simulator aircraft; the map shows the feed only"));
  EXPECT_THAT(r.out, HasSubstr("1 feed tracks, 0 simulator aircraft"));
  EXPECT_THAT(r.out, HasSubstr("largest lateral distance none (no position on a feed track)"));
  const auto image = hvl::tools::readPng(png);
  ASSERT_TRUE(image.has_value());
  // x 450 is on the track, between 408 and 592, and away from the airport's cross in the middle.
  EXPECT_EQ(image->at(450, 500), hvl::tools::trackColour(0));
}

TEST_F(TraceMapProgram, BadArgumentsGiveTheUsageAndStatus2) {
  writeFile(dir / "trace.jsonl", smallTrace());
  const std::string trace = (dir / "trace.jsonl").string(), out = (dir / "m.png").string();
  // Numbers must be used up entirely, so 5nm is refused, and nan is refused although number
  // parsers commonly accept it. Latitude 91 is out of range, while 89.5 is a valid latitude with
  // its own message: there a degree of longitude shrinks to about half a nm.
  const std::vector<std::pair<std::vector<std::string>, const char*>> cases = {
      {{}, "--trace is missing"},
      {{"--trace", trace}, "--out is missing"},
      {{"--out", out}, "--trace is missing"},
      {{"--trace", trace, "--out"}, "--out needs a value"},
      {{"--trace", trace, "--out", out, "--colour", "red"}, "unknown argument --colour"},
      {{"--trace", trace, "--out", out, "--center", "52.3"}, "--center wants LAT,LON"},
      {{"--trace", trace, "--out", out, "--center", "52.3,east"}, "--center wants LAT,LON"},
      {{"--trace", trace, "--out", out, "--center", "91,4"}, "--center wants LAT,LON"},
      {{"--trace", trace, "--out", out, "--center", "89.5,4"}, "too near a pole"},
      {{"--trace", trace, "--out", out, "--radius-nm", "0"}, "--radius-nm wants"},
      {{"--trace", trace, "--out", out, "--radius-nm", "-3"}, "--radius-nm wants"},
      {{"--trace", trace, "--out", out, "--radius-nm", "5nm"}, "--radius-nm wants"},
      {{"--trace", trace, "--out", out, "--radius-nm", "nan"}, "--radius-nm wants"},
  };
  for (const auto& [arguments, message] : cases) {
    const Outcome r = run(arguments);
    EXPECT_EQ(r.status, 2) << message;
    EXPECT_THAT(r.err, HasSubstr(message));
    EXPECT_THAT(r.err, HasSubstr("usage: trace_map"));
    // Complaints and usage go to the error stream, leaving standard output empty for scripts that
    // read it.
    EXPECT_EQ(r.out, "");
  }
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(TraceMapProgram, TheDefaultScenarioMapsSchiphol) {
  // A created object at the departure's stand with the departure's callsign: drawn in its hue.
  const Scenario s = Scenario::defaultScenario();
  // The first aircraft has index 0, which is why its dot is expected in positionColour(0) below.
  const auto& departure = s.aircraft.front();
  std::string t = line({{"kind", "created"},
                        {"t", 1},
                        {"id", 1},
                        {"atcId", departure.callsign},
                        {"lat", departure.waypoints.front().lat},
                        {"lon", departure.waypoints.front().lon}});
  // The positions repeat the waypoints themselves, so the object flies exactly on its feed track.
  for (const auto& w : departure.waypoints)
    t += line({{"kind", "position"}, {"t", w.t}, {"id", 1}, {"lat", w.lat}, {"lon", w.lon}});
  writeFile(dir / "trace.jsonl", t);
  const fs::path png = dir / "map.png";
  // No --scenario here, so the program has to fall back to the same default scenario that the
  // expectations are built from.
  const Outcome r = run({"--trace", (dir / "trace.jsonl").string(), "--out", png.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr(std::to_string(s.aircraft.size()) + " feed tracks, 1 simulator aircraft (1 on"));
  const auto image = hvl::tools::readPng(png);
  ASSERT_TRUE(image.has_value());
  Projection p;
  // Repeats the program's own choice of centre; with the default size and radius this projection
  // then gives the pixels of the written map.
  p.center = *hvl::tools::airportPosition(s);
  // Needs at least ten waypoints in the first aircraft, and the tenth must fall inside the
  // picture.
  const PixelPoint lifted = p.toPixel({departure.waypoints[9].lat, departure.waypoints[9].lon});
  // toPixel gives fractions, so they are rounded to the nearest pixel, which the dot covers.
  EXPECT_EQ(image->at(static_cast<int>(std::lround(lifted.x)), static_cast<int>(std::lround(lifted.y))),
            hvl::tools::positionColour(0));
}

}  // namespace
