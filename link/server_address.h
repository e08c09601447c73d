// The IRC server the link connects to: a host name and a port, given as
// "HOST", "HOST:PORT" or "[IPv6]:PORT" (a bare IPv6 address has no port).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nuvik::link {

inline constexpr const char* kDefaultRemoteHost = "irc.libera.chat";
inline constexpr std::uint16_t kIrcPort = 6667;

struct ServerAddress {
  std::string host;
  std::uint16_t port = kIrcPort;
  bool operator==(const ServerAddress&) const = default;
};

// nullopt when the text names no host or its port is not 1 to 65535.
std::optional<ServerAddress> ParseServerAddress(std::string_view text);

}  // namespace nuvik::link
