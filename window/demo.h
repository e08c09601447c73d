// What the --demo run sends by itself: once connected to its private server,
// the bridge registers under a demo nick and joins the demo channel, so the
// list shows the server's welcome without anyone at the screen.
#pragma once

#include <string>

namespace nuvik::window {

inline constexpr const char* kDemoChannel = "#nuvik-demo";

// "demo" and four digits taken from `seed` (the process id): no other
// client of the private server has it, and it fits the 9 characters every
// server allows.
std::string DemoNick(int seed);
// The NICK, USER and JOIN lines, each ended with CR LF.
std::string DemoRegistration(const std::string& nick);

}  // namespace nuvik::window
