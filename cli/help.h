// The tool's help, made from the command tables (cli.h): `nuvik --help`,
// `nuvik help [GROUP]`, `nuvik GROUP --help`, the usage lines of usage
// errors, and the facts that nuvik-docs turns into the man page and the
// shell completion. Nothing here repeats a command's name, arguments,
// meaning or example: they come from its row.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "cli/cli.h"

namespace nuvik::cli {

// Every group, in the order the help lists them.
const std::vector<const CommandGroup*>& Groups();
// nullptr when no group has that name.
const CommandGroup* FindGroup(const std::string& name);

// An option of the tool, before GROUP.
struct ToolOption {
  std::string name;      // "--log"
  std::string argument;  // "LIST", or "" for none
  std::string meaning;   // one or more lines, without indentation
  std::vector<std::string> values;  // the words the argument is made of, if fixed
};
const std::vector<ToolOption>& ToolOptions();

// How many arguments a command takes, counted from its arguments text.
struct ArgumentCount {
  std::size_t least = 0;
  std::size_t most = 0;
};
ArgumentCount CountArguments(const Command& command);
// The argument words of the text, brackets kept: "NAME STYLE [--timeout SECONDS]"
// gives NAME, STYLE, [--timeout, SECONDS].
std::vector<std::string> ArgumentWords(const Command& command);

// "nuvik [--log LIST] [--raw] [--stdin] GROUP COMMAND [ARG...]"
std::string Synopsis();
// "nuvik data set DB KEY VALUE"
std::string CommandUsage(const CommandGroup& group, const Command& command);
// "nuvik data set 'C:\colours' colour blue"
std::string ExampleLine(const CommandGroup& group, const Command& command);

// The notes of the help that the man page carries as well. A note's text
// may span lines ("\n"); the help keeps its lines, the man page fills them.
std::string PathsNote();
struct Term {
  std::string term;  // "NUVIK_RUN_DIR", "2"
  std::string text;
};
const std::vector<Term>& EnvironmentTerms();
const std::vector<Term>& ExitStatusTerms();

// The help of one group: its usage line, then every command with its
// arguments, meaning and example (an example line starts with "$ ").
std::string GroupHelp(const CommandGroup& group);
// The whole help: synopsis, options, notes, then every group's help.
std::string ToolHelp();

}  // namespace nuvik::cli
