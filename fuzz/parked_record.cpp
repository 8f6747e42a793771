// Parked traffic records (a JSON object of hex id to array, as the parked reply's "data") through
// the parked record parser, each member as the parked request hands it over.
#include <cstddef>
#include <cstdint>
#include <exception>

#include <nlohmann/json.hpp>

#include "feed/reply_json.h"
#include "feed/reset.h"
#include "feed/service_client.h"
#include "shell/reset.h"
#include "support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  hvl_fuzz::setUp();
  const nlohmann::json records = nlohmann::json::parse(hvl_fuzz::asText(data, size), nullptr, false);
  if (records.is_discarded() || !records.is_object()) return -1;
  for (auto item = records.begin(); item != records.end(); ++item) {
    hvl::trafficClient.jsonValues->parkedJson = item.value();
    hvl::trafficClient.processLine(item.key());
  }
  hvl::gf_resetFeedState(hvl::ResetScope::whole);
  hvl::gf_resetShellState(hvl::ResetScope::whole);
  return 0;
}
