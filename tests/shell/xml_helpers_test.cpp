/*
 * Checks the helpers that read attributes from pugixml nodes and that save and load whole XML
 * files. Attribute reads never fail: a missing attribute or an empty node handle gives an empty
 * text or false. Saves go to a temporary folder, where the tests compare the file, its neighbours
 * and the log lines; loads run against different kinds of directory entry under one path.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "shell/xml_helpers.h"
#include "shell_test_support.h"

using namespace hvl;
using testing_support::readFile;
using testing_support::writeFile;

namespace {

// Closes the descriptor when the test ends, whatever it asserted.
struct Fd {
  // Negative when open failed, in which case there is nothing to close.
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Reads with pread at its own offset, so the descriptor's file position neither matters nor moves.
// A read error ends the loop like the end of the file, and the text read so far is returned.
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

// Builds one LOG parameter below the root. The order of the two attributes matters, since the save
// test compares the written text exactly. An xml_document cannot be copied, so the result is moved
// or built in place.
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
  // XML forbids a repeated attribute, but pugixml's append_attribute does not check for one, so
  // the order of lookup can be tested.
  e.append_attribute("name") = "second";
  e.append_attribute("Value") = "upper";
  e.append_attribute("empty") = "";
  EXPECT_EQ(gf_getStringAttribute(e, "name"), "first");
  EXPECT_EQ(gf_getStringAttribute(e, "Value"), "upper");
  EXPECT_EQ(gf_getStringAttribute(e, "value"), "");
  EXPECT_EQ(gf_getStringAttribute(e, "empty"), "");
  EXPECT_EQ(gf_getStringAttribute(e, "missing"), "");
  // A default node and the result of a failed child lookup are both empty handles, so callers may
  // chain lookups without checking them.
  EXPECT_EQ(gf_getStringAttribute(pugi::xml_node(), "name"), "");
  EXPECT_EQ(gf_getStringAttribute(e.child("absent"), "name"), "");
}

TEST(XmlHelpers, BoolAttributeLooksAtTheFirstCharacter) {
  const struct {
    const char* value;
    bool expected;
  } cases[] = {
      {"yes", true}, {"Y", true},     {"1", true},   {"true", true}, {"True", true},
      {"t", true},   {"10", true},    {"no", false}, {"0", false},   {"false", false},
      {"", false},   {" yes", false}, {"2", false},  {"on", false},  {"N", false},
  };
  pugi::xml_document doc;
  auto e = doc.append_child("e");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // Needed because append_attribute adds a second attribute instead of replacing the first, and
    // the lookup would keep finding the first row's value. On the first pass there is nothing to
    // remove.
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
  // This fixes the complete output format: XML declaration, tab indentation and a final newline.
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
  // Opened before the save, so the descriptor stays tied to the old file even after the name
  // points to another one. A save that rewrote the file in place would show the new text through
  // it.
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
  // The save must not create the folder on its own.
  EXPECT_FALSE(std::filesystem::exists(path.parent_path()));
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"could not save to \"" + path.string() + "\""}));
}

TEST(XmlHelpers, QuietSaveLogsNothing) {
  testing_support::LogFixture log;
  const auto path = log.dir() / "parameters.xml";
  EXPECT_TRUE(gf_saveXmlQuiet(parametersDocument("true"), path));
  // The failing save is included because the logging variant writes a line for failure too.
  EXPECT_FALSE(gf_saveXmlQuiet(parametersDocument("true"), log.dir() / "missing" / "p.xml"));
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_TRUE(log.lines().empty());
}

// The whole-file XML load: a folder or a pipe is refused before the parser opens it (for a
// folder it would size a buffer from a bogus length, a pipe would block it); a document left
// from before never survives a failed load.
TEST(XmlHelpers, LoadRefusesAnythingButARegularFile) {
  // The make function puts the entry to be loaded at the given path, and problem is the exact text
  // expected afterwards, empty on success.
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
    bool loaded;
    std::string problem;
  };
  const std::vector<Case> cases = {
      {"file", [](const auto& p) { writeFile(p, "<parameters><!-- c --></parameters>"); }, true, ""},
      {"folder", [](const auto& p) { std::filesystem::create_directory(p); }, false, "it is a folder, not a file"},
      {"pipe", [](const auto& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, false, "it is a pipe, not a file"},
      {"missing", [](const auto&) {}, false, "File was not found"},
      {"broken", [](const auto& p) { writeFile(p, "<parameters>"); }, false, "Start-end tags mismatch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder per case, so that no entry of an earlier case occupies the path.
    testing_support::TempDir dir;
    const auto path = dir / "in.xml";
    c.make(path);
    pugi::xml_document document;
    document.append_child("left_over");
    // Filled beforehand to show that a successful load clears the text.
    std::string problem = "before";
    // By default pugixml drops comments. With parse_comments the comment in the good file becomes
    // the first child of its root, which is how the last check sees that the options arrived.
    EXPECT_EQ(gf_loadXmlFile(document, path, problem, pugi::parse_default | pugi::parse_comments), c.loaded);
    EXPECT_EQ(problem, c.problem);
    EXPECT_FALSE(document.child("left_over"));
    EXPECT_EQ(static_cast<bool>(document.child("parameters").first_child()), c.loaded) << "the options are used";
  }
}
