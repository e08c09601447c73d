// The console link (module IO): texts and numbered control commands to the
// family's console application, and an application's next input.
#pragma once

#include <string>

#include "host/result.h"

namespace nuvik {

// The source computer of the last input ReadInput took; "" at start.
std::string& SourceComputer();

// Both fail when the message could not be written to the console input
// file; with no console registered there is nothing to write, which is done.
Result SendToConsole(const std::string& sourceComputer, const std::string& toComputer,
                     const std::string& text);
Result SendControlCommand(const std::string& appName, const std::string& sourceComputer,
                          int command, const std::string& parameter);
std::string ReadInput(const std::string& appName, int appType);
// The same, and whether it took effect: done when there was no input (no
// registered file, a missing or empty one); failed when the input could not
// be taken (the file names a folder, cannot be read or its top entry cannot
// be removed), the default file could not be registered, or the answer to
// "!" could not be sent. The top entry is removed before its text is handed
// back: a caller stopped in between loses that entry.
Result ReadInput(const std::string& appName, int appType, std::string* input);

}  // namespace nuvik
