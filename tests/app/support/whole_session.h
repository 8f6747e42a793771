#pragma once
// A private installation with its simulator, the update host and the live traffic service: the
// set-up of a test that runs the whole program, and the checks of how it ends.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fake_live_service/fake_live_service.h"
#include "shell/support/reference_host.h"
#include "support/test_support.h"
#include "tools/program_runner.h"

namespace testing_support {

// From SIGTERM to the end of the process. The exit's own steps take about 2 s; every hang the
// service could cause lasted 11 s or more.
inline constexpr std::chrono::milliseconds exitBound{6000};
// Only reached when something is wrong.
inline constexpr std::chrono::milliseconds startBound{60000};

class WholeSessionRun : public ::testing::Test {
 public:
  // The licence the program is given and the fake service accepts.
  static constexpr const char* licence = "TEST-LICENCE-0001";

  bool logHas(const std::string& part) const;
  std::vector<std::string> logLines() const;
  std::string logText() const;

  ReferenceHost reference;
  hvl::tools::FakeLiveService live;

 protected:
  WholeSessionRun();

  std::filesystem::path root() const { return root_.path(); }
  std::filesystem::path work() const { return root_.path() / "work"; }
  std::filesystem::path appData() const { return root_.path() / "appdata"; }
  std::filesystem::path dataFolder() const { return appData() / "VNTR_P3D"; }
  std::filesystem::path simulator() const { return appData() / "Prepar3D v5"; }
  std::filesystem::path runtime() const { return root_.path() / "run"; }

  tools_testing::RunOptions runOptions() const;

  // Polls until the condition holds, the program ends or the bound passes.
  static bool waitUntil(tools_testing::ProgramRunner& program, const std::function<bool()>& condition,
                        std::chrono::milliseconds bound = startBound);

  // What a save leaves while it writes: a temporary sibling of its target.
  std::vector<std::string> temporaryFiles() const;

  // Sends SIGTERM and checks that the program ends in time, as the window's close ends it, and
  // leaves no temporary file.
  void expectPromptEnd(tools_testing::ProgramRunner& program);

 private:
  TempDir root_;
};

}  // namespace testing_support
