// What the store benchmarks share: a world of their own (run directory,
// drives and temp directory in a fresh folder, set in the environment that
// every family program and child process reads, with the shared state reset
// around it), whole-file reads and writes, the least a rewrite must do, and
// elapsed seconds.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "host/paths.h"
#include "host/state.h"

namespace nuvik::bench {

using Clock = std::chrono::steady_clock;

inline double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Seconds of processor time this thread has used (user and kernel): on a
// machine shared with other work, a fairer measure of short steps than the
// wall clock, which also counts the time spent waiting for a processor.
inline double ThreadCpuSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

class BenchWorld {
 public:
  BenchWorld() {
    namespace fs = std::filesystem;
    root = (fs::temp_directory_path() / "nuvik-bench-XXXXXX").string();
    if (!::mkdtemp(root.data())) std::abort();
    for (const char* folder : {"/run", "/drives", "/temp"}) fs::create_directories(root + folder);
    ::setenv("NUVIK_RUN_DIR", (root + "/run").c_str(), 1);
    ::setenv("NUVIK_DRIVES", (root + "/drives").c_str(), 1);
    ::setenv("NUVIK", (root + "/temp").c_str(), 1);
    ResetSharedState();
  }
  ~BenchWorld() {
    ResetSharedState();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  BenchWorld(const BenchWorld&) = delete;
  BenchWorld& operator=(const BenchWorld&) = delete;

  // A file in the run directory: its native path and its path text.
  std::string Native(const std::string& name) const { return root + "/run/" + name; }
  std::string Text(const std::string& name) const { return DriveText(Native(name)); }

  std::string root;
};

// Syncs the folder that holds the native path, as a durable rewrite does
// after its rename.
inline void SyncFolderOf(const std::string& native) {
  const std::string folder = std::filesystem::path(native).parent_path().string();
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) std::abort();
  ::close(fd);
}

inline std::string ReadWhole(const std::string& native) {
  std::ifstream in(native, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void WriteWhole(const std::string& native, const std::string& bytes) {
  std::ofstream out(native, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// The reference for a rewrite, the least a durable one must do: the new
// content written beside the file, synced, renamed over it, and the folder
// synced; no lock, no log and no checks beyond the calls.
inline void RawDurableRewrite(const std::string& native, std::string_view bytes) {
  const std::string temp = native + ".raw";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
      ::fdatasync(fd) != 0)
    std::abort();
  ::close(fd);
  if (::rename(temp.c_str(), native.c_str()) != 0) std::abort();
  SyncFolderOf(native);
}

}  // namespace nuvik::bench
