// Locating the status databank, registering applications, reading entries.
#include <gtest/gtest.h>

#include "status_test_helpers.h"
#include "support/done.h"

namespace nuvik::testing {
namespace {

class StatusRegistryTest : public ::testing::Test {
 protected:
  // Each test gets a fresh TempWorld; the fixed clock makes every log line begin with kStamp and
  // every registration write the date 03-07-2024 and the time 13:05:09, so whole files and logs
  // can be compared as text.
  StatusRegistryTest() {
    SetClock(world.host, kClock);
    // The program's real file, elsewhere than the run directory.
    world.host.programPath = "Z:\\opt\\nuvik\\bridge";
    // Only the log-off test at the end turns this back off, to show that the databank changes the
    // same way without it.
    Shared().StatusLogOn = true;
  }
  // FileLoc in the C drive folder records the databank as one line, STATUS=<name> followed by
  // CRLF.
  std::string FileLocFile() const { return world.drives + "/c/FileLoc"; }
  std::string StatusFile() const { return world.InTemp("STATUS"); }
  // The same file as StatusFile, written as a drive text; this is the form the databank name,
  // FileLoc and the log lines use.
  std::string StatusText() const { return world.TempText() + "\\STATUS"; }
  std::vector<std::string> StatusLog() const { return FileLines(world.InRun("STATUS.log")); }
  std::string RegisteredPath() const { return "Z:\\opt\\nuvik\\bridge"; }

  TempWorld world;
};

TEST_F(StatusRegistryTest, FirstLocateChoosesTheTempDirectoryAndRecordsIt) {
  ASSERT_FALSE(TempWorld::FileExists(FileLocFile()));
  // With no FileLoc present, locating picks the temp folder, records it, and logs the location
  // followed by a stamped blank line.
  ASSERT_TRUE(Done(LocateStatusDatabank()));
  EXPECT_EQ(StatusDatabank(), StatusText());
  EXPECT_EQ(TempWorld::Read(FileLocFile()), "STATUS=" + StatusText() + "\r\n");
  EXPECT_EQ(StatusLog(), (std::vector<std::string>{
                             kStamp + "Located STATUS databank in [" + StatusText() + "]",
                             kStamp,
                         }));
}

TEST_F(StatusRegistryTest, RecordedNameWithoutDriveIsUsedAsItStands) {
  // The key and value around the equals sign are trimmed, so " shared status " becomes "shared
  // status"; the other key is kept.
  const std::string fileLoc = "Other=x\r\nSTATUS = shared status \r\n";
  TempWorld::Write(FileLocFile(), fileLoc);
  // Registering locates the databank by itself; FileLoc already names one, so the file is read and
  // not rewritten.
  ASSERT_TRUE(Done(RegisterApplication("IRC")));
  EXPECT_EQ(StatusDatabank(), "shared status");
  EXPECT_EQ(TempWorld::Read(FileLocFile()), fileLoc);
  // The databank store places a name without a drive in the run directory.
  EXPECT_EQ(FileLines(world.InRun("shared status"))[0], "IRC running=Yes");
}

TEST_F(StatusRegistryTest, DirectLocateRereadsFileLocButTheGuardDoesNot) {
  const std::string first = world.TempText() + "\\first";
  const std::string second = world.TempText() + "\\second";
  TempWorld::Write(FileLocFile(), "STATUS=" + first + "\r\n");
  // The first read through the guard locates the databank once, from the first FileLoc.
  EXPECT_EQ(GetRunPath("IRC"), "");
  EXPECT_EQ(StatusDatabank(), first);

  TempWorld::Write(FileLocFile(), "STATUS=" + second + "\r\n");
  // The guard does not locate again, so the changed FileLoc is ignored and StatusDatabank still
  // names the first file.
  EXPECT_EQ(RetrieveLocalID(), "");
  EXPECT_EQ(StatusDatabank(), first);
  // Only a direct locate rereads FileLoc, and it logs the new location with its blank line again.
  ASSERT_TRUE(Done(LocateStatusDatabank()));
  EXPECT_EQ(StatusDatabank(), second);
  EXPECT_EQ(StatusLog(), (std::vector<std::string>{
                             kStamp + "Located STATUS databank in [" + first + "]",
                             kStamp,
                             kStamp + "Application [IRC]'s run path determined to be []",
                             kStamp + "Retrieved local ID as []",
                             kStamp + "Located STATUS databank in [" + second + "]",
                             kStamp,
                         }));
}

TEST_F(StatusRegistryTest, RegisterAndUnregisterWriteTheirProperties) {
  ASSERT_TRUE(Done(LocateStatusDatabank()));
  ASSERT_TRUE(Done(RegisterApplication("IRC")));
  // Registration writes four keys in this order: running, last login date, last login time and
  // path.
  EXPECT_EQ(TempWorld::Read(StatusFile()), "IRC running=Yes\r\n"
                                           "IRC last login date=03-07-2024\r\n"
                                           "IRC last login time=13:05:09\r\n"
                                           "IRC path=" + RegisteredPath() + "\r\n");
  ASSERT_TRUE(Done(UnregisterApplication("IRC")));
  // Unregistering leaves the other keys in place, but the running line, now No, ends up last in
  // the file.
  EXPECT_EQ(TempWorld::Read(StatusFile()), "IRC last login date=03-07-2024\r\n"
                                           "IRC last login time=13:05:09\r\n"
                                           "IRC path=" + RegisteredPath() + "\r\n"
                                           "IRC running=No\r\n");
  EXPECT_FALSE(IsRunning("IRC"));
  EXPECT_EQ(GetRunPath("IRC"), RegisteredPath());
  // These read keys that registration does not write.
  EXPECT_EQ(GetRunTime("IRC"), "");
  EXPECT_EQ(GetRunDate("IRC"), "");

  std::vector<std::string> log = StatusLog();
  // Drops the two lines the first locate wrote.
  log.erase(log.begin(), log.begin() + 2);  // the location lines
  EXPECT_EQ(log, (std::vector<std::string>{
                     kStamp + "Registered application [IRC] at [" + RegisteredPath() + "]",
                     kStamp + "Unregistered application [IRC]",
                     kStamp + "Determined if [IRC] is running as [False]",
                     kStamp + "Application [IRC]'s run path determined to be [" +
                         RegisteredPath() + "]",
                     kStamp + "Application [IRC]'s run time determined to be []",
                     kStamp + "Application [IRC]'s run date determined to be []",
                 }));
}

TEST_F(StatusRegistryTest, TheRegisteredPathIsTheProgramsFileOneWordOfACommand) {
  struct Row {
    const char* programPath;
    const char* stored;  // as the databank, the log line and GetRunPath show it
  };
  // A blank, a tab or a quote makes the stored path quoted, and each inner quote is doubled; for
  // example Z:\opt\a"b\x is stored as "Z:\opt\a""b\x".
  const Row rows[] = {
      {"Z:\\opt\\nuvik\\nuvik-irc", "Z:\\opt\\nuvik\\nuvik-irc"},
      {"Z:\\home\\ann\\v logs\\nuvik-irc", "\"Z:\\home\\ann\\v logs\\nuvik-irc\""},
      {"Z:\\opt\\tab\there\\x", "\"Z:\\opt\\tab\there\\x\""},
      {"Z:\\opt\\say \"hi\"\\x", "\"Z:\\opt\\say \"\"hi\"\"\\x\""},
      {"Z:\\opt\\a\"b\\x", "\"Z:\\opt\\a\"\"b\\x\""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.programPath);
    world.host.programPath = row.programPath;
    EXPECT_TRUE(Done(RegisterApplication("IRC")));
    // Every row registers IRC again and its path key stays the last line, so back() is this row's
    // path.
    EXPECT_EQ(FileLines(StatusFile()).back(), std::string("IRC path=") + row.stored);
    EXPECT_EQ(StatusLog().back(), kStamp + "Registered application [IRC] at [" + row.stored + "]");
    EXPECT_EQ(GetRunPath("IRC"), row.stored);
    // A start splits the stored text back into the one whole path.
    EXPECT_EQ(SplitCommandLine(row.stored), std::vector<std::string>{row.programPath});
  }
}

TEST_F(StatusRegistryTest, AFailedRegistrationWriteSkipsOnlyItsProperty) {
  ASSERT_TRUE(Done(LocateStatusDatabank()));
  TempWorld::Write(StatusFile(), "IRC running=No\r\n"
                                 "IRC last login date=01-01-2000\r\n"
                                 "IRC last login time=00:00:00\r\n"
                                 "IRC path=Z:\\old\r\n");
  // Counts the replacements into the databank; registration writes running first, so the second
  // replacement is the date.
  int rewrites = 0;
  // The second write (the date) cannot put its new databank in place.
  world.host.failReplace = [&](const std::string&, const std::string& to) {
    // Fails the date's replacement only; the other writes, and writes to any other file, go ahead.
    return to == StatusText() && ++rewrites == 2;
  };
  // The later writes take place, and the caller learns of the failed one.
  const Result registered = RegisterApplication("IRC");
  EXPECT_TRUE(registered.Failed());
  EXPECT_NE(registered.Reason().find("not rewritten"), std::string::npos) << registered.Reason();
  EXPECT_TRUE(UnregisterApplication("IRC"));
  // The date keeps its old 01-01-2000 while the time and the path are new, so the failure skipped
  // only the date's property.
  EXPECT_EQ(TempWorld::Read(StatusFile()), "IRC last login date=01-01-2000\r\n"
                                           "IRC last login time=13:05:09\r\n"
                                           "IRC path=" + RegisteredPath() + "\r\n"
                                           "IRC running=No\r\n");
  // Second to last, because the Unregistered line follows; the registration is logged even though
  // one of its writes failed.
  EXPECT_EQ(StatusLog()[StatusLog().size() - 2],
            kStamp + "Registered application [IRC] at [" + RegisteredPath() + "]");
}

TEST_F(StatusRegistryTest, ApplicationNamesIgnoreCase) {
  ASSERT_TRUE(Done(RegisterApplication("IRC")));
  // One minute later gives the time 13:06:09, which shows that the second registration rewrote the
  // same lines.
  SetClock(world.host, kClock + 60);
  ASSERT_TRUE(Done(RegisterApplication("irc")));
  // The keys stay in place but take the spelling of the latest caller, irc.
  EXPECT_EQ(TempWorld::Read(StatusFile()), "irc running=Yes\r\n"
                                           "irc last login date=03-07-2024\r\n"
                                           "irc last login time=13:06:09\r\n"
                                           "irc path=" + RegisteredPath() + "\r\n");
  EXPECT_TRUE(IsRunning("Irc"));
}

TEST_F(StatusRegistryTest, AdditionalInfoIsStoredReadAndRemoved) {
  ASSERT_TRUE(Done(RegisterApplication("IRC")));
  ASSERT_TRUE(Done(RegisterAdditionalInfo("IRC", "ID", "NUVIK to IRC bridge v100")));
  // The item is stored under "<name> <item>", and both the name and the item are matched without
  // regard to case.
  EXPECT_EQ(RetrieveAdditionalInfo("irc", "id"), "NUVIK to IRC bridge v100");
  // An item named "path" is the registration's path.
  ASSERT_TRUE(Done(RegisterAdditionalInfo("IRC", "path", "Z:\\opt\\elsewhere")));
  EXPECT_EQ(GetRunPath("IRC"), "Z:\\opt\\elsewhere");
  // An empty value removes the line: the file below has no ID line.
  ASSERT_TRUE(Done(RegisterAdditionalInfo("IRC", "ID", "")));
  EXPECT_EQ(RetrieveAdditionalInfo("IRC", "ID"), "");
  EXPECT_EQ(FileLines(StatusFile()),
            (std::vector<std::string>{"IRC running=Yes", "IRC last login date=03-07-2024",
                                      "IRC last login time=13:05:09",
                                      "IRC path=Z:\\opt\\elsewhere"}));
  // A blank name and item make a blank key: nothing is written, the line is.
  ASSERT_TRUE(Done(RegisterAdditionalInfo("", "", " x ")));
  // Still the four lines above; the log's last line shows that the call was recorded anyway.
  EXPECT_EQ(FileLines(StatusFile()).size(), 4u);

  std::vector<std::string> log = StatusLog();
  // The first two lines come from locating and the third from the registration.
  log.erase(log.begin(), log.begin() + 3);  // location and registration
  EXPECT_EQ(log, (std::vector<std::string>{
                     kStamp + "Registered additional information (ID) for [IRC]: "
                              "[NUVIK to IRC bridge v100]",
                     kStamp + "Retrieved additional information (id) for [irc]: "
                              "[NUVIK to IRC bridge v100]",
                     kStamp + "Registered additional information (path) for [IRC]: "
                              "[Z:\\opt\\elsewhere]",
                     kStamp + "Application [IRC]'s run path determined to be [Z:\\opt\\elsewhere]",
                     kStamp + "Registered additional information (ID) for [IRC]: []",
                     kStamp + "Retrieved additional information (ID) for [IRC]: []",
                     kStamp + "Registered additional information () for []: [ x ]",
                 }));
}

TEST_F(StatusRegistryTest, KeysNobodyWritesAreReadAsStored) {
  ASSERT_TRUE(Done(LocateStatusDatabank()));
  // The date, the time and Local ID are keys registration never writes; the time's value is stored
  // with spaces around it.
  TempWorld::Write(StatusFile(), "IRC last login time (HH:MM:SS)= 13:05:09 \r\n"
                                 "irc LAST LOGIN DATE (DDMMMYYYY)=07MAR2024\r\n"
                                 "Local ID=host-7\r\n");
  // Reads the key with its "(HH:MM:SS)" suffix and trims the value to 13:05:09.
  EXPECT_EQ(GetRunTime("IRC"), "13:05:09");
  // The key is written here in other case, and the read still finds it.
  EXPECT_EQ(GetRunDate("IRC"), "07MAR2024");
  EXPECT_EQ(RetrieveLocalID(), "host-7");
  std::vector<std::string> log = StatusLog();
  log.erase(log.begin(), log.begin() + 2);
  EXPECT_EQ(log, (std::vector<std::string>{
                     kStamp + "Application [IRC]'s run time determined to be [13:05:09]",
                     kStamp + "Application [IRC]'s run date determined to be [07MAR2024]",
                     kStamp + "Retrieved local ID as [host-7]",
                 }));
}

TEST_F(StatusRegistryTest, WithTheLogOffTheDatabankChangesAlikeAndNothingIsLogged) {
  // The databank must change exactly as it does with the log on, while no log file is made at all.
  Shared().StatusLogOn = false;
  ASSERT_TRUE(Done(RegisterApplication("IRC")));
  ASSERT_TRUE(Done(RegisterAdditionalInfo("IRC", "Author", "someone")));
  ASSERT_TRUE(Done(UnregisterApplication("IRC")));
  EXPECT_EQ(RetrieveAdditionalInfo("IRC", "Author"), "someone");
  // Author is appended after path, and unregistering moves the running line to the end, as it does
  // with the log on.
  EXPECT_EQ(FileLines(StatusFile()),
            (std::vector<std::string>{"IRC last login date=03-07-2024",
                                      "IRC last login time=13:05:09",
                                      "IRC path=" + RegisteredPath(), "IRC Author=someone",
                                      "IRC running=No"}));
  // With the log off, STATUS.log is never created, not even by locating the databank.
  EXPECT_FALSE(TempWorld::FileExists(world.InRun("STATUS.log")));
}

}  // namespace
}  // namespace nuvik::testing
