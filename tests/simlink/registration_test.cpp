/*
 * Checks what the link registers with the simulator after connecting, and how it counts and gives
 * up on failed requests. The simulated simulator logs each call with its name and a detail text,
 * and the tests compare that log with fixed expectations, order included. The request tests work
 * on the stored user state, the error count and the simConnectError flag, which the fixture resets
 * before and after each test.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "link_fixture.h"
#include "platform/simapi/ids.h"
#include "shell/lifecycle_threads.h"
#include "simlink/requests.h"

namespace sa = hvl::simapi;
using link_testing::count;

namespace {

// Picks the detail texts of one kind of call, in the order the calls were made.
std::vector<std::string> details(const std::vector<hvl::fakesim::CallRecord>& calls, const std::string& name) {
  std::vector<std::string> r;
  for (const auto& c : calls)
    if (c.name == name) r.push_back(c.detail);
  return r;
}

// Folds a run of equal names into one entry. A name that comes back after another kind of call is
// listed again, which is why addToDataDefinition is expected twice.
std::vector<std::string> callNames(const std::vector<hvl::fakesim::CallRecord>& calls) {
  std::vector<std::string> r;
  for (const auto& c : calls)
    if (r.empty() || r.back() != c.name) r.push_back(c.name);
  return r;
}

using Registration = link_testing::LinkFixture;

}  // namespace

TEST_F(Registration, EverythingIsRegisteredOnceInItsOrder) {
  const sa::Handle h = connect();
  hvl::lf_defineSimConnectData();
  const auto calls = sim.callLog();

  // The kinds of call come in blocks: events, definitions, mappings, the engine definition,
  // the group and its priority.
  EXPECT_EQ(callNames(calls),
            (std::vector<std::string>{"open", "subscribeToSystemEvent", "addToDataDefinition",
                                      "mapClientEventToSimEvent", "addToDataDefinition",
                                      "addClientEventToNotificationGroup", "setNotificationGroupPriority"}));

  std::vector<std::uint32_t> subscribed;
  for (const auto& [id, name] : sim.subscriptions(h)) subscribed.push_back(id);
  EXPECT_EQ(subscribed.size(), 6u);
  // The log keeps the order of the calls: the Frame event, 204, is subscribed last although its id
  // is not the highest.
  const auto subscriptions = details(calls, "subscribeToSystemEvent");
  EXPECT_EQ(subscriptions, (std::vector<std::string>{"201 Sim", "202 ObjectAdded", "203 ObjectRemoved",
                                                     "205 PositionChanged", "206 FlightLoaded", "204 Frame"}));

  struct Def {
    std::uint32_t id;
    std::vector<std::pair<std::string, sa::DataType>> variables;
  };
  using T = sa::DataType;
  // The order and types matter as much as the names: SimConnect packs the values of a definition
  // in the order its variables were added, so a swapped or retyped entry would shift the fields
  // for whoever reads the data.
  const std::vector<Def> defs = {
      {sa::DEF_AI_ENGINE,
       {{"SPOILERS HANDLE POSITION", T::float64},
        {"GENERAL ENG THROTTLE LEVER POSITION:1", T::float64},
        {"GENERAL ENG THROTTLE LEVER POSITION:2", T::float64}}},
      {sa::DEF_AI_POSITION,
       {{"Plane Latitude", T::float64},
        {"Plane Longitude", T::float64},
        {"Plane Pitch degrees", T::float64},
        {"Plane Bank degrees", T::float64},
        {"Plane Heading degrees true", T::float64},
        {"Plane Altitude", T::float64},
        {"Vertical Speed", T::float64},
        {"Airspeed True", T::float64}}},
      {sa::DEF_USER_STATE,
       {{"Plane Latitude", T::float64},
        {"Plane Longitude", T::float64},
        {"Plane Pitch degrees", T::float64},
        {"Plane Bank degrees", T::float64},
        {"Plane Heading degrees true", T::float64},
        {"Plane Altitude", T::float64},
        {"Plane Alt Above Ground", T::float64},
        {"Ground Velocity", T::float64},
        {"ZULU TIME", T::int64},
        {"ZULU DAY OF YEAR", T::int64},
        {"ZULU YEAR", T::int64},
        {"LIGHT STATES", T::int64}}},
      {sa::DEF_IN_RANGE,
       {{"Plane Alt Above Ground", T::float64},
        {"Ground Altitude", T::float64},
        {"SIM ON GROUND", T::int64},
        {"ATC ID", T::string32}}},
      {sa::DEF_STATIC_CG, {{"Static CG to Ground", T::float64}, {"Static Pitch", T::float64}}},
      {sa::DEF_LIGHT_STATES, {{"Light On States", T::int64}}},
      {sa::DEF_USER_TITLE, {{"TITLE", T::stringV}}},
      {sa::DEF_USER_MODEL, {{"ATC MODEL", T::string32}}},
      {sa::DEF_USER_ON_GROUND, {{"SIM ON GROUND", T::int64}}},
  };
  for (const Def& def : defs) {
    SCOPED_TRACE(def.id);
    const auto registered = sim.definition(h, def.id);
    // Stops the test on a different size, because the loop below indexes both lists with the same
    // i.
    ASSERT_EQ(registered.size(), def.variables.size());
    for (std::size_t i = 0; i < registered.size(); ++i) {
      EXPECT_EQ(registered[i].name, def.variables[i].first);
      EXPECT_EQ(registered[i].type, def.variables[i].second);
    }
  }
  // Definitions in the order 407, 408, 409, 402, 403, 405, 406, 404, then 401 after the mappings.
  std::vector<std::string> definitionOrder;
  for (const auto& d : details(calls, "addToDataDefinition")) {
    // The detail text starts with the definition id, and the ids here have three digits. Repeats
    // in a row are folded, so a definition that was taken up again later would show up twice and
    // fail.
    const std::string id = d.substr(0, 3);
    if (definitionOrder.empty() || definitionOrder.back() != id) definitionOrder.push_back(id);
  }
  EXPECT_EQ(definitionOrder, (std::vector<std::string>{"407", "408", "409", "402", "403", "405", "406", "404", "401"}));

  std::vector<std::string> mapped;
  for (const auto& d : details(calls, "mapClientEventToSimEvent")) mapped.push_back(d.substr(0, 3));
  EXPECT_EQ(mapped, (std::vector<std::string>{"220", "221", "222", "223", "218", "219", "208", "207", "211", "209",
                                              "210", "213", "212", "214", "215", "216", "217"}));
  std::vector<std::string> grouped;
  for (const auto& d : details(calls, "addClientEventToNotificationGroup")) grouped.push_back(d);
  // Not the order of the mappings, and one event fewer: 221 is mapped but not put in the group,
  // which makes 16 entries against 17.
  const std::vector<std::string> groupOrder = {"208", "207", "211", "209", "210", "213", "212", "214",
                                               "218", "219", "220", "222", "223", "215", "216", "217"};
  ASSERT_EQ(grouped.size(), groupOrder.size());
  for (std::size_t i = 0; i < grouped.size(); ++i) {
    // "group event maskable"
    EXPECT_EQ(grouped[i], "301 " + groupOrder[i] + " 1");
  }
  EXPECT_EQ(details(calls, "setNotificationGroupPriority"), (std::vector<std::string>{"301 1"}));
}

TEST_F(Registration, TheThirdFailedRequestGivesTheLinkUpAndAsksForOneRestart) {
  const testing_support::ExitRecorder exits;
  // No connection: every request fails.
  hvl::UserAircraftState stored;
  stored.lat = 52.3;
  stored.lon = 4.76;
  hvl::gf_setUserState(stored);

  // The request fails, yet the caller still gets the last stored state. Each failure adds one to
  // simRequestErrors, and two are not enough to give the link up.
  EXPECT_EQ(hvl::gf_requestUserState().lat, 52.3);
  EXPECT_EQ(hvl::gf_requestUserState().lat, 52.3);
  EXPECT_EQ(hvl::simRequestErrors, 2);
  EXPECT_FALSE(hvl::simConnectError);
  EXPECT_TRUE(hvl::gf_statusLineSnapshot().noticeText.empty());

  // The recorded restart stays pending, so the fourth failure comes while it is.
  hvl::gf_countSimRequestError();
  EXPECT_TRUE(hvl::simConnectError);
  hvl::gf_countSimRequestError();
  // Waits for the exit threads, so that the log and the recorded exits are complete before they
  // are checked.
  hvl::gf_joinExitThreads();
  const auto lines = log.lines();
  EXPECT_EQ(count(lines, "===> SimConnect request user ac position fails"), 2u);
  EXPECT_EQ(count(lines, "SimConnect request error 3, see Log.txt"), 1u);
  EXPECT_EQ(count(lines, "SimConnect request error 4, see Log.txt"), 1u);
  // The fourth error is logged, but it must not ask for a second restart.
  EXPECT_EQ(exits.count(hvl::ExitReason::RESTART), 1u);
  EXPECT_EQ(exits.exits().size(), 1u);
}

TEST_F(Registration, AGivenUpLinkAsksNothingAndAnswersTheLastState) {
  connect();
  hvl::UserAircraftState stored;
  stored.lat = -33.9;
  hvl::gf_setUserState(stored);
  hvl::simConnectError = true;
  // The length of the call log before the request; if it is unchanged afterwards, nothing was sent
  // to the simulator.
  const auto before = sim.callLog().size();
  EXPECT_EQ(hvl::gf_requestUserState().lat, -33.9);
  EXPECT_EQ(sim.callLog().size(), before);
  // A request skipped because of the flag does not count as a failure.
  EXPECT_EQ(hvl::simRequestErrors, 0);

  // The title and model request does not look at the flag.
  hvl::gf_requestUserTitleAndModel();
  const auto calls = sim.callLog();
  // One call each for title and model. The size is asserted first, as the next checks index the
  // two new entries.
  ASSERT_EQ(calls.size(), before + 2);
  EXPECT_EQ(calls[before].name, "requestDataOnSimObject");
  EXPECT_EQ(calls[before + 1].name, "requestDataOnSimObject");
}
