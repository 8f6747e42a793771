#include "shell/xml_helpers.h"

#include <sstream>

#include "platform/format.h"
#include "platform/os/atomic_file.h"
#include "shell/log.h"

namespace hvl {

std::string gf_getStringAttribute(const pugi::xml_node& element, const std::string& name) {
  if (!element) return {};
  return element.attribute(name.c_str()).value();
}

bool gf_getBoolAttribute(const pugi::xml_node& element, const std::string& name) {
  if (!element) return false;
  return element.attribute(name.c_str()).as_bool(false);
}

bool gf_saveXmlQuiet(const pugi::xml_document& document, const std::filesystem::path& path) {
  std::ostringstream out;
  document.save(out);
  return os::writeFileAtomically(path, out.str());
}

bool gf_saveXml(const pugi::xml_document& document, const std::filesystem::path& path) {
  if (gf_saveXmlQuiet(document, path)) {
    gf_writeLogText(hvl::format("\"{}\" saved", path.string()));
    return true;
  }
  gf_writeLogText(hvl::format("could not save to \"{}\"", path.string()));
  return false;
}

}  // namespace hvl
