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
    // A blank line has no non-blank character (npos) and is skipped. Otherwise "      $ nuvik data
    // init" yields "nuvik data init".
    const std::size_t at = line.find_first_not_of(' ');
    if (at != std::string::npos && line.compare(at, 2, "$ ") == 0)
      examples.push_back(line.substr(at + 2));
  }
  return examples;
}

// The groups and their commands' usage lines (after "nuvik "), in the order
// the help lists them, as the tool's documentation gives them.
struct DocumentedGroup {
  // The group word typed after "nuvik", such as "data".
  std::string name;
  // The usage lines of this group's commands in help order. The tests match the example count and
  // each example's command words against these.
  std::vector<std::string> usages;
};
const std::vector<DocumentedGroup>& DocumentedGroups() {
  // Built once, on the first call. Its group order must equal cli::Groups(), which the first test
  // checks.
  static const std::vector<DocumentedGroup> groups = {
      {"log",
       {"log write NAME MESSAGE", "log databank MESSAGE",
        "log reset data|file|status|io keep|delete", "log resolve NAME", "log init"}},
      {"data",
       {"data init", "data resolve NAME", "data swap NAME", "data key LINE", "data value LINE",
        "data query DB KEY", "data line DB N", "data find DB TEXT",
        "data find-serial DB LIST VALUE", "data serial-number DB LIST VALUE", "data count DB",
        "data set DB KEY VALUE", "data remove DB KEY", "data remove-serials DB NAME",
        "data add-serial DB LIST VALUE N", "data delete DB", "data next-serial DB LIST",
        "data append-serial DB LIST VALUE", "data remove-serial DB LIST VALUE", "data stamp DB",
        "data free-name DIR"}},
      {"file",
       {"file write PATH TEXT", "file read PATH", "file count PATH", "file delete-top PATH",
        "file swap PATH", "file add-header COMPUTER TEXT", "file split-header TEXT",
        "file strip TEXT"}},
      {"status",
       {"status locate", "status register NAME", "status register-info NAME ITEM VALUE",
        "status unregister NAME", "status info NAME ITEM", "status local-id",
        "status run-time NAME", "status run-date NAME", "status run-path NAME",
        "status installed NAME", "status running NAME", "status run NAME STYLE",
        "status ensure-running NAME STYLE [--timeout SECONDS]"}},
      {"io",
       {"io send SOURCE TO TEXT", "io control APP SOURCE COMMAND PARAMETER", "io read APP TYPE"}},
  };
  return groups;
}

TEST(CliHelp, EveryWayToAskShowsTheGroupsCommandsWithMeaningAndExample) {
  TempWorld world;
  const ToolResult all = RunTool({"help"});
  EXPECT_EQ(all.status, 0);
  EXPECT_EQ(all.err, "");
  // Top-level --help must print exactly what "help" prints.
  EXPECT_EQ(RunTool({"--help"}).out, all.out);
  std::vector<std::string> listed;
  for (const cli::CommandGroup* group : cli::Groups()) listed.push_back(group->name);
  std::vector<std::string> documented;
  for (const DocumentedGroup& group : DocumentedGroups()) documented.push_back(group.name);
  // Same names in the same order, so a group the tool lists but this table lacks, or the reverse,
  // fails.
  EXPECT_EQ(listed, documented);

  for (const DocumentedGroup& group : DocumentedGroups()) {
    SCOPED_TRACE(group.name);
    const ToolResult help = RunTool({"help", group.name});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    // A group's help must appear word for word inside the full help.
    EXPECT_NE(all.out.find(help.out), std::string::npos) << "nuvik help holds every group";

    const ToolResult dashHelp = RunTool({group.name, "--help"});
    EXPECT_EQ(dashHelp.status, 0);
    EXPECT_EQ(dashHelp.out, help.out);

    const ToolResult alone = RunTool({group.name});
    // A group word without a command is a usage error: status 2, nothing on stdout, and on stderr
    // the reason followed by that group's whole help.
    EXPECT_EQ(alone.status, 2);
    EXPECT_EQ(alone.out, "");
    EXPECT_EQ(alone.err, "nuvik: " + group.name + ": missing COMMAND\n" + help.out);

    // One usage line, a meaning under it and one example per command, in order.
    const std::vector<std::string> examples = Examples(help.out);
    // ASSERT ends this group's checks here, so examples[i] below stays in range.
    ASSERT_EQ(examples.size(), group.usages.size());
    std::size_t at = 0;
    for (std::size_t i = 0; i < group.usages.size(); ++i) {
      const std::string& usage = group.usages[i];
      const std::string usageLine = "\n  " + usage + "\n";
      // The search starts where the previous usage line was found, so a usage line listed out of
      // order is not found and fails.
      at = help.out.find(usageLine, at);
      ASSERT_NE(at, std::string::npos) << usage;
      // The meaning is the text after the usage line up to the next newline.
      const std::string meaning =
          help.out.substr(at + usageLine.size(), help.out.find('\n', at + usageLine.size()) -
                                                     (at + usageLine.size()));
      // It must be indented exactly six blanks.
      EXPECT_EQ(meaning.find_first_not_of(' '), 6u) << usage << ": a meaning under it";
      // And it must not itself be an example line, so each command has a meaning before its
      // example.
      EXPECT_NE(meaning.compare(6, 2, "$ "), 0) << usage << ": a meaning before the example";
      // The command is the usage up to the first blank after the word following the group. For
      // "data query DB KEY" the search starts at 5 and finds the blank at 10, giving "data query".
      // For "data init" it gets npos, which keeps the whole usage.
      const std::string command = usage.substr(0, usage.find(' ', group.name.size() + 1));
      // Adding a blank to the example and testing for the prefix "nuvik COMMAND " at 0 makes
      // "nuvik data find-serial ..." fail for "data find". It also lets a bare "nuvik data init"
      // match.
      EXPECT_EQ((examples[i] + " ").rfind("nuvik " + command + " ", 0), 0u) << examples[i];
    }
  }
}

// Each example as a person pastes it into bash, in the order the help lists
// them, in one fresh world; `nuvik` is the tool under test.
TEST(CliHelp, EveryExampleRunsAndExitsZero) {
  TempWorld world;
  // NUVIK_TOOL_PATH names the built tool. Its folder goes first on each script's PATH so that
  // "nuvik" in an example runs it.
  const std::string toolFolder = std::filesystem::path(NUVIK_TOOL_PATH).parent_path().string();
  const std::vector<std::string> examples = Examples(RunTool({"help"}).out);
  std::size_t commands = 0;
  for (const DocumentedGroup& group : DocumentedGroups()) commands += group.usages.size();
  // One example per documented command. An example missing from the help, or an extra one, fails
  // here before any is run.
  ASSERT_EQ(examples.size(), commands);
  for (std::size_t i = 0; i < examples.size(); ++i) {
    // Each example gets its own script, named by its index, under the world's root.
    const std::string script = world.root + "/example" + std::to_string(i) + ".sh";
    // The tool folder is single-quoted so that a blank in it survives. $PATH is double-quoted to
    // keep the rest of the search path.
    TempWorld::Write(script, "PATH='" + toolFolder + "':\"$PATH\"\n" + examples[i] + "\n");
    std::string output;
    // 2>&1 folds stderr into the output, which is printed only when an example exits non-zero.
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
  // Wrong argument counts report how many were needed and given. A value that is not a decimal
  // 32-bit integer is named with the argument it was meant for. An unknown group or command points
  // at the help to read.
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
    // Every case has at least two words; the second names the command or the bad word in a
    // failure.
    EXPECT_EQ(result.status, 2) << c.words[1];
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
  }
}

}  // namespace
}  // namespace nuvik
