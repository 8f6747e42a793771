#pragma once
// An update host on loopback that serves a small reference data set made from the real tables,
// and the airports database beside it: what a start-up needs before it reaches the session.
#include <filesystem>
#include <memory>
#include <string>

#include "fake_update_host/fake_update_host.h"
#include "refdata_fixtures/reference_fixtures.h"
#include "support/test_support.h"

namespace testing_support {

class ReferenceHost {
 public:
  // registrations: the size of the registration table; the version file names an old version.
  explicit ReferenceHost(std::size_t registrations = 2000);
  ~ReferenceHost();
  ReferenceHost(const ReferenceHost&) = delete;
  ReferenceHost& operator=(const ReferenceHost&) = delete;

  hvl::tools::FakeUpdateHost& host() { return *host_; }
  const hvl::fixtures::ReferenceSet& set() const { return set_; }
  std::string baseUrl() const { return host_->baseUrl(); }
  // The folder the host serves; a test may change a file in it.
  const std::filesystem::path& root() const { return root_.path(); }
  // Writes input/airports_p3d.xml below the working folder.
  void installAirports(const std::filesystem::path& workFolder) const;
  // An add-on package of AI aircraft (the airlines and types the fake live service flies, as
  // far as the set knows them, two liveries each), registered in <appData>/Lockheed Martin/Prepar3D v5/add-ons.cfg:
  // what the automatic livery scan of a start-up needs to find liveries.
  void installAiPackage(const std::filesystem::path& appData) const;

 private:
  TempDir root_;
  hvl::fixtures::ReferenceSet set_;
  std::unique_ptr<hvl::tools::FakeUpdateHost> host_;
};

}  // namespace testing_support
