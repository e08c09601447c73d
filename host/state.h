// The texts and switches that several modules read. Each is owned (set) by
// one module; they live here so that host/ includes no module.
#pragma once

#include <map>
#include <string>

#include "host/result.h"

namespace nuvik {

struct SharedState {
  // Set by InitInterfaceAccess (File module); never cleared.
  std::string InterfaceTempDir;
  // Set by InitDatabankAccess (Data module); never cleared.
  std::string DatabankTempDir;
  std::string RunPath;
  // Log switches: off at start, turned on only by the module's reset.
  bool DatabankLogOn = false;
  bool InterfaceLogOn = false;
  bool StatusLogOn = false;
  bool ConsoleLogOn = false;
  // What the trust rule found for each folder it checked (label and path
  // text), so that it checks each once per process.
  std::map<std::string, Result> TrustedFolders;
};

// The one instance of the process.
SharedState& Shared();
// Back to the start values (tests).
void ResetSharedState();

}  // namespace nuvik
