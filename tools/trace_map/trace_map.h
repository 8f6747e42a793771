#pragma once
// A map of what the simulated simulator received beside the feed's tracks: the positions of the
// trace fakesim writes at exit drawn as dots over the scenario's waypoint tracks, with the
// airport's stands and a scale bar, on an equirectangular projection around the airport.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fake_live_service/scenario.h"

namespace hvl::tools {

struct GeoPoint {
  double lat = 0;
  double lon = 0;
};

struct PixelPoint {
  double x = 0;
  double y = 0;
};

// North up, the centre in the middle of the picture and radiusNm to the nearer edge. Longitude
// shrinks with cos(lat0); differences take the short way across the antimeridian.
struct Projection {
  GeoPoint center;
  double radiusNm = 10;
  int width = 1000;
  int height = 1000;

  double pixelsPerNm() const;
  PixelPoint toPixel(GeoPoint p) const;
};

struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

class Image {
 public:
  Image(int width, int height, Rgb background);
  int width() const { return width_; }
  int height() const { return height_; }
  bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
  // Outside the picture: set does nothing, at gives the background.
  void set(int x, int y, Rgb c);
  Rgb at(int x, int y) const;
  const std::vector<std::uint8_t>& rgb() const { return rgb_; }

 private:
  int width_;
  int height_;
  Rgb background_;
  std::vector<std::uint8_t> rgb_;
};

// One simulator object of the trace, in the order its lines came.
struct TraceObject {
  long long id = 0;
  std::string title;
  std::string atcId;
  bool byClient = false;
  std::optional<GeoPoint> created;
  std::optional<GeoPoint> removed;  // where it was last when it went
  std::vector<GeoPoint> positions;
};

struct Trace {
  std::vector<TraceObject> objects;
  std::size_t lines = 0;
  std::size_t skipped = 0;  // not JSON, or a known kind without its fields
  std::size_t positionCount() const;
};

Trace parseTrace(std::istream& in);

// The colours: one hue per feed aircraft, its simulator positions darker in the same hue.
inline constexpr Rgb kBackground{246, 246, 240};
inline constexpr Rgb kMarkColour{20, 20, 20};       // created rings, removed crosses, scale bar
inline constexpr Rgb kStandColour{130, 130, 130};   // stands and the airport's reference cross
inline constexpr Rgb kUnmatchedColour{95, 95, 95};  // simulator objects the feed does not know
inline constexpr Rgb kLateralColour{225, 0, 150};   // the position farthest from its feed track
inline constexpr Rgb kParkedColour{235, 120, 0};    // the program's static parked aircraft
Rgb trackColour(std::size_t aircraftIndex);
Rgb positionColour(std::size_t aircraftIndex);

// The feed aircraft a simulator object stands for: its ATC id (without the trailing mark of a
// ghost) against the callsign, then the registration, letter case ignored.
std::optional<std::size_t> matchAircraft(const Scenario& scenario, const TraceObject& object);

// The airport's position: its weather station, else the middle of its parked aircraft, else the
// first waypoint; none for an empty scenario.
std::optional<GeoPoint> airportPosition(const Scenario& scenario);

// A round length for the scale bar (1, 2 or 5 times a power of ten) of at most half the radius.
double scaleBarNm(double radiusNm);

// How far a simulator position lies from the feed track of the aircraft its object stands for:
// the distance to the nearest point of the line through the waypoints (a flat earth around the
// position; the track's legs are a few miles at most).
struct LateralDistance {
  std::size_t aircraftIndex = 0;
  long long objectId = 0;
  GeoPoint position;  // the simulator position
  GeoPoint nearest;   // the nearest point of the feed track
  double distanceNm = 0;
};

// The nearest point of the waypoints' line to p and its distance; none without waypoints.
std::optional<LateralDistance> distanceToTrack(const std::vector<Waypoint>& waypoints, GeoPoint p);
// Over every position of every object on a feed track, the one farthest from its track (the
// first of equal ones); none when no position lies on a feed track.
std::optional<LateralDistance> largestLateralDistance(const Trace& trace, const Scenario& scenario);

// A static parked aircraft of the program: created by it, its callsign ends with "*".
bool isParkedObject(const TraceObject& object);

struct MapSummary {
  std::size_t tracks = 0;
  std::size_t simObjects = 0;
  std::size_t matched = 0;
  std::size_t positions = 0;
  std::size_t parked = 0;  // static parked aircraft the program created (callsign ending "*")
  double scaleNm = 0;
  std::optional<LateralDistance> largestLateral;
};

Image renderMap(const Trace& trace, const Scenario& scenario, const Projection& projection,
                MapSummary* summary = nullptr);

void drawLine(Image& image, PixelPoint a, PixelPoint b, Rgb colour);
void drawDot(Image& image, PixelPoint at, int radius, Rgb colour);

// Written beside the target and renamed over it; false when it cannot be written.
bool writePng(const Image& image, const std::filesystem::path& path);
// For checking what was written: none when the file is not an 8-bit RGB PNG.
std::optional<Image> readPng(const std::filesystem::path& path);

// The program: trace_map --trace FILE --out FILE.png [--center LAT,LON] [--radius-nm N]
//                        [--scenario default|FILE]. 0 done, 1 bad input, 2 bad arguments.
int runTraceMap(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace hvl::tools
