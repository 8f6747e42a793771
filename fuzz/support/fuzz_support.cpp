#include "support/fuzz_support.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "platform/os/clock.h"

namespace hvl_fuzz {
namespace {

std::filesystem::path scratchFolder;

// A clock that never waits: a reader's pause between requests ends at once.
hvl::os::ManualClock& manualClock() {
  static hvl::os::ManualClock clock;
  return clock;
}

void removeScratch() {
  std::error_code ignored;
  if (!scratchFolder.empty()) std::filesystem::remove_all(scratchFolder, ignored);
}

// The arguments with every path made absolute, kept for the whole run.
std::vector<std::string> arguments;
std::vector<char*> argumentPointers;

std::string absoluteArgument(const std::string& argument) {
  if (argument.empty()) return argument;
  if (argument.front() != '-') return std::filesystem::absolute(argument).string();
  for (const char* option : {"-artifact_prefix=", "-exact_artifact_path=", "-dict=", "-seed_inputs="}) {
    const std::string_view name(option);
    if (argument.starts_with(name) && argument.size() > name.size() && argument[name.size()] != '/') {
      // A prefix may end in '/' or name the start of a file name; absolute() keeps either.
      return std::string(name) + std::filesystem::absolute(argument.substr(name.size())).string();
    }
  }
  return argument;
}

}  // namespace

void makePathsAbsolute(int* argc, char*** argv) {
  arguments.assign(*argv, *argv + *argc);
  for (std::size_t i = 1; i < arguments.size(); ++i) arguments[i] = absoluteArgument(arguments[i]);
  argumentPointers.clear();
  for (std::string& argument : arguments) argumentPointers.push_back(argument.data());
  argumentPointers.push_back(nullptr);
  *argv = argumentPointers.data();
}

void setUp() {
  if (!scratchFolder.empty()) return;
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vntr-fuzz-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no scratch folder for the fuzz target");
  scratchFolder = pattern;
  std::atexit(&removeScratch);
  for (const char* sub : {"work", "appdata", "drives/c:"}) std::filesystem::create_directories(scratchFolder / sub);
  ::setenv("APPDATA", (scratchFolder / "appdata").c_str(), 1);
  ::setenv("VNTR_DRIVES", (scratchFolder / "drives").c_str(), 1);
  ::setenv("VNTR_REGISTRY", (scratchFolder / "registry.txt").c_str(), 1);
  ::setenv("VNTR_UI", "headless", 1);
  std::filesystem::current_path(scratchFolder / "work");
  // Installed for the whole run; the real clock never comes back.
  static hvl::os::ScopedClock installed(manualClock());
}

const std::filesystem::path& scratch() { return scratchFolder; }

std::string_view asText(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

std::filesystem::path writeFile(const std::filesystem::path& path, std::string_view bytes) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("the fuzz input could not be written");
  return path;
}

void emptyFolder(const std::filesystem::path& folder) {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
    std::filesystem::remove_all(entry.path(), ignored);
}

}  // namespace hvl_fuzz

// setUp makes the scratch folder the working folder; libFuzzer reads and writes the files named on
// the command line later, so relative paths there are made absolute before it starts.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  hvl_fuzz::makePathsAbsolute(argc, argv);
  return 0;
}
