// nuvik-docs: writes the parts of the man page and of the bash completion
// that come from the command tables, so that neither can drift from the
// help. Used by the build only.
//
//   nuvik-docs man TEMPLATE OUTPUT    troff: @OPTIONS@ @PATHS@ @COMMANDS@
//                                     @ENVIRONMENT@ @EXIT_STATUS@ @VERSION@
//   nuvik-docs bash TEMPLATE OUTPUT   bash: @OPTIONS@ @LOG_VALUES@ @GROUPS@
//                                     @COMMANDS@ @ARGUMENTS@
//
// A placeholder stands on a line of its own, except @VERSION@.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "cli/help.h"

#ifndef NUVIK_VERSION
#define NUVIK_VERSION "unknown"
#endif

namespace nuvik::cli {
namespace {

// Text for troff: a backslash prints as itself, a minus stays an ASCII
// hyphen-minus (so examples can be copied), a quote stays a straight quote,
// and no line starts with a control character.
std::string Troff(const std::string& text) {
  std::string out;
  bool lineStart = true;
  for (char c : text) {
    if (lineStart && (c == '.' || c == '\'')) out += "\\&";
    switch (c) {
      case '\\': out += "\\e"; break;
      case '-': out += "\\-"; break;
      case '\'': out += "\\(aq"; break;
      case '`': out += "\\(ga"; break;
      default: out += c;
    }
    lineStart = c == '\n';
  }
  return out;
}

std::string TroffTerms(const std::vector<Term>& terms) {
  std::string out;
  for (const Term& term : terms) out += ".TP\n.B " + Troff(term.term) + "\n" + Troff(term.text) + "\n";
  return out;
}

std::string ManOptions() {
  std::string out;
  for (const ToolOption& option : ToolOptions()) {
    out += ".TP\n\\fB" + Troff(option.name) + "\\fR";
    if (!option.argument.empty()) out += " \\fI" + Troff(option.argument) + "\\fR";
    out += "\n" + Troff(option.meaning) + "\n";
  }
  return out;
}

std::string ManCommands() {
  std::string out;
  for (const CommandGroup* group : Groups()) {
    out += ".SS \"" + Troff(group->name) + " \\(em " + Troff(group->summary) + "\"\n";
    for (const Command& command : group->commands) {
      out += ".TP\n\\fB" + Troff(group->name + " " + command.name) + "\\fR";
      if (!command.arguments.empty()) out += " \\fI" + Troff(command.arguments) + "\\fR";
      out += "\n" + Troff(command.meaning) + "\n.br\n\\fB$ " +
             Troff(ExampleLine(*group, command)) + "\\fR\n";
    }
  }
  return out;
}

// Words joined by blanks, for a bash word list.
std::string Joined(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& word : words) out += (out.empty() ? "" : " ") + word;
  return out;
}

// `case` branches for bash: group) words=...;;
std::string BashCommands() {
  std::string out;
  for (const CommandGroup* group : Groups()) {
    std::vector<std::string> names;
    for (const Command& command : group->commands) names.push_back(command.name);
    out += "    " + group->name + ") words='" + Joined(names) + "' ;;\n";
  }
  return out;
}

// `case` branches for bash: "group command") spec=...;; with the argument
// words of the help ("data|file|status|io" offers its four values).
std::string BashArguments() {
  std::string out;
  for (const CommandGroup* group : Groups())
    for (const Command& command : group->commands)
      if (!command.arguments.empty())
        out += "    '" + group->name + " " + command.name + "') spec='" +
               Joined(ArgumentWords(command)) + "' ;;\n";
  return out;
}

std::string BashOptions() {
  std::vector<std::string> names;
  for (const ToolOption& option : ToolOptions()) names.push_back(option.name);
  return Joined(names);
}

std::string BashLogValues() {
  for (const ToolOption& option : ToolOptions())
    if (option.name == "--log") return Joined(option.values);
  return "";
}

std::string BashGroups() {
  std::vector<std::string> names;
  for (const CommandGroup* group : Groups()) names.push_back(group->name);
  return Joined(names);
}

// Copies the template, with each placeholder line replaced by its text
// (which ends with a newline when it holds lines) and @VERSION@ anywhere.
bool Fill(const std::string& templatePath, const std::string& outputPath,
          const std::map<std::string, std::string>& parts) {
  std::ifstream in(templatePath);
  if (!in) {
    std::cerr << "nuvik-docs: cannot read " << templatePath << "\n";
    return false;
  }
  std::ostringstream out;
  std::string line;
  while (std::getline(in, line)) {
    const auto part = parts.find(line);
    if (part != parts.end()) {
      out << part->second;
      if (!part->second.empty() && part->second.back() != '\n') out << "\n";
      continue;
    }
    for (std::size_t at; (at = line.find("@VERSION@")) != std::string::npos;)
      line.replace(at, 9, NUVIK_VERSION);
    out << line << "\n";
  }
  std::ofstream file(outputPath, std::ios::binary | std::ios::trunc);
  file << out.str();
  file.close();
  if (!file) {
    std::cerr << "nuvik-docs: cannot write " << outputPath << "\n";
    return false;
  }
  return true;
}

int Run(int argc, char** argv) {
  const std::string kind = argc == 4 ? argv[1] : "";
  if (kind == "man")
    return Fill(argv[2], argv[3],
                {{"@OPTIONS@", ManOptions()},
                 {"@PATHS@", Troff(PathsNote())},
                 {"@COMMANDS@", ManCommands()},
                 {"@ENVIRONMENT@", TroffTerms(EnvironmentTerms())},
                 {"@EXIT_STATUS@", TroffTerms(ExitStatusTerms())}})
               ? 0
               : 1;
  if (kind == "bash")
    return Fill(argv[2], argv[3],
                {{"@OPTIONS@", "  local options='" + BashOptions() + "'"},
                 {"@LOG_VALUES@", "  local log_values='" + BashLogValues() + "'"},
                 {"@GROUPS@", "  local groups='" + BashGroups() + "'"},
                 {"@COMMANDS@", BashCommands()},
                 {"@ARGUMENTS@", BashArguments()}})
               ? 0
               : 1;
  std::cerr << "Usage: nuvik-docs man|bash TEMPLATE OUTPUT\n";
  return 2;
}

}  // namespace
}  // namespace nuvik::cli

int main(int argc, char** argv) { return nuvik::cli::Run(argc, argv); }
