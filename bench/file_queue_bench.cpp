// Interface files: appending entries, draining them with ReadInput, and one
// removal of the top entry, each against a reference measured in the same
// run on the same bytes.
//
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DNUVIK_BENCH=ON
//   ninja -C build/bench file_queue_bench && build/bench/bench/file_queue_bench
//
// Goals:
//   BM_Append        ratio_to_raw_locked_append <= 1.5  (WriteEntry against a
//                    raw append of the same bytes under the lock as the
//                    interface operations take it: open, flock, the same-file
//                    check it needs, write, close; in processor time, see
//                    BM_Append itself); ratio_to_raw_append and
//                    raw_locked_append show the same against a bare append
//   BM_Drain         ratio_to_raw_moves stays flat from 1,000 to 10,000
//                    entries (the drain grows no faster than the bytes it
//                    must move: every removal rewrites what is behind)
//   BM_DeleteTop1MB  ratio_to_cp <= 2  (one DeleteTopEntry on a 1 MB file
//                    against `cp` of the same file, the copy and its folder
//                    then synced, as the removal syncs its new file)
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "bench_result.h"
#include "bench_world.h"
#include "data/data.h"
#include "file/file.h"
#include "io/io.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using nuvik::bench::BenchWorld;
using nuvik::bench::Clock;
using nuvik::bench::RawDurableRewrite;
using nuvik::bench::Require;
using nuvik::bench::ReadWhole;
using nuvik::bench::SecondsSince;
using nuvik::bench::SyncFolderOf;
using nuvik::bench::ThreadCpuSeconds;
using nuvik::bench::WriteWhole;

constexpr std::size_t kEntryTextSize = 100;

std::string EntryBytes(int i) {
  std::string text = std::to_string(i);
  text.resize(kEntryTextSize, 'x');
  return "--- Entry by CFP Default on 01-02-2024 10:00:00.5\r\n" + text + "\r\n";
}

std::string FileOfEntries(std::size_t bytes) {
  std::string file;
  for (int i = 0; file.size() < bytes; ++i) file += EntryBytes(i);
  return file;
}

double Median(std::vector<double> samples) {
  if (samples.empty()) return 0;
  std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
  return samples[samples.size() / 2];
}

void RawAppend(const std::string& native, const std::string& bytes) {
  int fd = ::open(native.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
    std::abort();
  ::close(fd);
}

// A raw append under the lock as the interface operations take it: flock,
// then a check that the locked file is still the one at the path.
void RawLockedAppend(const std::string& native, const std::string& bytes) {
  int fd = ::open(native.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  struct stat open, named;
  if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &open) != 0 ||
      ::stat(native.c_str(), &named) != 0 || open.st_ino != named.st_ino ||
      ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
    std::abort();
  ::close(fd);
}

void Cp(const std::string& from, const std::string& to) {
  char* argv[] = {const_cast<char*>("cp"), const_cast<char*>(from.c_str()),
                  const_cast<char*>(to.c_str()), nullptr};
  pid_t pid;
  if (::posix_spawnp(&pid, "cp", nullptr, nullptr, argv, environ) != 0) std::abort();
  int status;
  ::waitpid(pid, &status, 0);
  // A removal is durable: so is the copy it is measured against.
  const int fd = ::open(to.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0 || ::fdatasync(fd) != 0) std::abort();
  ::close(fd);
  SyncFolderOf(to);
}

void BM_Append(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  BenchWorld world;
  const std::string path = world.Text("APP.in"), native = world.Native("APP.in");
  const std::string rawNative = world.Native("raw.in");
  const std::string lockedNative = world.Native("locked.in");
  std::string text(kEntryTextSize, 'x');
  double mine = 0, raw = 0, locked = 0;
  // The three take turns in small rounds, so that a busy machine slows
  // each of them alike; the ratio to the locked append is taken in
  // processor time, which waiting for a processor does not swell, as the
  // ratio of the medians of the rounds, which a round that other work
  // disturbed does not move.
  constexpr int kRound = 50;
  std::vector<double> mineCpu, lockedCpu;
  for (auto _ : state) {
    fs::remove(native);
    fs::remove(rawNative);
    fs::remove(lockedNative);
    for (int done = 0; done < count; done += kRound) {
      const int end = std::min(count, done + kRound);
      Clock::time_point start = Clock::now();
      double cpu = ThreadCpuSeconds();
      for (int i = done; i < end; ++i) Require(nuvik::WriteEntry(path, text), "WriteEntry");
      mineCpu.push_back((ThreadCpuSeconds() - cpu) / (end - done));
      mine += SecondsSince(start);
      start = Clock::now();
      for (int i = done; i < end; ++i) RawAppend(rawNative, EntryBytes(i));
      raw += SecondsSince(start);
      start = Clock::now();
      cpu = ThreadCpuSeconds();
      for (int i = done; i < end; ++i) RawLockedAppend(lockedNative, EntryBytes(i));
      lockedCpu.push_back((ThreadCpuSeconds() - cpu) / (end - done));
      locked += SecondsSince(start);
    }
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["entries_per_s"] = count * iterations / mine;
  state.counters["raw_entries_per_s"] = count * iterations / raw;
  state.counters["ratio_to_raw_append"] = mine / raw;
  state.counters["raw_locked_append"] = locked / raw;
  state.counters["ratio_to_raw_locked_append"] = Median(mineCpu) / Median(lockedCpu);
}
BENCHMARK(BM_Append)->Arg(1000)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_Drain(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  BenchWorld world;
  const std::string path = world.Text("APP.in"), native = world.Native("APP.in");
  Require(nuvik::Set(nuvik::kFileLoc, "APP interface", path), "registering the interface");
  std::string file;
  for (int i = 0; i < count; ++i) file += EntryBytes(i);
  const std::size_t entrySize = EntryBytes(0).size();
  double mine = 0, raw = 0, moved = 0;
  for (auto _ : state) {
    WriteWhole(native, file);
    Clock::time_point start = Clock::now();
    int read = 0;
    while (!nuvik::ReadInput("APP", 0).empty()) ++read;
    mine += SecondsSince(start);
    if (read != count) state.SkipWithError("the drain lost entries");

    WriteWhole(native, file);
    start = Clock::now();
    for (std::size_t offset = entrySize; offset <= file.size(); offset += entrySize) {
      // What a removal must do at the least: the bytes behind the top entry
      // written to a new file, synced, renamed over the old one.
      RawDurableRewrite(native, std::string_view(file).substr(offset));
      moved += static_cast<double>(file.size() - offset);
    }
    raw += SecondsSince(start);
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["entries_per_s"] = count * iterations / mine;
  state.counters["ns_per_byte_moved"] = 1e9 * mine / moved;
  state.counters["ratio_to_raw_moves"] = mine / raw;
}
BENCHMARK(BM_Drain)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_DeleteTop1MB(benchmark::State& state) {
  BenchWorld world;
  const std::string path = world.Text("APP.in"), native = world.Native("APP.in");
  const std::string master = world.Native("master"), copy = world.Native("copy");
  const std::string file = FileOfEntries(1 << 20);
  WriteWhole(master, file);
  double mine = 0, cp = 0;
  for (auto _ : state) {
    state.PauseTiming();
    WriteWhole(native, file);
    fs::remove(copy);
    state.ResumeTiming();
    Clock::time_point start = Clock::now();
    Require(nuvik::DeleteTopEntry(path), "DeleteTopEntry");
    mine += SecondsSince(start);
    start = Clock::now();
    Cp(master, copy);
    cp += SecondsSince(start);
  }
  if (ReadWhole(native) != file.substr(EntryBytes(0).size())) state.SkipWithError("wrong rest");
  const double iterations = static_cast<double>(state.iterations());
  state.counters["delete_ms"] = 1e3 * mine / iterations;
  state.counters["cp_ms"] = 1e3 * cp / iterations;
  state.counters["ratio_to_cp"] = mine / cp;
}
BENCHMARK(BM_DeleteTop1MB)->Iterations(50)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
