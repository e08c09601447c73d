// A family program reduced to its start: it registers itself as "APP" (its
// real file becomes APP's path). Process tests start it through
// EnsureRunning, as a family program would start the bridge.
//
//   registering_app            registers and ends at once: a registration
//                              made for another's sake, as the tool makes
//   registering_app --stay F   registers, appends its process id to the
//                              file F (a start counted) and runs until it
//                              is killed, holding its proof of running
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "host/host.h"
#include "status/liveness.h"
#include "status/status.h"

int main(int argc, char** argv) {
  if (!nuvik::CurrentHost().PrepareRunDirectory()) return 1;
  const bool stay = argc == 3 && std::strcmp(argv[1], "--stay") == 0;
  if (!stay) nuvik::SetRunningProof(false);
  if (stay) {
    // Let go of the starter's output, which waits for its end otherwise.
    if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr)) return 1;
    std::ofstream(argv[2], std::ios::app) << ::getpid() << "\n";
    // Started again by the registry, it runs as it runs now.
    nuvik::RegisteredArguments() = std::string("--stay ") + argv[2];
  }
  if (!nuvik::RegisterApplication("APP")) return 1;
  while (stay) ::pause();
  return 0;
}
