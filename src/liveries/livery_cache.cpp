/*
 * Saves the scanned liveries as XML and loads them back, one liv element per record with its
 * fields as attributes. Both directions work on the shared list scannedLiveries, and reading
 * replaces what it held. The folder rank is not written, so records read back keep its default of
 * 0.
 */
#include "liveries/livery_cache.h"

#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "platform/format.h"
#include "shell/errors.h"
#include "shell/file_layout.h"
#include "shell/log.h"
#include "shell/meta_block.h"
#include "shell/xml_helpers.h"

namespace hvl {

// With an empty list the function leaves before touching the disk, so a cache file from an earlier
// scan stays as it was.
void lf_writeLiveriesScanned() {
  if (scannedLiveries.empty()) return;
  pugi::xml_document document;
  gf_writeMetaBlock(document);
  pugi::xml_node liveries = document.append_child("liveries");
  for (const LiveryData& livery : scannedLiveries) {
    pugi::xml_node liv = liveries.append_child("liv");
    liv.append_attribute("airl").set_value(livery.airl.c_str());
    liv.append_attribute("type").set_value(livery.type.c_str());
    // Written for cargo liveries alone; the reader takes a missing attribute as false.
    if (livery.cargo) liv.append_attribute("cargo").set_value("true");
    liv.append_attribute("title").set_value(livery.title.c_str());
    liv.append_attribute("atcid").set_value(livery.atcid.c_str());
  }
  gf_saveXml(document, liveriesScannedFile);
  gf_writeLog(hvl::format("{} liveries in {}", scannedLiveries.size(), liveriesScannedFile.string()));
}

// The list is cleared before the file is opened, so each of the three errors thrown here leaves it
// empty and not with the former records.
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
    // The first attribute of each name; a missing one reads as empty (false for cargo). One
    // pass over the attributes instead of a search by name for each field.
    unsigned seen = 0;
    for (pugi::xml_attribute attribute = liv.first_attribute(); attribute; attribute = attribute.next_attribute()) {
      const std::string_view name = attribute.name();
      // Gives each name one bit and answers true the first time it is met. After airl, seen is 1;
      // type then makes it 3, and a second airl finds its bit set and is ignored.
      const auto take = [&](unsigned bit) {
        if ((seen & bit) != 0) return false;
        seen |= bit;
        return true;
      };
      if (name == "airl") {
        if (take(1)) livery.airl = attribute.value();
      } else if (name == "type") {
        if (take(2)) livery.type = attribute.value();
      } else if (name == "title") {
        if (take(4)) livery.title = attribute.value();
      } else if (name == "atcid") {
        if (take(8)) livery.atcid = attribute.value();
      } else if (name == "cargo") {
        if (take(16)) livery.cargo = attribute.as_bool(false);
      }
    }
  }
  // A liv element without attributes still counts as a record, so this fires just when the section
  // has no liv element at all.
  if (scannedLiveries.empty())
    throw UserErrorException(533, liveriesScannedFile.string() + " does not contain liveries");
  gf_writeLog(
      hvl::format("No scan done, {} liveries read from {}", scannedLiveries.size(), liveriesScannedFile.string()));
}

}  // namespace hvl
