#include "link/server_address.h"

#include <algorithm>

#include "host/text.h"

namespace nuvik::link {

namespace {

std::optional<std::uint16_t> ParsePort(std::string_view text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value == 0 || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

bool IsHostName(std::string_view host) {
  return !host.empty() && std::none_of(host.begin(), host.end(), [](char c) {
    return static_cast<unsigned char>(c) <= ' ' || c == '[' || c == ']';
  });
}

}  // namespace

std::optional<ServerAddress> ParseServerAddress(std::string_view text) {
  const std::string trimmed = Trim(text);
  std::string_view rest = trimmed;
  ServerAddress address;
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
    const auto port = ParsePort(portText);
    if (!port) return std::nullopt;
    address.port = *port;
  }
  return address;
}

}  // namespace nuvik::link
