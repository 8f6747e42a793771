/*
 * Runs the tool from its arguments to the written map: it parses the options, loads the scenario,
 * reads the trace, chooses the centre, renders and saves. A stage that fails reports to err and
 * returns at once, so the summary on out appears only after the picture was written. Unusable
 * input and an unwritable picture give 1, bad arguments 2 with the usage text. Warnings leave the
 * exit code alone.
 */
#include <charconv>
#include <cmath>
#include <fstream>
#include <iomanip>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "trace_map/trace_map.h"

namespace hvl::tools {

namespace {

// Repeats the defaults held in Arguments and the centre rule of runTraceMap, so a change there has
// to be made here as well.
constexpr const char* kUsage =
    "usage: trace_map --trace FILE --out FILE.png [--center LAT,LON] [--radius-nm N] [--scenario default|FILE]\n"
    "Draws the feed's track of every aircraft of the scenario as a thin line, the positions the\n"
    "simulated simulator received as dots of the same hue (grey: no feed aircraft), created\n"
    "objects as rings and removed ones as crosses, the airport's stands as squares, and a scale bar\n"
    "(bottom left, a tick each tenth) whose length is printed. The position farthest from its feed\n"
    "track is ringed in magenta with a line to the nearest point of the track; that distance and its\n"
    "aircraft are printed. The centre is the airport's by default, the radius (to the nearer edge)\n"
    "10 nm.\n";

// A type of its own, so that only argument errors are answered with the usage text and exit code
// 2.
struct UsageProblem : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The whole text must be a number: "10nm" fails because ptr stops at the n, and a leading space or
// plus sign fails too. from_chars ignores the locale but accepts "inf" and "nan", hence the
// isfinite test.
std::optional<double> number(const std::string& text) {
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

struct Arguments {
  std::string trace;
  std::string out;
  std::optional<GeoPoint> center;
  double radiusNm = 10;
  std::string scenario = "default";
};

// Options come as name and value pairs in any order; a repeated option overrides the earlier one.
Arguments parse(const std::vector<std::string>& arguments) {
  Arguments a;
  bool haveTrace = false, haveOut = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& name = arguments[i];
    if (name != "--trace" && name != "--out" && name != "--center" && name != "--radius-nm" && name != "--scenario")
      throw UsageProblem("unknown argument " + name);
    if (i + 1 >= arguments.size()) throw UsageProblem(name + " needs a value");
    // The value is taken as it stands, even with a leading dash, so --center -33.9,151.2 works.
    const std::string& value = arguments[++i];
    if (value.empty()) throw UsageProblem(name + " needs a value");
    if (name == "--trace") {
      a.trace = value;
      haveTrace = true;
    } else if (name == "--out") {
      a.out = value;
      haveOut = true;
    } else if (name == "--center") {
      // Splits at the first comma. A second comma stays in the longitude text, where number
      // refuses it; no comma leaves both values empty and ends in the same message.
      const auto comma = value.find(',');
      const auto lat = comma == std::string::npos ? std::nullopt : number(value.substr(0, comma));
      const auto lon = comma == std::string::npos ? std::nullopt : number(value.substr(comma + 1));
      if (!lat || !lon || *lat < -90 || *lat > 90 || *lon < -180 || *lon > 180)
        throw UsageProblem("--center wants LAT,LON in degrees, such as 52.31,4.76");
      // Near a pole a degree of longitude has no width left to draw.
      if (std::abs(*lat) > 89) throw UsageProblem("--center lies too near a pole for this map");
      a.center = GeoPoint{*lat, *lon};
    } else if (name == "--radius-nm") {
      const auto radius = number(value);
      if (!radius || *radius < 0.01 || *radius > 3000)
        throw UsageProblem("--radius-nm wants a number of nautical miles from 0.01 to 3000");
      a.radiusNm = *radius;
    } else {
      a.scenario = value;
    }
  }
  if (!haveTrace) throw UsageProblem("--trace is missing");
  if (!haveOut) throw UsageProblem("--out is missing");
  return a;
}

}  // namespace

int runTraceMap(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  Arguments args;
  try {
    args = parse(arguments);
  } catch (const UsageProblem& e) {
    err << "trace_map: " << e.what() << "\n" << kUsage;
    return 2;
  }

  Scenario scenario;
  try {
    // The word "default" selects the built-in scenario, so a file of that name needs another
    // spelling, such as ./default.
    scenario = args.scenario == "default" ? Scenario::defaultScenario() : Scenario::load(args.scenario);
  } catch (const std::exception& e) {
    err << "trace_map: " << e.what() << "\n";
    return 1;
  }

  std::ifstream in(args.trace, std::ios::binary);
  if (!in) {
    err << "trace_map: cannot read the trace " << args.trace << "\n";
    return 1;
  }
  const Trace trace = parseTrace(in);
  if (trace.skipped > 0)
    err << "trace_map: warning: skipped " << trace.skipped << " of " << trace.lines << " lines of " << args.trace
        << " that are not trace entries\n";
  // A trace of a run without aircraft still maps the feed; one with nothing readable is a mistake.
  if (trace.lines == trace.skipped) {
    // An empty file also ends here, with 0 lines and 0 skipped. Valid entries of kinds that are
    // not drawn count as lines but not as skipped, so they pass.
    err << "trace_map: the trace " << args.trace << " holds no entries (" << trace.lines << " lines, " << trace.skipped
        << " skipped); no map written\n";
    return 1;
  }
  if (trace.objects.empty())
    err << "trace_map: warning: the trace " << args.trace
        << " holds no simulator aircraft; the map shows the feed only\n";

  // The centre is the given one, else the airport's, else the first object's creation point or
  // first position. If none of these exists it stays at 0,0.
  Projection projection;
  projection.radiusNm = args.radiusNm;
  if (args.center) {
    projection.center = *args.center;
  } else if (const auto airport = airportPosition(scenario)) {
    projection.center = *airport;
  } else if (!trace.objects.empty()) {
    const auto& first = trace.objects.front();
    if (first.created) projection.center = *first.created;
    else if (!first.positions.empty()) projection.center = first.positions.front();
  }

  MapSummary summary;
  const Image image = renderMap(trace, scenario, projection, &summary);
  if (!writePng(image, args.out)) {
    err << "trace_map: cannot write " << args.out << "\n";
    return 1;
  }
  out << "trace_map: " << args.out << ": " << summary.tracks << " feed tracks, " << summary.simObjects
      << " simulator aircraft (" << summary.matched << " on a feed track) with " << summary.positions << " positions, "
      << summary.parked << " parked aircraft (orange squares); scale bar " << summary.scaleNm
      << " nm; largest lateral distance ";
  // The index refers to the scenario that was passed to renderMap. The fixed format is set only
  // now, after the scale bar's length was printed: with one decimal a bar of 0.005 nm would read
  // 0.0. A distance of 0.05 nm prints as 92.6 m.
  if (const auto& d = summary.largestLateral) {
    const auto& a = scenario.aircraft[d->aircraftIndex];
    out << std::fixed << std::setprecision(1) << d->distanceNm * 1852.0 << " m ("
        << (a.callsign.empty() ? a.key : a.callsign) << ")\n";
  } else {
    out << "none (no position on a feed track)\n";
  }
  return 0;
}

}  // namespace hvl::tools
