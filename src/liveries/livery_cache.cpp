#include "liveries/livery_cache.h"

#include <string>

#include <pugixml.hpp>

#include "platform/format.h"
#include "shell/errors.h"
#include "shell/file_layout.h"
#include "shell/log.h"
#include "shell/meta_block.h"
#include "shell/xml_helpers.h"

namespace hvl {

void lf_writeLiveriesScanned() {
  if (scannedLiveries.empty()) return;
  pugi::xml_document document;
  gf_writeMetaBlock(document);
  pugi::xml_node liveries = document.append_child("liveries");
  for (const LiveryData& livery : scannedLiveries) {
    pugi::xml_node liv = liveries.append_child("liv");
    liv.append_attribute("airl").set_value(livery.airl.c_str());
    liv.append_attribute("type").set_value(livery.type.c_str());
    if (livery.cargo) liv.append_attribute("cargo").set_value("true");
    liv.append_attribute("title").set_value(livery.title.c_str());
    liv.append_attribute("atcid").set_value(livery.atcid.c_str());
  }
  gf_saveXml(document, liveriesScannedFile);
  gf_writeLog(hvl::format("{} liveries in {}", scannedLiveries.size(), liveriesScannedFile.string()));
}

void lf_readLiveriesScanned() {
  scannedLiveries.clear();
  pugi::xml_document document;
  std::string problem;
  if (!gf_loadXmlFile(document, liveriesScannedFile, problem))
    throw UserErrorException(51, hvl::format("File {} not found", liveriesScannedFile.string()));
  gf_checkMetaBlock(document);
  const pugi::xml_node liveries = document.child("liveries");
  if (!liveries)
    throw UserErrorException(52, hvl::format("{} does not contain a <liveries> section", liveriesScannedFile.string()));
  for (pugi::xml_node liv = liveries.child("liv"); liv; liv = liv.next_sibling("liv")) {
    LiveryData& livery = scannedLiveries.emplace_back();
    // The first attribute of each name; a missing one reads as empty (false for cargo).
    livery.airl = liv.attribute("airl").value();
    livery.type = liv.attribute("type").value();
    livery.title = liv.attribute("title").value();
    livery.atcid = liv.attribute("atcid").value();
    livery.cargo = liv.attribute("cargo").as_bool(false);
  }
  if (scannedLiveries.empty())
    throw UserErrorException(533, liveriesScannedFile.string() + " does not contain liveries");
  gf_writeLog(
      hvl::format("No scan done, {} liveries read from {}", scannedLiveries.size(), liveriesScannedFile.string()));
}

}  // namespace hvl
