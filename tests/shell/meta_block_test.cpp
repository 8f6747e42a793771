/*
 * Checks the meta block that is written at the head of an XML document and verified when one is
 * read. Writing adds info entries below a meta element; checking looks up author, date and version
 * by XPath and stores what it finds in the settings of those names. A failed check shows up as a
 * false result and a warning in the log. The settings are shared by the whole program, so the
 * fixture gives them known values before each test and restores them afterwards.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "platform/os/clock.h"
#include "shell/meta_block.h"
#include "shell/parameters.h"
#include "shell/version.h"
#include "shell_test_support.h"

using namespace hvl;

namespace {

std::string saved(const pugi::xml_document& document) {
  std::ostringstream out;
  document.save(out);
  return out.str();
}

pugi::xml_document parsed(const std::string& text) {
  pugi::xml_document document;
  // A text that does not parse marks the test as failed but does not stop it; the document is
  // still returned.
  EXPECT_TRUE(document.load_string(text.c_str())) << text;
  return document;
}

// A document whose meta block holds the given entries, followed by a content element.
std::string withEntries(const std::vector<std::string>& names) {
  // Each value is made from its entry's name, as in v-author for author, so a test can tell which
  // entry a setting was filled from.
  std::string text = "<meta>";
  for (const auto& name : names) text += "<info name=\"" + name + "\" value=\"v-" + name + "\"/>";
  return text + "</meta><airport icao=\"EHAM\"/>";
}

// Base of the tests here. The text "before" marks a setting that the check has not touched, unlike
// an empty one, which was looked up without finding a value.
class MetaBlock : public testing::Test {
 protected:
  void SetUp() override {
    for (StringParameter* entry : {&author, &date, &version}) entry->setLive("before");
  }
  void TearDown() override {
    // The settings outlive the test, so later tests would otherwise see its values.
    for (StringParameter* entry : {&author, &date, &version}) entry->setLive(entry->defaultValue);
  }
  // Keeps only the lines with the warning prefix, so that other log output does not disturb the
  // comparisons.
  std::vector<std::string> warnings() const {
    std::vector<std::string> found;
    for (const auto& line : log_.lines())
      if (line.rfind("===> ", 0) == 0) found.push_back(line);
    return found;
  }

  // A member is constructed before SetUp runs, so the log is already open when a test begins.
  testing_support::LogFixture log_;
};

}  // namespace

TEST_F(MetaBlock, WrittenIntoANewDocumentGivesTheseBytesAndPassesTheCheck) {
  // The date entry comes from the clock, so it is fixed here to make the expected bytes
  // repeatable.
  os::ManualClock clock(1'700'000'000);  // Tue Nov 14 22:13:20 2023 UTC
  const os::ScopedClock installed(clock);
  pugi::xml_document document;
  ASSERT_TRUE(gf_writeMetaBlock(document));
  document.append_child("airport").append_attribute("icao").set_value("EHAM");

  EXPECT_EQ(saved(document),
            "<?xml version=\"1.0\"?>\n"
            "<meta>\n"
            "\t<info name=\"author\" value=\"VNTR_P3D\" />\n"
            "\t<info name=\"version\" value=\"" +
                programVersion.toString() +
                "\" />\n"
                "\t<info name=\"date\" value=\"Nov 14, 2023\" />\n"
                "\t<info name=\"copyright\" value=\"Copyright (c) VNTR_P3D developers\" />\n"
                "</meta>\n"
                "<airport icao=\"EHAM\" />\n");
  // The maker's line is fixed: the setting's default, the only one of the four that is set.
  EXPECT_EQ(copyright.defaultValue, "Copyright (c) VNTR_P3D developers");

  // Read back from the saved text, as a reader of the file would.
  const pugi::xml_document reread = parsed(saved(document));
  // The check also fills the settings, which is why the values below are no longer "before".
  EXPECT_TRUE(gf_checkMetaBlock(reread));
  EXPECT_EQ(author.value(), "VNTR_P3D");
  EXPECT_EQ(date.value(), "Nov 14, 2023");
  EXPECT_EQ(version.value(), programVersion.toString());
  EXPECT_THAT(warnings(), testing::IsEmpty());
}

// A text node and a null node cannot hold child elements, so both writers report false. The
// document itself can, and its saved form shows only the entry that was added to it.
TEST_F(MetaBlock, WriterFailsOnANodeThatTakesNoChildren) {
  pugi::xml_document document;
  pugi::xml_node text = document.append_child(pugi::node_pcdata);
  EXPECT_FALSE(gf_writeMetaBlock(text));
  EXPECT_FALSE(gf_writeMetaBlock(pugi::xml_node()));
  EXPECT_FALSE(lf_appendMetaInfo(text, "author", "x"));
  EXPECT_TRUE(lf_appendMetaInfo(document, "author", "x"));
  EXPECT_EQ(saved(document), "<?xml version=\"1.0\"?>\n<info name=\"author\" value=\"x\" />\n");
}

// The path starts at the root, so only a meta element at the top level can match.
TEST_F(MetaBlock, XPathNamesATopLevelMetaEntry) {
  EXPECT_EQ(lf_metaInfoXPath("author"), "/meta/info[@name='author']");
  EXPECT_EQ(lf_metaInfoXPath("date"), "/meta/info[@name='date']");
}

struct MissingCase {
  std::vector<std::string> present;
  bool passes;
};

// Adds a parameter to the fixture, so each table row runs as its own test with fresh settings and
// a fresh log.
class MetaBlockEntries : public MetaBlock, public testing::WithParamInterface<MissingCase> {};

// Each of author, date and version is required on its own; copyright is not.
TEST_P(MetaBlockEntries, CheckRefusesEachMissingRequiredEntryWithOneWarning) {
  const pugi::xml_document document = parsed(withEntries(GetParam().present));
  EXPECT_EQ(gf_checkMetaBlock(document), GetParam().passes);
  if (GetParam().passes) {
    EXPECT_THAT(warnings(), testing::IsEmpty());
  } else {
    EXPECT_THAT(warnings(), testing::ElementsAre("===> meta data incorrect?"));
  }
}

INSTANTIATE_TEST_SUITE_P(Table, MetaBlockEntries,
                         testing::Values(MissingCase{{"author", "version", "date", "copyright"}, true},
                                         MissingCase{{"author", "version", "date"}, true},
                                         MissingCase{{"version", "date", "copyright"}, false},
                                         MissingCase{{"author", "version", "copyright"}, false},
                                         MissingCase{{"author", "date", "copyright"}, false},
                                         MissingCase{{"copyright"}, false}, MissingCase{{}, false}));

// The entries are read in the order author, date, version. The first one missing is set to empty
// and ends the check, so those after it keep "before" while those ahead of it already hold their
// new values.
TEST_F(MetaBlock, CheckStopsAtTheFirstMissingEntry) {
  // author is missing: date and version are not looked at.
  EXPECT_FALSE(gf_checkMetaBlock(parsed(withEntries({"date", "version"}))));
  EXPECT_EQ(author.value(), "");
  EXPECT_EQ(date.value(), "before");
  EXPECT_EQ(version.value(), "before");

  // date is missing: version is not looked at.
  EXPECT_FALSE(gf_checkMetaBlock(parsed(withEntries({"author", "version"}))));
  EXPECT_EQ(author.value(), "v-author");
  EXPECT_EQ(date.value(), "");
  EXPECT_EQ(version.value(), "before");
}

// Presence is decided by the info element and not by its value attribute, so a missing attribute
// reads as an empty text and raises no warning.
TEST_F(MetaBlock, EntryWithoutValueCountsAsPresentAndReadsEmpty) {
  const pugi::xml_document document = parsed(
      "<meta><info name=\"author\"/><info name=\"date\" value=\"Nov 14, 2023\"/><info name=\"version\"/></meta>");
  EXPECT_TRUE(gf_checkMetaBlock(document));
  EXPECT_EQ(author.value(), "");
  EXPECT_EQ(date.value(), "Nov 14, 2023");
  EXPECT_EQ(version.value(), "");
  EXPECT_THAT(warnings(), testing::IsEmpty());
}

// The absolute path does not reach a meta element inside airport, and each of the two calls logs
// its own warning.
TEST_F(MetaBlock, MetaNestedInTheContentIsNotFound) {
  EXPECT_FALSE(gf_checkMetaBlock(parsed("<airport>" + withEntries({"author", "date", "version"}) + "</airport>")));
  EXPECT_FALSE(gf_checkMetaBlock(parsed("<airport icao=\"EHAM\"/>")));
  EXPECT_THAT(warnings(), testing::ElementsAre("===> meta data incorrect?", "===> meta data incorrect?"));
}

TEST_F(MetaBlock, ReadingOneEntry) {
  const pugi::xml_document document = parsed(withEntries({"author"}));
  EXPECT_TRUE(lf_readMetaInfo(document, author));
  EXPECT_EQ(author.value(), "v-author");
  EXPECT_FALSE(lf_readMetaInfo(document, date));
  EXPECT_EQ(date.value(), "");
  // A name that makes no valid query finds nothing and does not throw.
  StringParameter quoted("it's", "");
  // Given a value first, so that the failed read can be seen to clear it. The apostrophe in the
  // name would end the quoted text of the query early.
  quoted.setLive("x");
  EXPECT_FALSE(lf_readMetaInfo(document, quoted));
  EXPECT_EQ(quoted.value(), "");
}
