// The console link (module IO): texts and numbered control commands to the
// family's console application, and an application's next input.
#pragma once

#include <string>

namespace nuvik {

// The source computer of the last input ReadInput took; "" at start.
std::string& SourceComputer();

void SendToConsole(const std::string& sourceComputer, const std::string& toComputer,
                   const std::string& text);
void SendControlCommand(const std::string& appName, const std::string& sourceComputer,
                        int command, const std::string& parameter);
std::string ReadInput(const std::string& appName, int appType);

}  // namespace nuvik
