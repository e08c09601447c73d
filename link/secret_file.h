// Reading a file that holds a secret (a password, a private key): only when
// it passes the one trust rule (host/trust.h: the user's own, not a link,
// no one else can write it or the folders above it, checked on the open
// descriptor) and, as it holds a secret, no one else can read it either.
// A file that fails is not read: the result is a refusal that names the
// file (native path) and the fix, led by `label` ("SASL password file").
#pragma once

#include <cstddef>
#include <string>

#include "host/result.h"

namespace nuvik::link {

// The whole file, up to `maxBytes` (more is a refusal: no secret is that
// long, so it is the wrong file).
Result ReadSecretFile(const std::string& label, const std::string& path, std::size_t maxBytes,
                      std::string* content);

// The first line of the text (up to CR or LF, without it).
std::string FirstLine(const std::string& text);

}  // namespace nuvik::link
