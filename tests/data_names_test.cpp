// Databank names: the two directories, name to path, the swap path, the wait
// for a databank that another process rewrites, stale swap files, and the
// key and value of a line.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>

#include "support/databank_fixture.h"
#include "host/paths.h"

namespace nuvik {
namespace {

using testing::DatabankTest;
using testing::TempWorld;

class DataNames : public DatabankTest {
 protected:
  ~DataNames() override {
    if (heldLock >= 0) ::close(heldLock);
  }

  // Holds the databank as another process's rewrite would (the kernel lock).
  void HoldDatabank() {
    heldLock = ::open(world.InRun(".test.db.DSP.LCK").c_str(), O_RDONLY | O_CREAT, 0644);
    ASSERT_GE(heldLock, 0);
    ASSERT_EQ(::flock(heldLock, LOCK_EX | LOCK_NB), 0);
  }
  void LetGo() {
    ::close(heldLock);
    heldLock = -1;
  }

  std::vector<std::string> Conflicts(int count) const {
    return std::vector<std::string>(static_cast<std::size_t>(count), Conflict());
  }

  int heldLock = -1;
};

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

TEST_F(DataNames, ResolveInitialisesTheModuleFirst) {
  ResetSharedState();
  EXPECT_EQ(ResolveDatabankPath("IRC.cfg"), world.RunText() + "\\IRC.cfg");
  EXPECT_EQ(Shared().DatabankTempDir, world.TempText());
}

TEST_F(DataNames, TheSwapPathNamesTheFolderAndTheFileAsTheCallerGaveThem) {
  TempWorld::Write(world.drives + "/c/FileLoc", "a=1\r\n");
  TempWorld::Write(world.InRun("test.db"), "a=1\r\n");
  TempWorld::Write(world.root + "/cwd/bare.cfg", "");
  const std::filesystem::path before = std::filesystem::current_path();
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
    EXPECT_EQ(AllocateSwap(name), temp + "\\" + swapName);
    EXPECT_EQ(TakeLog(), Log({"Database [" + name + "] ==>> allocated swap [" + temp + "\\" +
                              swapName + "]"}));
  }
  std::filesystem::current_path(before);
}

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

TEST_F(DataNames, AllocateSwapWaitsForAnotherRewriteAndLogsAConflictAtMostOnceASecond) {
  WriteDatabank("a=1\r\n");
  HoldDatabank();
  waits.onSleep = [&](int slept) {
    if (slept >= 2500 && heldLock >= 0) LetGo();
  };
  EXPECT_EQ(AllocateSwap(db), swap);
  EXPECT_GE(waits.sleptMs, 2500);
  std::vector<std::string> expected = Conflicts(3);
  expected.push_back(Allocated(swap));
  EXPECT_EQ(TakeLog(), Log(expected));
}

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

TEST_F(DataNames, AStaleSwapIsTakenOverWithoutLosingALine) {
  struct Case {
    const char* what;
    std::optional<std::string> databank;  // nullopt: missing
    std::vector<std::string> aside;       // files already standing beside the swap
    int conflicts;                        // lines before the swap counts as stale
    std::string recovery;
    std::string databankAfter;
    std::string keptAs;  // "" when nothing is kept aside
  };
  const std::string swapNative = world.InTemp("DSP.run.test.db.TMP");
  const std::vector<Case> cases = {
      {"the databank is missing: the swap becomes the databank again", std::nullopt, {}, 3,
       "restored to [" + db + "]", "old=1\r\n", ""},
      {"beside a databank that differs: kept aside", "new=2\r\n", {}, 3,
       "kept as [" + swap + ".1]", "new=2\r\n", swapNative + ".1"},
      {"under the first free name", "new=2\r\n", {swapNative + ".1"}, 3,
       "kept as [" + swap + ".2]", "new=2\r\n", swapNative + ".2"},
      {"one that holds what the databank holds goes at once", "old=1\r\n", {}, 0,
       "removed, databank [" + db + "] holds its lines", "old=1\r\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(world.temp);
    std::filesystem::create_directories(world.temp);
    std::remove(world.InRun("test.db").c_str());
    if (c.databank) WriteDatabank(*c.databank);
    for (const std::string& file : c.aside) TempWorld::Write(file, "other\r\n");
    TempWorld::Write(swapNative, "old=1\r\n");
    const std::string swapNow = c.databank ? swap : world.TempText() + "\\DSP.run..TMP";
    // The swap path of a missing databank has no file name; the stale file
    // stands at the one the databank had.
    if (!c.databank) std::filesystem::rename(swapNative, world.InTemp("DSP.run..TMP"));

    waits.sleptMs = 0;
    EXPECT_EQ(AllocateSwap(db), swapNow);
    EXPECT_EQ(waits.sleptMs >= 3000, c.conflicts > 0);
    std::vector<std::string> expected(static_cast<std::size_t>(c.conflicts),
                                      "!!! Swap conflict [" + swapNow + "]");
    expected.push_back("!!! Stale swap [" + swapNow + "] " + c.recovery);
    expected.push_back(Allocated(swapNow));
    EXPECT_EQ(TakeLog(), Log(expected));
    EXPECT_EQ(DatabankBytes(), c.databankAfter);
    EXPECT_FALSE(TempWorld::FileExists(world.InTemp("DSP.run..TMP")));
    EXPECT_FALSE(TempWorld::FileExists(swapNative));
    if (!c.keptAs.empty()) {
      EXPECT_EQ(TempWorld::Read(c.keptAs), "old=1\r\n");
    }
  }
}

TEST_F(DataNames, AWaitThatNeverEndsIsGivenUpAndTheDatabankKeepsItsLines) {
  WriteDatabank("a=1\r\n");
  HoldDatabank();
  Set(db, "b", "2");
  EXPECT_GE(waits.sleptMs, 30000);
  std::vector<std::string> expected = Conflicts(30);
  expected.push_back("!!! Swap wait given up [" + swap + "]");
  expected.push_back("!!! Databank [" + db + "] not rewritten, it keeps its lines");
  EXPECT_EQ(TakeLog(), Log(expected));
  EXPECT_EQ(DatabankBytes(), "a=1\r\n");
}

TEST_F(DataNames, ASwapThatCannotBeTakenOverIsGivenUpToo) {
  WriteDatabank("a=1\r\n");
  TempWorld::Write(world.InTemp("DSP.run.test.db.TMP"), "a=0\r\n");
  world.host.failRename = [](const std::string&, const std::string&) { return true; };
  Set(db, "b", "2");
  const std::string log = TakeLog();
  EXPECT_NE(log.find("!!! Swap wait given up [" + swap + "]"), std::string::npos);
  EXPECT_EQ(DatabankBytes(), "a=1\r\n");
  EXPECT_EQ(TempWorld::Read(world.InTemp("DSP.run.test.db.TMP")), "a=0\r\n");
}

}  // namespace
}  // namespace nuvik
