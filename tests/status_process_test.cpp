// The status registry between real processes, and the `status` commands of
// the nuvik tool.
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "host/paths.h"
#include "status_test_helpers.h"
#include "support/done.h"
#include "support/tool.h"

namespace nuvik::testing {
namespace {

// Longest a test lets EnsureRunning wait for another process.
constexpr auto kPatience = std::chrono::seconds(60);

class StatusProcessTest : public ::testing::Test {
 protected:
  StatusProcessTest() {
    Shared().StatusLogOn = true;
    EXPECT_TRUE(Done(LocateStatusDatabank()));
    StartStatusLogAfresh(world);
  }

  // A pump that really waits, and ends a wait gone on too long by
  // registering the application itself (the test then fails).
  void PumpPatiently() {
    auto deadline = std::chrono::steady_clock::now() + kPatience;
    world.host.pump = [deadline](int maxWaitMs) {
      PosixHost().Sleep(maxWaitMs);
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the application never registered";
        EXPECT_TRUE(Done(Set(StatusDatabank(), "APP running", "Yes")));
      }
    };
  }

  // The messages of STATUS.log, each line checked to begin with a stamp.
  std::vector<std::string> StatusMessages() const {
    std::vector<std::string> messages;
    for (const std::string& line : FileLines(world.InRun("STATUS.log"))) {
      std::size_t bar = line.find("| ");
      EXPECT_GE(bar, 19u) << line;
      if (bar == std::string::npos) continue;
      messages.push_back(line.substr(bar + 2));
    }
    return messages;
  }

  std::string Tool() const { return std::string(NUVIK_TOOL_PATH); }
  // The tool's real file as a drive text: what it registers as its path.
  std::string ToolFile() const { return DriveText(std::filesystem::canonical(Tool()).string()); }

  TempWorld world;
};

TEST_F(StatusProcessTest, EnsureRunningStartsAProgramThatRegistersItself) {
  const std::string command = DriveText(Tool()) + " status register APP";
  ASSERT_TRUE(Done(Set(StatusDatabank(), "APP path", command)));
  ASSERT_TRUE(Done(Set(StatusDatabank(), "APP running", "No")));
  world.host.reallyStart = true;
  PumpPatiently();

  EnsureRunning("APP", 2);

  std::vector<std::string> expected = {
      "Supposed to make sure [APP] is running...",
      "Determined if [APP] is installed as [True]",
      "Determined if [APP] is running as [False]",
      " App found not to be running",
      "Running application [APP] (path is [" + command + "]) in state [2]",
  };
  std::vector<std::string> messages = StatusMessages();
  ASSERT_GE(messages.size(), expected.size() + 2);
  // The program may register before the test that follows its start, or
  // after any number of pauses.
  if (messages[5] == "Determined if [APP] is running as [False]") {
    expected.push_back("Determined if [APP] is running as [False]");
    expected.push_back(" App not yet running, waiting...");
    while (expected.size() < messages.size() - 2) expected.push_back(expected[5]);
  }
  expected.push_back("Determined if [APP] is running as [True]");
  expected.push_back(" App now running!");
  EXPECT_EQ(messages, expected);
  // The started program registered itself in this world's status databank.
  EXPECT_EQ(GetRunPath("APP"), ToolFile());
}

TEST_F(StatusProcessTest, AStartThatFailsWaitsForARegistrationFromElsewhere) {
  SetClock(world.host, kClock);
  ASSERT_TRUE(Done(Set(StatusDatabank(), "APP path", "Z:\\no\\such\\program")));
  world.host.reallyStart = true;
  LetPumpAdvanceClock(world.host);
  auto advance = world.host.pump;
  world.host.pump = [&](int maxWaitMs) {
    advance(maxWaitMs);
    if (world.host.pumpCalls == 3) {
      EXPECT_EQ(RunTool({"status", "register", "APP"}).status, 0);
    }
  };

  EnsureRunning("APP", 1);

  EXPECT_EQ(world.host.pumpCalls, 3);
  const std::string at10 = "03-07-2024 13:05:10| ", at11 = "03-07-2024 13:05:11| ",
                    at12 = "03-07-2024 13:05:12| ";
  EXPECT_EQ(FileLines(world.InRun("STATUS.log")),
            (std::vector<std::string>{
                kStamp + "Supposed to make sure [APP] is running...",
                kStamp + "Determined if [APP] is installed as [True]",
                kStamp + "Determined if [APP] is running as [False]",
                kStamp + " App found not to be running",
                kStamp + "Running application [APP] (path is [Z:\\no\\such\\program]) in state [1]",
                kStamp + "Determined if [APP] is running as [False]",
                kStamp + " App not yet running, waiting...",
                at10 + "Determined if [APP] is running as [False]",
                at11 + "Determined if [APP] is running as [False]",
                at12 + "Determined if [APP] is running as [True]",
                at12 + " App now running!",
            }));
}

TEST_F(StatusProcessTest, StatusCommands) {
  struct Row {
    std::vector<std::string> arguments;
    int exitStatus;
    std::string output;
  };
  const std::string status = world.TempText() + "\\STATUS";
  const std::string path = ToolFile();
  const Row rows[] = {
      {{"status", "locate"}, 0, status + "\n"},
      {{"status", "installed", "APP"}, 0, "False\n"},
      {{"status", "register", "APP"}, 0, ""},
      {{"status", "running", "app"}, 0, "True\n"},
      {{"status", "installed", "APP"}, 0, "True\n"},
      {{"status", "run-path", "APP"}, 0, path + "\n"},
      {{"status", "register-info", "APP", "ID", "two words"}, 0, ""},
      {{"status", "info", "APP", "id"}, 0, "two words\n"},
      {{"--raw", "status", "info", "APP", "id"}, 0, "two words"},
      {{"status", "local-id"}, 0, "\n"},
      {{"status", "run-time", "APP"}, 0, "\n"},
      {{"status", "run-date", "APP"}, 0, "\n"},
      {{"status", "ensure-running", "APP", "3"}, 0, ""},
      {{"status", "unregister", "APP"}, 0, ""},
      {{"status", "running", "APP"}, 0, "False\n"},
      {{"status", "run", "APP", "x"}, 2, ""},
      {{"status", "run", "APP"}, 2, ""},
      {{"status", "ensure-running", "APP", "99999999999"}, 2, ""},
      {{"status", "ensure-running", "APP", "1", "--timeout"}, 2, ""},
      {{"status", "ensure-running", "APP", "1", "--timeout", "-1"}, 2, ""},
      {{"status", "ensure-running", "APP", "1", "--timeout", "1.5"}, 2, ""},
      {{"status", "ensure-running", "APP", "1", "--wait", "5"}, 2, ""},
      {{"status", "register", "A\rPP"}, 2, ""},
      {{"status", "register-info", "APP", "ID", "x\r\nAPP path=Z:\\bin\\evil"}, 2, ""},
      {{"status", "unregister", "APP\r"}, 2, ""},
  };
  for (const Row& row : rows) {
    const std::string words = ::testing::PrintToString(row.arguments);
    const ToolResult result = RunTool(row.arguments);
    EXPECT_EQ(result.status, row.exitStatus) << words;
    EXPECT_EQ(result.out, row.output) << words;
  }
  // The commands share the databank with this process.
  EXPECT_EQ(RetrieveAdditionalInfo("APP", "ID"), "two words");
  EXPECT_EQ(Query(StatusDatabank(), "A"), "");
  EXPECT_EQ(Query(StatusDatabank(), "APP path"), path);
}

TEST_F(StatusProcessTest, WritesThatDidNotTakeEffectExitOneWithTheReason) {
  // The status databank's name names a folder, so no write can take effect.
  const std::string status = world.TempText() + "\\STATUS";
  ::mkdir(world.InTemp("STATUS").c_str(), 0700);
  struct Row {
    std::vector<std::string> arguments;
    std::string command;  // as the stderr line names it
  };
  const Row rows[] = {
      {{"status", "register", "APP"}, "status register APP"},
      {{"status", "register-info", "APP", "ID", "x"}, "status register-info APP"},
      {{"status", "unregister", "APP"}, "status unregister APP"},
  };
  for (const Row& row : rows) {
    const ToolResult result = RunTool(row.arguments);
    EXPECT_EQ(result.status, 1) << row.command;
    EXPECT_EQ(result.err.rfind("nuvik: " + row.command + ": ", 0), 0u) << result.err;
    EXPECT_NE(result.err.find(status), std::string::npos) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  }
  // No FileLoc can be written where the drive's folder is a file: the
  // default is printed, and that it was not recorded is said.
  std::filesystem::remove_all(world.drives + "/c");
  TempWorld::Write(world.drives + "/c", "");
  const ToolResult located = RunTool({"status", "locate"});
  EXPECT_EQ(located.status, 1);
  EXPECT_EQ(located.out, status + "\n");
  EXPECT_EQ(located.err.rfind("nuvik: status locate: not recorded in C:\\FileLoc: ", 0), 0u) << located.err;
}

TEST_F(StatusProcessTest, EnsureRunningSaysWhatItStartsAndWaitsForAndWhenItGivesUp) {
  const std::string status = world.TempText() + "\\STATUS";
  const std::string program = DriveText(std::filesystem::canonical("/bin/true").string());
  struct Row {
    const char* name;
    std::string path;  // APP's registered command; "" for none
    std::vector<std::string> arguments;
    int exitStatus;
    std::string err;
  };
  const Row rows[] = {
      {"not installed", "", {"1"}, 0,
       "nuvik: [APP] is not installed (no path in the STATUS databank [" + status + "]); nothing started\n"},
      {"a program that never registers", program, {"1", "--timeout", "2"}, 1,
       "nuvik: started [APP]: " + program + "\n"
       "nuvik: waiting for [APP] to register as running in the STATUS databank [" + status +
           "] (at most 2 seconds)...\n"
       "nuvik: status ensure-running APP: [APP] did not register as running within 2 seconds\n"},
      {"no time to wait", program, {"1", "--timeout", "0"}, 1,
       "nuvik: started [APP]: " + program + "\n"
       "nuvik: status ensure-running APP: [APP] did not register as running within 0 seconds\n"},
      {"a program that cannot be executed", "Z:\\no\\such\\program --flag", {"1"}, 1,
       "nuvik: status ensure-running APP: cannot start [Z:\\no\\such\\program --flag]: "
       "no such file or directory\n"},
      {"a program that registers", DriveText(NUVIK_REGISTERING_APP_PATH), {"1", "--timeout", "60"}, 0,
       "nuvik: started [APP]: " + DriveText(NUVIK_REGISTERING_APP_PATH) + "\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_TRUE(Done(Set(StatusDatabank(), "APP path", row.path)));
    EXPECT_TRUE(Done(Set(StatusDatabank(), "APP running", "No")));
    std::vector<std::string> arguments = {"status", "ensure-running", "APP"};
    arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
    const ToolResult result = RunTool(arguments);
    EXPECT_EQ(result.status, row.exitStatus);
    EXPECT_EQ(result.out, "");
    // A program that registers may take more than a second to do so.
    std::string err = result.err;
    if (row.exitStatus == 0 && !row.path.empty()) {
      const std::size_t waiting = err.find("nuvik: waiting for [APP]");
      if (waiting != std::string::npos) err.erase(waiting, err.find('\n', waiting) + 1 - waiting);
    }
    EXPECT_EQ(err, row.err);
  }
  // `run` fails alike for a program that cannot be executed.
  ASSERT_TRUE(Done(Set(StatusDatabank(), "APP path", "Z:\\no\\such\\program")));
  const ToolResult run = RunTool({"status", "run", "APP", "1"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "nuvik: status run APP: cannot start [Z:\\no\\such\\program]: no such file or directory\n");
}

TEST_F(StatusProcessTest, LoggedCommandsWriteTheirLines) {
  ASSERT_TRUE(Done(Set(StatusDatabank(), "APP path", "Z:\\bin\\app")));
  ASSERT_TRUE(Done(Set(StatusDatabank(), "APP running", "Yes")));
  ASSERT_EQ(RunTool({"--log", "status", "status", "ensure-running", "APP", "1"}).status, 0);
  EXPECT_EQ(StatusMessages(), (std::vector<std::string>{
                                  "Located STATUS databank in [" + world.TempText() + "\\STATUS]",
                                  "",
                                  "Supposed to make sure [APP] is running...",
                                  "Determined if [APP] is installed as [True]",
                                  "Determined if [APP] is running as [True]",
                                  " App now running!",
                              }));
}

// --- a running program's proof of life ---

// The process ids the long-running helper wrote to its start file.
std::vector<int> StartedPids(const std::string& native) {
  std::istringstream lines(TempWorld::Read(native));
  std::vector<int> pids;
  for (int pid; lines >> pid;) pids.push_back(pid);
  return pids;
}

// Kills a helper this test started and waits until it is gone.
void KillHard(int pid) {
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (::kill(pid, 0) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

class LivenessTest : public StatusProcessTest {
 protected:
  LivenessTest() : starts(world.InRun("starts")) {
    EXPECT_TRUE(Done(Set(StatusDatabank(), "APP path",
                         "\"" + DriveText(NUVIK_REGISTERING_APP_PATH) + "\" --stay " + starts)));
    EXPECT_TRUE(Done(Set(StatusDatabank(), "APP running", "No")));
  }
  ~LivenessTest() override {
    for (int pid : StartedPids(starts)) ::kill(pid, SIGKILL);
  }
  ToolResult EnsureRunning() { return RunTool({"status", "ensure-running", "APP", "1", "--timeout", "60"}); }
  std::string Running() { return RunTool({"status", "running", "APP"}).out; }

  const std::string starts;  // one line per start of the helper
};

// kill -9 leaves "Yes" in the databank, as the family's programs always
// have; the proof it held is gone, so the registry reads it as not running
// and starts it again, the way it ran.
TEST_F(LivenessTest, AProgramKilledHardIsNotRunningAndIsStartedAgain) {
  ASSERT_EQ(EnsureRunning().status, 0);
  ASSERT_EQ(StartedPids(starts).size(), 1u);
  EXPECT_EQ(Running(), "True\n");

  KillHard(StartedPids(starts)[0]);
  EXPECT_EQ(Query(StatusDatabank(), "APP running"), "Yes") << "the databank is as it was";
  EXPECT_EQ(Running(), "False\n");
  const ToolResult again = EnsureRunning();
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.err.find("--stay"), std::string::npos) << "started as it ran: " << again.err;
  ASSERT_EQ(StartedPids(starts).size(), 2u);
  EXPECT_EQ(Running(), "True\n");

  // A registration made for another (no proof) reads as it says, also
  // where a dead program left its file.
  KillHard(StartedPids(starts)[1]);
  EXPECT_EQ(Running(), "False\n");
  ASSERT_EQ(RunTool({"status", "register", "APP"}).status, 0);
  EXPECT_EQ(Running(), "True\n");
  ASSERT_EQ(RunTool({"status", "unregister", "APP"}).status, 0);
  EXPECT_EQ(Running(), "False\n");
}

// Two callers at once: the second waits for the first start and finds it
// running.
TEST_F(LivenessTest, TwoEnsureRunningAtOnceStartOneProgram) {
  ToolResult first, second;
  std::thread other([&] { second = EnsureRunning(); });
  first = EnsureRunning();
  other.join();
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(StartedPids(starts).size(), 1u);
  EXPECT_EQ(Running(), "True\n");
}

}  // namespace
}  // namespace nuvik::testing
