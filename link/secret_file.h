// Reading a file that holds a secret (a password, a private key) only when
// it is the user's own and no one else can read it.
//
// The file is checked on its open descriptor, and read from that same
// descriptor, so the file checked is the file read:
//   - its name is not a symbolic link, and the file opened is the one
//     found under that name;
//   - it is owned by the user (or root) and neither group nor others may
//     read or write it;
//   - it and its folders pass the trust rule (host/trust.h).
// A file that fails is not read: the result is a refusal whose reason
// names the file, what is wrong and the fix.
#pragma once

#include <cstddef>
#include <string>

#include "host/result.h"

namespace nuvik::link {

// The whole file, up to `maxBytes` (more is a refusal: no secret is that
// long, so it is the wrong file).
Result ReadSecretFile(const std::string& path, std::size_t maxBytes, std::string* content);

// The first line of the text (up to CR or LF, without it).
std::string FirstLine(const std::string& text);

}  // namespace nuvik::link
