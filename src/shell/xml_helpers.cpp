/*
 * Reads attributes with harmless defaults, and loads and saves whole XML documents. A load checks
 * the path, reads the file into memory and parses it there, and every failure ends as false with a
 * text in `problem`. A save builds the full text first and then hands it to the atomic file
 * writer.
 */
#include "shell/xml_helpers.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "platform/format.h"
#include "platform/os/atomic_file.h"
#include "shell/log.h"
#include "shell/text_files.h"

namespace hvl {

// A missing attribute gives an empty text as well, so callers cannot tell it from an empty one.
std::string gf_getStringAttribute(const pugi::xml_node& element, const std::string& name) {
  if (!element) return {};
  return element.attribute(name.c_str()).value();
}

bool gf_getBoolAttribute(const pugi::xml_node& element, const std::string& name) {
  if (!element) return false;
  return element.attribute(name.c_str()).as_bool(false);
}

bool gf_loadXmlFile(pugi::xml_document& document, const std::filesystem::path& path, std::string& problem,
                    unsigned int options) {
  // Emptied before the path check, so that the early returns cannot leave an earlier file's
  // content behind.
  document.reset();
  const RegularFileCheck check = gf_checkRegularFile(path);
  pugi::xml_parse_result result;
  if (check.missing) {
    // The parser names a missing file in its own words.
    result = document.load_file(path.c_str(), options);
  } else if (!check.regular) {
    problem = check.problem;
    return false;
  } else {
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
      const int error = errno;
      problem = error != 0 ? std::generic_category().message(error) : "it cannot be opened";
      return false;
    }
    // One read of the known size instead of a byte-wise copy; the parser gets the same bytes.
    std::error_code sizeError;
    const auto expected = static_cast<std::size_t>(std::filesystem::file_size(path, sizeError));
    // With an unknown size the buffer is empty, the read of 0 bytes leaves the stream good, and
    // the append below fetches everything.
    std::string bytes(sizeError ? 0 : expected, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A file that shrank meanwhile gives fewer bytes than expected. The cut drops the unfilled
    // zeros, and the failed stream then skips the append.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    // A file that grew while read (or of unknown size): take the rest as it comes.
    if (in) bytes.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
      problem = "read error";
      return false;
    }
    result = document.load_buffer(bytes.data(), bytes.size(), options);
  }
  if (result) {
    problem.clear();
    return true;
  }
  // After a syntax error pugixml keeps the nodes parsed so far; they must not pass for a document.
  document.reset();
  problem = result.description();
  return false;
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
