/*
 * Prepares folders, data and settings for running the whole program as a separate process, and
 * judges that run from outside by its log, its files and its exit status. The constructor must
 * finish before the program starts, since it writes the parameters naming the simulator folder and
 * the two hosts. The run options then point the program at the same folders through its
 * environment. During the run, conditions are polled; the final check sends SIGTERM and inspects
 * what is left.
 */
#include "app/support/whole_session.h"

#include <sys/wait.h>

#include <algorithm>
#include <optional>
#include <thread>

#include "platform/os/atomic_file.h"

namespace testing_support {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

WholeSessionRun::WholeSessionRun() {
  for (const fs::path& folder : {work() / "docs", work() / "input", simulator() / "Scenery", runtime()})
    fs::create_directories(folder);
  fs::create_directories(dataFolder());
  reference.installAirports(work());
  reference.installAiPackage(appData());
  writeFile(dataFolder() / "parameters.xml",
            "<?xml version=\"1.0\"?>\r\n<parameters>\r\n  <parameter name=\"SIM_INSTALL_PATH\" value=\"" +
                simulator().string() + "\" />\r\n  <parameter name=\"UPDATE_HOST\" value=\"" + reference.baseUrl() +
                "\" />\r\n  <parameter name=\"SERVICE_HOST\" value=\"" + live.baseUrl() + "\" />\r\n</parameters>\r\n");
}

tools_testing::RunOptions WholeSessionRun::runOptions() const {
  return {work(),
          {{"VNTR_UI", "headless"},
           {"APPDATA", appData().string()},
           {"XDG_RUNTIME_DIR", runtime().string()},
           {"VNTR_SERVICE_KEY", licence}}};
}

std::vector<std::string> WholeSessionRun::logLines() const {
  // The program may be writing a line as it is read: a last line without its end is not yet
  // written.
  const std::string text = logText();
  std::vector<std::string> lines;
  // The text "a\r\n\r\nb" gives "a" and "": the empty line is kept, and "b" is left out until its
  // newline arrives.
  for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
  }
  return lines;
}

std::string WholeSessionRun::logText() const {
  std::error_code ec;
  // Until the log exists, callers get an empty text, so polling can begin right after the start.
  if (!fs::exists(work() / "Log.txt", ec)) return {};
  return readFile(work() / "Log.txt");
}

bool WholeSessionRun::logHas(const std::string& part) const {
  const auto lines = logLines();
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

bool WholeSessionRun::waitUntil(tools_testing::ProgramRunner& program, const std::function<bool()>& condition,
                                std::chrono::milliseconds bound) {
  const auto limit = std::chrono::steady_clock::now() + bound;
  while (!condition()) {
    // Asks once more when the program has ended or the time is up, since the condition may have
    // come true after the last check, for example through a final log line.
    if (!program.running() || std::chrono::steady_clock::now() > limit) return condition();
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

std::vector<std::string> WholeSessionRun::temporaryFiles() const {
  std::vector<std::string> found;
  for (const fs::path& folder : {work(), dataFolder()}) {
    std::error_code ec;
    // A missing folder counts as holding no temporary files.
    if (!fs::is_directory(folder, ec)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      if (hvl::os::isTemporarySiblingName(entry.path().filename().string(), nullptr))
        found.push_back(entry.path().string());
  }
  return found;
}

void WholeSessionRun::expectPromptEnd(tools_testing::ProgramRunner& program) {
  // A failed ASSERT returns from this function only, so the calling test goes on after it.
  ASSERT_TRUE(program.running()) << logText();
  const auto sent = std::chrono::steady_clock::now();
  program.signal(SIGTERM);
  // Waits past the bound, so that a late end is told apart from a hang.
  const std::optional<int> status = program.waitFor(startBound);
  const auto took = std::chrono::steady_clock::now() - sent;
  ASSERT_TRUE(status.has_value()) << "still running a minute after SIGTERM\n" << logText();
  EXPECT_LT(took, exitBound) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms\n"
                             << logText();
  // Separates a normal exit from death by a signal; WEXITSTATUS has a meaning only for the former.
  ASSERT_TRUE(WIFEXITED(*status)) << "wait status " << *status;
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  const auto lines = logLines();
  // Exactly one is required, so a shutdown that logs its end twice fails just like one that never
  // logs it.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Exiting: USER CLOSED SIM"), 1) << logText();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "User closed VNTR_P3D"), 1);
  EXPECT_EQ(temporaryFiles(), std::vector<std::string>{});
}

}  // namespace testing_support
