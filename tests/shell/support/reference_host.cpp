#include "shell/support/reference_host.h"

namespace testing_support {

namespace {

hvl::fixtures::ReferenceSet smallSet(std::size_t registrations) {
  hvl::fixtures::ReferenceOptions options;
  options.registrations = registrations;
  return hvl::fixtures::buildReferenceSet(options);
}

}  // namespace

ReferenceHost::ReferenceHost(std::size_t registrations) : set_(smallSet(registrations)) {
  hvl::fixtures::HostTreeOptions tree;
  tree.version = "1.0.0";
  hvl::fixtures::writeUpdateHostTree(root_.path(), set_, tree);
  hvl::tools::FakeUpdateHostOptions options;
  options.root = root_.path();
  host_ = std::make_unique<hvl::tools::FakeUpdateHost>(options);
}

ReferenceHost::~ReferenceHost() = default;

void ReferenceHost::installAirports(const std::filesystem::path& workFolder) const {
  std::filesystem::create_directories(workFolder / "input");
  writeFile(workFolder / "input" / "airports_p3d.xml", hvl::fixtures::airportsXml(set_));
}

}  // namespace testing_support
