// A temporary world for one test: a run directory, a drives folder and a
// temp directory under one fresh folder, wired into a FakeHost (which is
// installed as the process's host), with every module's state reset.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/fake_host.h"

namespace nuvik::testing {

class TempWorld {
 public:
  TempWorld();
  ~TempWorld();
  TempWorld(const TempWorld&) = delete;
  TempWorld& operator=(const TempWorld&) = delete;

  FakeHost host;
  std::string root;      // native folder that holds everything below
  std::string runDir;    // native run directory (root/run)
  std::string drives;    // native NUVIK_DRIVES (root/drives)
  std::string temp;      // native temp directory (root/temp), NUVIK points here

  // Drive texts of the folders above.
  std::string RunText() const;
  std::string TempText() const;
  // A native path inside the run directory / temp directory.
  std::string InRun(const std::string& name) const { return runDir + "/" + name; }
  std::string InTemp(const std::string& name) const { return temp + "/" + name; }

  // Whole-file helpers on native paths.
  static std::string Read(const std::string& nativePath);
  static void Write(const std::string& nativePath, const std::string& bytes);
  static bool FileExists(const std::string& nativePath);

  // Environment for child processes (`nuvik` runs): NUVIK_RUN_DIR,
  // NUVIK_DRIVES and NUVIK as in this world, as "K=V" words for env(1).
  std::string ChildEnvironment() const;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> savedEnvironment_;
  ScopedHost scoped_{host};
};

// Resets every module's state (shared texts and switches, StatusDatabank,
// SourceComputer, InterfaceFileAbsent).
void ResetAllModuleState();

// Runs a shell command line, returns its exit status; output captured into
// `output` when given.
int RunCommand(const std::string& commandLine, std::string* output = nullptr);

}  // namespace nuvik::testing
