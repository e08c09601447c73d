// Interface files (module File): queues of CFP entries that other programs
// append to and a reader consumes from the top; and the source header.
//
// WriteEntry and DeleteTopEntry coordinate through an advisory lock on the
// interface file, so writers and a reader in different processes lose
// and duplicate no entry.
#pragma once

#include <optional>
#include <string>

#include "host/result.h"
#include "host/text.h"

namespace nuvik {

Result WriteEntry(const std::string& path, const std::string& text);
// The top entry's text; "" when there is none, and when it cannot be read.
std::string ReadTopEntry(const std::string& path);
// The same, and whether the file could be read: a missing or empty file
// can; a folder, a file that cannot be opened, read or locked cannot.
Result ReadTopEntry(const std::string& path, std::string* text);
Result DeleteTopEntry(const std::string& path);
// `path` is already completed.
std::string AllocateInterfaceSwap(const std::string& path);

// True when the last AllocateInterfaceSwap found no file at its path.
bool& InterfaceFileAbsent();

std::string AddSourceHeader(const std::string& computer, const std::string& text);
// Source and body; nullopt when the header is malformed.
std::optional<TextPair> SplitSourceHeader(const std::string& text);
std::string StripLineBreaks(const std::string& text);

// The computer name that stands for none.
inline constexpr const char* kNoComputer = "0.0.0.0";

}  // namespace nuvik
