#pragma once
// Great-circle geometry on a sphere of one nautical mile per arc minute. Pure functions.
#include <numbers>
#include <string>

namespace hvl {

// The unit constants of the whole program.
inline constexpr double degreesToRadians = std::numbers::pi / 180.0;
inline constexpr double radiansToDegrees = 180.0 / std::numbers::pi;
inline constexpr double feetPerNm = 6076.11549;

// Degrees, north and east positive.
struct LatLon {
  double lat = 0.0;
  double lon = 0.0;
};

// Great-circle distance in nautical miles (haversine).
double gf_distanceNm(const LatLon& p, const LatLon& q) noexcept;

// The point reached from start on the great circle of the bearing (radians, clockwise from
// true north) after the distance in feet; longitude in -180..180.
LatLon gf_destinationPoint(const LatLon& start, double bearing, double feet) noexcept;

// One curved piece of a ground path: a quadratic Bezier curve from the origin through the
// control point to the end point, offsets in metres, parametrised by t0..t1.
struct CurveSegment {
  double originLat = 0.0;
  double originLon = 0.0;
  double t0 = 0.0;
  double endNorth = 0.0;
  double endEast = 0.0;
  double t1 = 0.0;
  // NaN when the segment holds no curve.
  double controlEast = 0.0;
  double controlNorth = 0.0;

  // Position and heading (radians, 0..2pi) at t; false when there is no curve, t lies outside
  // t0..t1, or the curve gives no finite point.
  bool pointOnCurve(double t, LatLon& position, double& heading) const noexcept;
};

// Initial great-circle bearing from one position to another, radians in 0..2pi.
double gf_initialBearing(const LatLon& from, const LatLon& to) noexcept;

// b - a the shorter way around, in -pi..pi (radians), for any inputs.
double gf_angleDiff(double a, double b) noexcept;
// b - a the shorter way around, in -180..180 (degrees); any inputs, 359 against 1 gives 2.
double gf_angleDiffDegrees(double a, double b) noexcept;
// An angle in degrees brought into 0..360, or in radians into 0..2pi.
double gf_normalizeDegrees(double degrees) noexcept;
double gf_normalizeRadians(double radians) noexcept;

// A longitude brought into -180..180.
double gf_wrapLongitude(double lon) noexcept;
// to - from in degrees of longitude the shorter way around, -180..180: the step across the
// antimeridian from 179.9 to -179.9 is 0.2.
double gf_longitudeStep(double from, double to) noexcept;
// The point halfway between two positions, longitude taken the shorter way around.
LatLon gf_midpoint(const LatLon& a, const LatLon& b) noexcept;

// "lat,lon" with six decimals each.
std::string gf_latLonText(const LatLon& position);

// False for a position at or next to 0/0, the mark of one that was never set.
bool gf_isPositionKnown(const LatLon& position) noexcept;

}  // namespace hvl
