/*
 * Turns the command tables into the tool's help text and into the pieces that nuvik-docs renders
 * as the man page and the bash completion. Groups fixes the one order every listing uses, and each
 * table lives in a function-local static built on first use and returned by reference.
 * CountArguments derives the least and most argument counts from a row's argument text, and Terms
 * and Indent lay out notes that may span lines as aligned columns.
 */
#include "cli/help.h"

#include <sstream>

namespace nuvik::cli {

// Calling each group function here builds its static table on the first call; the pointers stay
// valid because those tables live until exit.
const std::vector<const CommandGroup*>& Groups() {
  static const std::vector<const CommandGroup*> groups = {
      &LogCommands(), &DataCommands(), &FileCommands(), &StatusCommands(), &IoCommands()};
  return groups;
}

const CommandGroup* FindGroup(const std::string& name) {
  for (const CommandGroup* group : Groups())
    if (group->name == name) return group;
  return nullptr;
}

const std::vector<ToolOption>& ToolOptions() {
  // Only --log has values, which nuvik-docs turns into the completion of LIST; the meanings, split
  // at "\n", become the help's indented lines.
  static const std::vector<ToolOption> options = {
      {"--log", "LIST",
       "turn on, for this call, the log switches of the named modules:\n"
       "a comma list of data, file, status, io, or all (no log is reset)",
       {"data", "file", "status", "io", "all"}},
      {"--raw", "", "print a text result as its bytes only (a pair: a NUL between)", {}},
      {"--stdin", "",
       "read the command's last argument from standard input (one line,\n"
       "its line end dropped), so that a secret never stands on the command\n"
       "line, where ps shows it to every user:\n"
       "printf '%s' 'PRIVMSG NickServ :IDENTIFY pw' |\n"
       "  nuvik --stdin data set IRC.cfg 'Register lines'",
       {}},
      {"--help", "", "show this help; GROUP --help shows one group", {}},
      {"--version", "", "show the version", {}},
  };
  return options;
}

std::vector<std::string> ArgumentWords(const Command& command) {
  std::vector<std::string> words;
  std::istringstream in(command.arguments);
  std::string word;
  while (in >> word) words.push_back(word);
  return words;
}

// A word always adds to most, and to least only when no bracket is open: a word's '[' counts
// before it and its ']' after, so "[x]" is optional. For "NAME STYLE [--timeout SECONDS]", NAME
// and STYLE give least 2, "[--timeout" raises the depth to 1 and "SECONDS]" is still inside, so
// the count is least 2, most 4.
ArgumentCount CountArguments(const Command& command) {
  ArgumentCount count;
  int depth = 0;
  for (const std::string& word : ArgumentWords(command)) {
    for (char c : word)
      if (c == '[') ++depth;
    ++count.most;
    if (depth == 0) ++count.least;
    for (char c : word)
      if (c == ']') --depth;
  }
  return count;
}

std::string Synopsis() { return "nuvik [--log LIST] [--raw] [--stdin] GROUP COMMAND [ARG...]"; }

std::string CommandUsage(const CommandGroup& group, const Command& command) {
  std::string usage = "nuvik " + group.name + " " + command.name;
  if (!command.arguments.empty()) usage += " " + command.arguments;
  return usage;
}

// An empty example, as data init has, gives just "nuvik data init" with no trailing blank.
std::string ExampleLine(const CommandGroup& group, const Command& command) {
  std::string line = "nuvik " + group.name + " " + command.name;
  if (!command.example.empty()) line += " " + command.example;
  return line;
}

std::string PathsNote() {
  return "Files are named by drive texts such as C:\\colours: C:\\ is the folder\n"
         "$NUVIK_DRIVES/c (any letter but Z), Z:\\ is the root /, and . and ..\n"
         "never climb above a drive. Quote them for the shell: 'C:\\colours'.\n"
         "Arguments are taken as bytes; in bash, $'a\\r\\nb' holds a CR LF.";
}

const std::vector<Term>& EnvironmentTerms() {
  static const std::vector<Term> terms = {
      {"NUVIK_RUN_DIR",
       "the run directory (logs, relative names); else the program's\n"
       "folder in its build tree, else $XDG_STATE_HOME/nuvik"},
      {"NUVIK_DRIVES",
       "the folder of the drives other than Z:\n"
       "(default $XDG_DATA_HOME/nuvik/drives)"},
      {"NUVIK, TEMP, TMP", "the temp folder for swap files: the first one set"},
  };
  return terms;
}

const std::vector<Term>& ExitStatusTerms() {
  static const std::vector<Term> terms = {
      {"0", "the operation took effect"},
      {"1",
       "a fault or a refusal kept it from taking effect, with one line on\n"
       "standard error saying why; also when file split-header fails or\n"
       "data key gets a line without \"=\""},
      {"2", "a usage error (unknown command, wrong arguments), with its usage line"},
  };
  return terms;
}

namespace {

void Indent(std::ostringstream& out, const std::string& text, const std::string& margin) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) out << margin << line << "\n";
}

// Each term in a column of `width`, its text beside it (longer terms stand
// on a line of their own).
void Terms(std::ostringstream& out, const std::vector<Term>& terms, std::size_t width) {
  // The text column starts at 2 + width. A head "  TERM" as long as the margin or longer goes on
  // its own line: with width 16 the margin is 18, and "  NUVIK, TEMP, TMP" is exactly 18, so its
  // text starts on the next line, while "  NUVIK_RUN_DIR" (15) is padded to 18. Every later line
  // of a text gets the blank margin.
  const std::string margin(2 + width, ' ');
  for (const Term& term : terms) {
    std::string head = "  " + term.term;
    if (head.size() >= margin.size()) {
      out << head << "\n";
      head = margin;
    }
    head.resize(margin.size(), ' ');
    std::istringstream lines(term.text);
    std::string line;
    // A text with no lines prints nothing, so a short term with an empty text is left out of the
    // help.
    while (std::getline(lines, line)) {
      out << head << line << "\n";
      head = margin;
    }
  }
}

}  // namespace

std::string GroupHelp(const CommandGroup& group) {
  std::ostringstream out;
  out << "nuvik " << group.name << ": " << group.summary << "\n"
      << "Usage: nuvik [--log LIST] [--raw] [--stdin] " << group.name << " COMMAND [ARG...]\n\n";
  for (const Command& command : group.commands) {
    out << "  " << group.name << " " << command.name;
    if (!command.arguments.empty()) out << " " << command.arguments;
    out << "\n      " << command.meaning << "\n"
        << "      $ " << ExampleLine(group, command) << "\n";
  }
  return out.str();
}

std::string ToolHelp() {
  std::ostringstream out;
  out << "Usage: " << Synopsis() << "\n"
      << "       nuvik --help | --version | help [GROUP] | GROUP --help\n\n"
         "Runs one operation of the NUVIK shared modules per call (databanks,\n"
         "interface files, the status registry, the console link, logs), exactly\n"
         "as the family's programs do.\n\nOptions:\n";
  std::vector<Term> options;
  for (const ToolOption& option : ToolOptions())
    options.push_back({option.argument.empty() ? option.name : option.name + " " + option.argument,
                       option.meaning});
  Terms(out, options, 12);
  out << "\nPaths:\n";
  Indent(out, PathsNote(), "  ");
  out << "\nEnvironment:\n";
  Terms(out, EnvironmentTerms(), 16);
  out << "\nExit status:\n";
  Terms(out, ExitStatusTerms(), 3);
  out << "\nGroups:\n";
  for (const CommandGroup* group : Groups()) {
    std::string name = group->name;
    // resize pads each name to eight columns so that the summaries line up, and would cut a longer
    // name.
    name.resize(8, ' ');
    out << "  " << name << group->summary << "\n";
  }
  for (const CommandGroup* group : Groups()) out << "\n" << GroupHelp(*group);
  return out.str();
}

}  // namespace nuvik::cli
