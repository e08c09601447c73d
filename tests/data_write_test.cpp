// Writing properties: Set, RemoveEntry, RemoveAllSerials, SimpleAddSerial and
// DeleteDatabank, with their exact files and log lines, and rewrites that
// fail part-way without losing a line.
#include <cerrno>
#include <optional>

#include "support/databank_fixture.h"
#include "support/done.h"

namespace nuvik {
namespace {

using testing::DatabankTest;
using testing::Done;
using testing::HostCall;
using testing::TempWorld;

// Adds helpers for the exact log of a rewrite and for the files a rewrite must clean away.
class DataWrite : public DatabankTest {
 protected:
  // The log of a rewrite that went through: Set's lines after AllocateSwap's.
  std::vector<std::string> SetLines(const std::string& key, const std::string& value,
                                    const std::vector<std::string>& outcome) const {
    // A rewrite that went through on an existing databank logs the swap allocation, the Set line
    // with 1, then "Swap serial 2", then the outcome lines the case gives.
    std::vector<std::string> lines = {Allocated(swap), Line(1, " Set [" + key + "], [" + value + "]"),
                                      "Swap serial 2 Set"};
    lines.insert(lines.end(), outcome.begin(), outcome.end());
    return lines;
  }

  // No file but the databank (and its lock file) is left of a rewrite.
  void ExpectNoLeftovers() {
    // The swap copy in the temp folder and the new databank beside the old one must both be gone.
    EXPECT_FALSE(TempWorld::FileExists(world.InTemp("DSP.run.test.db.TMP")));
    EXPECT_FALSE(TempWorld::FileExists(world.InRun("test.db.DSP.NEW")));
  }
};

// Set drops empty lines, blank lines, lines that begin with "=", empty properties and every line
// of its key; RemoveAllSerials drops only properties whose key holds the trimmed name, ignoring
// case, and keeps empty and blank lines.
TEST_F(DataWrite, EachKindOfLineIsKeptOrDroppedAsTheRewriteSays) {
  struct Case {
    const char* what;
    std::string line;
    bool keptBySet;             // Set of the key "Key"
    bool keptByRemoveSerials;   // RemoveAllSerials of the name "item"
  };
  const std::vector<Case> cases = {
      {"another property", "other = 1", true, true},
      {"the key being set", "Key=old", false, true},
      {"the key in another case, with blanks", "  kEY  = old", false, true},
      {"a property whose key holds the name", "myITEM3=x", true, false},
      {"an empty property", "e =  ", false, true},
      {"an empty property whose key holds the name", "item1=", false, false},
      {"a line that begins with =", " =item", false, true},
      {"no = at all", "free item text", true, true},
      {"an empty line", "", false, true},
      {"blanks only", "   ", false, true},
      {"a lone LF inside", "a=1\nb", true, true},
      {"the value holds the name", "k=item", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string kept = c.line + "\r\n";
    WriteDatabank(kept);
    EXPECT_TRUE(Done(Set(db, "Key", "v")));
    // Whatever is kept, Set writes its own property as the last line.
    EXPECT_EQ(DatabankBytes(), (c.keptBySet ? kept : "") + "Key=v\r\n");
    WriteDatabank(kept);
    EXPECT_TRUE(Done(RemoveAllSerials(db, " item ")));
    EXPECT_EQ(DatabankBytes(), c.keptByRemoveSerials ? kept : "");
    ExpectNoLeftovers();
  }
}

TEST_F(DataWrite, SetWritesTheTrimmedPropertyLastAndLogsItsOutcome) {
  struct Case {
    const char* what;
    std::optional<std::string> before;  // nullopt: no databank
    std::string key, value;
    std::optional<std::string> after;
    std::vector<std::string> log;
  };
  // With no databank the swap name has no databank part.
  const std::string missingSwap = world.TempText() + "\\DSP.run..TMP";
  const std::vector<std::string> appended = {" Append/Replace serial 1 Set", " Append serial 1 Set"};
  const std::vector<Case> cases = {
      {"a new key goes last", "a=1\r\nb=2\r\n", " Window state ", " 2 ",
       "a=1\r\nb=2\r\nWindow state=2\r\n", SetLines(" Window state ", " 2 ", appended)},
      {"every line of the key is replaced by one, spelled as this call spells it",
       "WINDOW STATE=1\r\nx=1\r\n window state = 5\r\n", "Window state", "3",
       "x=1\r\nWindow state=3\r\n", SetLines("Window state", "3", {" Replace serial 1 Set"})},
      {"an empty value removes every line of the key", "k=1\r\nx=1\r\nK = 2\r\n", "k", "",
       "x=1\r\n", SetLines("k", "", {" Blank entry ==>> Property removed from databank"})},
      {"an empty value for a missing key still cleans", "x=1\r\n\r\ny=\r\n", "k", "", "x=1\r\n",
       SetLines("k", "", {" Blank entry ==>> Property not found in databank!!"})},
      {"a value of blanks makes an empty property", "x=1\r\n", "k", "   ", "x=1\r\nk=\r\n",
       SetLines("k", "   ", appended)},
      {"an empty databank file", "", "k", "v", "k=v\r\n", SetLines("k", "v", appended)},
      {"a missing databank is created with the one line", std::nullopt, "k", "v", "k=v\r\n",
       {"Database [" + db + "] ==>> allocated swap [" + missingSwap + "]",
        Line(0, " Set [k], [v]"), "Swap serial 0 Set", appended[0], appended[1]}},
      {"an empty value creates nothing", std::nullopt, "k", "", std::nullopt,
       {"Database [" + db + "] ==>> allocated swap [" + missingSwap + "]", Line(0, " Set [k], []"),
        "Swap serial 0 Set", " Blank entry ==>> Property not found in databank!!"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The file is removed first, so a case whose before is nullopt really meets a missing
    // databank.
    std::remove(world.InRun("test.db").c_str());
    if (c.before) WriteDatabank(*c.before);
    // Key and value are trimmed in the file but logged as passed: " Window state " becomes "Window
    // state=2". A value of blanks leaves "k=".
    EXPECT_TRUE(Done(Set(db, c.key, c.value)));
    EXPECT_EQ(DatabankExists(), c.after.has_value());
    if (c.after) {
      EXPECT_EQ(DatabankBytes(), *c.after);
    }
    EXPECT_EQ(TakeLog(), Log(c.log));
    ExpectNoLeftovers();
  }
}

// A blank key or databank name reports done, changes nothing, writes no log line and creates no
// file named by the blanks.
TEST_F(DataWrite, SetWithABlankKeyOrDatabankNameDoesNothing) {
  WriteDatabank("a=1\r\n\r\n");
  EXPECT_TRUE(Done(Set(db, "  ", "v")));
  EXPECT_TRUE(Done(Set(db, "", "v")));
  EXPECT_TRUE(Done(Set("  ", "k", "v")));
  EXPECT_EQ(DatabankBytes(), "a=1\r\n\r\n");
  EXPECT_FALSE(TempWorld::FileExists(world.InRun("  ")));
  EXPECT_EQ(TakeLog(), "");
}

TEST_F(DataWrite, RemoveEntryLogsItsLineBeforeTheRewrite) {
  WriteDatabank("k=1\r\nx=2\r\n");
  // RemoveEntry logs its own line with 0 and then runs as Set with an empty value, so the key is
  // found without regard to case.
  ASSERT_TRUE(Done(RemoveEntry(db, "K")));
  EXPECT_EQ(DatabankBytes(), "x=2\r\n");
  std::vector<std::string> expected = {Line(0, " RemoveEntry [K]")};
  for (const std::string& line :
       SetLines("K", "", {" Blank entry ==>> Property removed from databank"}))
    expected.push_back(line);
  EXPECT_EQ(TakeLog(), Log(expected));
}

// An empty line, "=x" and "other=" survive this call although Set would drop them; item1, ITEM2
// and myitem3 go because each key holds "item".
TEST_F(DataWrite, RemoveAllSerialsKeepsEverythingButTheMatchingProperties) {
  WriteDatabank("item1=a\r\n\r\nk=v\r\nITEM2=b\r\n=x\r\nmyitem3=c\r\nother=\r\n");
  ASSERT_TRUE(Done(RemoveAllSerials(db, "item")));
  EXPECT_EQ(DatabankBytes(), "\r\nk=v\r\n=x\r\nother=\r\n");
  EXPECT_EQ(TakeLog(), Log({Allocated(swap), Line(1, " RemoveAllSerials [item]"),
                            "Swap serial 2 RemoveAllSerials"}));

  // A missing databank stays missing; an empty one keeps its one empty line.
  std::remove(world.InRun("test.db").c_str());
  ASSERT_TRUE(Done(RemoveAllSerials(db, "item")));
  EXPECT_FALSE(DatabankExists());
  EXPECT_EQ(TakeLog(), Log({"Database [" + db + "] ==>> allocated swap [" + world.TempText() +
                                "\\DSP.run..TMP]",
                            Line(0, " RemoveAllSerials [item]"), "Swap serial 0 RemoveAllSerials"}));
  WriteDatabank("");
  ASSERT_TRUE(Done(RemoveAllSerials(db, "item")));
  // An empty databank comes back as one empty line.
  EXPECT_EQ(DatabankBytes(), "\r\n");
}

TEST_F(DataWrite, SimpleAddSerialLeavesOneLineForTheEntryAtTheEnd) {
  WriteDatabank("item3=old\r\na=1\r\nITEM3 = older\r\n");
  // The key is the trimmed name plus the number, and every line of it goes first through
  // RemoveEntry. The value is written untrimmed, and it is written with no rewrite of its own:
  // "item3= x " comes last with its blanks.
  ASSERT_TRUE(Done(SimpleAddSerial(db, " item ", " x ", 3)));
  EXPECT_EQ(DatabankBytes(), "a=1\r\nitem3= x \r\n");
  std::vector<std::string> expected = {Line(0, " RemoveEntry [item3]")};
  for (const std::string& line :
       SetLines("item3", "", {" Blank entry ==>> Property removed from databank"}))
    expected.push_back(line);
  expected.push_back(Line(1, " SimpleAddSerial [ item ], [ x ]"));
  EXPECT_EQ(TakeLog(), Log(expected));

  std::remove(world.InRun("test.db").c_str());
  ASSERT_TRUE(Done(SimpleAddSerial(db, "item", "y", 1)));
  EXPECT_EQ(DatabankBytes(), "item1=y\r\n");
}

// A name with "*" is taken as a plain name, not a pattern, so it deletes nothing; a missing name
// is no failure, only the named file goes, and nothing is logged.
TEST_F(DataWrite, DeleteDatabankDeletesTheOneFileItNames) {
  WriteDatabank("a=1\r\n");
  TempWorld::Write(world.InRun("other.db"), "b=2\r\n");
  EXPECT_TRUE(Done(DeleteDatabank(world.RunText() + "\\*.db")));  // no databank has that name
  EXPECT_TRUE(Done(DeleteDatabank(world.RunText() + "\\missing.db")));
  EXPECT_TRUE(DatabankExists());
  ASSERT_TRUE(Done(DeleteDatabank(db)));
  EXPECT_FALSE(DatabankExists());
  EXPECT_TRUE(TempWorld::FileExists(world.InRun("other.db")));
  EXPECT_EQ(TakeLog(), "");
}

// Each case fails one host call on one path with an errno. Set must then return a failed Result
// whose reason names the step, keep the old databank byte for byte, log why, and leave no swap or
// new file behind.
TEST_F(DataWrite, ARewriteThatFailsPartWayLeavesTheOldDatabankWholeAndSaysWhy) {
  const std::string path = db;
  const std::string temp = db + ".DSP.NEW";
  struct Case {
    const char* what;
    // The errno returned becomes the reason text, for example ENOSPC as "no space left on device".
    std::function<int(HostCall call, const std::string& path)> fault;  // the errno, 0 for none
    std::string why;
  };
  const std::vector<Case> cases = {
      {"the new databank cannot be put in place",
       [&](HostCall call, const std::string& p) { return call == HostCall::Replace && p == path ? EACCES : 0; },
       "putting " + temp + " in place: permission denied"},
      {"the new databank cannot be created",
       [&](HostCall call, const std::string& p) { return call == HostCall::CreateNew && p == temp ? EROFS : 0; },
       "creating " + temp + ": read-only file system"},
      {"the old databank cannot be opened",
       [&](HostCall call, const std::string& p) { return call == HostCall::Open && p == path ? EACCES : 0; },
       "reading " + path + ": permission denied"},
      {"the old databank cannot be read",
       [&](HostCall call, const std::string& p) { return call == HostCall::Read && p == path ? EIO : 0; },
       "reading " + path + ": input/output error"},
      {"the disk is full",
       [&](HostCall call, const std::string& p) { return call == HostCall::Write && p == temp ? ENOSPC : 0; },
       "writing " + temp + ": no space left on device"},
      {"the new databank cannot be brought onto the disk",
       [&](HostCall call, const std::string& p) { return call == HostCall::Sync && p == temp ? EIO : 0; },
       "syncing " + temp + ": input/output error"},
      {"the disk fills at the close",
       [&](HostCall call, const std::string& p) { return call == HostCall::Close && p == temp ? ENOSPC : 0; },
       "writing " + temp + ": no space left on device"},
      {"the modes cannot be given to the new databank",
       [&](HostCall call, const std::string& p) { return call == HostCall::SetPermissions && p == temp ? EPERM : 0; },
       "giving " + temp + " the owner and modes of " + path + ": operation not permitted"},
      {"the temp folder is full: neither a second name nor a copy can be made at the swap path",
       [&](HostCall call, const std::string& p) {
         // Both a second name and a new file at the swap path fail, so the old lines cannot be
         // kept aside and the rewrite stops before it touches the databank.
         return (call == HostCall::Link || call == HostCall::CreateNew) && p == swap ? ENOSPC : 0;
       },
       "creating " + swap + ": no space left on device"},
      {"the temp folder is read-only",
       [&](HostCall call, const std::string& p) {
         return (call == HostCall::Link || call == HostCall::CreateNew) && p == swap ? EROFS : 0;
       },
       "creating " + swap + ": read-only file system"},
      {"the copy at the swap path cannot be written",
       [&](HostCall call, const std::string& p) {
         // EXDEV makes the second name fail, so the lines are copied to the swap path instead, and
         // that copy's write then fails.
         if (call == HostCall::Link && p == swap) return EXDEV;
         return call == HostCall::Write && p == swap ? ENOSPC : 0;
       },
       "writing " + swap + ": no space left on device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteDatabank("a=1\r\nb=2\r\n");
    // The hook's third argument is ignored; only the call and its first path choose the fault.
    world.host.fail = [&](HostCall call, const std::string& p, const std::string&) { return c.fault(call, p); };
    const Result result = Set(db, "c", "3");
    world.host.fail = nullptr;
    EXPECT_FALSE(result);
    EXPECT_EQ(result.Reason(), "databank " + db + " not rewritten: " + c.why);
    EXPECT_EQ(DatabankBytes(), "a=1\r\nb=2\r\n");
    EXPECT_EQ(TakeLog(), Log({Allocated(swap),
                              "!!! Databank [" + db + "] not rewritten, it keeps its lines: " + c.why}));
    ExpectNoLeftovers();
    // The next rewrite is not hindered.
    EXPECT_TRUE(Set(db, "c", "3"));
    EXPECT_EQ(DatabankBytes(), "a=1\r\nb=2\r\nc=3\r\n");
    TakeLog();
  }
}

TEST_F(DataWrite, WhileTheRewriteRunsTheSwapHoldsTheOldLinesAndReadersSeeTheOldDatabank) {
  const std::string swapNative = world.InTemp("DSP.run.test.db.TMP");
  // Both ways of keeping the old lines at the swap path are run: a second name and a copy.
  for (bool secondNameWorks : {true, false}) {
    SCOPED_TRACE(secondNameWorks ? "second name" : "copy (temp directory on another disk)");
    WriteDatabank("a=1\r\nb=2\r\n");
    world.host.failLink = [&](const std::string&, const std::string&) { return !secondNameWorks; };
    std::string swapDuring, databankDuring;
    // The hook runs just before the new databank is put in place, so it sees the swap and the
    // databank as they stand at that moment; returning false lets the real replace go on.
    world.host.failReplace = [&](const std::string&, const std::string&) {
      swapDuring = TempWorld::Read(swapNative);
      databankDuring = DatabankBytes();
      return false;
    };
    EXPECT_TRUE(Done(Set(db, "a", "9")));
    EXPECT_EQ(swapDuring, "a=1\r\nb=2\r\n");
    EXPECT_EQ(databankDuring, "a=1\r\nb=2\r\n");
    // Set replaced a's line and wrote it last, so b now comes first.
    EXPECT_EQ(DatabankBytes(), "b=2\r\na=9\r\n");
    EXPECT_EQ(TakeLog(), Log(SetLines("a", "9", {" Replace serial 1 Set"})));
    ExpectNoLeftovers();
  }
}

TEST_F(DataWrite, ADatabankThatAppearsWhileItIsCreatedIsRewrittenNotReplaced) {
  // Another process creates the databank (a stamp, say) just before this
  // one puts its new file in place.
  bool appeared = false;
  // Only the first move onto the databank is stopped, after a databank has been written in its
  // place; the later attempt runs unhindered.
  world.host.failRename = [&](const std::string&, const std::string& to) {
    if (to != db || appeared) return false;
    appeared = true;
    WriteDatabank("INTERNAL FLAG = EXISTS!\r\n");
    return true;
  };
  ASSERT_TRUE(Done(Set(db, "k", "v")));
  // The new databank is not moved over the one that appeared. That file is read and rewritten, so
  // its stamp line stays ahead of the new property.
  EXPECT_EQ(DatabankBytes(), "INTERNAL FLAG = EXISTS!\r\nk=v\r\n");
  ExpectNoLeftovers();
}

}  // namespace
}  // namespace nuvik
