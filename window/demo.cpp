/*
 * Builds the demo nick from a seed, and the registration lines the window sends once the demo
 * connection opens.
 */
#include "window/demo.h"

#include <cstdio>

namespace nuvik::window {

std::string DemoNick(int seed) {
  char digits[8];
  // The unsigned cast and % 10000 keep four digits for any seed: seed 123456 gives "demo3456",
  // seed 42 gives "demo0042", and seed -1 gives "demo7295".
  std::snprintf(digits, sizeof digits, "%04d", static_cast<int>(static_cast<unsigned>(seed) % 10000));
  return std::string("demo") + digits;
}

std::string DemoRegistration(const std::string& nick) {
  return "NICK " + nick + "\r\nUSER " + nick + " 0 * :NUVIK demo\r\nJOIN " + kDemoChannel +
         "\r\n";
}

}  // namespace nuvik::window
