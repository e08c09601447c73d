// The databank store: Query and Set on databanks of 10, 100 and 1,000 lines,
// logging off and on, each against a reference measured in the same run on
// the same bytes; and four processes rewriting one databank at once.
//
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DNUVIK_BENCH=ON
//   ninja -C build/bench data_bench && build/bench/bench/data_bench
//   build/bench/bench/data_bench --processes 4 2000     (the contention run)
//   bench/data_bench.sh      (all of it, with QSettings as a further reference)
//
// Goals, logging off (each figure a ratio of medians of samples taken in
// alternation with the reference, see AlternatedSamples):
//   BM_Query  ratio_to_raw_read <= 3   (Query of the last key, and of an
//             absent one, against a raw open, read and close of the same file)
//   BM_Set    ratio_to_durable_raw <= 1.3  (Set against the least a durable
//             rewrite does: the same content written beside the file,
//             fdatasync, a rename over it and an fsync of the folder)
//   --processes: every update kept; cpu_waiting_share < 0.10 (the share of
//             each process's time spent on the CPU beyond the work a single
//             process does for the same updates)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "bench_result.h"
#include "bench_world.h"
#include "data/data.h"
#include "host/state.h"

namespace {

namespace fs = std::filesystem;
using nuvik::bench::Clock;
using nuvik::bench::RawDurableRewrite;
using nuvik::bench::Require;
using nuvik::bench::SecondsSince;
using nuvik::bench::ThreadCpuSeconds;
using nuvik::bench::WriteWhole;

// A world with the databank access set up before any timing starts.
struct World : nuvik::bench::BenchWorld {
  World() { nuvik::InitDatabankAccess(); }
};

std::string Databank(int lines) {
  std::string bytes;
  for (int i = 1; i <= lines; ++i)
    bytes += "key" + std::to_string(i) + "=value " + std::to_string(i) + "\r\n";
  return bytes;
}

std::string RawRead(const std::string& native) {
  int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) std::abort();
  std::string bytes;
  char buffer[64 * 1024];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
    bytes.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return bytes;
}

// Two operations timed in alternation, in samples of a few calls each, the
// one that goes first changing from sample to sample so that neither gets
// the warmer cache; compared by the medians of the samples, which a sample
// that lost the processor to other work does not move. The processor time
// of each is kept too: where a wait for the disk swamps the wall time, it
// shows the work itself.
class AlternatedSamples {
 public:
  template <typename Mine, typename Reference>
  void Take(int calls, Mine mine, Reference reference) {
    const bool mineFirst = mine_.wall.size() % 2 == 0;
    if (mineFirst) mine_.Time(calls, mine);
    reference_.Time(calls, reference);
    if (!mineFirst) mine_.Time(calls, mine);
  }
  // Median seconds per call, on the wall clock and on the processor.
  double Mine() { return Median(mine_.wall); }
  double Reference() { return Median(reference_.wall); }
  double MineCpu() { return Median(mine_.cpu); }
  double ReferenceCpu() { return Median(reference_.cpu); }

 private:
  struct Samples {
    std::vector<double> wall, cpu;
    template <typename Operation>
    void Time(int calls, Operation operation) {
      const Clock::time_point start = Clock::now();
      const double cpuStart = ThreadCpuSeconds();
      for (int i = 0; i < calls; ++i) operation();
      cpu.push_back((ThreadCpuSeconds() - cpuStart) / calls);
      wall.push_back(SecondsSince(start) / calls);
    }
  };
  static double Median(std::vector<double>& samples) {
    if (samples.empty()) return 0;
    std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
    return samples[samples.size() / 2];
  }

  Samples mine_, reference_;
};

void SetLogging(benchmark::State& state, World& world) {
  nuvik::Shared().DatabankLogOn = state.range(1) != 0;
  fs::remove(world.Native("Database_IO.log"));
}

void BM_Query(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  World world;
  SetLogging(state, world);
  const std::string db = world.Text("bench.db"), native = world.Native("bench.db");
  WriteWhole(native, Databank(lines));
  // The last line's key, or one that is absent: either way the whole file is read.
  const bool absent = state.range(2) != 0;
  const std::string key = absent ? "nokey" : "key" + std::to_string(lines);
  const std::string wanted = absent ? "" : "value " + std::to_string(lines);
  // A sample of a few calls: long enough for the clock, short enough to
  // fit between two preemptions of a busy machine.
  constexpr int kSampleCalls = 8;
  bool right = true;
  AlternatedSamples samples;
  for (auto _ : state) {
    samples.Take(
        kSampleCalls, [&] { right = right && nuvik::Query(db, key) == wanted; },
        [&] { benchmark::DoNotOptimize(RawRead(native)); });
  }
  if (!right) state.SkipWithError("wrong value");
  state.counters["query_us"] = 1e6 * samples.Mine();
  state.counters["raw_read_us"] = 1e6 * samples.Reference();
  state.counters["ratio_to_raw_read"] = samples.Mine() / samples.Reference();
}
BENCHMARK(BM_Query)
    ->ArgsProduct({{10, 100, 1000}, {0, 1}, {0, 1}})
    ->ArgNames({"lines", "log", "absent"});

void BM_Set(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  World world;
  SetLogging(state, world);
  const std::string db = world.Text("bench.db"), native = world.Native("bench.db");
  const std::string rawNative = world.Native("raw.db");
  WriteWhole(native, Databank(lines));
  // Each Set moves the middle key to the end: the content keeps its size.
  const std::string key = "key" + std::to_string(lines / 2 + 1);
  const std::string value = "value " + std::to_string(lines / 2 + 1);
  const std::string content = Databank(lines);
  AlternatedSamples samples;
  for (auto _ : state) {
    samples.Take(
        1, [&] { Require(nuvik::Set(db, key, value), "Set"); },
        [&] { RawDurableRewrite(rawNative, content); });
  }
  if (fs::file_size(native) != content.size()) state.SkipWithError("the databank changed size");
  state.counters["set_us"] = 1e6 * samples.Mine();
  state.counters["durable_raw_us"] = 1e6 * samples.Reference();
  state.counters["ratio_to_durable_raw"] = samples.Mine() / samples.Reference();
  state.counters["set_cpu_us"] = 1e6 * samples.MineCpu();
  state.counters["durable_raw_cpu_us"] = 1e6 * samples.ReferenceCpu();
}
BENCHMARK(BM_Set)->ArgsProduct({{10, 100, 1000}, {0, 1}})->ArgNames({"lines", "log"});

// Each of `processes` children sets `updates` keys of its own on one
// databank; returns the wall time, and adds the children's CPU time.
double RunWriters(const World& world, int processes, int updates, double* cpu) {
  rusage before;
  ::getrusage(RUSAGE_CHILDREN, &before);
  const Clock::time_point start = Clock::now();
  for (int p = 0; p < processes; ++p) {
    if (::fork() != 0) continue;
    const std::string db = world.Text("shared.db");
    for (int i = 0; i < updates; ++i)
      Require(nuvik::Set(db, "p" + std::to_string(p) + "k" + std::to_string(i), std::to_string(i)), "Set");
    ::_exit(0);
  }
  while (::wait(nullptr) > 0) {
  }
  const double wall = SecondsSince(start);
  rusage after;
  ::getrusage(RUSAGE_CHILDREN, &after);
  auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  *cpu = seconds(after.ru_utime) + seconds(after.ru_stime) - seconds(before.ru_utime) -
         seconds(before.ru_stime);
  return wall;
}

int RunContention(int processes, int updates) {
  World world;
  const std::string seed = Databank(100);
  WriteWhole(world.Native("shared.db"), seed);
  double aloneCpu = 0, togetherCpu = 0;
  // The same updates by one process, one after another: the work itself.
  const double aloneWall = RunWriters(world, 1, processes * updates, &aloneCpu);
  WriteWhole(world.Native("shared.db"), seed);
  const double togetherWall = RunWriters(world, processes, updates, &togetherCpu);

  std::ifstream in(world.Native("shared.db"), std::ios::binary);
  std::set<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.insert(line);
  int kept = 0;
  for (int p = 0; p < processes; ++p)
    for (int i = 0; i < updates; ++i)
      kept += lines.count("p" + std::to_string(p) + "k" + std::to_string(i) + "=" +
                          std::to_string(i) + "\r");
  const double waitingShare = (togetherCpu - aloneCpu) / (processes * togetherWall);
  std::printf("processes %d, updates %d each\n", processes, updates);
  std::printf("one process:  %.3f s wall, %.3f s cpu, %.0f rewrites/s\n", aloneWall, aloneCpu,
              processes * updates / aloneWall);
  std::printf("%d processes: %.3f s wall, %.3f s cpu, %.0f rewrites/s\n", processes, togetherWall,
              togetherCpu, processes * updates / togetherWall);
  std::printf("updates kept %d of %d\n", kept, processes * updates);
  std::printf("cpu_waiting_share %.3f\n", waitingShare);
  return kept == processes * updates ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--processes")
    return RunContention(std::atoi(argv[2]), std::atoi(argv[3]));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
