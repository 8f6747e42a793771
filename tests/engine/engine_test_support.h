#pragma once
// Builders for engine records and a fixture that gives every test empty engine containers.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/engine_records.h"
#include "shell/shell_test_support.h"
#include "simlink/queues.h"

namespace testing_support {

hvl::LiveAct makeLive(std::uint32_t hexId, std::string callsign, hvl::ActState state,
                      hvl::LatLon position = {50.0, 8.0});
hvl::Act makeParked(std::uint32_t hexId, std::string callsign, hvl::ActState state, std::int32_t standIndex = 0);
hvl::AiCreateRequest makeRequest(std::string callsign, std::uint32_t aircraftId);

// Empties the engine's containers and stands before and after each test; Log.txt is open in a
// private working folder, LOG is on and MAX_LIVE has no limit.
class EngineFixture : public ::testing::Test {
 protected:
  EngineFixture();
  ~EngineFixture() override;
  static void clearEngine();

  LogFixture log;
};

}  // namespace testing_support
