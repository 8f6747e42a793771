// Hours of a busy session on the stepped clock: the main loop's step with about 300 live
// aircraft in the feed at a time, created and removed over and over (take-offs, landings,
// taxiing, overflights), and a park airport with 150 parked aircraft placed, renewed every
// 20 minutes and partly displaced by live ones, against the simulated simulator (keeping no
// history) and the fake live service. Per simulated hour it reports the main loop's step time
// (median, p99, worst) and the process's resident memory at the hour's end; the goal is no
// growth from hour to hour and resident memory under 200 MB.
//
// VNTR_LONG_RUN_HOURS sets the simulated hours (4 by default).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "long_run/long_run.h"

namespace {

int hoursFromEnvironment() {
  if (const char* text = std::getenv("VNTR_LONG_RUN_HOURS")) {
    const int hours = std::atoi(text);
    if (hours > 0) return hours;
  }
  return 4;
}

// VmRSS of /proc/self/status in MB; 0 when it cannot be read.
double residentMb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return 0.0;
}

double percentile(std::vector<double>& v, double p) {
  if (v.empty()) return 0.0;
  const auto at = v.begin() + static_cast<std::ptrdiff_t>(static_cast<double>(v.size() - 1) * p);
  std::nth_element(v.begin(), at, v.end());
  return *at;
}

void LongRun300Live150Parked(benchmark::State& state) {
  const int hours = hoursFromEnvironment();
  for (auto _ : state) {
    hvl::tools::LongRun run;
    run.start();
    std::vector<double> medians, p99s, rss;
    std::size_t mostLive = 0, mostStatic = 0;
    std::fprintf(stderr, "hour  median_us  p99_us  worst_us  rss_mb  live_objects  static_objects\n");
    for (int h = 1; h <= hours; ++h) {
      std::vector<double> times;
      times.reserve(360'000);
      for (int i = 0; i < 360'000; ++i) {
        times.push_back(run.step());
        if (i % 6000 == 0) {
          mostLive = std::max(mostLive, run.livingObjects() - run.livingStaticObjects());
          mostStatic = std::max(mostStatic, run.livingStaticObjects());
        }
      }
      const double worst = *std::max_element(times.begin(), times.end());
      medians.push_back(percentile(times, 0.5));
      p99s.push_back(percentile(times, 0.99));
      rss.push_back(residentMb());
      std::fprintf(stderr, "%4d  %9.1f  %6.1f  %8.1f  %6.1f  %12zu  %14zu\n", h, medians.back(), p99s.back(), worst,
                   rss.back(), run.livingObjects() - run.livingStaticObjects(), run.livingStaticObjects());
      state.counters["h" + std::to_string(h) + "_median_us"] = medians.back();
      state.counters["h" + std::to_string(h) + "_p99_us"] = p99s.back();
      state.counters["h" + std::to_string(h) + "_rss_mb"] = rss.back();
    }
    run.removeSessionTraffic();
    state.counters["objects_created"] = static_cast<double>(run.createdObjects());
    state.counters["objects_left"] = static_cast<double>(run.livingObjects());
    state.counters["most_live_objects"] = static_cast<double>(mostLive);
    state.counters["most_static_objects"] = static_cast<double>(mostStatic);
    // Growth: the last hour against the second (the first fills the scene).
    const std::size_t from = medians.size() > 1 ? 1 : 0;
    state.counters["median_growth_pct"] = 100.0 * (medians.back() / medians[from] - 1.0);
    state.counters["rss_growth_mb"] = rss.back() - rss[from];
    const double most = *std::max_element(rss.begin(), rss.end());
    state.counters["rss_max_mb"] = most;
    state.counters["rss_goal_mb"] = 200.0;
    state.counters["rss_goal_met"] = most < 200.0 ? 1.0 : 0.0;
  }
}
BENCHMARK(LongRun300Live150Parked)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
