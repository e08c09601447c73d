// The `nuvik` tool: one public operation of the shared modules per call.
// Each group of commands lives in its own file and is listed in help.cpp.
// A group's table is the one source of the dispatch, the help, the man page
// and the shell completion: a command's row says everything about it.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/result.h"
#include "host/text.h"

namespace nuvik::cli {

// A usage error: exit status 2 with the message on standard error.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Prints results as the tool's contract says.
class Output {
 public:
  explicit Output(bool raw) : raw_(raw) {}
  void Text(const std::string& text);
  void Pair(const TextPair& pair);
  void Number(std::int64_t number);
  void Truth(bool value);

 private:
  bool raw_;
};

using Arguments = std::vector<std::string>;

struct Command {
  std::string name;
  // The arguments as the help shows them, e.g. "DB KEY". The dispatcher
  // counts them: one word each, "a|b" is one word with a fixed set of
  // values, and words in [brackets] are optional.
  std::string arguments;
  std::string meaning;  // one line: what it does and what it prints
  // The arguments of a call that works in a fresh world after the examples
  // listed before it, quoted for a POSIX shell; the tests run every one.
  std::string example;
  std::function<int(const Arguments&, Output&)> run;  // returns the exit status
};

struct CommandGroup {
  std::string name;
  std::string summary;  // one line, lower case: "the databank store"
  std::vector<Command> commands;
};

// The exit status of an operation's result: 0 when it took effect; else 1,
// with "nuvik: " + what + ": " + the reason on standard error.
int ExitStatus(const Result& result, const std::string& what);

// A usage error when the argument holds a CR: a key or value written with
// one would end its line in the databank and start another.
void RefuseCR(const std::string& what, const std::string& text);

// A decimal 32-bit signed integer argument, else a usage error.
int IntegerArgument(const std::string& text, const std::string& what);

const CommandGroup& LogCommands();
const CommandGroup& DataCommands();
const CommandGroup& FileCommands();
const CommandGroup& StatusCommands();
const CommandGroup& IoCommands();

}  // namespace nuvik::cli
