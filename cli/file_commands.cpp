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
          {"write", "PATH TEXT", 2,
           [](const Arguments& a, Output&) {
             WriteEntry(a[0], a[1]);
             return 0;
           }},
          {"read", "PATH", 1,
           [](const Arguments& a, Output& out) {
             out.Text(ReadTopEntry(a[0]));
             return 0;
           }},
          {"delete-top", "PATH", 1,
           [](const Arguments& a, Output&) {
             DeleteTopEntry(a[0]);
             return 0;
           }},
          {"swap", "PATH", 1,
           [](const Arguments& a, Output& out) {
             out.Text(AllocateInterfaceSwap(a[0]));
             return 0;
           }},
          {"add-header", "COMPUTER TEXT", 2,
           [](const Arguments& a, Output& out) {
             out.Text(AddSourceHeader(a[0], a[1]));
             return 0;
           }},
          {"split-header", "TEXT", 1,
           [](const Arguments& a, Output& out) {
             const std::optional<TextPair> split = SplitSourceHeader(a[0]);
             if (!split) {
               std::cerr << "nuvik: file split-header: the source header is malformed (no line "
                            "end after it, or its \"=\" stands on a later line)\n";
               return 1;
             }
             out.Pair(*split);
             return 0;
           }},
          {"strip", "TEXT", 1,
           [](const Arguments& a, Output& out) {
             out.Text(StripLineBreaks(a[0]));
             return 0;
           }},
      }};
  return group;
}

}  // namespace nuvik::cli
