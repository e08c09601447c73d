// Keeps passwords out of the bridge's log: the texts a user sends are
// recorded with the arguments of PASS, OPER and AUTHENTICATE and the password
// of a NickServ IDENTIFY replaced by a fixed mask. Only the log text is
// masked; the bytes on the wire are never touched.
#pragma once

#include <string>
#include <string_view>

namespace nuvik::link {

// The mask that stands for a hidden argument (its length tells nothing).
inline constexpr std::string_view kSecretMask = "****";

// `text` with every line (CR and LF separate lines and are kept) masked.
std::string MaskSecrets(std::string_view text);

}  // namespace nuvik::link
