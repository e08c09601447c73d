// Every benchmark step that returns a Result checks it: a figure measured
// after a failed setup step, or over operations that failed, would mean
// nothing, so the benchmark stops with the step and the reason.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "host/result.h"

namespace nuvik::bench {

inline void Require(const Result& result, const char* step) {
  if (result) return;
  std::fprintf(stderr, "benchmark stopped: %s failed: %s\n", step, result.Reason().c_str());
  std::abort();
}

}  // namespace nuvik::bench
