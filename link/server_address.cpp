/*
 * Parses a server text into a host, an optional port and a TLS flag, then fills in the default
 * port. The scheme and a trailing slash are stripped first. A bracketed host takes its port after
 * ']', while a host with exactly one colon splits there; any other number of colons leaves the
 * whole text as the host.
 */
#include "link/server_address.h"

#include <algorithm>

#include "host/text.h"

namespace nuvik::link {

namespace {

bool IsHostName(std::string_view host) {
  return !host.empty() && std::none_of(host.begin(), host.end(), [](char c) {
    // Any space or control character, or a bracket left over once the brackets were taken off,
    // refuses the host.
    return static_cast<unsigned char>(c) <= ' ' || c == '[' || c == ']';
  });
}

bool StartsWithScheme(std::string_view text, std::string_view scheme) {
  return text.size() >= scheme.size() && UpperCase(text.substr(0, scheme.size())) == scheme;
}

}  // namespace

std::optional<std::uint16_t> ParsePort(std::string_view text) {
  // Allowing at most five digits keeps the value within an unsigned before the range check:
  // "00080" passes as 80, while "0" and "65536" fail.
  if (text.empty() || text.size() > 5) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value == 0 || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

std::optional<ServerText> ParseServerText(std::string_view text) {
  const std::string trimmed = Trim(text);
  std::string_view rest = trimmed;
  ServerText address;
  if (StartsWithScheme(rest, "IRCS://")) {
    address.tls = address.schemeGiven = true;
    rest.remove_prefix(7);
  } else if (StartsWithScheme(rest, "IRC://")) {
    address.schemeGiven = true;
    rest.remove_prefix(6);
  }
  if (rest.ends_with('/')) rest.remove_suffix(1);  // "ircs://host:6697/"
  std::string_view portText;
  if (rest.starts_with('[')) {
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    address.host = rest.substr(1, close - 1);
    rest.remove_prefix(close + 1);
    if (!rest.empty()) {
      if (!rest.starts_with(':')) return std::nullopt;
      portText = rest.substr(1);
      if (portText.empty()) return std::nullopt;
    }
  } else {
    const std::size_t colon = rest.find(':');
    // "host:6667" splits at its colon, while "::1" has two colons and stays whole as a host with
    // no port.
    const bool oneColon = colon != std::string_view::npos && rest.find(':', colon + 1) == std::string_view::npos;
    if (oneColon) {
      address.host = rest.substr(0, colon);
      portText = rest.substr(colon + 1);
      if (portText.empty()) return std::nullopt;
    } else {
      address.host = rest;  // a name, or an IPv6 address without a port
    }
  }
  if (!IsHostName(address.host)) return std::nullopt;
  if (!portText.empty()) {
    address.port = ParsePort(portText);
    if (!address.port) return std::nullopt;
  }
  return address;
}

std::optional<ServerAddress> ParseServerAddress(std::string_view text) {
  const std::optional<ServerText> parsed = ParseServerText(text);
  if (!parsed) return std::nullopt;
  return ServerAddress{parsed->host, parsed->port.value_or(parsed->tls ? kIrcTlsPort : kIrcPort),
                       parsed->tls, parsed->schemeGiven, parsed->port.has_value()};
}

}  // namespace nuvik::link
