#include "shell/geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/format.h"

namespace hvl {

namespace {

constexpr double pi = std::numbers::pi;
constexpr double twoPi = 2.0 * std::numbers::pi;
// Twice the Earth radius of 10800/pi nm.
constexpr double earthDiameterNm = 6875.493541569878;
// 1 / (10800/pi nm x 6076.11549 ft per nm).
constexpr double radiansPerFoot = 4.787404208238998e-8;
// Used for both axes; the east axis is scaled by the cosine of the origin latitude.
constexpr double metresPerDegree = 111132.95;

}  // namespace

double gf_distanceNm(const LatLon& p, const LatLon& q) noexcept {
  const double phiP = p.lat * degreesToRadians;
  const double phiQ = q.lat * degreesToRadians;
  const double sinHalfDPhi = std::sin((phiP - phiQ) / 2.0);
  const double sinHalfDLambda = std::sin((p.lon * degreesToRadians - q.lon * degreesToRadians) / 2.0);
  const double h = sinHalfDPhi * sinHalfDPhi + std::cos(phiQ) * std::cos(phiP) * sinHalfDLambda * sinHalfDLambda;
  // Rounding can carry h just past 1 for points nearly opposite each other.
  return std::asin(std::sqrt(std::min(h, 1.0))) * earthDiameterNm;
}

LatLon gf_destinationPoint(const LatLon& start, double bearing, double feet) noexcept {
  const double delta = feet * radiansPerFoot;
  const double phi1 = start.lat * degreesToRadians;
  const double lambda1 = start.lon * degreesToRadians;
  const double phi2 =
      std::asin(std::sin(phi1) * std::cos(delta) + std::cos(phi1) * std::sin(delta) * std::cos(bearing));
  const double dLambda = std::atan2(std::sin(bearing) * std::sin(delta) * std::cos(phi1),
                                    std::cos(delta) - std::sin(phi1) * std::sin(phi2));
  double lambda2 = pi - std::fmod(pi - lambda1 - dLambda, twoPi);
  if (lambda2 < -pi) lambda2 += twoPi;
  if (lambda2 > pi) lambda2 -= twoPi;
  return {phi2 * radiansToDegrees, lambda2 * radiansToDegrees};
}

bool CurveSegment::pointOnCurve(double t, LatLon& position, double& heading) const noexcept {
  if (std::isnan(controlEast) || std::isnan(controlNorth)) return false;
  // Written so that a NaN t fails too.
  if (!(t >= t0 && t <= t1)) return false;
  // t1 == t0 leaves no curve to run along (and would divide by zero).
  if (!(t1 > t0)) return false;
  const double u = (t - t0) / (t1 - t0);
  if (!(u >= 0.0 && u <= 1.0)) return false;

  const double a = 2.0 * u * (1.0 - u);
  const double east = a * controlEast + u * u * endEast;
  const double north = a * controlNorth + u * u * endNorth;
  // An infinite or NaN offset gives no point to place an aircraft at.
  if (!std::isfinite(east) || !std::isfinite(north)) return false;

  const double dEast = 2.0 * (1.0 - u) * controlEast + 2.0 * u * (endEast - controlEast);
  const double dNorth = 2.0 * (1.0 - u) * controlNorth + 2.0 * u * (endNorth - controlNorth);
  double h = std::atan2(dEast, dNorth);
  if (h < 0.0) h += twoPi;
  if (h > twoPi) h -= twoPi;

  position.lat = originLat + north / metresPerDegree;
  position.lon = gf_wrapLongitude(originLon + east / (std::cos(originLat * degreesToRadians) * metresPerDegree));
  heading = h;
  return true;
}

double gf_angleDiff(double a, double b) noexcept {
  // Any inputs, also headings beyond one turn; a half turn keeps the sign of b - a.
  const double d = std::remainder(b - a, twoPi);
  if (std::abs(d) == pi) return b - a > 0.0 ? pi : -pi;
  return d;
}

double gf_initialBearing(const LatLon& from, const LatLon& to) noexcept {
  const double lat1 = from.lat * degreesToRadians;
  const double lat2 = to.lat * degreesToRadians;
  const double dLon = gf_longitudeStep(from.lon, to.lon) * degreesToRadians;
  const double y = std::sin(dLon) * std::cos(lat2);
  const double x = std::cos(lat1) * std::sin(lat2) - std::sin(lat1) * std::cos(lat2) * std::cos(dLon);
  double bearing = std::atan2(y, x);
  if (bearing < 0.0) bearing += twoPi;
  return bearing >= twoPi ? 0.0 : bearing;
}

double gf_angleDiffDegrees(double a, double b) noexcept {
  const double d = std::remainder(b - a, 360.0);
  // A half turn keeps the sign of b - a, as gf_angleDiff does.
  if (std::abs(d) == 180.0) return b - a > 0.0 ? 180.0 : -180.0;
  return d;
}

double gf_normalizeDegrees(double degrees) noexcept {
  double d = std::fmod(degrees, 360.0);
  if (d < 0.0) d += 360.0;
  // fmod of a tiny negative value plus 360 can round to 360 itself.
  return d >= 360.0 ? 0.0 : d;
}

double gf_normalizeRadians(double radians) noexcept {
  double r = std::fmod(radians, twoPi);
  if (r < 0.0) r += twoPi;
  return r >= twoPi ? 0.0 : r;
}

double gf_wrapLongitude(double lon) noexcept {
  if (lon >= -180.0 && lon <= 180.0) return lon;
  const double wrapped = std::remainder(lon, 360.0);
  return wrapped == -180.0 && lon > 0.0 ? 180.0 : wrapped;
}

double gf_longitudeStep(double from, double to) noexcept { return std::remainder(to - from, 360.0); }

LatLon gf_midpoint(const LatLon& a, const LatLon& b) noexcept {
  return {(a.lat + b.lat) / 2.0, gf_wrapLongitude(a.lon + gf_longitudeStep(a.lon, b.lon) / 2.0)};
}

std::string gf_latLonText(const LatLon& position) { return hvl::format("{:.6f},{:.6f}", position.lat, position.lon); }

bool gf_isPositionKnown(const LatLon& position) noexcept {
  const bool nextToZero = position.lat >= 0.0 && position.lat <= 0.0009 && position.lon >= 0.0 && position.lon <= 0.05;
  return !nextToZero;
}

}  // namespace hvl
