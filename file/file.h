// Interface files (module File): queues of CFP entries that other programs
// append to and a reader consumes from the top; and the source header.
//
// WriteEntry and DeleteTopEntry coordinate through an advisory lock on the
// interface file, so writers and a reader in different processes lose
// and duplicate no entry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/result.h"
#include "host/text.h"

namespace nuvik {

Result WriteEntry(const std::string& path, const std::string& text);
// What one WriteEntries did, for the caller's own log lines.
struct EntriesAppended {
  int number = 0;          // the file number used
  std::string stamp;       // the separator lines' date, time and second fraction
  std::int64_t length = 0; // the file's length after the call
};
// For a writer of many entries at once: one entry per text (blank texts
// skipped), each as WriteEntry writes it, in one locked append of the file
// at the completed path, all behind one stamp; all are written or none.
// Logs nothing: the caller writes what its log needs.
Result WriteEntries(const std::string& fullPath, const std::vector<std::string_view>& texts,
                    EntriesAppended* appended = nullptr);
// The top entry's text; "" when there is none, and when it cannot be read.
std::string ReadTopEntry(const std::string& path);
// The same, and whether the file could be read: a missing or empty file
// can; a folder, a file that cannot be opened, read or locked cannot.
Result ReadTopEntry(const std::string& path, std::string* text);
Result DeleteTopEntry(const std::string& path);
// For a consumer that works through a backlog: the texts of up to `count`
// entries from the top, oldest first, each as ReadTopEntry gives it ("" for
// an entry without text lines; lines before the first separator belong to
// the first entry), without removing them; fewer when the file holds fewer.
// One "Read (" line for each entry with text.
Result ReadTopEntries(const std::string& path, std::size_t count, std::vector<std::string>* texts);
// Removes the `count` entries at the top (all, when the file holds fewer) in
// one rewrite of the file, with one "Deleted top entry" line for each; so
// taking a backlog of n entries costs one pass over the file, not n.
Result DeleteTopEntries(const std::string& path, std::size_t count);
// How many entries wait in the interface file: its separator lines (lines
// before the first one belong to the first entry); 0 for a missing file.
// Fails when the file cannot be read.
Result CountWaitingEntries(const std::string& path, std::size_t* count);
// `path` is already completed.
std::string AllocateInterfaceSwap(const std::string& path);
// `count` swap names for one removal of that many entries, each as
// AllocateInterfaceSwap gives one; none when one cannot be found.
std::vector<std::string> AllocateInterfaceSwaps(const std::string& path, std::size_t count);

// True when the last AllocateInterfaceSwap found no file at its path.
bool& InterfaceFileAbsent();

std::string AddSourceHeader(const std::string& computer, const std::string& text);
// Appends what AddSourceHeader gives to `out`, for a writer of many entries
// that builds them in one buffer; false (nothing appended) for a blank text.
bool AppendSourceHeader(std::string_view computer, std::string_view text, std::string& out);
// Source and body; nullopt when the header is malformed.
std::optional<TextPair> SplitSourceHeader(const std::string& text);
std::string StripLineBreaks(const std::string& text);

// The computer name that stands for none.
inline constexpr const char* kNoComputer = "0.0.0.0";

}  // namespace nuvik
