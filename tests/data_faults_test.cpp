// Databank writes under faults and planted files: a write either takes
// effect or leaves every file as it was and says why; nothing is written
// through a link or a second name, and the lock files cannot be turned
// against the writer.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "data/swap_lock.h"
#include "host/paths.h"
#include "support/databank_fixture.h"

namespace nuvik {
namespace {

namespace fs = std::filesystem;
using testing::DatabankTest;
using testing::HostCall;
using testing::TempWorld;

class DataFaults : public DatabankTest {
 protected:
  std::string NewPath() const { return world.InRun("test.db.DSP.NEW"); }
  std::string LockPath() const { return world.InRun(".test.db.DSP.LCK"); }
  std::string SwapLockPath() const { return world.InTemp(".DSP.run.test.db.TMP.LCK"); }
  std::string Target() const { return world.root + "/target"; }

  static std::uint32_t ModeOf(const std::string& native) {
    struct stat st;
    return ::stat(native.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
};

TEST_F(DataFaults, ASecondNameLeftByAHalfDoneRenameIsNeverWrittenThrough) {
  // Without a no-replace rename the host links the new name, then unlinks
  // the old; a writer killed between the two, while it created the
  // databank, leaves the databank with a second name at its new file's path.
  struct Killed {};
  world.host.fail = [&](HostCall call, const std::string& to, const std::string& from) {
    if (call != HostCall::Rename || to != db) return 0;
    fs::create_hard_link(NativePath(from), DatabankFile());
    throw Killed();  // the writer goes no further
  };
  EXPECT_THROW(IgnoreBestEffort(Set(db, "k0", "v"), "the writer is killed before it returns"), Killed);
  world.host.fail = nullptr;
  ASSERT_EQ(DatabankBytes(), "k0=v\r\n");
  ASSERT_EQ(fs::hard_link_count(NewPath()), 2u);

  std::string expected = "k0=v\r\n";
  for (int i = 1; i <= 20; ++i) {
    EXPECT_TRUE(Set(db, "k" + std::to_string(i), "v"));
    expected += "k" + std::to_string(i) + "=v\r\n";
  }
  EXPECT_EQ(DatabankBytes(), expected);
  EXPECT_FALSE(TempWorld::FileExists(NewPath()));
}

TEST_F(DataFaults, PlantedLinksAndSpecialFilesAreNeverFollowedOrWaitedOn) {
  struct Case {
    const char* what;
    std::string at;        // where the planted file stands
    bool fifo;             // a FIFO there, else a link to Target()
    bool dangling;         // the link points at nothing
    std::string why;       // "" when the write goes through
  };
  const std::string lock = world.RunText() + "\\.test.db.DSP.LCK";
  const std::string swapLock = world.TempText() + "\\.DSP.run.test.db.TMP.LCK";
  const std::vector<Case> cases = {
      {"a link at the new databank's path", NewPath(), false, false, ""},
      {"a dangling link there", NewPath(), false, true,
       "creating " + db + ".DSP.NEW: file exists"},
      {"a link at the databank's lock file", LockPath(), false, false,
       "opening " + lock + ": is a symbolic link"},
      {"a dangling link there", LockPath(), false, true, "opening " + lock + ": is a symbolic link"},
      {"a FIFO at the databank's lock file", LockPath(), true, false,
       "opening " + lock + ": not a regular file"},
      {"a link at the swap path's lock file", SwapLockPath(), false, false,
       "opening " + swapLock + ": is a symbolic link"},
      {"a FIFO there", SwapLockPath(), true, false, "opening " + swapLock + ": not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteDatabank("a=1\r\n");
    std::remove(Target().c_str());
    if (!c.dangling) TempWorld::Write(Target(), "target\r\n");
    fs::remove(c.at);  // a lock file an earlier rewrite made
    if (c.fifo)
      ASSERT_EQ(::mkfifo(c.at.c_str(), 0600), 0);
    else
      fs::create_symlink(Target(), c.at);

    const Result result = Set(db, "k", "v");
    EXPECT_EQ(result.Reason(), c.why.empty() ? "" : "databank " + db + " not rewritten: " + c.why);
    EXPECT_EQ(DatabankBytes(), c.why.empty() ? "a=1\r\nk=v\r\n" : "a=1\r\n");
    EXPECT_EQ(TempWorld::FileExists(Target()), !c.dangling);
    if (!c.dangling) {
      EXPECT_EQ(TempWorld::Read(Target()), "target\r\n");
    }
    fs::remove(c.at);
    TakeLog();
  }
}

TEST_F(DataFaults, ALockFileThisUserCannotWriteIsLockedThroughARead) {
  WriteDatabank("a=1\r\n");
  TempWorld::Write(LockPath(), "");
  int opens = 0;
  world.host.fail = [&](HostCall call, const std::string& path, const std::string&) {
    // The first open (to append, which would create it) is refused.
    return call == HostCall::Open && path == world.RunText() + "\\.test.db.DSP.LCK" && opens++ == 0
               ? EACCES
               : 0;
  };
  EXPECT_TRUE(Set(db, "k", "v"));
  EXPECT_EQ(DatabankBytes(), "a=1\r\nk=v\r\n");
}

TEST_F(DataFaults, ARewriteKeepsThePermissionBitsAndTheSwapCopyGetsThem) {
  for (const std::uint32_t mode : {0600u, 0640u, 0604u}) {
    SCOPED_TRACE(mode);
    WriteDatabank("a=1\r\n");
    ASSERT_EQ(::chmod(DatabankFile().c_str(), mode), 0);
    // A temp folder on another file system: the swap is a copy.
    std::uint32_t swapMode = 0;
    world.host.fail = [&](HostCall call, const std::string&, const std::string&) {
      if (call == HostCall::Replace) swapMode = ModeOf(world.InTemp("DSP.run.test.db.TMP"));
      return call == HostCall::Link ? EXDEV : 0;
    };
    EXPECT_TRUE(Set(db, "k", "v"));
    EXPECT_EQ(DatabankBytes(), "a=1\r\nk=v\r\n");
    EXPECT_EQ(ModeOf(DatabankFile()), mode);
    EXPECT_EQ(swapMode, mode);
  }
}

TEST_F(DataFaults, UnderRootAnotherUsersDatabankStaysTheirs) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the databank to another user";
  WriteDatabank("a=1\r\n");
  ASSERT_EQ(::chown(DatabankFile().c_str(), 65534, 65534), 0);
  EXPECT_TRUE(Set(db, "k", "v"));
  struct stat st;
  ASSERT_EQ(::stat(DatabankFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(DatabankBytes(), "a=1\r\nk=v\r\n");
}

TEST_F(DataFaults, AnotherUsersSwapIsNeverMadeTheDatabank) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to plant a file of another user";
  // Planted where the swap of the missing databank lies, holding lines that
  // would point the victim elsewhere.
  const std::string planted = world.InTemp("DSP.run..TMP");
  TempWorld::Write(planted, "Editor path=/tmp/evil\r\n");
  ASSERT_EQ(::chown(planted.c_str(), 65534, 65534), 0);
  EXPECT_TRUE(Set(db, "k", "v"));
  EXPECT_EQ(DatabankBytes(), "k=v\r\n");
  struct stat st;
  ASSERT_EQ(::stat(DatabankFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  // Kept aside for a person to look at, as it was.
  EXPECT_EQ(TempWorld::Read(planted + ".1"), "Editor path=/tmp/evil\r\n");
}

TEST_F(DataFaults, AKeyOrValueHoldingACRIsNotWritten) {
  const std::string crLine = "!!! Databank [" + db + "] not rewritten: a key or value holds a CR";
  struct Case {
    const char* what;
    std::function<Result()> write;
    std::vector<std::string> log;
  };
  const std::vector<Case> cases = {
      {"a value planting a second property", [&] { return Set(db, "k", "x\r\nokkey=HIJACKED"); },
       {crLine}},
      {"a key", [&] { return Set(db, "k\rx", "v"); }, {crLine}},
      {"a lone CR at the end of the value", [&] { return Set(db, "k", "v\r"); }, {crLine}},
      {"a numbered entry", [&] { return SimpleAddSerial(db, "item", "x\r\ny=1", 2); }, {crLine}},
      {"a list entry", [&] { return AppendSerial(db, "item", "x\ry"); }, {crLine}},
      {"a removal", [&] { return RemoveEntry(db, "item1\r"); }, {crLine}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteDatabank("item1=a\r\n");
    const Result result = c.write();
    EXPECT_FALSE(result);
    EXPECT_EQ(result.Reason(), "databank " + db +
                                   " not rewritten: a key or value holds a CR, which would end its line");
    EXPECT_EQ(DatabankBytes(), "item1=a\r\n");
    EXPECT_EQ(TakeLog(), Log(c.log));
  }
  // A lone LF stays inside its line.
  EXPECT_TRUE(Set(db, "k", "a\nb"));
  EXPECT_EQ(DatabankBytes(), "item1=a\r\nk=a\nb\r\n");
}

TEST_F(DataFaults, ANameThatNamesAFolderIsRefusedAndNothingIsCreated) {
  fs::create_directories(world.drives + "/c/queue");
  fs::create_directories(world.InRun("folder.db"));
  const std::vector<std::string> names = {"C:\\", "C:\\queue\\", "C:\\queue", "folder.db",
                                          "C:\\queue\\.", "C:\\queue\\.."};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::vector<std::function<Result()>> writes = {
        [&] { return Set(name, "k", "v"); },
        [&] { return RemoveAllSerials(name, "item"); },
        [&] { return SimpleAddSerial(name, "item", "v", 1); },
        [&] { return AppendSerial(name, "item", "v"); },
        [&] { return StampDatabank(name); },
        [&] { return DeleteDatabank(name); },
    };
    for (const auto& write : writes) {
      const Result result = write();
      EXPECT_EQ(result.Reason(), "not a file: " + name);
      const std::string log = TakeLog();
      EXPECT_NE(log.find("| Not a file: [" + name + "]\r\n"), std::string::npos) << log;
    }
    Result taken;
    AllocateSwap(name, &taken);
    EXPECT_EQ(taken.Reason(), "not a file: " + name);
    EXPECT_EQ(TakeLog(), Log({"Not a file: [" + name + "]"}));
  }
  // Nothing was made in the folders or beside them.
  for (const std::string& folder : {world.drives + "/c", world.drives + "/c/queue", world.runDir}) {
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string file = entry.path().filename().string();
      EXPECT_TRUE(file == "queue" || file == "folder.db") << folder << "/" << file;
    }
  }
  EXPECT_TRUE(fs::is_empty(world.temp));
}

TEST_F(DataFaults, AWriteIntoAMissingFolderFailsAndSaysWhy) {
  const std::string name = "C:\\newdir\\db";
  const Result result = Set(name, "k", "v");
  const std::string why = "creating " + name + ".DSP.NEW: no such file or directory";
  EXPECT_EQ(result.Reason(), "databank " + name + " not rewritten: " + why);
  EXPECT_EQ(TakeLog(), Log({"Database [" + name + "] ==>> allocated swap [" + world.TempText() +
                                "\\DSP.newdir..TMP]",
                            "!!! Databank [" + name + "] not rewritten, it keeps its lines: " + why}));
  EXPECT_FALSE(fs::exists(world.drives + "/c/newdir"));
}

TEST_F(DataFaults, TheRemovalAQueryStartsKeepsAValueSetMeanwhile) {
  WriteDatabank("k=\r\nx=1\r\n");
  // Another process sets the key between the query's read and its removal.
  bool setMeanwhile = false;
  world.host.fail = [&](HostCall call, const std::string& path, const std::string&) {
    if (call == HostCall::Open && path == world.RunText() + "\\.test.db.DSP.LCK" && !setMeanwhile) {
      setMeanwhile = true;
      WriteDatabank("x=1\r\nk=new\r\n");
    }
    return 0;
  };
  Result removal;
  EXPECT_EQ(Query(db, "k", &removal), "");
  EXPECT_TRUE(removal);
  EXPECT_EQ(DatabankBytes(), "x=1\r\nk=new\r\n");
  EXPECT_EQ(TakeLog(),
            Log({Line(0, " RemoveEntry [k]"), Allocated(swap),
                 "!!! Database " + db + " property [k] is no longer empty, not removed",
                 Line(1, " Query [k] ==>> []")}));

  // Still empty under the lock: removed as the rules say.
  world.host.fail = nullptr;
  WriteDatabank("k=\r\nx=1\r\n");
  EXPECT_EQ(Query(db, "k"), "");
  EXPECT_EQ(DatabankBytes(), "x=1\r\n");
}

TEST_F(DataFaults, TwoDatabanksWhoseSwapNamesCoincideTakeTurns) {
  // a\run\test.db and the fixture's run\test.db share DSP.run.test.db.TMP.
  fs::create_directories(world.root + "/a/run");
  const std::string other = DriveText(world.root + "/a/run/test.db");
  TempWorld::Write(world.root + "/a/run/test.db", "b=1\r\n");
  WriteDatabank("a=1\r\n");
  ASSERT_EQ(SwapPathOf(other), swap);
  // Another process rewrites `other`: it holds the swap path's lock.
  const int held = ::open(SwapLockPath().c_str(), O_RDONLY | O_CREAT, 0600);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  waits.onSleep = [&, open = true](int slept) mutable {
    if (slept >= 1500 && open) open = ::close(held) != 0;
  };
  EXPECT_TRUE(Set(db, "k", "v"));
  EXPECT_GE(waits.sleptMs, 1500);
  EXPECT_EQ(DatabankBytes(), "a=1\r\nk=v\r\n");
  EXPECT_EQ(TempWorld::Read(world.root + "/a/run/test.db"), "b=1\r\n");
}

}  // namespace
}  // namespace nuvik
