/*
 * Builds and tears down the world of one test. The constructor makes a fresh folder with run,
 * drives and temp subfolders, then points the real process environment (which child processes
 * inherit) and the FakeHost double (which this process reads) at them, and resets module state.
 * The destructor resets state again, puts the saved environment back and removes the folder. The
 * file helpers read and write whole files on native paths, and RunCommand runs a shell line
 * through popen.
 */
#include "support/temp_world.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "file/file.h"
#include "host/paths.h"
#include "host/state.h"
#include "io/io.h"
#include "status/status.h"

namespace nuvik::testing {

namespace fs = std::filesystem;

void ResetAllModuleState() {
  ResetSharedState();
  StatusDatabank().clear();
  SourceComputer().clear();
  InterfaceFileAbsent() = false;
}

TempWorld::TempWorld() {
  // mkdtemp replaces the X's in place, so the string's own buffer becomes the created folder's
  // name; if it fails, the test process aborts.
  std::string pattern = (fs::temp_directory_path() / "nuvik-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) std::abort();
  root = pattern;
  runDir = root + "/run";
  drives = root + "/drives";
  temp = root + "/temp";
  fs::create_directories(runDir);
  fs::create_directories(drives);
  fs::create_directories(temp);
  // This process reads the world through the double; the `nuvik` processes
  // a test starts inherit the real environment, set here and put back after.
  for (const auto& [name, value] :
       {std::pair<const char*, std::string>{"NUVIK_DRIVES", drives}, {"NUVIK_RUN_DIR", runDir},
        {"NUVIK", temp}}) {
    // The earlier value, or nullopt when the name was unset, is kept so that the destructor can
    // unset absent names rather than set them to empty text.
    const char* before = std::getenv(name);
    savedEnvironment_.emplace_back(name, before ? std::optional<std::string>(before) : std::nullopt);
    ::setenv(name, value.c_str(), 1);
  }
  host.runDirectory = RunText();
  host.environment = std::map<std::string, std::string>{
      {"NUVIK", temp}, {"NUVIK_DRIVES", drives}, {"NUVIK_RUN_DIR", runDir}};
  ResetAllModuleState();
}

TempWorld::~TempWorld() {
  ResetAllModuleState();
  for (const auto& [name, value] : savedEnvironment_) {
    if (value)
      ::setenv(name.c_str(), value->c_str(), 1);
    else
      ::unsetenv(name.c_str());
  }
  std::error_code ignored;
  // Setting NUVIK_KEEP_TEST_FILES leaves the folder on disk for inspection; errors while removing
  // it are ignored.
  if (!std::getenv("NUVIK_KEEP_TEST_FILES")) fs::remove_all(root, ignored);
}

std::string TempWorld::RunText() const { return DriveText(runDir); }
std::string TempWorld::TempText() const { return DriveText(temp); }

std::string TempWorld::Read(const std::string& nativePath) {
  std::ifstream in(nativePath, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void TempWorld::Write(const std::string& nativePath, const std::string& bytes) {
  fs::create_directories(fs::path(nativePath).parent_path());
  std::ofstream out(nativePath, std::ios::binary | std::ios::trunc);
  out << bytes;
}

bool TempWorld::FileExists(const std::string& nativePath) { return fs::exists(nativePath); }

std::string TempWorld::ChildEnvironment() const {
  return "NUVIK_RUN_DIR=" + runDir + " NUVIK_DRIVES=" + drives + " NUVIK=" + temp;
}

int RunCommand(const std::string& commandLine, std::string* output) {
  FILE* pipe = ::popen(commandLine.c_str(), "r");
  if (!pipe) return -1;
  std::string text;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  int status = ::pclose(pipe);
  if (output) *output = text;
  // -1 covers both a failed popen and a command that did not exit normally; real exit statuses are
  // 0 to 255, so they never collide with it.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace nuvik::testing
