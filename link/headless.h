// The bridge without a window (nuvik-irc --headless): for a server, a
// service manager or a terminal, with no display and no widgets.
//
// Start-up and shut-down are the window's (session.h: logs started afresh,
// "IRC" registered with its title, the settings databank found; at the end
// QUIT sent, "IRC" unregistered and the last state line written). It
// connects at once, bridges the queues when the setting "Bridge queues" is
// "Yes", and after a drop connects again (Reconnector). SIGTERM, SIGINT and
// SIGHUP end it cleanly.
#pragma once

#include <optional>

#include "link/server_address.h"

namespace nuvik::link {

struct HeadlessOptions {
  std::optional<ServerAddress> server;  // from --server
  bool demo = false;                    // --demo: a private loopback server
};

// Runs until a request to end; returns the exit status. The caller has
// prepared the run directory; no application object may exist yet.
int RunHeadless(int argc, char** argv, const HeadlessOptions& options);

}  // namespace nuvik::link
