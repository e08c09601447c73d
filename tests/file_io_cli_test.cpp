// The `file` and `io` commands of the nuvik tool: their output bytes and
// exit statuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_world.h"
#include "support/tool.h"

namespace nuvik {
namespace {

using testing::RunTool;
using testing::TempWorld;
using testing::ToolResult;

// Each test gets a fresh TempWorld, and the tool runs as a separate process with it.
class FileIoCliTest : public ::testing::Test {
 protected:
  // Builds a name in drive-text form inside the temp folder, the form the tool takes as an
  // argument.
  std::string In(const std::string& name) const { return world.TempText() + "\\" + name; }
  TempWorld world;
};

TEST_F(FileIoCliTest, TextCommandsPrintTheirResults) {
  // Without --raw, results print one per line, each followed by "\n". With --raw, the parts are
  // joined by a NUL and nothing follows, so "A\0body" is six bytes. The split also drops body's
  // final CR LF.
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"file", "add-header", "PC1", "DO x"}, "SET SOURCE = PC1\r\nDO x\n"},
      {{"file", "add-header", "", "  "}, "\n"},
      {{"file", "split-header", "SET SOURCE = A\r\nbody\r\n"}, "A\nbody\n"},
      {{"--raw", "file", "split-header", "SET SOURCE = A\r\nbody\r\n"}, std::string("A\0body", 6)},
      {{"file", "split-header", "no header\r\n"}, "0.0.0.0\nno header\r\n\n"},
      {{"file", "strip", "\r\n x \r\n"}, "x\n"},
      {{"--raw", "file", "strip", "\r\n\r\n"}, ""},
  };
  for (const auto& c : cases) {
    const ToolResult r = RunTool(c.args);
    // Each failure is labelled by the last argument.
    EXPECT_EQ(r.status, 0) << c.args.back();
    EXPECT_EQ(r.out, c.out) << c.args.back();
  }
}

TEST_F(FileIoCliTest, AFailedSplitExitsWithOne) {
  // A header with no CR LF ending its line cannot be split: exit 1, nothing on stdout, a message
  // on stderr.
  const ToolResult r = RunTool({"file", "split-header", "SET SOURCE = A"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err, "");
}

TEST_F(FileIoCliTest, UsageErrorsExitWithTwo) {
  // Too few arguments, or an argument that is not a whole number such as "eight" or "1.5".
  const std::vector<std::string> cases[] = {
      {"file", "write", "only-path"},
      {"file", "read"},
      {"io", "control", "IRC", "PC1", "eight", "x"},
      {"io", "read", "APP", "1.5"},
      {"io", "send", "a", "b"},
  };
  for (const auto& args : cases) {
    const ToolResult r = RunTool(args);
    // Status 2 marks a usage error, set apart from the status 1 of a command that failed.
    EXPECT_EQ(r.status, 2) << args[1];
    EXPECT_EQ(r.out, "") << args[1];
  }
}

// A command that did not take effect exits 1 with one line on stderr that
// says what and why; the no-ops of the entry rules exit 0 quietly.
TEST_F(FileIoCliTest, FailuresExitWithOneAndOneLineNoOpsWithZero) {
  std::filesystem::create_directories(world.InTemp("queue"));
  TempWorld::Write(world.InTemp("empty"), "");
  // missing lies in a folder that does not exist; queue is a folder.
  const std::string queue = In("queue"), missing = In("missing\\in.txt");
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"file", "write", missing, "x"}, 1,
       "nuvik: file write: entry not written to " + missing + ": no such file or directory\n"},
      {{"file", "write", queue + "\\", "x"}, 1,
       "nuvik: file write: entry not written to " + queue + "\\: names a folder\n"},
      {{"file", "read", queue}, 1,
       "nuvik: file read: top entry of " + queue + " not read: names a folder\n"},
      {{"file", "delete-top", queue}, 1,
       "nuvik: file delete-top: top entry of " + queue + " not removed: names a folder\n"},
      {{"file", "delete-top", missing}, 1,
       "nuvik: file delete-top: top entry of " + missing + " not removed: no such file or directory\n"},
      {{"file", "count", queue}, 1,
       "nuvik: file count: entries of " + queue + " not counted: names a folder\n"},
      {{"io", "send", "PC1", "", "hi"}, 0, ""},  // no console registered
      {{"file", "write", missing, "  "}, 0, ""},
      {{"file", "delete-top", In("empty")}, 0, ""},
      {{"file", "read", In("none")}, 0, ""},
  };
  for (const auto& c : cases) {
    const ToolResult r = RunTool(c.args);
    // Each failure is labelled by the subcommand and its first argument.
    EXPECT_EQ(r.status, c.status) << c.args[1] << " " << c.args[2];
    EXPECT_EQ(r.err, c.err) << c.args[1] << " " << c.args[2];
  }
  // None of the failed commands created the missing folder or left anything in queue.
  EXPECT_FALSE(std::filesystem::exists(world.InTemp("missing")));
  EXPECT_TRUE(std::filesystem::is_empty(world.InTemp("queue")));

  // Once the console input names a file in a missing folder, io control fails, and io send, which
  // was a quiet no-op before, now also exits 1.
  ASSERT_EQ(RunTool({"data", "set", "C:\\FileLoc", "NUVIKC PO Input", missing}).status, 0);
  ToolResult r = RunTool({"io", "control", "IRC", "", "8", "x"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "nuvik: io control: command not sent: writing " + missing +
                       ": no such file or directory\n");
  EXPECT_EQ(RunTool({"io", "send", "PC1", "", "hi"}).status, 1);
  ASSERT_EQ(RunTool({"data", "set", "C:\\FileLoc", "APP interface", queue}).status, 0);
  r = RunTool({"io", "read", "APP", "0"});
  EXPECT_EQ(r.status, 1);
  // io read on a folder still prints its two empty lines, the input and the source, before exiting
  // 1.
  EXPECT_EQ(r.out, "\n\n");
  EXPECT_EQ(r.err, "nuvik: io read: input not taken from " + queue + ": names a folder\n");
}

TEST_F(FileIoCliTest, EntriesGoInAndComeOut) {
  const std::string path = In("APP.in");
  EXPECT_EQ(RunTool({"file", "write", path, "a\r\nb"}).status, 0);
  EXPECT_EQ(RunTool({"file", "write", path, "second"}).status, 0);
  EXPECT_EQ(RunTool({"file", "count", path}).out, "2\n");
  // Without --raw, read adds "\n" after the entry's own CR LF.
  EXPECT_EQ(RunTool({"file", "read", path}).out, "a\r\nb\r\n\n");
  EXPECT_EQ(RunTool({"--raw", "file", "read", path}).out, "a\r\nb\r\n");
  EXPECT_EQ(RunTool({"file", "delete-top", path}).out, "");
  EXPECT_EQ(RunTool({"--raw", "file", "read", path}).out, "second\r\n");
  EXPECT_EQ(RunTool({"file", "count", path}).out, "1\n");
  // Counting a file that does not exist gives 0, not a failure.
  EXPECT_EQ(RunTool({"file", "count", In("none")}).out, "0\n");
  // A fresh process has no interface temp directory yet, and the swap
  // search does not set one.
  const std::string swap = RunTool({"file", "swap", path}).out;
  // rfind at position 0 tests for a prefix.
  EXPECT_EQ(swap.rfind("\\CFP.APP.in.1.", 0), 0u) << swap;
  EXPECT_TRUE(swap.ends_with(".TMP\n")) << swap;
}

TEST_F(FileIoCliTest, TheConsoleLinkCommands) {
  const std::string console = In("console.in");
  ASSERT_EQ(RunTool({"data", "set", "C:\\FileLoc", "NUVIKC PO Input", console}).status, 0);
  EXPECT_EQ(RunTool({"io", "send", "PC1", "PC2", "hi"}).out, "");
  EXPECT_EQ(RunTool({"io", "control", "IRC", "", "8", "x"}).out, "");
  // send writes a header naming the sending computer, then a SENDTO line for the target.
  EXPECT_EQ(RunTool({"--raw", "file", "read", console}).out, "SET SOURCE = PC1\r\nSENDTO [PC2] hi\r\n");
  // Removing the send entry brings up the control entry; its empty computer became 0.0.0.0.
  RunTool({"file", "delete-top", console});
  EXPECT_EQ(RunTool({"--raw", "file", "read", console}).out,
            "SET SOURCE = 0.0.0.0\r\nDO Shell: Return, IRC: Echo reply\r\n");
}

TEST_F(FileIoCliTest, IoReadPrintsTheInputThenTheSourceComputer) {
  const std::string outbox = world.RunText() + "\\APP.outbox.POF";
  // The first read, before any location is set, registers the default outbox and finds it empty.
  EXPECT_EQ(RunTool({"io", "read", "APP", "1"}).out, "\n\n");  // registers the default
  RunTool({"file", "write", outbox, "SET SOURCE = PC4\r\nhello"});
  RunTool({"file", "write", outbox, "plain"});
  // The header's computer is printed after the input, and one CR LF is dropped from the end of the
  // body.
  EXPECT_EQ(RunTool({"io", "read", "APP", "1"}).out, "hello\nPC4\n");
  EXPECT_EQ(RunTool({"--raw", "io", "read", "APP", "1"}).out, std::string("plain\r\n\0" "0.0.0.0", 15));
}

}  // namespace
}  // namespace nuvik
