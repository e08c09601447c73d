/*
 * Keeps the one SharedState, made on first call and reset by reassignment.
 */
#include "host/state.h"

namespace nuvik {

SharedState& Shared() {
  static SharedState state;
  return state;
}

void ResetSharedState() { Shared() = SharedState{}; }

}  // namespace nuvik
