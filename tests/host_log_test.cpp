// The log writers, the path rule of log and interface files, and the resets.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>
#include <string>
#include <vector>

#include "host/log.h"
#include "host/paths.h"
#include "host/state.h"
#include "support/temp_world.h"
#include "support/tool.h"

namespace nuvik {
namespace {

using testing::TempWorld;

constexpr const char* kStamp = "12-13-2026 10:00:00.25";

class LogTest : public ::testing::Test {
 protected:
  LogTest() { world.host.fixedTime = LocalTime{2026, 12, 13, 10, 0, 0, 36000.25f}; }
  std::string Run(const std::string& name) { return TempWorld::Read(world.InRun(name)); }
  TempWorld world;
};

TEST_F(LogTest, WriteLogAppendsOneStampedLine) {
  WriteLog("IRC", "hello");
  WriteLog("IRC", "");
  WriteLog("IRC", "a\r\nb");
  EXPECT_EQ(Run("IRC.log"), std::string(kStamp) + "| hello\r\n" + kStamp + "| \r\n" + kStamp +
                                "| a\r\nb\r\n");
}

TEST_F(LogTest, AWholeSecondHasNoFraction) {
  world.host.fixedTime->clock = 36000.0f;
  WriteLog("IRC", "x");
  EXPECT_EQ(Run("IRC.log"), "12-13-2026 10:00:00| x\r\n");
}

TEST_F(LogTest, LogNamesBecomePaths) {
  const std::string t = world.TempText();
  struct {
    std::string name;
    std::string native;
  } cases[] = {
      {"IRC", world.InRun("IRC.log")},
      {"STATUS.log", world.InRun("STATUS.log")},
      {"CFP_use.log", world.InRun("CFP_use.log")},
      {t + R"(\mine)", world.InTemp("mine.log")},
      {t + R"(\mine.txt)", world.InTemp("mine.txt")},
  };
  for (const auto& c : cases) {
    WriteLog(c.name, "m");
    EXPECT_EQ(TempWorld::Read(c.native), std::string(kStamp) + "| m\r\n") << c.name;
  }
}

TEST_F(LogTest, ADotInAFolderNameDoesNotStopTheLogExtension) {
  std::string dotted = world.root + "/home/.local/bin";
  TempWorld::Write(dotted + "/keep", "");
  world.host.runDirectory = DriveText(dotted);
  WriteLog("IRC", "m");
  EXPECT_TRUE(TempWorld::FileExists(dotted + "/IRC.log"));
}

TEST_F(LogTest, LogFilesAreReadableByTheirOwnerOnly) {
  WriteLog("IRC", "private");
  WriteDatabankLog("private");
  for (const char* name : {"IRC.log", "Database_IO.log"}) {
    struct stat st;
    ASSERT_EQ(::stat(world.InRun(name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
  }
}

TEST_F(LogTest, DatabankLogHasAFixedPath) {
  WriteDatabankLog("Database x serial 0 Query [k] ==>> []");
  EXPECT_EQ(Run("Database_IO.log"), std::string(kStamp) + "| Database x serial 0 Query [k] ==>> []\r\n");
}

TEST_F(LogTest, AnUnwritableLogLosesTheLineQuietly) {
  world.host.failOpen = [](const std::string&, OpenMode) { return true; };
  WriteLog("IRC", "lost");
  WriteDatabankLog("lost");
  EXPECT_FALSE(TempWorld::FileExists(world.InRun("IRC.log")));
}

TEST_F(LogTest, InterfaceTempDirComesFromTheEnvironmentInOrder) {
  struct {
    std::map<std::string, std::string> environment;
    std::string dir;
  } cases[] = {
      {{{"NUVIK", "/n"}, {"TEMP", "/t"}, {"TMP", "/m"}}, R"(Z:\n)"},
      {{{"TEMP", "/t/"}, {"TMP", "/m"}}, R"(Z:\t\)"},
      {{{"TMP", R"(D:\m)"}}, R"(D:\m)"},
      {{}, world.RunText()},
  };
  for (const auto& c : cases) {
    world.host.environment = c.environment;
    InitInterfaceAccess();
    EXPECT_EQ(Shared().InterfaceTempDir, c.dir);
  }
  EXPECT_FALSE(TempWorld::FileExists(world.InRun("CFP_use.log"))) << "the switch is off";
}

TEST_F(LogTest, InitInterfaceAccessWritesItsStartLinesWhenTheSwitchIsOn) {
  Shared().InterfaceLogOn = true;
  InitInterfaceAccess();
  EXPECT_EQ(Run("CFP_use.log"), std::string(kStamp) +
                                    "| Innitialized interface file access with tempdir [" +
                                    world.TempText() + "]\r\n" + kStamp + "|    \r\n");
}

TEST_F(LogTest, ResolveInterfacePath) {
  EXPECT_EQ(ResolveInterfacePath("a.POF"), world.RunText() + R"(\a.POF)");
  EXPECT_EQ(Shared().InterfaceTempDir, world.TempText()) << "resolving initialises access";
  EXPECT_EQ(ResolveInterfacePath(R"(C:\x)"), R"(C:\x)");
  EXPECT_EQ(ResolveInterfacePath(R"(\C:x)"), R"(\C:x)") << "no databank temp dir yet";
  Shared().DatabankTempDir = R"(Z:\tmp)";
  EXPECT_EQ(ResolveInterfacePath(R"(\C:x)"), R"(Z:\tmp\C:x)");
  world.host.runDirectory = R"(\\share\run)";
  EXPECT_EQ(ResolveInterfacePath("a"), R"(Z:\tmp\\share\run\a)");
}

TEST_F(LogTest, KeepingResetRotatesOneGeneration) {
  TempWorld::Write(world.InRun("Database_IO.log"), "run 2\r\n");
  TempWorld::Write(world.InRun("Database_IO.log.x"), "run 1\r\n");
  ResetDatabankLog(true);
  EXPECT_TRUE(Shared().DatabankLogOn);
  EXPECT_EQ(Run("Database_IO.log.x"), "run 2\r\n");
  EXPECT_FALSE(TempWorld::FileExists(world.InRun("Database_IO.log")));
  // A second keeping reset in the same run moves this run's lines on.
  WriteDatabankLog("run 3");
  ResetDatabankLog(true);
  EXPECT_EQ(Run("Database_IO.log.x"), std::string(kStamp) + "| run 3\r\n");
}

TEST_F(LogTest, KeepingResetWithoutALogLeavesNoCopy) {
  TempWorld::Write(world.InRun("CFP_use.log.x"), "old\r\n");
  ResetInterfaceLog(true);
  EXPECT_FALSE(TempWorld::FileExists(world.InRun("CFP_use.log.x")));
  EXPECT_TRUE(Shared().InterfaceLogOn);
}

TEST_F(LogTest, DeletingResetLeavesTheCopyAlone) {
  TempWorld::Write(world.InRun("STATUS.log"), "now\r\n");
  TempWorld::Write(world.InRun("STATUS.log.x"), "before\r\n");
  ResetStatusLog(false);
  EXPECT_FALSE(TempWorld::FileExists(world.InRun("STATUS.log")));
  EXPECT_EQ(Run("STATUS.log.x"), "before\r\n");
  EXPECT_TRUE(Shared().StatusLogOn);
}

TEST_F(LogTest, ACopyThatCannotBeDeletedKeepsTheLogInPlace) {
  TempWorld::Write(world.InRun("Console_use.log"), "now\r\n");
  TempWorld::Write(world.InRun("Console_use.log.x"), "before\r\n");
  world.host.failDelete = [](const std::string&) { return true; };
  ResetConsoleLog(true);
  EXPECT_EQ(Run("Console_use.log"), "now\r\n");
  EXPECT_EQ(Run("Console_use.log.x"), "before\r\n");
  EXPECT_TRUE(Shared().ConsoleLogOn);
}

TEST(LogTool, WritesExactlyOneLineToTheRunDirectory) {
  TempWorld w;
  const testing::ToolResult result = testing::RunTool({"log", "write", "IRC", "hello"});
  ASSERT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  std::string log = TempWorld::Read(w.InRun("IRC.log"));
  // MM-DD-YYYY HH:MM:SS, an optional fraction, "| hello", CR LF.
  EXPECT_TRUE(std::regex_match(log, std::regex(R"(\d\d-\d\d-\d{4} \d\d:\d\d:\d\d(\.\d+)?\| hello\r\n)")))
      << log;
}

TEST(LogTool, UsageErrorsExitTwo) {
  const std::vector<std::vector<std::string>> usages = {
      {}, {"log"}, {"log", "write", "IRC"}, {"log", "reset", "data", "maybe"}, {"nope", "x"},
      {"--log", "bogus", "log", "init"}, {"--frob"}};
  for (const std::vector<std::string>& words : usages)
    EXPECT_EQ(testing::RunTool(words).status, 2) << ::testing::PrintToString(words);
  const testing::ToolResult help = testing::RunTool({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("log write NAME MESSAGE"), std::string::npos);
}

}  // namespace
}  // namespace nuvik
