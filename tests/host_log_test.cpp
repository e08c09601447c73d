// The log writers, the path rule of log and interface files, and the resets.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include <regex>
#include <string>
#include <vector>

#include "host/log.h"
#include "host/paths.h"
#include "host/state.h"
#include "support/done.h"
#include "support/temp_world.h"
#include "support/tool.h"

namespace nuvik {
namespace {

using testing::Done;
using testing::HostCall;
using testing::TempWorld;

// The fixture's clock of 36000.25 seconds past midnight is 10 × 3600 = 36000, so the time reads
// 10:00:00 and the 0.25 is the fraction.
constexpr const char* kStamp = "12-13-2026 10:00:00.25";

class LogTest : public ::testing::Test {
 protected:
  // Each test gets a fresh TempWorld whose host always reports this fixed time, so every stamp
  // equals kStamp.
  LogTest() { world.host.fixedTime = LocalTime{2026, 12, 13, 10, 0, 0, 36000.25f}; }
  // Reads a file by its name in the run directory.
  std::string Run(const std::string& name) { return TempWorld::Read(world.InRun(name)); }
  TempWorld world;
};

TEST_F(LogTest, WriteLogAppendsOneStampedLine) {
  ASSERT_TRUE(Done(WriteLog("IRC", "hello")));
  ASSERT_TRUE(Done(WriteLog("IRC", "")));
  // A CR LF inside the message is written as it is, then the line gets its own CR LF; an empty
  // message still gets the stamp and the bar and blank.
  ASSERT_TRUE(Done(WriteLog("IRC", "a\r\nb")));
  EXPECT_EQ(Run("IRC.log"), std::string(kStamp) + "| hello\r\n" + kStamp + "| \r\n" + kStamp +
                                "| a\r\nb\r\n");
}

// Lines stamped one by one and appended together give the bytes of one
// WriteLog call each, in one write, under the same rules of privacy.
TEST_F(LogTest, SeveralStampedLinesGoInOneWriteAsSeparateCallsWouldWriteThem) {
  ASSERT_TRUE(Done(WriteLog("IRC", "hello")));
  ASSERT_TRUE(Done(WriteLog("IRC", "")));
  ASSERT_TRUE(Done(WriteLog("IRC", "a\r\nb")));
  const std::string oneByOne = Run("IRC.log");
  std::filesystem::remove(world.InRun("IRC.log"));
  // The log is made again empty and open to all, so the check below shows WriteLogLines makes it
  // 0600.
  TempWorld::Write(world.InRun("IRC.log"), "");
  ::chmod(world.InRun("IRC.log").c_str(), 0666);

  int writes = 0;
  // The hook only counts writes to the log; returning 0 lets every call succeed.
  world.host.fail = [&](HostCall call, const std::string& path, const std::string&) {
    if (call == HostCall::Write && path.ends_with("IRC.log")) ++writes;
    return 0;
  };
  EXPECT_EQ(LogStamp(), std::string(kStamp) + "| ");
  EXPECT_TRUE(WriteLogLines("IRC", {LogLine("hello"), LogLine(""), LogLine("a\r\nb")}));
  // An empty list succeeds and adds no write, as the count of 1 below shows.
  EXPECT_TRUE(WriteLogLines("IRC", {}));
  EXPECT_EQ(Run("IRC.log"), oneByOne);
  EXPECT_EQ(writes, 1);
  struct stat st;
  ASSERT_EQ(::stat(world.InRun("IRC.log").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A module's lines are written only while its switch is on.
  const std::string before = Run("CFP_use.log");
  // With the interface switch off, ModuleLogLines leaves CFP_use.log as it was.
  Shared().InterfaceLogOn = false;
  ModuleLogLines(ModuleLogName::Interface, {LogLine("off")});
  EXPECT_EQ(Run("CFP_use.log"), before);
  Shared().InterfaceLogOn = true;
  ModuleLogLines(ModuleLogName::Interface, {LogLine("on"), LogLine("too")});
  EXPECT_EQ(Run("CFP_use.log"), before + kStamp + "| on\r\n" + kStamp + "| too\r\n");
}

TEST_F(LogTest, AWholeSecondHasNoFraction) {
  // A clock of exactly 36000.0 leaves no fraction at all, not even .0.
  world.host.fixedTime->clock = 36000.0f;
  ASSERT_TRUE(Done(WriteLog("IRC", "x")));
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
    EXPECT_TRUE(Done(WriteLog(c.name, "m")));
    EXPECT_EQ(TempWorld::Read(c.native), std::string(kStamp) + "| m\r\n") << c.name;
  }
}

TEST_F(LogTest, ADotInAFolderNameDoesNotStopTheLogExtension) {
  std::string dotted = world.root + "/home/.local/bin";
  // Writing keep creates the folder; the dot in .local belongs to a folder, so IRC still gets
  // .log.
  TempWorld::Write(dotted + "/keep", "");
  world.host.runDirectory = DriveText(dotted);
  ASSERT_TRUE(Done(WriteLog("IRC", "m")));
  EXPECT_TRUE(TempWorld::FileExists(dotted + "/IRC.log"));
}

TEST_F(LogTest, LogFilesAreReadableByTheirOwnerOnly) {
  ASSERT_TRUE(Done(WriteLog("IRC", "private")));
  ASSERT_TRUE(Done(WriteDatabankLog("private")));
  for (const char* name : {"IRC.log", "Database_IO.log"}) {
    struct stat st;
    ASSERT_EQ(::stat(world.InRun(name).c_str(), &st), 0);
    // Both the named log and the databank log are made 0600.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
  }
}

TEST_F(LogTest, DatabankLogHasAFixedPath) {
  ASSERT_TRUE(Done(WriteDatabankLog("Database x serial 0 Query [k] ==>> []")));
  EXPECT_EQ(Run("Database_IO.log"), std::string(kStamp) + "| Database x serial 0 Query [k] ==>> []\r\n");
}

TEST_F(LogTest, ALineThatCannotBeWrittenIsReportedWithItsReason) {
  struct {
    const char* name;
    HostCall call;
    int error;
    const char* reason;
  } cases[] = {
      {"open", HostCall::Open, EACCES, "permission denied"},
      {"write", HostCall::Write, ENOSPC, "no space left on device"},
      // Buffered writes often meet a full disk only when the file is closed.
      {"close", HostCall::Close, EDQUOT, "disk quota exceeded"},
  };
  for (const auto& c : cases) {
    world.host.fail = [&c](HostCall call, const std::string&, const std::string&) {
      // The hook returns the case's error number for the matching call only, so each case fails
      // one step.
      return call == c.call ? c.error : 0;
    };
    const Result logged = WriteLog("IRC", "lost");
    EXPECT_FALSE(logged) << c.name;
    // The reason carries the system's text for that error number.
    EXPECT_NE(logged.Reason().find(c.reason), std::string::npos) << c.name << ": " << logged.Reason();
    EXPECT_FALSE(WriteDatabankLog("lost")) << c.name;
  }
  // With the hook cleared, the same write succeeds again.
  world.host.fail = nullptr;
  EXPECT_TRUE(WriteLog("IRC", "kept"));
}

TEST_F(LogTest, ALogIsMadePrivateAndNeverReachedThroughALinkOrASpecialFile) {
  // A log left readable by all is closed to others at the next line.
  TempWorld::Write(world.InRun("IRC.log"), "old\r\n");
  ::chmod(world.InRun("IRC.log").c_str(), 0666);
  // An existing 0666 log is tightened to 0600 on the next line written.
  ASSERT_TRUE(WriteLog("IRC", "new"));
  struct stat st;
  ASSERT_EQ(::stat(world.InRun("IRC.log").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A link planted at the log's name would make the line land in its target.
  const std::string victim = world.InTemp("victim");
  TempWorld::Write(victim, "precious\r\n");
  std::filesystem::create_symlink(victim, world.InRun("STATUS.log"));
  // The reason names the drive text of the log and why it was refused.
  EXPECT_EQ(WriteLog("STATUS", "x").Reason(), "opening " + world.RunText() + R"(\STATUS.log: is a symbolic link)");
  // The link's target keeps its bytes.
  EXPECT_EQ(TempWorld::Read(victim), "precious\r\n");

  // A FIFO would hold the writer forever.
  ASSERT_EQ(::mkfifo(world.InRun("Console_use.log").c_str(), 0600), 0);
  EXPECT_NE(WriteLog("Console_use.log", "x").Reason().find("not a regular file"), std::string::npos);
}

TEST_F(LogTest, ALogAnotherUserOwnsIsNotWritten) {
  TempWorld::Write(world.InRun("IRC.log"), "theirs\r\n");
  // Only the host's idea of the user changes; the file on disk keeps its real owner.
  world.host.userId = world.host.UserId() + 1;  // the file's owner is now somebody else
  const Result logged = WriteLog("IRC", "mine");
  EXPECT_NE(logged.Reason().find("owned by another user"), std::string::npos) << logged.Reason();
  // The other user's log keeps its lines.
  EXPECT_EQ(Run("IRC.log"), "theirs\r\n");
}

TEST_F(LogTest, ATempFolderOthersCanWriteIsSwappedForThePrivateOne) {
  const std::string shared = world.root + "/shared";
  std::filesystem::create_directories(shared);
  ::chmod(shared.c_str(), 01777);  // as /tmp is
  // The private folder is the shared one plus nuvik- and the user's number.
  const std::string own = shared + "/nuvik-" + std::to_string(world.host.UserId());
  world.host.environment = std::map<std::string, std::string>{{"TEMP", shared}};
  Shared().InterfaceLogOn = true;
  // umask 0, so the 0700 checked below comes from the code.
  const mode_t before = ::umask(0);
  InitInterfaceAccess();
  ::umask(before);
  EXPECT_EQ(Shared().InterfaceTempDir, DriveText(own));
  struct stat st;
  // lstat, not stat, so a link at that name would not pass as a folder.
  ASSERT_EQ(::lstat(own.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // The log says why the shared folder was not used and which folder took its place.
  EXPECT_EQ(Run("CFP_use.log"),
            std::string(kStamp) + "| Temp folder [" + DriveText(shared) +
                "] can be written by others; using [" + DriveText(own) + "]\r\n" + kStamp +
                "| Innitialized interface file access with tempdir [" + DriveText(own) + "]\r\n" +
                kStamp + "|    \r\n");

  // A private folder that is not what it must be is not used at all.
  struct {
    const char* name;
    std::function<void()> plant;
  } attacks[] = {
      {"a link to another folder",
       [&] {
         std::filesystem::create_directories(world.root + "/elsewhere");
         std::filesystem::create_directory_symlink(world.root + "/elsewhere", own);
       }},
      {"open to others", [&] { std::filesystem::create_directory(own); ::chmod(own.c_str(), 0777); }},
      {"a file", [&] { TempWorld::Write(own, "x"); }},
  };
  // Each planted folder makes InterfaceTempDir fall back to the run directory.
  for (const auto& attack : attacks) {
    std::filesystem::remove_all(own);
    attack.plant();
    Shared().TrustedFolders.clear();  // a new process
    InitInterfaceAccess();
    EXPECT_EQ(Shared().InterfaceTempDir, world.RunText()) << attack.name;
  }
  std::filesystem::remove_all(own);
  // The host now reports another user's number, so the folder created next seems to belong to
  // somebody else.
  world.host.userId = world.host.UserId() + 1;  // somebody else made it
  std::filesystem::create_directory(own);
  Shared().TrustedFolders.clear();
  InitInterfaceAccess();
  EXPECT_EQ(Shared().InterfaceTempDir, world.RunText()) << "owned by another user";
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
  // NUVIK comes before TEMP, and TEMP before TMP; a trailing slash stays as a trailing backslash,
  // a drive text passes unchanged, and with none of them the run directory is used.
  for (const auto& c : cases) {
    world.host.environment = c.environment;
    InitInterfaceAccess();
    EXPECT_EQ(Shared().InterfaceTempDir, c.dir);
  }
  // The interface switch stays off here, so none of these calls writes CFP_use.log.
  EXPECT_FALSE(TempWorld::FileExists(world.InRun("CFP_use.log"))) << "the switch is off";
}

TEST_F(LogTest, InitInterfaceAccessWritesItsStartLinesWhenTheSwitchIsOn) {
  Shared().InterfaceLogOn = true;
  InitInterfaceAccess();
  // The fixture's environment makes the temp folder the interface temp dir named in the first
  // line.
  EXPECT_EQ(Run("CFP_use.log"), std::string(kStamp) +
                                    "| Innitialized interface file access with tempdir [" +
                                    world.TempText() + "]\r\n" + kStamp + "|    \r\n");
}

TEST_F(LogTest, ResolveInterfacePath) {
  // A bare name goes under the run directory.
  EXPECT_EQ(ResolveInterfacePath("a.POF"), world.RunText() + R"(\a.POF)");
  EXPECT_EQ(Shared().InterfaceTempDir, world.TempText()) << "resolving initialises access";
  EXPECT_EQ(ResolveInterfacePath(R"(C:\x)"), R"(C:\x)");
  // A name that starts with a backslash stays as given while no databank temp dir is set.
  EXPECT_EQ(ResolveInterfacePath(R"(\C:x)"), R"(\C:x)") << "no databank temp dir yet";
  Shared().DatabankTempDir = R"(Z:\tmp)";
  EXPECT_EQ(ResolveInterfacePath(R"(\C:x)"), R"(Z:\tmp\C:x)");
  world.host.runDirectory = R"(\\share\run)";
  // The run text \\share\run starts with a backslash, so the resolved \\share\run\a gets the
  // databank temp dir in front.
  EXPECT_EQ(ResolveInterfacePath("a"), R"(Z:\tmp\\share\run\a)");
}

TEST_F(LogTest, KeepingResetRotatesOneGeneration) {
  TempWorld::Write(world.InRun("Database_IO.log"), "run 2\r\n");
  TempWorld::Write(world.InRun("Database_IO.log.x"), "run 1\r\n");
  // A keeping reset moves the log onto .x, replacing the older copy, removes the log and turns the
  // switch on.
  ResetDatabankLog(true);
  EXPECT_TRUE(Shared().DatabankLogOn);
  EXPECT_EQ(Run("Database_IO.log.x"), "run 2\r\n");
  EXPECT_FALSE(TempWorld::FileExists(world.InRun("Database_IO.log")));
  // A second keeping reset in the same run moves this run's lines on.
  ASSERT_TRUE(Done(WriteDatabankLog("run 3")));
  // The second reset moves this run's only line onto .x.
  ResetDatabankLog(true);
  EXPECT_EQ(Run("Database_IO.log.x"), std::string(kStamp) + "| run 3\r\n");
}

TEST_F(LogTest, KeepingResetWithoutALogLeavesNoCopy) {
  TempWorld::Write(world.InRun("CFP_use.log.x"), "old\r\n");
  // With no log to keep, the old copy is deleted and no new one is made.
  ResetInterfaceLog(true);
  EXPECT_FALSE(TempWorld::FileExists(world.InRun("CFP_use.log.x")));
  EXPECT_TRUE(Shared().InterfaceLogOn);
}

TEST_F(LogTest, DeletingResetLeavesTheCopyAlone) {
  TempWorld::Write(world.InRun("STATUS.log"), "now\r\n");
  TempWorld::Write(world.InRun("STATUS.log.x"), "before\r\n");
  // A deleting reset removes only the log; the .x copy stays as it was.
  ResetStatusLog(false);
  EXPECT_FALSE(TempWorld::FileExists(world.InRun("STATUS.log")));
  EXPECT_EQ(Run("STATUS.log.x"), "before\r\n");
  EXPECT_TRUE(Shared().StatusLogOn);
}

TEST_F(LogTest, ACopyThatCannotBeDeletedKeepsTheLogInPlace) {
  TempWorld::Write(world.InRun("Console_use.log"), "now\r\n");
  TempWorld::Write(world.InRun("Console_use.log.x"), "before\r\n");
  // Every delete now fails, so the old copy cannot go and the log is not moved onto it.
  world.host.failDelete = [](const std::string&) { return true; };
  ResetConsoleLog(true);
  EXPECT_EQ(Run("Console_use.log"), "now\r\n");
  EXPECT_EQ(Run("Console_use.log.x"), "before\r\n");
  EXPECT_TRUE(Shared().ConsoleLogOn);
}

TEST(LogTool, WritesExactlyOneLineToTheRunDirectory) {
  TempWorld w;
  // The tool prints nothing on success; its line lands in IRC.log in the run directory.
  const testing::ToolResult result = testing::RunTool({"log", "write", "IRC", "hello"});
  ASSERT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  std::string log = TempWorld::Read(w.InRun("IRC.log"));
  // MM-DD-YYYY HH:MM:SS, an optional fraction, "| hello", CR LF.
  EXPECT_TRUE(std::regex_match(log, std::regex(R"(\d\d-\d\d-\d{4} \d\d:\d\d:\d\d(\.\d+)?\| hello\r\n)")))
      << log;
}

TEST(LogTool, ALineThatCannotBeWrittenExitsOneAndSaysWhy) {
  TempWorld w;
  // A folder at the log's name makes the open fail, and the tool reports that reason.
  std::filesystem::create_directory(w.InRun("IRC.log"));
  const testing::ToolResult result = testing::RunTool({"log", "write", "IRC", "hello"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "nuvik: log write: line not written: opening " + w.RunText() +
                            "\\IRC.log: is a directory\n");
}

TEST(LogTool, UsageErrorsExitTwo) {
  const std::vector<std::vector<std::string>> usages = {
      {}, {"log"}, {"log", "write", "IRC"}, {"log", "reset", "data", "maybe"}, {"nope", "x"},
      {"--log", "bogus", "log", "init"}, {"--frob"}};
  for (const std::vector<std::string>& words : usages)
    EXPECT_EQ(testing::RunTool(words).status, 2) << ::testing::PrintToString(words);
  const testing::ToolResult help = testing::RunTool({"--help"});
  EXPECT_EQ(help.status, 0);
  // Help exits 0 and shows the log write usage.
  EXPECT_NE(help.out.find("log write NAME MESSAGE"), std::string::npos);
}

}  // namespace
}  // namespace nuvik
