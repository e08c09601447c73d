// Pieces shared by the STATUS module's source files; not part of its API.
#pragma once

#include <string>

namespace nuvik::status_internal {

// Locates the status databank when no operation of this process has yet.
void LocateIfNeeded();

}  // namespace nuvik::status_internal
