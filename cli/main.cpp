// nuvik [--log LIST] [--raw] GROUP COMMAND [ARG...]
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "host/host.h"
#include "host/state.h"

#ifndef NUVIK_VERSION
#define NUVIK_VERSION "unknown"
#endif

namespace nuvik::cli {
namespace {

std::vector<const CommandGroup*> Groups() {
  return {&LogCommands(), &DataCommands(), &FileCommands(), &StatusCommands(), &IoCommands()};
}

std::string HelpText() {
  std::ostringstream out;
  out << "Usage: nuvik [--log LIST] [--raw] GROUP COMMAND [ARG...]\n"
         "       nuvik --help | --version\n\n"
         "Runs one operation of the NUVIK shared modules (databanks, interface files,\n"
         "status registry, console link, logs), exactly as the family's programs do.\n\n"
         "Options:\n"
         "  --log LIST  turn on the log switches of the named modules for this call:\n"
         "              a comma list of data, file, status, io, or all\n"
         "  --raw       print a text result as its bytes only (a pair: NUL between)\n"
         "  --help      show this help\n"
         "  --version   show the version\n\n"
         "Environment: NUVIK_RUN_DIR (run directory), NUVIK_DRIVES (folder of drives\n"
         "other than Z:), NUVIK, TEMP, TMP (temp directories).\n\n"
         "Exit status: 0 when the operation ran; 1 when 'file split-header' fails or\n"
         "'data key' gets a line without \"=\"; 2 for a usage error.\n\n"
         "Commands:\n";
  for (const CommandGroup* group : Groups()) {
    for (const Command& command : group->commands) {
      std::string line = "  " + group->name + " " + command.name;
      if (!command.arguments.empty()) line += " " + command.arguments;
      out << line << "\n";
    }
  }
  return out.str();
}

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

int Run(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  bool raw = false;
  std::size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      std::cout << HelpText();
      return 0;
    }
    if (a == "--version") {
      std::cout << "nuvik " << NUVIK_VERSION << "\n";
      return 0;
    }
    if (a == "--raw") {
      raw = true;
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
  for (const CommandGroup* group : Groups()) {
    if (group->name != groupName) continue;
    if (i + 1 >= args.size()) throw UsageError("missing " + groupName + " COMMAND");
    const std::string& commandName = args[i + 1];
    for (const Command& command : group->commands) {
      if (command.name != commandName) continue;
      Arguments rest(args.begin() + static_cast<long>(i) + 2, args.end());
      if (rest.size() != command.argumentCount) {
        std::string usage = groupName + " " + command.name;
        if (!command.arguments.empty()) usage += " " + command.arguments;
        throw UsageError("wrong number of arguments; usage: nuvik " + usage);
      }
      // Logs, settings and relative names live in the run directory.
      Host& host = CurrentHost();
      if (Result ready = host.PrepareRunDirectory(); !ready)
        return ExitStatus(ready, "no run directory " + host.RunDirectory());
      Output out(raw);
      return command.run(rest, out);
    }
    throw UsageError("unknown command \"" + groupName + " " + commandName + "\"");
  }
  throw UsageError("unknown group \"" + groupName + "\"");
}

}  // namespace
}  // namespace nuvik::cli

int main(int argc, char** argv) {
  try {
    int status = nuvik::cli::Run(argc, argv);
    std::fflush(stdout);
    return status;
  } catch (const nuvik::cli::UsageError& e) {
    std::cerr << "nuvik: " << e.what() << "\nTry 'nuvik --help'.\n";
    return 2;
  }
}
