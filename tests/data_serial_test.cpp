// Serial lists, stamps and free numbered names.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "data/data.h"
#include "host/host_wrapper.h"
#include "host/state.h"
#include "support/databank_fixture.h"
#include "support/done.h"
#include "support/temp_world.h"

namespace nuvik {
namespace {

using testing::Done;
using testing::TempWorld;

// The log stays off until a test turns it on.
class DataSerial : public testing::DatabankFixture {
 protected:
  // The false passed to the fixture is what keeps the log off at the start.
  DataSerial() : DatabankFixture(false) {}
};

// On the first call the databank is missing, so Query logs nothing and the swap name has no
// databank part (".TMP"). The second call queries item1 and item2 to find the first free number
// before it sets item2.
TEST_F(DataSerial, AppendSerialNumbersNewEntriesFromOne) {
  Shared().DatabankLogOn = true;
  ASSERT_TRUE(Done(AppendSerial(db, "item", "a")));
  ASSERT_TRUE(Done(AppendSerial(db, "item", "b")));
  EXPECT_EQ(DatabankBytes(), "item1=a\r\nitem2=b\r\n");
  const std::string swapDir = world.TempText() + "\\DSP.run.";
  const std::string line = "Database " + db + " serial ";
  EXPECT_EQ(LogBytes(),
            Log({"Database " + db + " Append serial [item] [a]",
                 "Database [" + db + "] ==>> allocated swap [" + swapDir + ".TMP]",
                 line + "0 Set [item1], [a]", "Swap serial 0 Set", " Append/Replace serial 1 Set",
                 " Append serial 1 Set",
                 "Database " + db + " Append serial [item] [b]",
                 line + "1 Query [item1] ==>> [a]", line + "1 Query [item2] ==>> []",
                 "Database [" + db + "] ==>> allocated swap [" + swapDir + "test.db.TMP]",
                 line + "1 Set [item2], [b]", "Swap serial 2 Set", " Append/Replace serial 1 Set",
                 " Append serial 1 Set"}));
}

// A missing databank gives 1. With item1 and item3, the gap gives 2, and AppendSerial writes item2
// after the lines already there.
TEST_F(DataSerial, NextFreeSerialStopsAtTheFirstMissingOrEmptyEntry) {
  EXPECT_EQ(NextFreeSerial(db, "item"), 1);

  WriteDatabank("item1=a\r\nitem3=c\r\n");
  EXPECT_EQ(NextFreeSerial(db, "item"), 2);
  ASSERT_TRUE(Done(AppendSerial(db, "item", "x")));
  EXPECT_EQ(DatabankBytes(), "item1=a\r\nitem3=c\r\nitem2=x\r\n");

  // The Query that meets an empty entry removes it.
  WriteDatabank("item1=a\r\nitem2 =  \r\nitem3=c\r\n");
  // The list name is matched without regard to case; the Query that reads the empty item2 removes
  // it, so the file shrinks while only a number is asked for.
  EXPECT_EQ(NextFreeSerial(db, "ITEM"), 2);
  EXPECT_EQ(DatabankBytes(), "item1=a\r\nitem3=c\r\n");

  // An empty value becomes a Set with an empty value for item2, which has no line, so the file
  // stays as it was.
  ASSERT_TRUE(Done(AppendSerial(db, "item", "")));
  EXPECT_EQ(DatabankBytes(), "item1=a\r\nitem3=c\r\n");
}

// The list runs from item1 up to the first missing number. The entry holding the value is given
// the last entry's value, and that last entry is removed. Because Set writes its line last,
// item2=e moves to the end in the five-entry case.
TEST_F(DataSerial, RemoveSerialMovesTheLastEntryIntoTheGap) {
  struct Case {
    const char* what;
    std::string databank, list, value, after;
  };
  const std::vector<Case> cases = {
      {"second of three", "item1=a\r\nitem2=b\r\nitem3=c\r\n", "item", "b",
       "item1=a\r\nitem2=c\r\n"},
      {"second of five", "item1=a\r\nitem2=b\r\nitem3=c\r\nitem4=d\r\nitem5=e\r\n", "item", "b",
       "item1=a\r\nitem3=c\r\nitem4=d\r\nitem2=e\r\n"},
      {"the last entry itself", "item1=a\r\nitem2=b\r\nitem3=c\r\n", "item", "c",
       "item1=a\r\nitem2=b\r\n"},
      {"list name and value in another case", "item1=a\r\nitem2=b\r\nitem3=c\r\n", "ITEM", "B",
       "item1=a\r\nitem2=c\r\n"},
      {"a list of one, whatever the value", "item1=a\r\nother=1\r\n", "item", "zzz",
       "other=1\r\n"},
      {"an empty list", "other=1\r\n", "item", "a", "other=1\r\n"},
      // A value the list does not hold changes nothing (moving the last
      // entry over another key would lose a value).
      {"value not in the list", "item1=a\r\nitem2=b\r\n", "item", "zzz",
       "item1=a\r\nitem2=b\r\n"},
      {"value held by a key outside the list", "item1=a\r\nitem2=b\r\nmyitem=z\r\n", "item", "z",
       "item1=a\r\nitem2=b\r\nmyitem=z\r\n"},
      {"value held only past a gap", "item1=a\r\nitem2=b\r\nitem4=z\r\n", "item", "z",
       "item1=a\r\nitem2=b\r\nitem4=z\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteDatabank(c.databank);
    EXPECT_TRUE(Done(RemoveSerial(db, c.list, c.value)));
    EXPECT_EQ(DatabankBytes(), c.after);
  }
  // With no databank file, RemoveSerial still reports done and does not create the file.
  std::remove(DatabankFile().c_str());
  ASSERT_TRUE(Done(RemoveSerial(db, "item", "a")));
  EXPECT_FALSE(TempWorld::FileExists(DatabankFile()));
}

TEST_F(DataSerial, RemoveSerialLogsTheLinesOfItsStepsInTheirOrder) {
  // The whole sequence runs under one turn of the lock; the lines are those
  // of its queries and rewrites, as when each took the lock on its own.
  WriteDatabank("item1=a\r\nitem2=b\r\nitem3=c\r\n");
  Shared().DatabankLogOn = true;
  // The queries item1..item4 find the list's end at 3; FindSerial locates b at item2; item3 is
  // read again; item2 is set to c; then item3 is removed by a blank Set.
  EXPECT_TRUE(RemoveSerial(db, "item", "b"));
  EXPECT_EQ(DatabankBytes(), "item1=a\r\nitem2=c\r\n");
  const std::string line = "Database " + db + " serial ";
  const std::string allocated =
      "Database [" + db + "] ==>> allocated swap [" + world.TempText() + "\\DSP.run.test.db.TMP]";
  EXPECT_EQ(LogBytes(),
            Log({line + "1 Query [item1] ==>> [a]", line + "1 Query [item2] ==>> [b]",
                 line + "1 Query [item3] ==>> [c]", line + "1 Query [item4] ==>> []",
                 line + "1 FindSerial ==>> [item2]", line + "1 Query [item3] ==>> [c]", allocated,
                 line + "1 Set [item2], [c]", "Swap serial 2 Set", " Replace serial 1 Set",
                 line + "0 RemoveEntry [item3]", allocated, line + "1 Set [item3], []",
                 "Swap serial 2 Set", " Blank entry ==>> Property removed from databank"}));
}

// The missing databank is created holding both stamp lines, and creating it writes no log file
// even with the log on.
TEST_F(DataSerial, StampDatabankCreatesAMissingDatabankWithTwoStampLines) {
  Shared().DatabankLogOn = true;
  ASSERT_TRUE(Done(StampDatabank(db)));
  const std::string stamped = "INTERNAL FLAG = EXISTS!\r\nTDS = 10:20:30 03-05-2024\r\n";
  EXPECT_EQ(DatabankBytes(), stamped);
  EXPECT_FALSE(TempWorld::FileExists(world.InRun("Database_IO.log")));

  // A second stamp only queries TDS and then INTERNAL FLAG, and writes nothing, since both hold
  // values.
  ASSERT_TRUE(Done(StampDatabank(db)));
  EXPECT_EQ(DatabankBytes(), stamped);
  const std::string line = "Database " + db + " serial 1 Query ";
  EXPECT_EQ(LogBytes(),
            Log({line + "[TDS] ==>> [10:20:30 03-05-2024]", line + "[INTERNAL FLAG] ==>> [EXISTS!]"}));
}

TEST_F(DataSerial, StampDatabankAddsMissingStampsToAnExistingDatabank) {
  WriteDatabank("a=1\r\n");
  // The file's time is read before the stamp, because it is the value TDS receives.
  const std::string changed = CurrentHost().FileDateTime(db);
  ASSERT_NE(changed, "");
  ASSERT_TRUE(Done(StampDatabank(db)));
  EXPECT_EQ(DatabankBytes(), "a=1\r\nTDS=" + changed + "\r\nINTERNAL FLAG=EXISTS!\r\n");

  // A flag of "exists!" is replaced with "EXISTS!" and moved last; TDS, already there, keeps its
  // line and value.
  WriteDatabank("INTERNAL FLAG = exists!\r\nTDS = 1\r\n");
  ASSERT_TRUE(Done(StampDatabank(db)));
  EXPECT_EQ(DatabankBytes(), "TDS = 1\r\nINTERNAL FLAG=EXISTS!\r\n");
}

TEST_F(DataSerial, StampDatabankNeverEmptiesADatabankThatAppearedMeanwhile) {
  // Another process creates the databank between the exists test and the create.
  std::string changed;
  // The hook writes the databank and then returns false, so the real exclusive create runs and
  // meets a file that exists. StampDatabank must then add stamps to that file and not truncate it.
  world.host.failCreateNew = [&](const std::string& path) {
    if (path != db) return false;
    TempWorld::Write(DatabankFile(), "a=1\r\n");
    changed = PosixHost().FileDateTime(db);
    return false;  // the real exclusive create runs, and finds the file
  };
  ASSERT_TRUE(Done(StampDatabank(db)));
  EXPECT_EQ(DatabankBytes(), "a=1\r\nTDS=" + changed + "\r\nINTERNAL FLAG=EXISTS!\r\n");
}

TEST_F(DataSerial, StampDatabankThatCannotCreateTheFileWritesNothing) {
  Shared().DatabankLogOn = true;
  // Returning true makes the create fail: StampDatabank reports failure and leaves neither the
  // databank nor a log file.
  world.host.failCreateNew = [&](const std::string& path) { return path == db; };
  EXPECT_FALSE(StampDatabank(db));
  EXPECT_FALSE(TempWorld::FileExists(DatabankFile()));
  EXPECT_FALSE(TempWorld::FileExists(world.InRun("Database_IO.log")));
}

// Only files take a number: the folder "2" leaves "2" free. A separator is added to the directory
// string in place unless one ends it, and the name found is never created.
TEST_F(DataSerial, FreeNumberedNameSkipsTakenFileNamesOnly) {
  namespace fs = std::filesystem;
  TempWorld::Write(world.InTemp("1"), "");
  fs::create_directories(world.InTemp("2"));  // a folder does not take the name
  fs::create_directories(world.InTemp("empty"));
  struct Case {
    std::string directory, withSeparator, name;
  };
  const std::string temp = world.TempText();
  const std::vector<Case> cases = {
      {temp, temp + "\\", temp + "\\2"},
      {temp + "\\", temp + "\\", temp + "\\2"},
      {temp + "\\empty", temp + "\\empty\\", temp + "\\empty\\1"},
  };
  for (const Case& c : cases) {
    std::string directory = c.directory;
    EXPECT_EQ(FreeNumberedName(directory), c.name);
    EXPECT_EQ(directory, c.withSeparator);
  }
  EXPECT_EQ(TempWorld::Read(world.InTemp("1")), "");
  EXPECT_FALSE(TempWorld::FileExists(world.InTemp("empty/1")));
}

}  // namespace
}  // namespace nuvik
