// The `file` and `io` commands of the nuvik tool: their output bytes and
// exit statuses.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "support/temp_world.h"

extern char** environ;

namespace nuvik {
namespace {

using testing::TempWorld;

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

std::string Drain(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return text;
}

// Runs the tool with arguments passed as bytes (no shell between), in the
// environment of the current TempWorld.
Result Tool(std::vector<std::string> args) {
  args.insert(args.begin(), NUVIK_TOOL_PATH);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int out[2], err[2];
  if (::pipe(out) != 0 || ::pipe(err) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, err[0]);
  pid_t pid;
  const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  Result result;
  result.out = Drain(out[0]);  // small outputs: stderr fits its pipe meanwhile
  result.err = Drain(err[0]);
  if (spawned != 0) return result;
  int status;
  ::waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

class FileIoCliTest : public ::testing::Test {
 protected:
  std::string In(const std::string& name) const { return world.TempText() + "\\" + name; }
  TempWorld world;
};

TEST_F(FileIoCliTest, TextCommandsPrintTheirResults) {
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
    const Result r = Tool(c.args);
    EXPECT_EQ(r.status, 0) << c.args.back();
    EXPECT_EQ(r.out, c.out) << c.args.back();
  }
}

TEST_F(FileIoCliTest, AFailedSplitExitsWithOne) {
  const Result r = Tool({"file", "split-header", "SET SOURCE = A"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err, "");
}

TEST_F(FileIoCliTest, UsageErrorsExitWithTwo) {
  const std::vector<std::string> cases[] = {
      {"file", "write", "only-path"},
      {"file", "read"},
      {"io", "control", "IRC", "PC1", "eight", "x"},
      {"io", "read", "APP", "1.5"},
      {"io", "send", "a", "b"},
  };
  for (const auto& args : cases) {
    const Result r = Tool(args);
    EXPECT_EQ(r.status, 2) << args[1];
    EXPECT_EQ(r.out, "") << args[1];
  }
}

TEST_F(FileIoCliTest, EntriesGoInAndComeOut) {
  const std::string path = In("APP.in");
  EXPECT_EQ(Tool({"file", "write", path, "a\r\nb"}).status, 0);
  EXPECT_EQ(Tool({"file", "write", path, "second"}).status, 0);
  EXPECT_EQ(Tool({"file", "read", path}).out, "a\r\nb\r\n\n");
  EXPECT_EQ(Tool({"--raw", "file", "read", path}).out, "a\r\nb\r\n");
  EXPECT_EQ(Tool({"file", "delete-top", path}).out, "");
  EXPECT_EQ(Tool({"--raw", "file", "read", path}).out, "second\r\n");
  // A fresh process has no interface temp directory yet, and the swap
  // search does not set one.
  const std::string swap = Tool({"file", "swap", path}).out;
  EXPECT_EQ(swap.rfind("\\CFP.APP.in.1.", 0), 0u) << swap;
  EXPECT_TRUE(swap.ends_with(".TMP\n")) << swap;
}

TEST_F(FileIoCliTest, TheConsoleLinkCommands) {
  const std::string console = In("console.in");
  ASSERT_EQ(Tool({"data", "set", "C:\\FileLoc", "NUVIKC PO Input", console}).status, 0);
  EXPECT_EQ(Tool({"io", "send", "PC1", "PC2", "hi"}).out, "");
  EXPECT_EQ(Tool({"io", "control", "IRC", "", "8", "x"}).out, "");
  EXPECT_EQ(Tool({"--raw", "file", "read", console}).out, "SET SOURCE = PC1\r\nSENDTO [PC2] hi\r\n");
  Tool({"file", "delete-top", console});
  EXPECT_EQ(Tool({"--raw", "file", "read", console}).out,
            "SET SOURCE = 0.0.0.0\r\nDO Shell: Return, IRC: Echo reply\r\n");
}

TEST_F(FileIoCliTest, IoReadPrintsTheInputThenTheSourceComputer) {
  const std::string outbox = world.RunText() + "\\APP.outbox.POF";
  EXPECT_EQ(Tool({"io", "read", "APP", "1"}).out, "\n\n");  // registers the default
  Tool({"file", "write", outbox, "SET SOURCE = PC4\r\nhello"});
  Tool({"file", "write", outbox, "plain"});
  EXPECT_EQ(Tool({"io", "read", "APP", "1"}).out, "hello\nPC4\n");
  EXPECT_EQ(Tool({"--raw", "io", "read", "APP", "1"}).out, std::string("plain\r\n\0" "0.0.0.0", 15));
}

}  // namespace
}  // namespace nuvik
