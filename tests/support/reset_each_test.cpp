/*
 * Hands a plain function to GoogleTest as an event listener, so the reset runs at each test's
 * start event, before that test's fixture is constructed or set up.
 */
#include "support/reset_each_test.h"

#include <gtest/gtest.h>

namespace testing_support {

namespace {

class ResetListener : public ::testing::EmptyTestEventListener {
 public:
  explicit ResetListener(void (*reset)()) : reset_(reset) {}
  void OnTestStart(const ::testing::TestInfo&) override { reset_(); }

 private:
  void (*reset_)();
};

}  // namespace

bool resetBeforeEachTest(void (*reset)()) {
  // The listener list owns it.
  ::testing::UnitTest::GetInstance()->listeners().Append(new ResetListener(reset));
  return true;
}

}  // namespace testing_support
