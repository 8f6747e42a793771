/*
 * Reads the trace's JSON lines into objects, ties them to scenario aircraft and paints both onto
 * an RGB raster. Points pass through Projection::toPixel to the drawing helpers, which all end in
 * Image::set. Since set drops pixels outside the picture, shapes may hang over an edge; drawLine
 * still clips first to bound its steps. Later pixels replace earlier ones, so the order of steps
 * in renderMap decides what stays visible. Distances use a flat grid with 60 nautical miles to a
 * degree of latitude.
 */
#include "trace_map/trace_map.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <istream>
#include <map>
#include <numbers>

#include <nlohmann/json.hpp>

namespace hvl::tools {

namespace {

constexpr double kDegToRad = std::numbers::pi / 180.0;

// fmod leaves a value between -360 and 360, so one correction is enough: from -179 to 179 gives
// 358, then -2.
double wrappedLonDelta(double lon, double lon0) {
  double d = std::fmod(lon - lon0, 360.0);
  if (d > 180) d -= 360;
  if (d < -180) d += 360;
  return d;
}

// toupper is undefined for negative values, so each byte goes through unsigned char.
std::string folded(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return out;
}

// The hue is a fraction of a full turn and must not be negative. Its integer part after scaling to
// six picks the sector, the rest blends inside it: 0.5 gives sector 3 with f = 0, so green and
// blue are full, a cyan.
Rgb fromHsv(double hue, double saturation, double value) {
  const double h = std::fmod(hue, 1.0) * 6.0;
  const int sector = static_cast<int>(h);
  const double f = h - sector;
  const double p = value * (1 - saturation), q = value * (1 - saturation * f), t = value * (1 - saturation * (1 - f));
  double r = value, g = t, b = p;
  switch (sector) {
    case 0:
      r = value, g = t, b = p;
      break;
    case 1:
      r = q, g = value, b = p;
      break;
    case 2:
      r = p, g = value, b = t;
      break;
    case 3:
      r = p, g = q, b = value;
      break;
    case 4:
      r = t, g = p, b = value;
      break;
    default:
      r = value, g = p, b = q;
      break;
  }
  // Clamped before the cast, so a value slightly above 1 cannot wrap round to a dark byte.
  const auto byte = [](double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  return {byte(r), byte(g), byte(b)};
}

// Golden-ratio steps keep neighbouring aircraft apart in hue however many there are.
double hueOf(std::size_t index) { return std::fmod(0.03 + static_cast<double>(index) * 0.618033988749895, 1.0); }

// Numbers written as strings are refused, and the degrees are not checked for range.
std::optional<GeoPoint> pointOf(const nlohmann::json& j) {
  const auto lat = j.find("lat"), lon = j.find("lon");
  if (lat == j.end() || lon == j.end() || !lat->is_number() || !lon->is_number()) return std::nullopt;
  GeoPoint p{lat->get<double>(), lon->get<double>()};
  if (!std::isfinite(p.lat) || !std::isfinite(p.lon)) return std::nullopt;
  return p;
}

// Only JSON integers count; an id written as 7.0 is refused.
std::optional<long long> idOf(const nlohmann::json& j) {
  const auto id = j.find("id");
  if (id == j.end() || !id->is_number_integer()) return std::nullopt;
  return id->get<long long>();
}

// A missing field and one of another type both give an empty text, so neither makes a line count
// as skipped.
std::string textOf(const nlohmann::json& j, const char* name) {
  const auto it = j.find(name);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Liang-Barsky: the part of the segment inside [lo, hi] on both axes, if any.
bool clip(PixelPoint& a, PixelPoint& b, double lo, double hiX, double hiY) {
  // t0 and t1 bound the part still visible, and each of the four edges can only narrow it. With lo
  // = -1, a line from x = -101 to 99 has r = -100 / -200 = 0.5 at the left edge, so it now starts
  // at x = -1.
  double t0 = 0, t1 = 1;
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x - lo, hiX - a.x, a.y - lo, hiY - a.y};
  for (int i = 0; i < 4; ++i) {
    // Parallel to this edge: there is nothing to divide by, and a negative q means the whole line
    // lies outside.
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double r = q[i] / p[i];
    if (p[i] < 0) t0 = std::max(t0, r);
    else t1 = std::min(t1, r);
    if (t0 > t1) return false;
  }
  // Kept aside because the new b is still computed from the old a.
  const PixelPoint start{a.x + t0 * dx, a.y + t0 * dy};
  b = {a.x + t1 * dx, a.y + t1 * dy};
  a = start;
  return true;
}

// Sets the pixels whose distance from the centre is within half a pixel of the radius. For radius
// 5 the offset (3,4) is drawn, while (4,4) at 5.66 is not.
void drawRing(Image& image, PixelPoint at, int radius, Rgb colour) {
  const int cx = static_cast<int>(std::lround(at.x)), cy = static_cast<int>(std::lround(at.y));
  for (int dy = -radius - 1; dy <= radius + 1; ++dy)
    for (int dx = -radius - 1; dx <= radius + 1; ++dx) {
      const double d = std::hypot(dx, dy);
      if (std::abs(d - radius) <= 0.5) image.set(cx + dx, cy + dy, colour);
    }
}

void drawCross(Image& image, PixelPoint at, int half, Rgb colour, bool diagonal) {
  const int cx = static_cast<int>(std::lround(at.x)), cy = static_cast<int>(std::lround(at.y));
  for (int i = -half; i <= half; ++i) {
    if (diagonal) {
      image.set(cx + i, cy + i, colour);
      image.set(cx + i, cy - i, colour);
    } else {
      image.set(cx + i, cy, colour);
      image.set(cx, cy + i, colour);
    }
  }
}

void drawScaleBar(Image& image, double pixelsPerNm, double nm) {
  const int margin = 24;
  // 5 nm at 50 pixels per nm make 250 pixels.
  const int length = static_cast<int>(std::lround(nm * pixelsPerNm));
  const int y = image.height() - margin;
  for (int x = margin; x <= margin + length; ++x)
    for (int dy = -1; dy <= 1; ++dy) image.set(x, y + dy, kMarkColour);
  // A tick per tenth of the bar, longer at its ends and its middle.
  for (int i = 0; i <= 10; ++i) {
    // Each tick is rounded from the full length, so errors do not add up and the last one meets
    // the bar's end.
    const int x = margin + static_cast<int>(std::lround(length * i / 10.0));
    const int tall = (i == 0 || i == 10) ? 9 : i == 5 ? 6 : 3;
    // Starts at 2 because the bar itself covers one row above y.
    for (int dy = 2; dy <= tall + 1; ++dy) image.set(x, y - dy, kMarkColour);
  }
}

}  // namespace

// The shorter side decides: 1000 pixels and a radius of 10 nm give 50 pixels per nm. The radius
// must not be zero.
double Projection::pixelsPerNm() const { return std::min(width, height) / 2.0 / radiusNm; }

// The cosine is taken at the centre for every point, so meridians stay parallel. Pixel rows grow
// downwards, hence the minus for north. With the centre at 60 degrees north and a radius of 60 nm,
// one degree east is 30 nm or 250 pixels, so x is 750 in a picture 1000 wide.
PixelPoint Projection::toPixel(GeoPoint p) const {
  const double eastNm = wrappedLonDelta(p.lon, center.lon) * std::cos(center.lat * kDegToRad) * 60.0;
  const double northNm = (p.lat - center.lat) * 60.0;
  return {width / 2.0 + eastNm * pixelsPerNm(), height / 2.0 - northNm * pixelsPerNm()};
}

// Negative sizes become 0 and give an empty picture, for which contains is false everywhere.
Image::Image(int width, int height, Rgb background)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), background_(background) {
  rgb_.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 3);
  for (std::size_t i = 0; i < rgb_.size(); i += 3) {
    rgb_[i] = background.r;
    rgb_[i + 1] = background.g;
    rgb_[i + 2] = background.b;
  }
}

void Image::set(int x, int y, Rgb c) {
  if (!contains(x, y)) return;
  // Rows run from the top without padding, three bytes a pixel: (2,1) in a picture 10 wide starts
  // at byte 36.
  const auto i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) * 3;
  rgb_[i] = c.r;
  rgb_[i + 1] = c.g;
  rgb_[i + 2] = c.b;
}

Rgb Image::at(int x, int y) const {
  if (!contains(x, y)) return background_;
  const auto i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) * 3;
  return {rgb_[i], rgb_[i + 1], rgb_[i + 2]};
}

std::size_t Trace::positionCount() const {
  std::size_t n = 0;
  for (const auto& o : objects) n += o.positions.size();
  return n;
}

Trace parseTrace(std::istream& in) {
  Trace trace;
  // Holds positions in trace.objects, not pointers, because push_back may move the objects. For
  // the same reason a reference from object() holds only until the next call.
  std::map<long long, std::size_t> index;
  const auto object = [&](long long id) -> TraceObject& {
    const auto [it, added] = index.try_emplace(id, trace.objects.size());
    if (added) trace.objects.push_back(TraceObject{id, {}, {}, false, {}, {}, {}});
    return trace.objects[it->second];
  };
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Blank lines count neither as lines nor as skipped.
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    ++trace.lines;
    // The false makes a broken line come back as discarded instead of throwing, so it costs only
    // itself.
    const auto j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("kind") || !j["kind"].is_string()) {
      ++trace.skipped;
      continue;
    }
    const std::string kind = j["kind"].get<std::string>();
    if (kind != "created" && kind != "position" && kind != "removed") continue;  // not drawn
    const auto id = idOf(j);
    const auto at = pointOf(j);
    // Tested before object() is called, so a refused line creates no object. A removal needs only
    // its id.
    if (!id || (kind != "removed" && !at)) {
      ++trace.skipped;
      continue;
    }
    TraceObject& o = object(*id);
    if (kind == "created") {
      // A second creation with the same id replaces these fields but keeps the positions gathered
      // so far.
      o.created = at;
      o.title = textOf(j, "title");
      o.atcId = textOf(j, "atcId");
      const auto by = j.find("byClient");
      o.byClient = by != j.end() && by->is_boolean() && by->get<bool>();
    } else if (kind == "position") {
      o.positions.push_back(*at);
    } else {
      // The last place known at this moment, since the line's own position is not used. It stays
      // empty if the id was never seen before.
      o.removed = !o.positions.empty() ? std::optional<GeoPoint>(o.positions.back()) : o.created;
    }
  }
  return trace;
}

std::optional<LateralDistance> distanceToTrack(const std::vector<Waypoint>& waypoints, GeoPoint p) {
  if (waypoints.empty()) return std::nullopt;
  // Nautical miles east and north of p.
  const double eastScale = std::cos(p.lat * kDegToRad) * 60.0;
  // Moves p to the origin, so the distance of any point is simply its length. PixelPoint carries
  // nautical miles here.
  const auto local = [&](const Waypoint& w) {
    return PixelPoint{wrappedLonDelta(w.lon, p.lon) * eastScale, (w.lat - p.lat) * 60.0};
  };
  std::optional<PixelPoint> best;
  double bestSquared = 0;
  const auto consider = [&](PixelPoint q) {
    const double d = q.x * q.x + q.y * q.y;
    if (!best || d < bestSquared) best = q, bestSquared = d;
  };
  // Gives a track of a single waypoint a distance, and makes sure best is set before it is read
  // below.
  consider(local(waypoints.front()));
  for (std::size_t i = 0; i + 1 < waypoints.size(); ++i) {
    const PixelPoint a = local(waypoints[i]), b = local(waypoints[i + 1]);
    const double dx = b.x - a.x, dy = b.y - a.y, length = dx * dx + dy * dy;
    // length is the squared length of the leg, and f the foot of the perpendicular from the
    // origin, held within the leg. From (-1,2) to (3,2) f is 4 / 16 = 0.25, which gives (0,2) and
    // a distance of 2. Repeated waypoints have length 0 and use f = 0.
    const double f = length > 0 ? std::clamp(-(a.x * dx + a.y * dy) / length, 0.0, 1.0) : 0.0;
    consider({a.x + f * dx, a.y + f * dy});
  }
  LateralDistance r;
  r.position = p;
  // Undoes local(). Near the antimeridian the sum can pass 180, so 180.2 becomes -179.8 below.
  r.nearest = {p.lat + best->y / 60.0, p.lon + (eastScale > 0 ? best->x / eastScale : 0.0)};
  if (r.nearest.lon > 180) r.nearest.lon -= 360;
  if (r.nearest.lon < -180) r.nearest.lon += 360;
  r.distanceNm = std::sqrt(bestSquared);
  return r;
}

std::optional<LateralDistance> largestLateralDistance(const Trace& trace, const Scenario& scenario) {
  std::optional<LateralDistance> largest;
  for (const auto& o : trace.objects) {
    const auto match = matchAircraft(scenario, o);
    if (!match) continue;
    for (const auto& p : o.positions) {
      auto d = distanceToTrack(scenario.aircraft[*match].waypoints, p);
      if (!d || (largest && d->distanceNm <= largest->distanceNm)) continue;
      // distanceToTrack knows neither the aircraft nor the object, so both are filled in here.
      d->aircraftIndex = *match;
      d->objectId = o.id;
      largest = d;
    }
  }
  return largest;
}

Rgb trackColour(std::size_t aircraftIndex) { return fromHsv(hueOf(aircraftIndex), 0.85, 0.92); }
Rgb positionColour(std::size_t aircraftIndex) { return fromHsv(hueOf(aircraftIndex), 0.95, 0.5); }

std::optional<std::size_t> matchAircraft(const Scenario& scenario, const TraceObject& object) {
  std::string id = object.atcId;
  while (!id.empty() && id.back() == '_') id.pop_back();
  // Without this an id of nothing but underscores would match the first aircraft with an empty
  // callsign.
  if (id.empty()) return std::nullopt;
  id = folded(id);
  // All callsigns are tried before any registration, so a callsign match wins even over an earlier
  // aircraft whose registration fits.
  for (const auto field : {&ScenarioAircraft::callsign, &ScenarioAircraft::registration})
    for (std::size_t i = 0; i < scenario.aircraft.size(); ++i)
      if (folded(scenario.aircraft[i].*field) == id) return i;
  return std::nullopt;
}

std::optional<GeoPoint> airportPosition(const Scenario& scenario) {
  for (const auto& s : scenario.stations)
    if (folded(s.icao) == folded(scenario.airport)) return GeoPoint{s.lat, s.lon};
  // The plain mean of the parked positions. Those without a stand name count as the airport's own;
  // the others need its code and an underscore in front.
  if (!scenario.parked.empty()) {
    GeoPoint sum;
    std::size_t n = 0;
    for (const auto& p : scenario.parked) {
      // Parked aircraft of other airports would pull the middle away.
      if (!p.stand.empty() && p.stand.rfind(scenario.airport + "_", 0) != 0) continue;
      sum.lat += p.lat;
      sum.lon += p.lon;
      ++n;
    }
    if (n > 0) return GeoPoint{sum.lat / static_cast<double>(n), sum.lon / static_cast<double>(n)};
  }
  for (const auto& a : scenario.aircraft)
    if (!a.waypoints.empty()) return GeoPoint{a.waypoints.front().lat, a.waypoints.front().lon};
  return std::nullopt;
}

// The radius must be positive. Radius 7 gives a limit of 3.5 and unit 1, so 5 is too long and 2 is
// taken; radius 0.5 gives 0.2.
double scaleBarNm(double radiusNm) {
  const double limit = radiusNm / 2;
  double unit = std::pow(10.0, std::floor(std::log10(limit)));
  for (const double step : {5.0, 2.0, 1.0})
    if (unit * step <= limit) return unit * step;
  // Reached only when rounding in log10 or pow leaves the unit just above the limit.
  return unit;
}

void drawLine(Image& image, PixelPoint a, PixelPoint b, Rgb colour) {
  if (!clip(a, b, -1.0, image.width(), image.height())) return;
  const double dx = b.x - a.x, dy = b.y - a.y;
  // One step per pixel of the longer axis leaves no gaps. At least one step avoids dividing by
  // zero when both ends coincide.
  const int steps = std::max(1, static_cast<int>(std::ceil(std::max(std::abs(dx), std::abs(dy)))));
  for (int i = 0; i <= steps; ++i) {
    const double f = static_cast<double>(i) / steps;
    image.set(static_cast<int>(std::lround(a.x + dx * f)), static_cast<int>(std::lround(a.y + dy * f)), colour);
  }
}

// The limit stands for (radius + 0.5) squared in whole numbers. Radius 1 allows up to 2, so the
// dot is a full 3 by 3 square.
void drawDot(Image& image, PixelPoint at, int radius, Rgb colour) {
  const int cx = static_cast<int>(std::lround(at.x)), cy = static_cast<int>(std::lround(at.y));
  for (int dy = -radius; dy <= radius; ++dy)
    for (int dx = -radius; dx <= radius; ++dx)
      if (dx * dx + dy * dy <= radius * radius + radius) image.set(cx + dx, cy + dy, colour);
}

bool isParkedObject(const TraceObject& object) {
  return object.byClient && !object.atcId.empty() && object.atcId.back() == '*';
}

Image renderMap(const Trace& trace, const Scenario& scenario, const Projection& projection, MapSummary* summary) {
  Image image(projection.width, projection.height, kBackground);
  // Collected locally, so the counting below works the same when the caller passes no summary.
  MapSummary s;

  // Reference marks first, so nothing drawn later hides under them.
  for (const auto& p : scenario.parked) {
    const PixelPoint at = projection.toPixel({p.lat, p.lon});
    const int cx = static_cast<int>(std::lround(at.x)), cy = static_cast<int>(std::lround(at.y));
    // Only the outer edge of a 7 by 7 square is set. The filled 5 by 5 square of a parked object
    // fits inside it, so both stay visible at the same stand.
    for (int dy = -3; dy <= 3; ++dy)
      for (int dx = -3; dx <= 3; ++dx)
        if (std::max(std::abs(dx), std::abs(dy)) == 3) image.set(cx + dx, cy + dy, kStandColour);
  }
  if (const auto airport = airportPosition(scenario))
    drawCross(image, projection.toPixel(*airport), 8, kStandColour, false);

  for (std::size_t i = 0; i < scenario.aircraft.size(); ++i) {
    const auto& w = scenario.aircraft[i].waypoints;
    if (w.empty()) continue;
    // A track with one waypoint is counted although it has no leg to draw.
    ++s.tracks;
    for (std::size_t k = 0; k + 1 < w.size(); ++k)
      drawLine(image, projection.toPixel({w[k].lat, w[k].lon}), projection.toPixel({w[k + 1].lat, w[k + 1].lon}),
               trackColour(i));
  }

  // The farthest position: a ring around it and a line to the nearest point of its track, under
  // the dots so that the position itself stays visible.
  s.largestLateral = largestLateralDistance(trace, scenario);
  if (s.largestLateral) {
    const PixelPoint at = projection.toPixel(s.largestLateral->position);
    drawLine(image, at, projection.toPixel(s.largestLateral->nearest), kLateralColour);
    // Two neighbouring radii make the ring about two pixels thick.
    for (const int radius : {9, 10}) drawRing(image, at, radius, kLateralColour);
  }

  for (const auto& o : trace.objects) {
    ++s.simObjects;
    s.positions += o.positions.size();
    const auto match = matchAircraft(scenario, o);
    if (match) ++s.matched;
    const Rgb colour = match ? positionColour(*match) : kUnmatchedColour;
    for (const auto& p : o.positions) drawDot(image, projection.toPixel(p), 1, colour);
  }
  // A static parked aircraft: a filled square where it was created (it never moves).
  for (const auto& o : trace.objects) {
    // These objects already went through the loop above, so they are part of simObjects as well.
    // One without a creation point is left out of parked.
    if (!isParkedObject(o) || !o.created) continue;
    ++s.parked;
    const PixelPoint at = projection.toPixel(*o.created);
    const int cx = static_cast<int>(std::lround(at.x)), cy = static_cast<int>(std::lround(at.y));
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx) image.set(cx + dx, cy + dy, kParkedColour);
  }
  // Created and removed marks on top of every dot.
  for (const auto& o : trace.objects) {
    if (o.created) drawRing(image, projection.toPixel(*o.created), 5, kMarkColour);
    if (o.removed) drawCross(image, projection.toPixel(*o.removed), 4, kMarkColour, true);
  }

  // The same value sizes the bar and goes into the summary, so the printed length is the drawn
  // one.
  s.scaleNm = scaleBarNm(projection.radiusNm);
  drawScaleBar(image, projection.pixelsPerNm(), s.scaleNm);
  if (summary) *summary = s;
  return image;
}

}  // namespace hvl::tools
