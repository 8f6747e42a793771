/*
 * Checks the geometry helpers: distances on the sphere, points reached along a bearing, curve
 * segments, and the wrapping of angles and longitudes. Most tests run a table of hand-worked
 * cases, and the ones near longitude 180 and north check that a wrap does not turn a short step
 * into a long one. Units differ between the helpers: distances are in nautical miles, the
 * destination takes feet and radians, curves are laid out in metres, and positions are in degrees.
 */
#include "shell/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

using namespace hvl;

namespace {

constexpr double pi = std::numbers::pi;
// Written out here instead of taken from the header, so that the comparison with hvl::feetPerNm
// further down checks one number against another.
constexpr double feetInOneNm = 6076.11549;
const double notANumber = std::numeric_limits<double>::quiet_NaN();

}  // namespace

// On this sphere one minute of arc is one nautical mile, so a degree of any great circle is 60 nm
// and half the circumference is 180 * 60 = 10800 nm.
TEST(GeometryDistance, HandCheckedGreatCircles) {
  struct Case {
    LatLon p;
    LatLon q;
    double nm;
    double tolerance = 1e-9;
  };
  const std::vector<Case> cases = {
      {{0, 0}, {0, 1}, 60.0},             // one degree of longitude on the equator
      {{0, 0}, {1, 0}, 60.0},             // one degree of latitude
      {{52.3, 4.76}, {52.3, 4.76}, 0.0},  // a point to itself
      {{0, 179.5}, {0, -179.5}, 60.0},    // across the antimeridian
      {{0, 0}, {0, 90}, 5400.0},          // a quarter of the equator
      {{0, 0}, {90, 0}, 5400.0},          // equator to pole
      {{90, 0}, {-90, 0}, 10800.0},       // pole to pole
      // Antipodes: asin near 1 turns one rounding step of h into some 1e-4 nm.
      {{10, 20}, {-10, -160}, 10800.0, 1e-3},
      {{-33.5, 151}, {-34.5, 151}, 60.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.p.lat << "," << c.p.lon << " - " << c.q.lat << "," << c.q.lon);
    EXPECT_NEAR(gf_distanceNm(c.p, c.q), c.nm, c.tolerance);
    // The distance must not depend on the direction, so each pair is also measured backwards.
    EXPECT_NEAR(gf_distanceNm(c.q, c.p), c.nm, c.tolerance);
  }
}

// Compares with a second formula for the same sphere. The law of cosines loses digits for points
// close together, where the cosine is near 1, so the pairs lie tens of miles or more apart and the
// tolerance is wider than in the hand-checked table.
TEST(GeometryDistance, AgreesWithTheSphericalLawOfCosines) {
  const std::vector<std::pair<LatLon, LatLon>> pairs = {{{60, 0}, {60, 1}},
                                                        {{52.3, 4.76}, {51.47, -0.45}},
                                                        {{-33.95, 151.18}, {-37.67, 144.84}},
                                                        {{40.64, -73.78}, {51.47, -0.45}}};
  // The radius that makes half a circumference 10800 nm, about 3437.75 nm. Any other earth radius
  // would shift each result in proportion.
  const double radiusNm = 10800.0 / pi;
  for (const auto& [p, q] : pairs) {
    const double r = pi / 180.0;
    const double c = std::acos(std::sin(p.lat * r) * std::sin(q.lat * r) +
                               std::cos(p.lat * r) * std::cos(q.lat * r) * std::cos((p.lon - q.lon) * r));
    EXPECT_NEAR(gf_distanceNm(p, q), c * radiusNm, 1e-6);
  }
}

// Bearings are radians clockwise from north. A result past the antimeridian must come back into
// range: 0.2 degrees east of 179.9 is 180.1, which is expected as -179.9. A negative bearing is
// accepted too, as -pi/2 stands for west.
TEST(GeometryDestination, PointsAlongGreatCircles) {
  struct Case {
    const char* name;
    LatLon start;
    double bearing;
    double feet;
    LatLon expected;
  };
  const std::vector<Case> cases = {
      {"east one degree", {0, 0}, pi / 2, 60 * feetInOneNm, {0, 1}},
      {"north one degree", {0, 0}, 0, 60 * feetInOneNm, {1, 0}},
      {"south one degree", {10, 20}, pi, 60 * feetInOneNm, {9, 20}},
      {"eastwards over the antimeridian", {0, 179.9}, pi / 2, 0.2 * 60 * feetInOneNm, {0, -179.9}},
      {"westwards over the antimeridian", {0, -179.9}, -pi / 2, 0.2 * 60 * feetInOneNm, {0, 179.9}},
      {"thirty degrees east from 170", {0, 170}, pi / 2, 30 * 60 * feetInOneNm, {0, -160}},
      {"no distance", {52.3, 4.76}, 1.0, 0, {52.3, 4.76}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const LatLon p = gf_destinationPoint(c.start, c.bearing, c.feet);
    EXPECT_NEAR(p.lat, c.expected.lat, 1e-9);
    EXPECT_NEAR(p.lon, c.expected.lon, 1e-9);
  }
}

// Goes 3 nm out in steps of 45 degrees, so bearings above pi are covered as well, and measures
// back with the distance function. This ties the two helpers to the same sphere and the same feet
// per mile.
TEST(GeometryDestination, DistanceBackToTheStartIsTheDistanceTravelled) {
  const LatLon start{52.3, 4.76};
  for (int k = 0; k < 8; ++k) {
    const LatLon p = gf_destinationPoint(start, k * pi / 4, 3 * feetInOneNm);
    EXPECT_NEAR(gf_distanceNm(start, p), 3.0, 1e-9) << k;
    EXPECT_LE(std::abs(p.lon), 180.0);
  }
}

TEST(GeometryCurve, EndpointsMidpointAndHeadings) {
  // A right turn from north to east at 60 degrees north, where a degree of longitude spans
  // half the metres of a degree of latitude.
  CurveSegment right{.originLat = 60.0,
                     .originLon = 4.0,
                     .t0 = 10.0,
                     .endNorth = 100.0,
                     .endEast = 100.0,
                     .t1 = 20.0,
                     .controlEast = 0.0,
                     .controlNorth = 100.0};
  // The mirrored left turn ends heading west: atan2 gives -pi/2, reported as 3pi/2.
  CurveSegment left = right;
  left.endEast = -100.0;
  struct Case {
    const char* name;
    const CurveSegment* segment;
    double t;
    LatLon position;
    double heading;
  };
  // Metres in one degree of latitude. At 60 degrees north a degree of longitude has cos 60 = 0.5
  // times as many, hence the factor 2 on the eastward offsets below.
  const double m = 111132.95;
  // The expected points are those of a quadratic Bezier curve from the origin through the control
  // point to the end. At t = 15 the fraction is 0.5, so east is 0.25 * 100 = 25 and north is 0.5 *
  // 100 + 0.25 * 100 = 75. The tangent there runs equally north and east, which gives pi/4.
  const std::vector<Case> cases = {
      {"right start", &right, 10.0, {60.0, 4.0}, 0.0},
      {"right middle", &right, 15.0, {60.0 + 75 / m, 4.0 + 2 * 25 / m}, pi / 4},  // east 25 m, north 75 m
      {"right end", &right, 20.0, {60.0 + 100 / m, 4.0 + 2 * 100 / m}, pi / 2},
      {"left start", &left, 10.0, {60.0, 4.0}, 0.0},
      {"left middle", &left, 15.0, {60.0 + 75 / m, 4.0 - 2 * 25 / m}, 7 * pi / 4},
      {"left end", &left, 20.0, {60.0 + 100 / m, 4.0 - 2 * 100 / m}, 3 * pi / 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LatLon p{};
    // No valid heading is negative, so a call that leaves this untouched fails the comparison.
    double heading = -1;
    // Stops the test on failure, because position and heading mean nothing when no point was
    // found.
    ASSERT_TRUE(c.segment->pointOnCurve(c.t, p, heading));
    EXPECT_NEAR(p.lat, c.position.lat, 1e-12);
    EXPECT_NEAR(p.lon, c.position.lon, 1e-12);
    EXPECT_NEAR(heading, c.heading, 1e-12);
  }
}

// Each case breaks one condition for a point: finite controls, a time within t0 to t1, and a span
// longer than zero. NaN needs its own cases because every ordered comparison with it is false, so
// a test written as t < t0 || t > t1 would let it through.
TEST(GeometryCurve, NoPointWithoutACurveOrOutsideItsRange) {
  const CurveSegment base{.originLat = 60.0,
                          .originLon = 4.0,
                          .t0 = 10.0,
                          .endNorth = 100.0,
                          .endEast = 100.0,
                          .t1 = 20.0,
                          .controlEast = 0.0,
                          .controlNorth = 100.0};
  struct Case {
    const char* name;
    CurveSegment segment;
    double t;
  };
  // Builds a variant by changing a copy of the base, which leaves the base intact for the other
  // cases.
  auto with = [&](auto change) {
    CurveSegment s = base;
    change(s);
    return s;
  };
  // The case with t1 equal to t0 asks for t = 10, which is inside the range, so only the zero span
  // can refuse it. The infinite control is asked at t0, where its Bezier weight is 0 and 0 times
  // infinity is NaN.
  const std::vector<Case> cases = {
      {"NaN control east", with([](CurveSegment& s) { s.controlEast = notANumber; }), 15.0},
      {"NaN control north", with([](CurveSegment& s) { s.controlNorth = notANumber; }), 15.0},
      {"before t0", base, 9.999},
      {"after t1", base, 20.001},
      {"NaN t", base, notANumber},
      {"t1 equal to t0", with([](CurveSegment& s) { s.t1 = s.t0; }), 10.0},
      {"NaN t0", with([](CurveSegment& s) { s.t0 = notANumber; }), 15.0},
      {"infinite control", with([](CurveSegment& s) { s.controlEast = std::numeric_limits<double>::infinity(); }),
       10.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LatLon p{1.0, 2.0};
    double heading = 3.0;
    EXPECT_FALSE(c.segment.pointOnCurve(c.t, p, heading));
  }
}

// The result is the signed turn from a to b, positive clockwise, after whole turns are taken out.
// From 0.1 to 4pi - 0.1 the raw difference is 4pi - 0.2, and removing two turns leaves -0.2.
TEST(GeometryAngle, ShorterWayAroundIncludingAcrossNorth) {
  struct Case {
    double a;
    double b;
    double diff;
  };
  const std::vector<Case> cases = {
      {0.1, 6.2, -0.183185307179586},  // 6.1 - 2pi: a left turn across north
      {6.2, 0.1, 0.183185307179586},
      {1.0, 2.0, 1.0},
      {2.0, 1.0, -1.0},
      {0.0, pi, pi},  // exactly half a turn keeps the sign of b - a
      {pi, 0.0, -pi},
      {1.5, 1.5, 0.0},
      {3 * pi / 2, pi / 4, 3 * pi / 4},
      {-0.1, 0.1, 0.2},  // inputs outside one turn
      {0.1, 4 * pi - 0.1, -0.2},
      {7.0, 0.5, 0.5 - 7.0 + 2 * pi},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(gf_angleDiff(c.a, c.b), c.diff, 1e-12) << c.a << " -> " << c.b;
  }
}

// Latitude comes first, with a bare comma between the numbers, and digits beyond the sixth decimal
// are rounded away.
TEST(GeometryPosition, TextWithSixDecimals) {
  EXPECT_EQ(gf_latLonText({52.3, 4.76}), "52.300000,4.760000");
  EXPECT_EQ(gf_latLonText({-33.9461111, 151.1772222}), "-33.946111,151.177222");
  EXPECT_EQ(gf_latLonText({0, 0}), "0.000000,0.000000");
}

// The cases fit a small box that reaches only north and east of zero: latitude from 0 to below
// 0.001 and longitude from 0 to 0.05. Both must lie inside for a position to count as unset, so
// {0.0009, 0.0501} is known, and so is a slightly negative coordinate.
TEST(GeometryPosition, UnsetPositionsAreNextToZeroZero) {
  struct Case {
    LatLon p;
    bool known;
  };
  const std::vector<Case> cases = {
      {{0, 0}, false},    {{0.0009, 0.05}, false}, {{0.0005, 0.02}, false},  {{0.001, 0}, true},
      {{0, -0.01}, true}, {{-0.0001, 0}, true},    {{0.0009, 0.0501}, true}, {{52.3, 4.76}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(gf_isPositionKnown(c.p), c.known) << c.p.lat << "," << c.p.lon;
}

TEST(GeometryUnits, TheSharedConstantsHoldTheirUnits) {
  // Compared exactly, since both sides are meant to be the same literal. The products below allow
  // for a few rounding steps.
  EXPECT_EQ(hvl::feetPerNm, feetInOneNm);
  EXPECT_DOUBLE_EQ(180.0 * hvl::degreesToRadians, pi);
  EXPECT_DOUBLE_EQ(hvl::radiansToDegrees * hvl::degreesToRadians, 1.0);
  EXPECT_DOUBLE_EQ(hvl::gf_distanceNm({0.0, 0.0}, {1.0, 0.0}), 60.0);
}

// The same rule as for radians, half a turn included: from -90 to 450 the raw difference is 540,
// and one turn less is 180, still positive.
TEST(GeometryAngle, DegreesShorterWayAroundForAnyInput) {
  struct Case {
    double a;
    double b;
    double diff;
  };
  const std::vector<Case> cases = {
      {359.0, 1.0, 2.0},  // across north
      {1.0, 359.0, -2.0},   {10.0, 20.0, 10.0},    {0.0, 180.0, 180.0},
      {180.0, 0.0, -180.0}, {-90.0, 450.0, 180.0},  // inputs outside 0..360
      {720.5, 0.0, -0.5},   {350.0, 350.0, 0.0},
  };
  for (const auto& c : cases) EXPECT_NEAR(gf_angleDiffDegrees(c.a, c.b), c.diff, 1e-9) << c.a << " -> " << c.b;
}

// The range is half open, from 0 up to but not including a full turn. The case -1e-17 is the trap:
// adding 360 to it rounds to exactly 360.0, which has to become 0.
TEST(GeometryAngle, NormalizedIntoOneTurn) {
  struct Case {
    double in;
    double degrees;
  };
  const std::vector<Case> cases = {{0.0, 0.0},   {360.0, 0.0},  {-1.0, 359.0},
                                   {725.0, 5.0}, {-1e-17, 0.0}, {359.5, 359.5}};
  for (const auto& c : cases) {
    EXPECT_NEAR(gf_normalizeDegrees(c.in), c.degrees, 1e-9) << c.in;
    // The same table serves the radian version, with input and expectation converted.
    EXPECT_NEAR(gf_normalizeRadians(c.in * pi / 180.0), c.degrees * pi / 180.0, 1e-9) << c.in;
    EXPECT_LT(gf_normalizeDegrees(c.in), 360.0);
    EXPECT_GE(gf_normalizeDegrees(c.in), 0.0);
  }
}

// The midpoint has to be taken along the shorter step and not as a plain average. From 179 to -178
// the step is 3, so the middle is 180.5, wrapped to -179.5, while the average would be 0.5 on the
// far side of the globe.
TEST(GeometryLongitude, StepsAndMidpointsAcrossTheAntimeridian) {
  struct Case {
    double from;
    double to;
    double step;
    double midLon;
  };
  const std::vector<Case> cases = {
      {179.9, -179.9, 0.2, 180.0},  // eastwards across the antimeridian
      {-179.9, 179.9, -0.2, -180.0}, {10.0, 12.0, 2.0, 11.0},
      {-170.0, 170.0, -20.0, 180.0}, {179.0, -178.0, 3.0, -179.5},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(gf_longitudeStep(c.from, c.to), c.step, 1e-9) << c.from << " -> " << c.to;
    const LatLon mid = gf_midpoint({10.0, c.from}, {20.0, c.to});
    EXPECT_NEAR(mid.lat, 15.0, 1e-12);
    // 180 and -180 are the same meridian.
    EXPECT_NEAR(std::remainder(mid.lon - c.midLon, 360.0), 0.0, 1e-9) << c.from << " -> " << c.to;
    EXPECT_LE(std::abs(mid.lon), 180.0);
  }
  const std::vector<std::pair<double, double>> wraps = {{181.0, -179.0}, {-181.0, 179.0}, {540.0, 180.0}, {45.0, 45.0}};
  // The remainder makes 180 and -180 compare equal, so either sign is accepted for 540.
  for (const auto& [in, out] : wraps)
    EXPECT_NEAR(std::abs(std::remainder(gf_wrapLongitude(in) - out, 360.0)), 0.0, 1e-9) << in;
}

// The end lies 1000 / 111132.95, about 0.009 degrees, east of 179.999. That is 180.008 before
// wrapping and about -179.992 after it.
TEST(GeometryCurve, ACurveAcrossTheAntimeridianStaysInRange) {
  CurveSegment segment;
  segment.originLat = 0.0;
  segment.originLon = 179.999;
  segment.t0 = 0.0;
  segment.t1 = 1.0;
  segment.endNorth = 0.0;
  segment.endEast = 1000.0;  // about 0.009 degrees east, past 180
  segment.controlEast = 500.0;
  segment.controlNorth = 100.0;
  LatLon p;
  double heading = 0.0;
  ASSERT_TRUE(segment.pointOnCurve(1.0, p, heading));
  EXPECT_LE(p.lon, 180.0);
  EXPECT_GE(p.lon, -180.0);
  // Measured as a step from the origin, so that the change of sign at 180 does not matter. On the
  // equator a degree of longitude is as long as one of latitude, so no cosine factor appears.
  EXPECT_NEAR(gf_longitudeStep(179.999, p.lon), 1000.0 / 111132.95, 1e-6) << p.lon;
}

// The helper returns radians from 0 to below 2pi, and the table is in degrees for reading. Due
// west is -pi/2 from atan2 and has to be lifted by a full turn to 3pi/2.
TEST(GeometryBearing, InitialBearingInOneTurnAlsoAcrossTheAntimeridian) {
  struct Case {
    LatLon from;
    LatLon to;
    double degrees;
  };
  const std::vector<Case> cases = {
      {{0.0, 0.0}, {1.0, 0.0}, 0.0},        // north
      {{0.0, 0.0}, {0.0, 1.0}, 90.0},       // east
      {{0.0, 0.0}, {-1.0, 0.0}, 180.0},     // south
      {{0.0, 0.0}, {0.0, -1.0}, 270.0},     // west, not -90
      {{0.0, 179.9}, {0.0, -179.9}, 90.0},  // east across the antimeridian
      {{0.0, -179.9}, {0.0, 179.9}, 270.0},
  };
  for (const auto& c : cases) {
    const double b = gf_initialBearing(c.from, c.to);
    EXPECT_NEAR(b * 180.0 / pi, c.degrees, 1e-6) << c.from.lon << " -> " << c.to.lon;
    EXPECT_GE(b, 0.0);
    EXPECT_LT(b, 2.0 * pi);
  }
}
