#pragma once
// The main() of a benchmark that works in a folder of its own below the temporary folder: the
// benchmarks run, then the process leaves the folder and removes it.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <system_error>

namespace bench_support {

// The folder is asked for after the run, so a filter that runs nothing still cleans up what the
// folder's setup made when asked.
template <typename WorkFolder>
int runThenRemove(int argc, char** argv, WorkFolder workFolder) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::current_path(std::filesystem::temp_directory_path(), ec);
  std::filesystem::remove_all(workFolder(), ec);
  return 0;
}

}  // namespace bench_support
