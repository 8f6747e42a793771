#pragma once
// The `meta` element that opens the XML files the program writes for its own later use (the
// airport parking files, the livery cache): who wrote the file, with which version and when.
// Readers trust such a file only when the block is complete. parameters.xml has none.
#include <string>

#include "shell/parameters.h"

namespace pugi {
class xml_document;
class xml_node;
}  // namespace pugi

namespace hvl {

// Appends `meta` with its four entries (author, version, date, copyright) as the last child
// of the node, which should be a new, empty document. True when all four were appended.
bool gf_writeMetaBlock(pugi::xml_node node);
// Appends one `info` element with its `name` and `value`; true when all three were added.
bool lf_appendMetaInfo(pugi::xml_node node, const std::string& name, const std::string& value);
// "/meta/info[@name='NAME']".
std::string lf_metaInfoXPath(const std::string& name);
// Reads the entry named after the object into its live value (empty when the entry is missing
// or has no value); true when the entry is there.
bool lf_readMetaInfo(const pugi::xml_document& document, StringParameter& entry);
// True when author, date and version are all there; otherwise logs the warning
// "meta data incorrect?" once and gives false.
bool gf_checkMetaBlock(const pugi::xml_document& document);

}  // namespace hvl
