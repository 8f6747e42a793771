// Parsing a live traffic reply of 1,000 aircraft into records, against a bare JSON parse of
// the same reply. The records are read the way the Traffic Reader reads them: each member's
// array copied into the client's slot, then processLine.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "airports/park_airport.h"
#include "feed/reply_json.h"
#include "feed/service_client.h"
#include "platform/format.h"
#include "shell/parameters_file.h"

namespace {

constexpr int aircraftCount = 1000;
const hvl::LatLon centre{52.3086, 4.7639};

// A reply as the service sends it: 48 fields per aircraft, floats and integers, nulls, texts.
// Most aircraft are stored; some stand on the ground near the airport, some have no category
// and are dropped, as in real replies.
const std::string& reply() {
  static const std::string text = [] {
    std::mt19937 random(20240229);
    std::uniform_real_distribution<double> offset(-0.6, 0.6);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const char* const types[] = {"B738", "A320", "A21N", "B77W", "E190", "DH8D", "C172", "A359"};
    const char* const sources[] = {"X_adsb_icao", "T_adsb", "X_mlat", "adsb_icao"};
    const char* const categories[] = {"A3", "A5", "A1", "null", "A3"};
    nlohmann::json data = nlohmann::json::object();
    for (int i = 0; i < aircraftCount; ++i) {
      const bool ground = i % 10 == 0;
      const double lat = centre.lat + (ground ? 0.01 : offset(random));
      const double lon = centre.lon + (ground ? 0.01 : offset(random));
      const std::string hex = hvl::format("{:06x}", 0x400000 + i * 37);
      nlohmann::json a = nlohmann::json::array();
      a.push_back(hex);
      a.push_back(lat);
      a.push_back(lon);
      a.push_back(unit(random) * 360.0);
      if (ground) a.push_back(0);
      else a.push_back(static_cast<int>(1000 + unit(random) * 37000));
      a.push_back(ground ? 8.5 : 140.0 + unit(random) * 330.0);
      a.push_back(hvl::format("{:04}", i % 7777));
      a.push_back("X");
      a.push_back(types[i % 8]);
      a.push_back(hvl::format("PH-{}{}{}", char('A' + i % 26), char('A' + i / 26 % 26), char('A' + i / 676 % 26)));
      a.push_back(1709208000.0 + unit(random) * 10.0);
      a.push_back(i % 3 == 0 ? "AMS" : "EHAM");
      a.push_back(i % 5 == 0 ? "null" : "LEBL");
      a.push_back(hvl::format("KLM{}", 100 + i));
      a.push_back(hvl::format("KL{}", 100 + i));
      a.push_back(static_cast<int>(unit(random) * 4000.0 - 2000.0));
      a.push_back(0);
      a.push_back(sources[i % 4]);
      a.push_back(static_cast<int>(1000 + unit(random) * 37000));
      a.push_back(nullptr);
      a.push_back(i % 4 == 0 ? -1.0 : 150.0 + unit(random) * 300.0);
      a.push_back(0.78);
      a.push_back(7);
      a.push_back(unit(random) * 10.0 - 5.0);
      a.push_back(nullptr);
      if (i % 6 == 0) a.push_back(nullptr);
      else a.push_back(unit(random) * 360.0);
      a.push_back(1012.8);
      a.push_back(36000);
      a.push_back(categories[i % 5]);
      for (int k = 29; k < 48; ++k) {
        if (k % 3 == 0) a.push_back(nullptr);
        else if (k % 3 == 1) a.push_back(unit(random) * 100.0);
        else a.push_back("none");
      }
      data[hex] = std::move(a);
    }
    nlohmann::json body = {{"status", 200}, {"rrl", 2000}, {"data", std::move(data)}};
    return body.dump();
  }();
  return text;
}

void prepareClient() {
  hvl::trafficClient.setReferencePosition(centre);
  hvl::injectionRadiusNm = 60.0;
  hvl::parkAirport.set(hvl::AirportRecord{"EHAM", "AMS", centre.lat, centre.lon, -11.0});
}

void BM_BareJsonParse(benchmark::State& state) {
  const std::string& text = reply();
  for (auto _ : state) {
    nlohmann::json parsed = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
  state.SetItemsProcessed(state.iterations() * aircraftCount);
}

// As the Traffic Reader does it: each member moved into the slot, then parsed into a record.
void BM_ParseIntoRecords(benchmark::State& state) {
  const std::string& text = reply();
  prepareClient();
  std::size_t stored = 0;
  for (auto _ : state) {
    nlohmann::json parsed = nlohmann::json::parse(text);
    hvl::trafficClient.liveTraffic.clear();
    for (auto& item : parsed["data"].items()) {
      hvl::trafficClient.jsonValues->jsonSlot = std::move(item.value());
      hvl::trafficClient.processLine();
    }
    stored = hvl::trafficClient.liveTraffic.size();
    benchmark::DoNotOptimize(hvl::trafficClient.liveTraffic.data());
  }
  state.counters["stored"] = static_cast<double>(stored);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
  state.SetItemsProcessed(state.iterations() * aircraftCount);
}

// The records alone, from an already parsed reply: what processLine and the slot copy cost.
void BM_RecordsOnly(benchmark::State& state) {
  const nlohmann::json parsed = nlohmann::json::parse(reply());
  prepareClient();
  for (auto _ : state) {
    hvl::trafficClient.liveTraffic.clear();
    for (const auto& item : parsed["data"].items()) {
      hvl::trafficClient.jsonValues->jsonSlot = item.value();
      hvl::trafficClient.processLine();
    }
    benchmark::DoNotOptimize(hvl::trafficClient.liveTraffic.data());
  }
  state.SetItemsProcessed(state.iterations() * aircraftCount);
}

}  // namespace

BENCHMARK(BM_BareJsonParse)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseIntoRecords)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecordsOnly)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
