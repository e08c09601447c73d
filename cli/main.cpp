// nuvik [--log LIST] [--raw] [--stdin] GROUP COMMAND [ARG...]: parses the options and
// runs the command that the group tables (cli.h, help.cpp) name.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/help.h"
#include "host/host.h"
#include "host/state.h"
#include "host/trust.h"
#include "status/liveness.h"

#ifndef NUVIK_VERSION
#define NUVIK_VERSION "unknown"
#endif

namespace nuvik::cli {
namespace {

void EnableLogs(const std::string& list) {
  std::stringstream words(list);
  std::string word;
  bool any = false;
  while (std::getline(words, word, ',')) {
    any = true;
    SharedState& s = Shared();
    if (word == "all") {
      s.DatabankLogOn = s.InterfaceLogOn = s.StatusLogOn = s.ConsoleLogOn = true;
    } else if (word == "data") {
      s.DatabankLogOn = true;
    } else if (word == "file") {
      s.InterfaceLogOn = true;
    } else if (word == "status") {
      s.StatusLogOn = true;
    } else if (word == "io") {
      s.ConsoleLogOn = true;
    } else {
      throw UsageError("--log: unknown module \"" + word + "\" (data, file, status, io or all)");
    }
  }
  if (!any) throw UsageError("--log needs a list: data, file, status, io or all");
}

// A usage error inside a group: the message, then `after` (a usage line or
// the group's help), on standard error; exit status 2.
int GroupUsageError(const std::string& message, const std::string& after) {
  std::fflush(stdout);
  std::cerr << "nuvik: " << message << "\n" << after;
  return 2;
}

// The run directory and the drive folders the command uses: each must pass
// the trust rule before anything is read or written there.
Result TrustedFolders(const CommandGroup& group, const Arguments& arguments) {
  if (Result run = TrustRunDirectory(); !run) return run;
  // The registry lies on drive C: (C:\FileLoc).
  if (group.name == "status")
    if (Result registry = TrustDriveOf("C:\\FileLoc"); !registry) return registry;
  for (const std::string& argument : arguments)
    if (Result drive = TrustDriveOf(argument); !drive) return drive;
  return Result();
}

// A refusal of the trust rule: its one line, which names the fix; exit 1.
int RefusalStatus(const Result& refusal) {
  std::fflush(stdout);
  std::cerr << "nuvik: " << refusal.Reason() << "\n";
  return 1;
}

// The one line of standard input that --stdin makes the last argument:
// its line end (LF or CR LF) dropped; a second line is a usage error.
std::string ArgumentFromStandardInput() {
  std::string text{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
  if (text.ends_with('\n')) text.pop_back();
  if (text.ends_with('\r')) text.pop_back();
  if (text.find('\n') != std::string::npos)
    throw UsageError("--stdin: standard input holds more than one line");
  return text;
}

// `nuvik help [GROUP]`: the help on standard output.
int ShowHelp(const std::vector<std::string>& words) {
  if (words.empty()) {
    std::cout << ToolHelp();
    return 0;
  }
  const CommandGroup* group = words.size() == 1 ? FindGroup(words[0]) : nullptr;
  if (group == nullptr)
    throw UsageError(words.size() == 1 ? "help: unknown group \"" + words[0] + "\""
                                       : std::string("help takes one GROUP at most"));
  std::cout << GroupHelp(*group);
  return 0;
}

int Run(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  bool raw = false;
  bool fromStandardInput = false;
  std::size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      std::cout << ToolHelp();
      return 0;
    }
    if (a == "--version") {
      std::cout << "nuvik " << NUVIK_VERSION << "\n";
      return 0;
    }
    if (a == "--raw") {
      raw = true;
    } else if (a == "--stdin") {
      fromStandardInput = true;
    } else if (a == "--log") {
      if (++i == args.size()) throw UsageError("--log needs a list: data, file, status, io or all");
      EnableLogs(args[i]);
    } else if (a.rfind("--log=", 0) == 0) {
      EnableLogs(a.substr(6));
    } else if (a == "--") {
      ++i;
      break;
    } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
      throw UsageError("unknown option " + a);
    } else {
      break;
    }
  }
  if (i >= args.size()) throw UsageError("missing GROUP and COMMAND");
  const std::string& groupName = args[i];
  if (groupName == "help") return ShowHelp({args.begin() + static_cast<long>(i) + 1, args.end()});
  const CommandGroup* group = FindGroup(groupName);
  if (group == nullptr) throw UsageError("unknown group \"" + groupName + "\"");
  if (i + 1 >= args.size()) return GroupUsageError(groupName + ": missing COMMAND", GroupHelp(*group));
  const std::string& commandName = args[i + 1];
  if (commandName == "--help" || commandName == "-h") {
    std::cout << GroupHelp(*group);
    return 0;
  }
  for (const Command& command : group->commands) {
    if (command.name != commandName) continue;
    const std::string name = groupName + " " + command.name;
    const std::string usage = "Usage: " + CommandUsage(*group, command) + "\n";
    Arguments rest(args.begin() + static_cast<long>(i) + 2, args.end());
    if (fromStandardInput) rest.push_back(ArgumentFromStandardInput());
    const ArgumentCount count = CountArguments(command);
    if (rest.size() < count.least || rest.size() > count.most) {
      std::string needed = std::to_string(count.least);
      if (count.most != count.least) needed += " to " + std::to_string(count.most);
      return GroupUsageError(name + ": wrong number of arguments (" + needed + " needed, " +
                                 std::to_string(rest.size()) + " given)",
                             usage);
    }
    // Logs, settings and relative names live in the run directory.
    Host& host = CurrentHost();
    if (Result ready = host.PrepareRunDirectory(); !ready)
      return ExitStatus(ready, "no run directory " + host.RunDirectory());
    if (Result trusted = TrustedFolders(*group, rest); !trusted) return RefusalStatus(trusted);
    Output out(raw);
    try {
      return command.run(rest, out);
    } catch (const UsageError& e) {
      return GroupUsageError(name + ": " + e.what(), usage);
    }
  }
  return GroupUsageError("unknown command \"" + groupName + " " + commandName + "\"",
                         "Try 'nuvik help " + groupName + "'.\n");
}

}  // namespace
}  // namespace nuvik::cli

int main(int argc, char** argv) {
  // The tool ends with its command: what it registers is another's running.
  nuvik::SetRunningProof(false);
  try {
    int status = nuvik::cli::Run(argc, argv);
    std::fflush(stdout);
    return status;
  } catch (const nuvik::cli::UsageError& e) {
    std::cerr << "nuvik: " << e.what() << "\nTry 'nuvik --help'.\n";
    return 2;
  }
}
