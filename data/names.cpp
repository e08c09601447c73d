// Databank names: the module's two directories, the rule that turns a
// databank name into a path, the swap path and the wait for it, and the key
// and value of a line.
#include <optional>
#include <string>

#include "data/data.h"
#include "data/rewrite.h"
#include "data/swap_lock.h"
#include "host/host.h"
#include "host/log.h"
#include "host/state.h"
#include "host/text.h"

namespace nuvik {

void InitDatabankAccess() {
  SharedState& state = Shared();
  const TempFolderChoice choice = ChooseTempFolder();
  state.DatabankTempDir = choice.folder;
  state.RunPath = CurrentHost().RunDirectory();
  if (!state.DatabankLogOn) return;
  if (!choice.setAside.empty())
    IgnoreBestEffort(WriteDatabankLog(TempFolderSetAsideLine(choice)), "a module log line");
  // "Innitialized" is the family's own spelling; other programs match it.
  IgnoreBestEffort(WriteDatabankLog("Innitialized databank access with tempdir [" + state.DatabankTempDir +
                   "], runpath [" + state.RunPath + "] and wait file [" + "]"), "a module log line");
  IgnoreBestEffort(WriteDatabankLog("   "), "a module log line");
}

std::string ResolveDatabankPath(const std::string& name) {
  SharedState& state = Shared();
  if (state.DatabankTempDir.empty()) InitDatabankAccess();
  std::string path = name;
  if (!state.RunPath.empty() && name.find(':') == std::string::npos)
    path = state.RunPath + "\\" + name;
  if (!path.empty() && path[0] == '\\') path = state.DatabankTempDir + path;
  return path;
}

std::string AllocateSwap(const std::string& name, Result* taken) {
  Result outcome = RefuseFolder(name);
  std::string swap = SwapPathOf(name);
  if (outcome) {
    SwapLock lock;
    // Waiting is all the caller asked for: the lock is let go at once.
    swap = AllocateSwapHeld(name, ResolveDatabankPath(name), lock, outcome);
  }
  if (taken) *taken = outcome;
  return swap;
}

std::optional<std::string> KeyOf(const std::string& line) {
  const std::size_t equals = line.find('=');
  if (equals == std::string::npos) return std::nullopt;
  return Trim(std::string_view(line).substr(0, equals));
}

std::string ValueOf(const std::string& line) {
  const std::size_t equals = line.find('=');
  if (equals == std::string::npos) return Trim(line);
  return Trim(std::string_view(line).substr(equals + 1));
}

}  // namespace nuvik
