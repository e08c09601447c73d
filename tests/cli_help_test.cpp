// The tool's help where people look for it (`nuvik help`, `help GROUP`,
// `GROUP --help`, `GROUP` alone), usage errors that name the command and
// print its usage line, and every example the help prints, run in a fresh
// world as a person would paste it.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/help.h"
#include "support/temp_world.h"
#include "support/tool.h"

namespace nuvik {
namespace {

using testing::RunTool;
using testing::TempWorld;
using testing::ToolResult;

// The example lines of a help text ("      $ nuvik ..."), without the "$ ".
std::vector<std::string> Examples(const std::string& help) {
  std::vector<std::string> examples;
  std::istringstream lines(help);
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t at = line.find_first_not_of(' ');
    if (at != std::string::npos && line.compare(at, 2, "$ ") == 0)
      examples.push_back(line.substr(at + 2));
  }
  return examples;
}

TEST(CliHelp, EveryWayToAskShowsTheGroupsCommandsWithMeaningAndExample) {
  TempWorld world;
  const ToolResult all = RunTool({"help"});
  EXPECT_EQ(all.status, 0);
  EXPECT_EQ(all.err, "");
  EXPECT_EQ(RunTool({"--help"}).out, all.out);
  for (const cli::CommandGroup* group : cli::Groups()) {
    SCOPED_TRACE(group->name);
    const ToolResult help = RunTool({"help", group->name});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_NE(all.out.find(help.out), std::string::npos) << "nuvik help holds every group";

    const ToolResult dashHelp = RunTool({group->name, "--help"});
    EXPECT_EQ(dashHelp.status, 0);
    EXPECT_EQ(dashHelp.out, help.out);

    const ToolResult alone = RunTool({group->name});
    EXPECT_EQ(alone.status, 2);
    EXPECT_EQ(alone.out, "");
    EXPECT_EQ(alone.err, "nuvik: " + group->name + ": missing COMMAND\n" + help.out);

    // One usage line, one meaning and one example per command, in order.
    const std::vector<std::string> examples = Examples(help.out);
    ASSERT_EQ(examples.size(), group->commands.size());
    std::size_t at = 0;
    for (std::size_t i = 0; i < examples.size(); ++i) {
      const cli::Command& command = group->commands[i];
      const std::string usage = "\n  " + cli::CommandUsage(*group, command).substr(6) + "\n";
      at = help.out.find(usage, at);
      ASSERT_NE(at, std::string::npos) << usage;
      EXPECT_EQ(help.out.find("      " + command.meaning + "\n", at), at + usage.size());
      EXPECT_FALSE(command.meaning.empty() || command.meaning.find('\n') != std::string::npos);
      EXPECT_EQ(examples[i].rfind("nuvik " + group->name + " " + command.name, 0), 0u)
          << examples[i];
    }
  }
}

// Each example as a person pastes it into bash, in the order the help lists
// them, in one fresh world; `nuvik` is the tool under test.
TEST(CliHelp, EveryExampleRunsAndExitsZero) {
  TempWorld world;
  const std::string toolFolder = std::filesystem::path(NUVIK_TOOL_PATH).parent_path().string();
  const std::vector<std::string> examples = Examples(RunTool({"help"}).out);
  std::size_t commands = 0;
  for (const cli::CommandGroup* group : cli::Groups()) commands += group->commands.size();
  ASSERT_EQ(examples.size(), commands);
  for (std::size_t i = 0; i < examples.size(); ++i) {
    const std::string script = world.root + "/example" + std::to_string(i) + ".sh";
    TempWorld::Write(script, "PATH='" + toolFolder + "':\"$PATH\"\n" + examples[i] + "\n");
    std::string output;
    EXPECT_EQ(testing::RunCommand("bash '" + script + "' 2>&1", &output), 0)
        << examples[i] << "\n" << output;
  }
}

TEST(CliHelp, UsageErrorsNameTheCommandAndShowItsUsage) {
  TempWorld world;
  struct Case {
    std::vector<std::string> words;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"data", "set", "C:\\db"},
       "nuvik: data set: wrong number of arguments (3 needed, 1 given)\n"
       "Usage: nuvik data set DB KEY VALUE\n"},
      {{"data", "init", "extra"},
       "nuvik: data init: wrong number of arguments (0 needed, 1 given)\n"
       "Usage: nuvik data init\n"},
      {{"data", "line", "C:\\db", "x"},
       "nuvik: data line: N must be a decimal 32-bit integer, not \"x\"\n"
       "Usage: nuvik data line DB N\n"},
      {{"log", "reset", "data", "later"},
       "nuvik: log reset: the second argument is keep or delete, not \"later\"\n"
       "Usage: nuvik log reset data|file|status|io keep|delete\n"},
      {{"io", "control", "APP", "PC1", "three", ""},
       "nuvik: io control: COMMAND must be a decimal 32-bit integer, not \"three\"\n"
       "Usage: nuvik io control APP SOURCE COMMAND PARAMETER\n"},
      {{"data", "frob"}, "nuvik: unknown command \"data frob\"\nTry 'nuvik help data'.\n"},
      {{"help", "frob"}, "nuvik: help: unknown group \"frob\"\nTry 'nuvik --help'.\n"},
      {{"frob", "set"}, "nuvik: unknown group \"frob\"\nTry 'nuvik --help'.\n"},
  };
  for (const Case& c : cases) {
    const ToolResult result = RunTool(c.words);
    EXPECT_EQ(result.status, 2) << c.words[1];
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
  }
}

}  // namespace
}  // namespace nuvik
