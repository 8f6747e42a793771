#pragma once
#include <filesystem>
#include <string>

#include <pugixml.hpp>

namespace hvl {

std::string gf_getStringAttribute(const pugi::xml_node& element, const std::string& name);
bool gf_getBoolAttribute(const pugi::xml_node& element, const std::string& name);
// Saves the whole document atomically (temporary file, rename) and logs the outcome.
bool gf_saveXml(const pugi::xml_document& document, const std::filesystem::path& path);
// The same save without the success line; a failure is only reported by the result.
bool gf_saveXmlQuiet(const pugi::xml_document& document, const std::filesystem::path& path);

}  // namespace hvl
