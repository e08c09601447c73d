// Databank names: the two directories, name to path, the swap path, the wait
// for a databank that another process rewrites, stale swap files, and the
// key and value of a line.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>

#include "support/databank_fixture.h"
#include "host/paths.h"

namespace nuvik {
namespace {

using testing::DatabankTest;
using testing::TempWorld;

// Fixture for the swap tests: it can hold the databank's kernel lock in place of another process
// and release it, either from a test or from a wait hook.
class DataNames : public DatabankTest {
 protected:
  // Closing the descriptor drops the flock, so a test that stops while still holding the lock does
  // not leave it held for the next test.
  ~DataNames() override {
    if (heldLock >= 0) ::close(heldLock);
  }

  // Holds the databank as another process's rewrite would (the kernel lock).
  void HoldDatabank() {
    // The lock file sits in the run directory beside test.db, as the give-up message further down
    // shows; O_CREAT makes it if no rewrite has made it yet.
    heldLock = ::open(world.InRun(".test.db.DSP.LCK").c_str(), O_RDONLY | O_CREAT, 0644);
    ASSERT_GE(heldLock, 0);
    // LOCK_NB makes the call fail at once instead of blocking if the lock is already held; the
    // descriptor keeps the lock until LetGo or the destructor.
    ASSERT_EQ(::flock(heldLock, LOCK_EX | LOCK_NB), 0);
  }
  void LetGo() {
    ::close(heldLock);
    // Resetting to -1 keeps the destructor, and the onSleep hooks that test heldLock, from closing
    // the descriptor a second time.
    heldLock = -1;
  }

  // Builds count copies of the fixture's conflict log line, one for each second a wait logged.
  std::vector<std::string> Conflicts(int count) const {
    return std::vector<std::string>(static_cast<std::size_t>(count), Conflict());
  }

  // -1 while no lock is held.
  int heldLock = -1;
};

// Each case replaces the whole environment, so NUVIK wins over TEMP and TEMP wins over TMP; with
// none set, the temp directory falls back to the run directory. DriveText gives the drive-letter
// form of a native path.
TEST_F(DataNames, InitTakesTheTempDirectoryFromTheEnvironmentAndLogsTwoLines) {
  const std::string native = world.temp + "/env";
  struct Case {
    const char* what;
    std::map<std::string, std::string> environment;
    std::string tempDir;
  };
  const std::vector<Case> cases = {
      {"NUVIK first", {{"NUVIK", native}, {"TEMP", "/x"}}, DriveText(native)},
      {"then TEMP", {{"TEMP", native}, {"TMP", "/x"}}, DriveText(native)},
      {"then TMP", {{"TMP", native}}, DriveText(native)},
      {"else the run directory", {}, world.RunText()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    world.host.environment = c.environment;
    InitDatabankAccess();
    EXPECT_EQ(Shared().DatabankTempDir, c.tempDir);
    EXPECT_EQ(Shared().RunPath, world.RunText());
    // Init writes two log lines: the directories with an empty wait file, then a line of three
    // spaces.
    EXPECT_EQ(TakeLog(), Log({"Innitialized databank access with tempdir [" + c.tempDir +
                                  "], runpath [" + world.RunText() + "] and wait file []",
                              "   "}));
  }
}

TEST_F(DataNames, InitWithTheLogOffSetsBothDirectoriesAndWritesNothing) {
  ResetSharedState();
  InitDatabankAccess();
  EXPECT_EQ(Shared().DatabankTempDir, world.TempText());
  EXPECT_EQ(Shared().RunPath, world.RunText());
  EXPECT_FALSE(TempWorld::FileExists(world.InRun("Database_IO.log")));
}

// From the cases: a bare name goes under the run directory after one backslash, and a drive name
// stays as it is. A leading backslash gets a second one in front, a leading backslash with a colon
// goes under the temp directory, and spaces are kept.
TEST_F(DataNames, ResolvePutsNamesWithoutADriveIntoTheRunDirectory) {
  const std::string run = world.RunText(), temp = world.TempText();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"IRC.cfg", run + "\\IRC.cfg"},
      {"C:\\FileLoc", "C:\\FileLoc"},
      {"\\sub\\x", run + "\\\\sub\\x"},
      {"\\a:b", temp + "\\a:b"},
      {" spaced ", run + "\\ spaced "},
  };
  for (const auto& [name, path] : cases) EXPECT_EQ(ResolveDatabankPath(name), path) << name;
}

// Resolving before any init must run the init itself, as the filled temp directory afterwards
// shows.
TEST_F(DataNames, ResolveInitialisesTheModuleFirst) {
  ResetSharedState();
  EXPECT_EQ(ResolveDatabankPath("IRC.cfg"), world.RunText() + "\\IRC.cfg");
  EXPECT_EQ(Shared().DatabankTempDir, world.TempText());
}

// A swap name is "DSP.", then a folder part, ".", a file part and ".TMP" in the temp directory.
// The file part appears only where the name exists: new.cfg, a relative test.db not in the working
// folder, and sub\x get an empty one.
TEST_F(DataNames, TheSwapPathNamesTheFolderAndTheFileAsTheCallerGaveThem) {
  TempWorld::Write(world.drives + "/c/FileLoc", "a=1\r\n");
  TempWorld::Write(world.InRun("test.db"), "a=1\r\n");
  TempWorld::Write(world.root + "/cwd/bare.cfg", "");
  const std::filesystem::path before = std::filesystem::current_path();
  // A relative name is tested for existence against the working folder, so it moves to cwd here
  // and back at the end; EXPECT failures do not skip the restore.
  std::filesystem::current_path(world.root + "/cwd");  // the exists test of a bare name looks here

  const std::string temp = world.TempText();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"C:\\FileLoc", "DSP.Root.FileLoc.TMP"},
      {"c:\\FileLoc", "DSP.c:.FileLoc.TMP"},
      {db, "DSP.run.test.db.TMP"},
      {"C:\\Data\\new.cfg", "DSP.Data..TMP"},
      {"bare.cfg", "DSP.Root.bare.cfg.TMP"},
      {"test.db", "DSP.Root..TMP"},
      {"sub\\x", "DSP.sub..TMP"},
      {"\\x", "DSP.Root..TMP"},
  };
  for (const auto& [name, swapName] : cases) {
    SCOPED_TRACE(name);
    // Each call returns the swap path and logs exactly one allocated line.
    EXPECT_EQ(AllocateSwap(name), temp + "\\" + swapName);
    EXPECT_EQ(TakeLog(), Log({"Database [" + name + "] ==>> allocated swap [" + temp + "\\" +
                              swapName + "]"}));
  }
  std::filesystem::current_path(before);
}

// The key is the trimmed text before the first '=', and nullopt when there is none; the value is
// the trimmed rest, or the whole trimmed line without an '='.
TEST_F(DataNames, KeyAndValueAreTheTrimmedTextsAroundTheFirstEquals) {
  struct Case {
    std::string line;
    std::optional<std::string> key;
    std::string value;
  };
  const std::vector<Case> cases = {
      {"INTERNAL FLAG = EXISTS!", "INTERNAL FLAG", "EXISTS!"},
      {" a = b = c ", "a", "b = c"},
      {"=v", "", "v"},
      {"k=", "k", ""},
      {"  no equals  ", std::nullopt, "no equals"},
      {"", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeyOf(c.line), c.key) << c.line;
    EXPECT_EQ(ValueOf(c.line), c.value) << c.line;
  }
}

// The lock is released once 2500 ms have been slept. With at most one conflict line a second, that
// wait logs three conflicts before the allocation.
TEST_F(DataNames, AllocateSwapWaitsForAnotherRewriteAndLogsAConflictAtMostOnceASecond) {
  WriteDatabank("a=1\r\n");
  HoldDatabank();
  // The hook receives the sleep time so far, which is counted in waits and not spent on a real
  // clock.
  waits.onSleep = [&](int slept) {
    if (slept >= 2500 && heldLock >= 0) LetGo();
  };
  EXPECT_EQ(AllocateSwap(db), swap);
  EXPECT_GE(waits.sleptMs, 2500);
  std::vector<std::string> expected = Conflicts(3);
  expected.push_back(Allocated(swap));
  EXPECT_EQ(TakeLog(), Log(expected));
}

// The swap goes after 1500 ms, which gives two conflict lines. The databank keeps a=1: the swap's
// a=0 is never copied into it.
TEST_F(DataNames, AllocateSwapWaitsWhileTheSwapFileExistsUntilItGoes) {
  // A program that takes no kernel lock holds the databank through the swap
  // file alone, and deletes it after a while.
  WriteDatabank("a=1\r\n");
  TempWorld::Write(world.InTemp("DSP.run.test.db.TMP"), "a=0\r\n");
  waits.onSleep = [&](int slept) {
    if (slept >= 1500) std::remove(world.InTemp("DSP.run.test.db.TMP").c_str());
  };
  EXPECT_EQ(AllocateSwap(db), swap);
  EXPECT_EQ(TakeLog(), Log({Conflict(), Conflict(), Allocated(swap)}));
  EXPECT_EQ(DatabankBytes(), "a=1\r\n");
}

// A swap left longer than 3000 ms (three conflicts) is stale. It is removed if the databank or a
// kept copy already holds its lines; otherwise it is kept as swap.N under the first free number.
TEST_F(DataNames, AStaleSwapIsClearedWithoutLosingALineAndWithoutMovingItIntoADatabank) {
  namespace fs = std::filesystem;
  struct Case {
    const char* what;
    std::optional<std::string> databank;        // nullopt: missing
    bool secondName;                            // the swap is the databank's own second name
    std::map<int, std::string> kept;            // copies already kept aside, by number
    int conflicts;                              // lines before the swap counts as stale
    std::vector<std::string> recovery;          // the lines after them, "<swap>" standing for it
    std::map<int, std::string> keptAfter;       // the kept copies afterwards
  };
  const std::map<int, std::string> fiveKept = {
      {1, "k1\r\n"}, {2, "k2\r\n"}, {3, "k3\r\n"}, {4, "k4\r\n"}, {5, "k5\r\n"}};
  std::map<int, std::string> fiveKeptAfter = fiveKept;
  fiveKeptAfter[3] = "old=1\r\n";
  const std::vector<Case> cases = {
      {"the second name a killed rewrite left goes at once", "old=1\r\n", true, {}, 0,
       {"!!! Stale swap [<swap>] removed, databank [" + db + "] holds its lines"}, {}},
      {"a separate file with the databank's lines is waited on, then removed", "old=1\r\n", false,
       {}, 3, {"!!! Stale swap [<swap>] removed, databank [" + db + "] holds its lines"}, {}},
      {"with the databank missing it is kept aside, never made the databank", std::nullopt, false,
       {}, 3, {"!!! Stale swap [<swap>] kept as [<swap>.1]"}, {{1, "old=1\r\n"}}},
      {"beside a databank that differs: kept aside", "new=2\r\n", false, {}, 3,
       {"!!! Stale swap [<swap>] kept as [<swap>.1]"}, {{1, "old=1\r\n"}}},
      {"under the first free name", "new=2\r\n", false, {{1, "other\r\n"}}, 3,
       {"!!! Stale swap [<swap>] kept as [<swap>.2]"}, {{1, "other\r\n"}, {2, "old=1\r\n"}}},
      {"a kept copy holds its lines already", "new=2\r\n", false, {{1, "x\r\n"}, {2, "old=1\r\n"}},
       3, {"!!! Stale swap [<swap>] removed, [<swap>.2] holds its lines"},
       {{1, "x\r\n"}, {2, "old=1\r\n"}}},
      {"all names taken: the oldest copy gives way", "new=2\r\n", false, fiveKept, 3,
       {"!!! Kept swap [<swap>.3] removed, the oldest of 5", "!!! Stale swap [<swap>] kept as [<swap>.3]"},
       fiveKeptAfter},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(world.temp);
    fs::create_directories(world.temp);
    std::remove(world.InRun("test.db").c_str());
    if (c.databank) WriteDatabank(*c.databank);
    // The swap path of a missing databank has no file name.
    const std::string swapNow = c.databank ? swap : world.TempText() + "\\DSP.run..TMP";
    const std::string swapNative = world.InTemp(c.databank ? "DSP.run.test.db.TMP" : "DSP.run..TMP");
    // A hard link makes the swap a second name of the databank file itself, which is removed
    // without waiting.
    if (c.secondName)
      fs::create_hard_link(DatabankFile(), swapNative);
    else
      TempWorld::Write(swapNative, "old=1\r\n");
    for (const auto& [n, bytes] : c.kept) {
      const std::string kept = swapNative + "." + std::to_string(n);
      TempWorld::Write(kept, bytes);
      // Copy 3 is the oldest.
      fs::last_write_time(kept, fs::file_time_type::clock::now() - std::chrono::hours(n == 3 ? 9 : 1));
    }

    waits.sleptMs = 0;
    EXPECT_EQ(AllocateSwap(db), swapNow);
    // Any conflict means the wait ran up to the stale age; the second-name case must not wait at
    // all.
    EXPECT_EQ(waits.sleptMs >= 3000, c.conflicts > 0);
    std::vector<std::string> expected(static_cast<std::size_t>(c.conflicts),
                                      "!!! Swap conflict [" + swapNow + "]");
    for (std::string line : c.recovery) {
      // Puts the real swap path in place of every "<swap>"; 6 is that marker's length.
      for (std::size_t at; (at = line.find("<swap>")) != std::string::npos;)
        line.replace(at, 6, swapNow);
      expected.push_back(line);
    }
    expected.push_back(Allocated(swapNow));
    EXPECT_EQ(TakeLog(), Log(expected));
    EXPECT_EQ(DatabankExists(), c.databank.has_value());
    if (c.databank) {
      EXPECT_EQ(DatabankBytes(), *c.databank);
    }
    EXPECT_FALSE(TempWorld::FileExists(swapNative));
    // Numbers up to 6 are checked, so no sixth copy may appear when all five are taken.
    for (int n = 1; n <= 6; ++n) {
      const std::string kept = swapNative + "." + std::to_string(n);
      const auto after = c.keptAfter.find(n);
      EXPECT_EQ(TempWorld::FileExists(kept), after != c.keptAfter.end()) << n;
      if (after != c.keptAfter.end()) {
        EXPECT_EQ(TempWorld::Read(kept), after->second) << n;
      }
    }
  }
}

// While the lock stays held, Set waits 30 s, logging 30 conflicts. It then logs the give-up and a
// not-rewritten line, and its Result names the lock file.
TEST_F(DataNames, AWaitThatNeverEndsIsGivenUpAndTheDatabankKeepsItsLines) {
  WriteDatabank("a=1\r\n");
  HoldDatabank();
  const Result result = Set(db, "b", "2");
  EXPECT_GE(waits.sleptMs, 30000);
  const std::string why = "another process held " + world.RunText() + "\\.test.db.DSP.LCK for 30 s";
  EXPECT_EQ(result.Reason(), "databank " + db + " not rewritten: " + why);
  std::vector<std::string> expected = Conflicts(30);
  expected.push_back("!!! Swap wait given up [" + swap + "]");
  expected.push_back("!!! Databank [" + db + "] not rewritten, it keeps its lines: " + why);
  EXPECT_EQ(TakeLog(), Log(expected));
  EXPECT_EQ(DatabankBytes(), "a=1\r\n");
}

TEST_F(DataNames, ASwapThatCannotBeTakenOverIsGivenUpToo) {
  WriteDatabank("a=1\r\n");
  TempWorld::Write(world.InTemp("DSP.run.test.db.TMP"), "a=0\r\n");
  // Every rename fails, so the foreign swap can never be taken over. Set fails, and both the
  // databank and the swap keep their bytes.
  world.host.failRename = [](const std::string&, const std::string&) { return true; };
  EXPECT_FALSE(Set(db, "b", "2"));
  const std::string log = TakeLog();
  EXPECT_NE(log.find("!!! Swap wait given up [" + swap + "]"), std::string::npos);
  EXPECT_EQ(DatabankBytes(), "a=1\r\n");
  EXPECT_EQ(TempWorld::Read(world.InTemp("DSP.run.test.db.TMP")), "a=0\r\n");
}

}  // namespace
}  // namespace nuvik
