// A family program reduced to its start: it registers itself as "APP" (its
// real file becomes APP's path) and ends. Process tests start it through
// EnsureRunning, as a family program would start the bridge.
#include "host/host.h"
#include "status/status.h"

int main() {
  if (!nuvik::CurrentHost().PrepareRunDirectory()) return 1;
  nuvik::RegisterApplication("APP");
  return 0;
}
