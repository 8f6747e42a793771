#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <pugixml.hpp>

#include "shell/xml_helpers.h"
#include "shell_test_support.h"

using namespace hvl;
using testing_support::readFile;
using testing_support::writeFile;

namespace {

// Closes the descriptor when the test ends, whatever it asserted.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

std::string readAllFrom(int fd) {
  std::string text;
  char buffer[256];
  off_t offset = 0;
  for (;;) {
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, offset);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    offset += n;
  }
  return text;
}

pugi::xml_document parametersDocument(const char* logValue) {
  pugi::xml_document doc;
  auto parameter = doc.append_child("parameters").append_child("parameter");
  parameter.append_attribute("name") = "LOG";
  parameter.append_attribute("value") = logValue;
  return doc;
}

}  // namespace

TEST(XmlHelpers, StringAttributeIsTheFirstOfThatExactName) {
  pugi::xml_document doc;
  auto e = doc.append_child("e");
  e.append_attribute("name") = "first";
  e.append_attribute("name") = "second";
  e.append_attribute("Value") = "upper";
  e.append_attribute("empty") = "";
  EXPECT_EQ(gf_getStringAttribute(e, "name"), "first");
  EXPECT_EQ(gf_getStringAttribute(e, "Value"), "upper");
  EXPECT_EQ(gf_getStringAttribute(e, "value"), "");
  EXPECT_EQ(gf_getStringAttribute(e, "empty"), "");
  EXPECT_EQ(gf_getStringAttribute(e, "missing"), "");
  EXPECT_EQ(gf_getStringAttribute(pugi::xml_node(), "name"), "");
  EXPECT_EQ(gf_getStringAttribute(e.child("absent"), "name"), "");
}

TEST(XmlHelpers, BoolAttributeLooksAtTheFirstCharacter) {
  const struct {
    const char* value;
    bool expected;
  } cases[] = {
      {"yes", true}, {"Y", true},  {"1", true},      {"true", true}, {"True", true}, {"t", true},
      {"10", true},  {"no", false}, {"0", false},    {"false", false}, {"", false},  {" yes", false},
      {"2", false},  {"on", false}, {"N", false},
  };
  pugi::xml_document doc;
  auto e = doc.append_child("e");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    e.remove_attribute("cargo");
    e.append_attribute("cargo") = c.value;
    EXPECT_EQ(gf_getBoolAttribute(e, "cargo"), c.expected);
  }
  EXPECT_FALSE(gf_getBoolAttribute(e, "missing"));
  EXPECT_FALSE(gf_getBoolAttribute(pugi::xml_node(), "cargo"));
}

TEST(XmlHelpers, SaveWritesTheDocumentAndLogsIt) {
  testing_support::LogFixture log;
  const auto path = log.dir() / "parameters.xml";
  ASSERT_TRUE(gf_saveXml(parametersDocument("true"), path));
  EXPECT_EQ(readFile(path),
            "<?xml version=\"1.0\"?>\n<parameters>\n\t<parameter name=\"LOG\" value=\"true\" />\n</parameters>\n");
  pugi::xml_document back;
  ASSERT_TRUE(back.load_file(path.c_str()));
  EXPECT_STREQ(back.child("parameters").child("parameter").attribute("value").value(), "true");
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"\"" + path.string() + "\" saved"}));
}

TEST(XmlHelpers, SaveReplacesTheFileAtomically) {
  testing_support::LogFixture log;
  const auto path = log.dir() / "parameters.xml";
  const std::string old = "<parameters><parameter name=\"LOG\" value=\"false\" /></parameters>\n";
  writeFile(path, old);
  Fd reader{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  ASSERT_GE(reader.fd, 0);

  ASSERT_TRUE(gf_saveXml(parametersDocument("true"), path));
  // A reader that had the old file open still sees all of it: the new file took its name.
  EXPECT_EQ(readAllFrom(reader.fd), old);
  EXPECT_NE(readFile(path).find("value=\"true\""), std::string::npos);
  // No temporary file is left behind.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(log.dir().path())) ++entries;
  EXPECT_EQ(entries, 2u);  // Log.txt and parameters.xml
}

TEST(XmlHelpers, SaveIntoMissingFolderFailsAndSaysSo) {
  testing_support::LogFixture log;
  const auto path = log.dir() / "missing" / "parameters.xml";
  EXPECT_FALSE(gf_saveXml(parametersDocument("true"), path));
  EXPECT_FALSE(std::filesystem::exists(path.parent_path()));
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"could not save to \"" + path.string() + "\""}));
}

TEST(XmlHelpers, QuietSaveLogsNothing) {
  testing_support::LogFixture log;
  const auto path = log.dir() / "parameters.xml";
  EXPECT_TRUE(gf_saveXmlQuiet(parametersDocument("true"), path));
  EXPECT_FALSE(gf_saveXmlQuiet(parametersDocument("true"), log.dir() / "missing" / "p.xml"));
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_TRUE(log.lines().empty());
}
