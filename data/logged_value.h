// What the databank log shows of a property's value: no password in clear.
//   - a key whose name ends in "password" (any case): "****";
//   - "Register lines" (raw IRC lines for the bridge): each line masked as
//     the bridge's IRC.log masks it (PASS, IDENTIFY to a service...), lines
//     split where the bridge splits them (LF and the two characters "\n");
//   - any other key: the value as it is.
// Only the log text changes; the databank holds the value as given.
#pragma once

#include <string>

namespace nuvik {

std::string LoggedValue(const std::string& key, const std::string& value);

}  // namespace nuvik
