// The folder a fuzz target works in: a run directory, drives and a temp
// directory, set in the process's environment as every family program reads
// them. Made at the first use, in memory when /dev/shm is writable, and
// removed at exit or before a broken invariant aborts the run.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/paths.h"
#include "host/state.h"

namespace nuvik::testing {

class FuzzWorld {
 public:
  // The world of this process.
  static const FuzzWorld& Get() {
    static const FuzzWorld world;
    return world;
  }

  // A file in the run directory: its native path and its path text.
  std::string InRun(const std::string& name) const { return runDir_ + "/" + name; }
  std::string InRunText(const std::string& name) const { return DriveText(runDir_) + "\\" + name; }

  // Reports a broken invariant, removes the folder and aborts, so that the
  // fuzzer keeps the input.
  [[noreturn]] static void Fail(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    RemoveFolder();
    std::abort();
  }

 private:
  FuzzWorld() {
    std::string root = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    root += "/nuvik-fuzz-XXXXXX";
    if (!::mkdtemp(root.data())) std::abort();
    Folder() = root;
    std::atexit(RemoveFolder);
    runDir_ = root + "/run";
    const std::string temp = root + "/temp";
    ::mkdir(runDir_.c_str(), 0700);
    ::mkdir(temp.c_str(), 0700);
    ::setenv("NUVIK_RUN_DIR", runDir_.c_str(), 1);
    ::setenv("NUVIK_DRIVES", (root + "/drives").c_str(), 1);
    ::setenv("NUVIK", temp.c_str(), 1);
    ResetSharedState();
  }

  static std::string& Folder() {
    static std::string folder;
    return folder;
  }
  static void RemoveFolder() {
    std::error_code ignored;
    if (!Folder().empty()) std::filesystem::remove_all(Folder(), ignored);
  }

  std::string runDir_;
};

// Fails the run unless `condition` holds.
inline void FuzzCheck(bool condition, const char* what) {
  if (!condition) FuzzWorld::Fail(what);
}

}  // namespace nuvik::testing
