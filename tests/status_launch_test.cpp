// Whether an application is installed or runs, starting it, and the wait of
// EnsureRunning, against the host double.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>

#include "host/host_wrapper.h"
#include "status/pause.h"
#include "status_test_helpers.h"

namespace nuvik::testing {
namespace {

class StatusLaunchTest : public ::testing::Test {
 protected:
  StatusLaunchTest() {
    SetClock(world.host, kClock);
    Shared().StatusLogOn = true;
    LocateStatusDatabank();
    // From here on the log shows only what a test does.
    world.host.Delete(world.RunText() + "\\STATUS.log");
  }
  std::string StatusFile() const { return world.InTemp("STATUS"); }
  std::string StatusText() const { return world.TempText() + "\\STATUS"; }
  std::vector<std::string> StatusLog() const { return FileLines(world.InRun("STATUS.log")); }
  void Install(const std::string& path, const std::string& running) {
    TempWorld::Write(StatusFile(), "APP path=" + path + "\r\nAPP running=" + running + "\r\n");
    ::chmod(StatusFile().c_str(), 0644);
  }

  TempWorld world;
};

TEST_F(StatusLaunchTest, RunningMeansYesInAnyCaseWithBlanks) {
  struct Row {
    const char* stored;  // nullptr: no property
    bool running;
  };
  const Row rows[] = {
      {"Yes", true},  {"YES", true},  {"yes", true},   {"yEs", true}, {"  yeS  ", true},
      {"No", false},  {"Yess", false}, {"Y es", false}, {"1", false},  {"", false},
      {nullptr, false},
  };
  for (const Row& row : rows) {
    std::string databank = "APP path=x\r\n";
    if (row.stored) databank += std::string("APP running=") + row.stored + "\r\n";
    TempWorld::Write(StatusFile(), databank);
    EXPECT_EQ(IsRunning("app"), row.running) << (row.stored ? row.stored : "(missing)");
  }
  EXPECT_EQ(StatusLog().front(), kStamp + "Determined if [app] is running as [True]");
  EXPECT_EQ(StatusLog().back(), kStamp + "Determined if [app] is running as [False]");
}

TEST_F(StatusLaunchTest, InstalledMeansANonBlankPath) {
  TempWorld::Write(StatusFile(), "APP path=   \r\nOTHER path=Z:\\bin\\other\r\n");
  EXPECT_FALSE(IsInstalled("APP"));
  EXPECT_TRUE(IsInstalled("other"));
  EXPECT_FALSE(IsInstalled("MISSING"));
  EXPECT_EQ(StatusLog(), (std::vector<std::string>{
                             kStamp + "Determined if [APP] is installed as [False]",
                             kStamp + "Determined if [other] is installed as [True]",
                             kStamp + "Determined if [MISSING] is installed as [False]",
                         }));
}

TEST_F(StatusLaunchTest, RunApplicationStartsTheStoredCommandWithItsStyle) {
  const std::string command = "\"Z:\\opt\\my app\\app\" --flag \"two words\"";
  Install(command, "No");
  RunApplication("APP", 6);
  RunApplication("app", -1);
  EXPECT_EQ(world.host.started,
            (std::vector<std::pair<std::string, int>>{{command, 6}, {command, -1}}));
  EXPECT_EQ(StatusLog(), (std::vector<std::string>{
                             kStamp + "Running application [APP] (path is [" + command +
                                 "]) in state [6]",
                             kStamp + "Running application [app] (path is [" + command +
                                 "]) in state [-1]",
                         }));
}

TEST_F(StatusLaunchTest, FailedStartAndMissingCommandStillLog) {
  world.host.startSucceeds = false;
  Install("Z:\\nowhere\\app", "No");
  RunApplication("APP", 1);
  RunApplication("NONE", 0);
  // Nothing to start for an application without a path.
  EXPECT_EQ(world.host.started.size(), 1u);
  EXPECT_EQ(StatusLog(), (std::vector<std::string>{
                             kStamp + "Running application [APP] (path is [Z:\\nowhere\\app]) "
                                      "in state [1]",
                             kStamp + "Running application [NONE] (path is []) in state [0]",
                         }));
}

// Reports another owner for the status databank, or no status at all.
class StatusOverride : public HostWrapper {
 public:
  using HostWrapper::HostWrapper;
  std::function<std::optional<FileStatus>(std::optional<FileStatus>)> change;
  std::optional<FileStatus> Status(const std::string& path) override {
    return change(target_.Status(path));
  }
};

TEST_F(StatusLaunchTest, CommandsOnlyComeFromADatabankNoOtherUserCanWrite) {
  struct Row {
    const char* name;
    mode_t mode;
    std::function<std::optional<FileStatus>(std::optional<FileStatus>)> change;
    std::string refusal;  // "" when the command is started
  };
  const std::string databank = "the STATUS databank [" + StatusText() + "]";
  auto same = [](std::optional<FileStatus> s) { return s; };
  const Row rows[] = {
      {"owner only", 0600, same, ""},
      {"readable by all", 0644, same, ""},
      {"group writable", 0664, same, databank + " can be written by other users"},
      {"world writable", 0646, same, databank + " can be written by other users"},
      {"another owner", 0644,
       [](std::optional<FileStatus> s) {
         s->owner = static_cast<std::uint32_t>(::getuid()) + 1;
         return s;
       },
       databank + " belongs to another user"},
      {"status unknown", 0644, [](std::optional<FileStatus>) { return std::optional<FileStatus>(); },
       "cannot check who may write " + databank},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Install("Z:\\bin\\app", "No");
    ::chmod(StatusFile().c_str(), row.mode);
    world.host.started.clear();
    world.host.Delete(world.RunText() + "\\STATUS.log");
    StatusOverride host(world.host);
    host.change = row.change;
    {
      ScopedHost scoped(host);
      RunApplication("APP", 1);
    }
    SetHost(&world.host);
    std::vector<std::string> expected;
    if (!row.refusal.empty())
      expected.push_back(kStamp + "Refused to start application [APP]: " + row.refusal);
    expected.push_back(kStamp + "Running application [APP] (path is [Z:\\bin\\app]) in state [1]");
    EXPECT_EQ(StatusLog(), expected);
    EXPECT_EQ(world.host.started.size(), row.refusal.empty() ? 1u : 0u);
  }
}

TEST_F(StatusLaunchTest, EnsureRunningWaitsPauseByPauseUntilTheAppRegisters) {
  Install("Z:\\bin\\app", "No");
  LetPumpAdvanceClock(world.host);
  auto advance = world.host.pump;
  world.host.pump = [&](int maxWaitMs) {
    advance(maxWaitMs);
    // The application registers during the second pause.
    if (world.host.pumpCalls == 2) Set(StatusDatabank(), "APP running", "Yes");
  };
  EnsureRunning("APP", 4);
  EXPECT_EQ(world.host.started, (std::vector<std::pair<std::string, int>>{{"Z:\\bin\\app", 4}}));
  // Each pause from a whole second lasts one pump call and one second.
  EXPECT_EQ(world.host.pumpCalls, 2);
  const std::string later1 = "03-07-2024 13:05:10| ", later2 = "03-07-2024 13:05:11| ";
  EXPECT_EQ(StatusLog(), (std::vector<std::string>{
                             kStamp + "Supposed to make sure [APP] is running...",
                             kStamp + "Determined if [APP] is installed as [True]",
                             kStamp + "Determined if [APP] is running as [False]",
                             kStamp + " App found not to be running",
                             kStamp + "Running application [APP] (path is [Z:\\bin\\app]) "
                                      "in state [4]",
                             kStamp + "Determined if [APP] is running as [False]",
                             kStamp + " App not yet running, waiting...",
                             later1 + "Determined if [APP] is running as [False]",
                             later2 + "Determined if [APP] is running as [True]",
                             later2 + " App now running!",
                         }));
}

// Registers the application the moment it is started.
class RegisteringStart : public HostWrapper {
 public:
  using HostWrapper::HostWrapper;
  Result StartProgram(const std::string& command, int style) override {
    Set(StatusDatabank(), "APP running", "Yes");
    return target_.StartProgram(command, style);
  }
};

TEST_F(StatusLaunchTest, EnsureRunningShortPaths) {
  const std::string supposed = kStamp + "Supposed to make sure [APP] is running...";
  const std::string installed = kStamp + "Determined if [APP] is installed as [True]";
  const std::string nowRunning = kStamp + " App now running!";
  {
    SCOPED_TRACE("already running");
    Install("Z:\\bin\\app", " yes");
    EnsureRunning("APP", 1);
    EXPECT_EQ(StatusLog(), (std::vector<std::string>{
                               supposed, installed,
                               kStamp + "Determined if [APP] is running as [True]", nowRunning}));
  }
  {
    SCOPED_TRACE("not installed");
    world.host.Delete(world.RunText() + "\\STATUS.log");
    TempWorld::Write(StatusFile(), "APP running=No\r\n");
    EnsureRunning("APP", 1);
    EXPECT_EQ(StatusLog(), (std::vector<std::string>{
                               supposed, kStamp + "Determined if [APP] is installed as [False]",
                               kStamp + " App not installed"}));
  }
  {
    SCOPED_TRACE("registered by the test after the start");
    world.host.Delete(world.RunText() + "\\STATUS.log");
    Install("Z:\\bin\\app", "No");
    RegisteringStart host(world.host);
    {
      ScopedHost scoped(host);
      EnsureRunning("APP", 1);
    }
    SetHost(&world.host);
    EXPECT_EQ(StatusLog(),
              (std::vector<std::string>{
                  supposed, installed, kStamp + "Determined if [APP] is running as [False]",
                  kStamp + " App found not to be running",
                  kStamp + "Running application [APP] (path is [Z:\\bin\\app]) in state [1]",
                  kStamp + "Determined if [APP] is running as [True]", nowRunning}));
  }
  EXPECT_EQ(world.host.started.size(), 1u);
  EXPECT_EQ(world.host.pumpCalls, 0);
}

TEST(StatusPauseTest, EndsAtTheFirstReadingASecondFromTheRoundedMark) {
  struct Row {
    const char* name;
    std::vector<float> clocks;     // the readings the pause takes, in order
    std::vector<int> waits;        // what each pump call may wait, in ms
  };
  const Row rows[] = {
      // mark 10: ends at 11.0
      {"10.2", {10.2f, 10.5f, 10.9990234375f, 11.0f}, {800, 500, 1}},
      // mark 10 (a half goes to even): ends at 11.0, half a second later
      {"10.5", {10.5f, 10.75f, 11.0f}, {500, 250}},
      // mark 12: ends at 13.0, one and a half seconds later; 11.0 is too near
      {"11.5", {11.5f, 12.0f, 12.5f, 13.0f}, {1500, 1000, 500}},
      // a late reading ends it too
      {"11.5 late", {11.5f, 14.25f}, {1500}},
      // mark 86400, which the clock never reaches: midnight ends it
      {"last half second", {86399.75f, 86399.875f, 86399.9921875f, 0.0f}, {250, 125, 8}},
      // mark 86399: midnight also comes first
      {"before it", {86399.25f, 86399.75f, 0.25f}, {750, 250}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempWorld world;
    world.host.clocks = row.clocks;
    world.host.clocks.push_back(-1.0f);  // the reading after the pause
    std::vector<int> waits;
    world.host.pump = [&](int maxWaitMs) { waits.push_back(maxWaitMs); };
    PauseAboutOneSecond();
    EXPECT_EQ(waits, row.waits);
    EXPECT_EQ(world.host.Now().clock, -1.0f);
  }
}

}  // namespace
}  // namespace nuvik::testing
