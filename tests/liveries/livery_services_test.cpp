/*
 * Checks that gf_logRefusedModels writes the refused models in the sorted order of their set when
 * LOG is on, stays silent otherwise, and leaves the set unchanged.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "liveries/livery_services.h"
#include "shell/parameters.h"
#include "shell/shell_test_support.h"

using namespace hvl;

TEST(LogRefusedModels, ListsEachModelAfterTheHeading) {
  struct Case {
    const char* name;
    bool log;
    std::set<std::string> models;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"models in set order", true, {"B738", "A320", "CRJ9"}, {"", "No match found for: ", "A320", "B738", "CRJ9"}},
      {"LOG off", false, {"B738"}, {}},
      {"nothing refused", true, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case, so lines() can be compared as a whole.
    testing_support::LogFixture log;
    LOG.liveValue = c.log;
    refusedModels = c.models;
    gf_logRefusedModels();
    EXPECT_EQ(log.lines(), c.lines);
    EXPECT_EQ(refusedModels, c.models);
  }
  refusedModels.clear();
}
