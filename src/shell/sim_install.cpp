/*
 * Looks up Prepar3D in the registry by major version and works out which version the program deals
 * with. Both lookups build the same per-version key under the local machine root, open it
 * read-only and leave the closing to OpenKey. gf_simMajorVersion does not ask the registry: it
 * goes by two settings alone.
 */
#include "shell/sim_install.h"

#include <string>
#include <vector>

#include "platform/format.h"
#include "platform/os/registry.h"
#include "shell/parameters.h"

namespace hvl {
namespace {

// Adds one digit character, so the version must be 0 to 9: 5 ends the key in "v5", while 10 would
// end it in ':'.
std::u16string lf_p3dKey(int majorVersion) {
  return u"SOFTWARE\\Lockheed Martin\\Prepar3D v" + std::u16string(1, static_cast<char16_t>(u'0' + majorVersion));
}

// Closes the key on every path out.
struct OpenKey {
  os::RegKey key;
  ~OpenKey() {
    if (key.open) os::regCloseKey(key);
  }
};

}  // namespace

bool gf_isP3dInstalled(int majorVersion) {
  OpenKey k;
  // The 64-bit view is named explicitly, since a 32-bit process would otherwise be redirected to
  // another branch.
  return os::regOpenKeyEx(os::RegRoot::localMachine, lf_p3dKey(majorVersion), os::keyRead | os::keyWow64_64Key,
                          k.key) == os::errorSuccess;
}

std::filesystem::path gf_p3dSetupPath(int majorVersion) {
  OpenKey k;
  if (os::regOpenKeyEx(os::RegRoot::localMachine, lf_p3dKey(majorVersion), os::keyRead | os::keyWow64_64Key, k.key) !=
      os::errorSuccess)
    return {};
  std::uint32_t bytes = 0;
  // Without a buffer the call only reports the size, in bytes rather than characters.
  if (os::regGetValue(k.key, u"SetupPath", os::rrfRtRegSz, nullptr, nullptr, &bytes) != os::errorSuccess || bytes == 0)
    return {};
  std::vector<char16_t> buffer(bytes / sizeof(char16_t) + 1, u'\0');
  if (os::regGetValue(k.key, u"SetupPath", os::rrfRtRegSz, nullptr, buffer.data(), &bytes) != os::errorSuccess)
    return {};
  // The second call has updated bytes to the length really read. That length can include the
  // terminating zero, which must not end up in the path.
  std::u16string text(buffer.data(), bytes / sizeof(char16_t));
  while (!text.empty() && text.back() == u'\0') text.pop_back();
  return std::filesystem::path(text);
}

const bool p3dV5Installed = gf_isP3dInstalled(5);
const bool p3dV6Installed = gf_isP3dInstalled(6);

std::string gf_simMajorVersion() {
  const std::string path = SIM_INSTALL_PATH.value();
  // The installation path wins over P3D_VERSION, and v5 is tried first, so a path holding both
  // marks gives "5".
  if (path.find("v5") != std::string::npos || path.find("V5") != std::string::npos) return "5";
  if (path.find("v6") != std::string::npos || path.find("V6") != std::string::npos) return "6";
  return hvl::format("{}", P3D_VERSION.value());
}

}  // namespace hvl
