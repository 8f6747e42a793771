#include "shell/meta_block.h"

#include <pugixml.hpp>

#include "shell/log.h"
#include "shell/time_slots.h"
#include "shell/version.h"

namespace hvl {

namespace {

const char* const authorText = "VNTR_P3D";

pugi::xml_node lf_findMetaInfo(const pugi::xml_document& document, const std::string& name) {
  try {
    // An apostrophe in the name would end the quoted part of the query early and make it invalid.
    return document.select_node(lf_metaInfoXPath(name).c_str()).node();
  } catch (const pugi::xpath_exception&) {
    // A name that does not make a valid query names no entry.
    return {};
  }
}

}  // namespace

std::string lf_metaInfoXPath(const std::string& name) {
  return std::string("/") + "meta" + "/" + "info" + "[" + "@" + "name" + "=" + "'" + name + "'" + "]";
}

bool lf_appendMetaInfo(pugi::xml_node node, const std::string& name, const std::string& value) {
  pugi::xml_node info = node.append_child("info");
  if (!info) return false;
  pugi::xml_attribute nameAttribute = info.append_attribute("name");
  if (!nameAttribute || !nameAttribute.set_value(name.c_str())) return false;
  pugi::xml_attribute valueAttribute = info.append_attribute("value");
  return valueAttribute && valueAttribute.set_value(value.c_str());
}

bool gf_writeMetaBlock(pugi::xml_node node) {
  pugi::xml_node meta = node.append_child("meta");
  if (!meta) return false;
  // The chain stops at the first failure and leaves the entries appended so far in the node.
  return lf_appendMetaInfo(meta, author.name, authorText) &&
         lf_appendMetaInfo(meta, version.name, programVersion.toString()) &&
         lf_appendMetaInfo(meta, date.name, gf_utcDate()) && lf_appendMetaInfo(meta, copyright.name, copyright.value());
}

bool lf_readMetaInfo(const pugi::xml_document& document, StringParameter& entry) {
  const pugi::xml_node info = lf_findMetaInfo(document, entry.name);
  if (!info) {
    entry.setLive({});
    return false;
  }
  entry.setLive(info.attribute("value").value());
  return true;
}

bool gf_checkMetaBlock(const pugi::xml_document& document) {
  if (lf_readMetaInfo(document, author) && lf_readMetaInfo(document, date) && lf_readMetaInfo(document, version))
    return true;
  gf_writeLogWarning("meta data incorrect?");
  return false;
}

}  // namespace hvl
