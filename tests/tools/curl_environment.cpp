// libcurl's global state, set up once for the whole test program that uses it as a client.
#include <gtest/gtest.h>

#include <curl/curl.h>

namespace {

class CurlEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { curl_global_init(CURL_GLOBAL_DEFAULT); }
  void TearDown() override { curl_global_cleanup(); }
};
[[maybe_unused]] const auto* const curlEnvironment = ::testing::AddGlobalTestEnvironment(new CurlEnvironment);

}  // namespace
