#pragma once
#include <filesystem>
#include <string>

#include <pugixml.hpp>

namespace hvl {

std::string gf_getStringAttribute(const pugi::xml_node& element, const std::string& name);
bool gf_getBoolAttribute(const pugi::xml_node& element, const std::string& name);
// Loads a whole XML file with the parse options. False, with the reason in `problem`, when the
// path names something other than a regular file (refused before the parser opens it), is
// missing, cannot be read or is not well-formed; the document is then empty.
bool gf_loadXmlFile(pugi::xml_document& document, const std::filesystem::path& path, std::string& problem,
                    unsigned int options = pugi::parse_default);
// Saves the whole document atomically (temporary file, rename) and logs the outcome.
bool gf_saveXml(const pugi::xml_document& document, const std::filesystem::path& path);
// The same save without the success line; a failure is only reported by the result.
bool gf_saveXmlQuiet(const pugi::xml_document& document, const std::filesystem::path& path);

}  // namespace hvl
