// Reading the command to start from the status databank, only when no other
// user can have written it or can put another file in its place.
//
// RunApplication starts whatever the databank's " path" property holds, so
// the databank must be the user's own and out of every other user's reach.
// The file is checked on its open descriptor (not on its path, which could
// change between check and read), and the value is read from that same
// descriptor:
//   - the databank's name is not a symbolic link, and the file opened is the
//     one found under that name;
//   - the file is owned by the user and writable by nobody else;
//   - the folder that holds it is owned by the user or root and writable by
//     neither group nor others, sticky or not (in a shared sticky folder,
//     a file another user planted and the user later rewrote would pass);
//   - each folder above it (links not followed) is owned by the user or
//     root and writable by nobody else or sticky (so a private folder
//     inside a shared sticky one passes).
// When a check fails nothing is read: the result is a refusal whose reason
// names the file or folder and what is wrong with it.
#pragma once

#include <string>

#include "host/result.h"

namespace nuvik::status_internal {

// The trimmed value of the first property whose key is `key` (trimmed,
// without regard to case), as Query finds it; "" when there is none.
Result ReadTrustedProperty(const std::string& databank, const std::string& key,
                           std::string* value);

}  // namespace nuvik::status_internal
