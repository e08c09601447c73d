// The IRC server the link connects to: a host name, a port and whether the
// link speaks TLS. Written "HOST", "HOST:PORT" or "[IPv6]:PORT" (a bare IPv6
// address has no port), optionally after "irc://" (plain) or "ircs://" (TLS,
// port 6697 unless given).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nuvik::link {

inline constexpr const char* kDefaultRemoteHost = "irc.libera.chat";
inline constexpr std::uint16_t kIrcPort = 6667;
inline constexpr std::uint16_t kIrcTlsPort = 6697;

struct ServerAddress {
  std::string host;
  std::uint16_t port = kIrcPort;
  bool tls = false;
  // Whether the text said "irc://" or "ircs://", and whether it gave the
  // port: what it left out, the settings decide (TLS, and its port).
  bool schemeGiven = true;
  bool portGiven = true;
  // The same server: host, port and TLS.
  bool operator==(const ServerAddress& other) const {
    return host == other.host && port == other.port && tls == other.tls;
  }
};

// A server text taken apart: the port only when one was written, TLS only
// when the text says "ircs://".
struct ServerText {
  std::string host;
  std::optional<std::uint16_t> port;
  bool tls = false;
  bool schemeGiven = false;
};

// nullopt when the text names no host or its port is not 1 to 65535.
std::optional<ServerText> ParseServerText(std::string_view text);
// The same with the default port filled in.
std::optional<ServerAddress> ParseServerAddress(std::string_view text);
// A port text: decimal digits only, 1 to 65535.
std::optional<std::uint16_t> ParsePort(std::string_view text);

}  // namespace nuvik::link
