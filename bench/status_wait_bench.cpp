// CPU time that EnsureRunning spends while it waits for an application that
// registers itself five seconds after its start, against the wall time of
// the wait. Goal: under 2 %.
//
//   ninja -C build/<dir> status_wait_bench && build/<dir>/bench/status_wait_bench
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <string>

#include "bench_result.h"
#include "bench_world.h"
#include "data/data.h"
#include "host/state.h"
#include "status/status.h"

namespace {

double ProcessCpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void BM_EnsureRunningWaitsFiveSeconds(benchmark::State& state) {
  nuvik::bench::BenchWorld world;
  nuvik::Shared().StatusLogOn = true;
  nuvik::Shared().DatabankLogOn = true;
  // The application: a program that registers itself five seconds after it
  // was started.
  const std::string command = "sh -c \"sleep 5; exec '" + std::string(NUVIK_TOOL_PATH) +
                              "' status register APP\"";
  nuvik::bench::Require(nuvik::LocateStatusDatabank(), "locating the status databank");
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    nuvik::bench::Require(nuvik::Set(nuvik::StatusDatabank(), "APP path", command), "registering the command");
    nuvik::bench::Require(nuvik::UnregisterApplication("APP"), "unregistering APP");
    double cpuStart = ProcessCpuSeconds();
    const nuvik::bench::Clock::time_point wallStart = nuvik::bench::Clock::now();
    nuvik::EnsureRunning("APP", 1);
    wall += nuvik::bench::SecondsSince(wallStart);
    cpu += ProcessCpuSeconds() - cpuStart;
  }
  state.counters["wall_s"] = wall / static_cast<double>(state.iterations());
  state.counters["cpu_s"] = cpu / static_cast<double>(state.iterations());
  state.counters["cpu_percent_of_wall"] = 100.0 * cpu / wall;
}
BENCHMARK(BM_EnsureRunningWaitsFiveSeconds)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
