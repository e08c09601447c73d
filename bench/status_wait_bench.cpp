// CPU time that EnsureRunning spends while it waits for an application that
// registers itself five seconds after its start, against the wall time of
// the wait. Goal: under 2 %.
//
//   ninja -C build/<dir> status_wait_bench && build/<dir>/bench/status_wait_bench
#include <stdlib.h>
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "data/data.h"
#include "host/state.h"
#include "status/status.h"

namespace {

namespace fs = std::filesystem;

double ProcessCpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A world of its own: run directory, drives and temp directory in a fresh
// folder, as the environment that every family program reads.
std::string MakeWorld() {
  std::string root = (fs::temp_directory_path() / "nuvik-bench-XXXXXX").string();
  if (!::mkdtemp(root.data())) std::abort();
  for (const char* folder : {"/run", "/drives", "/temp"}) fs::create_directories(root + folder);
  ::setenv("NUVIK_RUN_DIR", (root + "/run").c_str(), 1);
  ::setenv("NUVIK_DRIVES", (root + "/drives").c_str(), 1);
  ::setenv("NUVIK", (root + "/temp").c_str(), 1);
  return root;
}

void BM_EnsureRunningWaitsFiveSeconds(benchmark::State& state) {
  std::string root = MakeWorld();
  nuvik::Shared().StatusLogOn = true;
  nuvik::Shared().DatabankLogOn = true;
  // The application: a program that registers itself five seconds after it
  // was started.
  const std::string command = "sh -c \"sleep 5; exec '" + std::string(NUVIK_TOOL_PATH) +
                              "' status register APP\"";
  nuvik::LocateStatusDatabank();
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    nuvik::Set(nuvik::StatusDatabank(), "APP path", command);
    nuvik::UnregisterApplication("APP");
    double cpuStart = ProcessCpuSeconds();
    auto wallStart = std::chrono::steady_clock::now();
    nuvik::EnsureRunning("APP", 1);
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    cpu += ProcessCpuSeconds() - cpuStart;
  }
  state.counters["wall_s"] = wall / static_cast<double>(state.iterations());
  state.counters["cpu_s"] = cpu / static_cast<double>(state.iterations());
  state.counters["cpu_percent_of_wall"] = 100.0 * cpu / wall;
  fs::remove_all(root);
}
BENCHMARK(BM_EnsureRunningWaitsFiveSeconds)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
