/*
 * Defines the "file" group: its rows wrap the interface-file operations, which report through a
 * Result, and the source-header text helpers, which only transform their argument. Failures of the
 * first kind reach ExitStatus with a message that names the path, and read and count print only
 * after a success, so a failed call prints nothing on standard output.
 */
#include <iostream>
#include <optional>

#include "cli/cli.h"
#include "file/file.h"

namespace nuvik::cli {

const CommandGroup& FileCommands() {
  static const CommandGroup group{
      "file",
      "interface files and the source header",
      {
          {"write", "PATH TEXT",
           "Appends an entry holding TEXT to the interface file PATH.",
           R"('C:\inbox.in' 'hello there')",
           [](const Arguments& a, Output&) {
             // The message names PATH, so a failure prints e.g. "nuvik: file write: entry not
             // written to C:\inbox.in: " and then the reason.
             return ExitStatus(WriteEntry(a[0], a[1]), "file write: entry not written to " + a[0]);
           }},
          {"read", "PATH",
           "Prints the text of the top entry of PATH (empty when there is none).",
           R"('C:\inbox.in')",
           [](const Arguments& a, Output& out) {
             std::string text;
             const Result read = ReadTopEntry(a[0], &text);
             // The Result tests true only when the read took effect; the text is printed only
             // then, and an empty text on success means no entry waits.
             if (read) out.Text(text);
             return ExitStatus(read, "file read: top entry of " + a[0] + " not read");
           }},
          {"count", "PATH",
           "Prints how many entries wait in the interface file PATH (0 when it is missing).",
           R"('C:\inbox.in')",
           [](const Arguments& a, Output& out) {
             std::size_t count = 0;
             const Result counted = CountWaitingEntries(a[0], &count);
             // count starts at 0 and is cast from size_t to the 64-bit integer that Number prints.
             if (counted) out.Number(static_cast<std::int64_t>(count));
             return ExitStatus(counted, "file count: entries of " + a[0] + " not counted");
           }},
          {"delete-top", "PATH",
           "Removes the top entry of PATH.",
           R"('C:\inbox.in')",
           [](const Arguments& a, Output&) {
             return ExitStatus(DeleteTopEntry(a[0]),
                               "file delete-top: top entry of " + a[0] + " not removed");
           }},
          {"swap", "PATH",
           "Prints the name of a swap file for PATH that does not exist yet.",
           R"('C:\inbox.in')",
           [](const Arguments& a, Output& out) {
             out.Text(AllocateInterfaceSwap(a[0]));
             return 0;
           }},
          {"add-header", "COMPUTER TEXT",
           "Prints TEXT with the source header for COMPUTER in front.",
           R"(PC1 hello)",
           [](const Arguments& a, Output& out) {
             out.Text(AddSourceHeader(a[0], a[1]));
             return 0;
           }},
          {"split-header", "TEXT",
           "Prints the source and the body of TEXT (exit 1 for a malformed header).",
           R"($'SET SOURCE = PC1\r\nhello')",
           [](const Arguments& a, Output& out) {
             const std::optional<TextPair> split = SplitSourceHeader(a[0]);
             // An empty optional is a malformed header, e.g. 'SET SOURCE = PC1' with no CR LF
             // after it; the fixed exit 1 matches the exit-status note.
             if (!split) {
               std::cerr << "nuvik: file split-header: the source header is malformed (no line "
                            "end after it, or its \"=\" stands on a later line)\n";
               return 1;
             }
             out.Pair(*split);
             return 0;
           }},
          {"strip", "TEXT",
           "Prints TEXT without one leading and one trailing CR LF, trimmed.",
           R"($'\r\nhello \r\n')",
           [](const Arguments& a, Output& out) {
             out.Text(StripLineBreaks(a[0]));
             return 0;
           }},
      }};
  return group;
}

}  // namespace nuvik::cli
