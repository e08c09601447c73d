// What the store benchmarks share: a world of their own (run directory,
// drives and temp directory in a fresh folder, set in the environment that
// every family program and child process reads, with the shared state reset
// around it), whole-file reads and writes, and elapsed seconds.
#pragma once

#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host/paths.h"
#include "host/state.h"

namespace nuvik::bench {

using Clock = std::chrono::steady_clock;

inline double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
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

}  // namespace nuvik::bench
