// Reading the command to start from the status databank, only when no other
// user can have written it or can put another file in its place.
//
// RunApplication starts whatever the databank's " path" property holds, so
// the databank must pass the trust rule (host/trust.h). The file is checked
// on its open descriptor (not on its path, which could change between check
// and read), and the value is read from that same descriptor. When a check
// fails nothing is read: the result is a refusal whose reason names the
// file or folder, what is wrong with it and the fix.
#pragma once

#include <string>

#include "host/result.h"

namespace nuvik::status_internal {

// The trimmed value of the first property whose key is `key` (trimmed,
// without regard to case), as Query finds it; "" when there is none.
Result ReadTrustedProperty(const std::string& databank, const std::string& key,
                           std::string* value);

}  // namespace nuvik::status_internal
