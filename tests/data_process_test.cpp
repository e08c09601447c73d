// Several real `nuvik` processes on databanks: no update is lost (also when
// two databanks share a swap name, and for serial lists), a reader never
// meets a missing or half-written databank, a process killed at any moment
// leaves the databank whole, a write that fails says so, and a swap file
// that is not ours is waited on and never made a databank.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/paths.h"
#include "support/temp_world.h"

extern char** environ;

namespace nuvik {
namespace {

namespace fs = std::filesystem;
using testing::RunCommand;
using testing::TempWorld;

std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(bytes.substr(start, end - start));
  return lines;
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

class DataProcesses : public ::testing::Test {
 protected:
  DataProcesses() : db(world.RunText() + "\\test.db"), path(world.InRun("test.db")) {}

  // Starts `nuvik WORDS...` without waiting for it.
  static pid_t Start(std::vector<std::string> words) {
    words.insert(words.begin(), NUVIK_TOOL_PATH);
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, NUVIK_TOOL_PATH, nullptr, nullptr, argv.data(), environ) != 0) return 0;
    return pid;
  }
  pid_t StartSet(const std::string& key, const std::string& value) {
    return Start({"data", "set", db, key, value});
  }
  // The exit status of a started tool; -1 when it did not exit.
  static int Finish(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Runs shell loops at once, each in its own process (`$tool` names the
  // tool); the exit status is 0 only when every loop ended with 0, and each
  // loop ends at the first tool call that fails, saying which on stderr.
  int RunLoops(const std::vector<std::string>& loops) {
    std::ostringstream script;
    script << "tool=" << Quoted(NUVIK_TOOL_PATH) << "\npids=()\n";
    for (const std::string& loop : loops) script << "(" << loop << ") &\npids+=($!)\n";
    script << "status=0\nfor p in \"${pids[@]}\"; do wait \"$p\" || status=1; done\nexit $status\n";
    const std::string scriptPath = world.root + "/loops.sh";
    TempWorld::Write(scriptPath, script.str());
    return RunCommand("bash " + scriptPath);
  }
  // A loop of `count` calls of `command` with "$i" counting from 1.
  static std::string Loop(int count, const std::string& command) {
    return "for i in $(seq 1 " + std::to_string(count) + "); do " + command +
           " || { echo \"failed: " + command + " ($i)\" >&2; exit 1; }; done";
  }

  // A reader that takes no lock, in a tight loop until stopped: every read
  // must find the databank whole, with its seed lines, and never with fewer
  // lines than a read before it (a lost update shrinks it).
  void StartReader(const std::string& seedLine) {
    reader = std::thread([this, seedLine] {
      std::size_t most = 0;
      while (!stopReader) {
        ++reads;
        if (!TempWorld::FileExists(path)) {
          ++badReads;
          continue;
        }
        const std::string bytes = TempWorld::Read(path);
        const std::size_t count = Lines(bytes).size();
        const bool whole = bytes.size() >= 2 && bytes.compare(bytes.size() - 2, 2, "\r\n") == 0 &&
                           bytes.find(seedLine) != std::string::npos;
        if (!whole || count < most) ++badReads;
        most = std::max(most, count);
      }
    });
  }
  void StopReader() {
    stopReader = true;
    reader.join();
  }

  TempWorld world;
  const std::string db;
  const std::string path;
  std::thread reader;
  std::atomic<bool> stopReader{false};
  std::atomic<int> reads{0};
  std::atomic<int> badReads{0};
};

TEST_F(DataProcesses, FourProcessesSettingDistinctKeysLoseNone) {
  constexpr int kProcesses = 4;
  constexpr int kKeys = 300;
  TempWorld::Write(path, "seed=1\r\n");
  StartReader("seed=1\r\n");
  std::vector<std::string> loops;
  for (int p = 1; p <= kProcesses; ++p)
    loops.push_back(Loop(kKeys, "\"$tool\" data set " + Quoted(db) + " p" + std::to_string(p) +
                                    "k$i v$i"));
  EXPECT_EQ(RunLoops(loops), 0);
  StopReader();

  const std::vector<std::string> lines = Lines(TempWorld::Read(path));
  std::set<std::string> expected = {"seed=1"};
  for (int p = 1; p <= kProcesses; ++p)
    for (int i = 1; i <= kKeys; ++i)
      expected.insert("p" + std::to_string(p) + "k" + std::to_string(i) + "=v" + std::to_string(i));
  EXPECT_EQ(lines.size(), 1u + kProcesses * kKeys);
  EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()), expected);
  EXPECT_GT(reads, 0);
  EXPECT_EQ(badReads, 0);
  EXPECT_FALSE(TempWorld::FileExists(world.InTemp("DSP.run.test.db.TMP")));
}

TEST_F(DataProcesses, DatabanksWhoseSwapNamesCoincideTakeTurnsAndLoseNone) {
  struct Case {
    const char* what;
    std::vector<std::string> names;  // databank names, as the writers pass them
    std::vector<std::string> files;  // their native files
    std::string workingFolder;       // where the writers run
  };
  fs::create_directories(world.root + "/a/run");
  fs::create_directories(world.root + "/b/run");
  fs::create_directories(world.root + "/elsewhere");
  const std::vector<Case> cases = {
      {"two folders of one name", {DriveText(world.root + "/a/run/x.db"), DriveText(world.root + "/b/run/x.db")},
       {world.root + "/a/run/x.db", world.root + "/b/run/x.db"}, world.root},
      // A relative name takes its swap name from an exists test in the
      // working folder: from elsewhere, both are DSP.Root..TMP.
      {"relative names from another working folder", {"x.db", "y.db"},
       {world.InRun("x.db"), world.InRun("y.db")}, world.root + "/elsewhere"},
  };
  constexpr int kWritersEach = 4;
  constexpr int kKeys = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> loops;
    for (const std::string& name : c.names)
      for (int w = 1; w <= kWritersEach; ++w)
        loops.push_back("cd " + Quoted(c.workingFolder) + " && " +
                        Loop(kKeys, "\"$tool\" data set " + Quoted(name) + " w" + std::to_string(w) +
                                        "k$i v"));
    EXPECT_EQ(RunLoops(loops), 0);
    for (const std::string& file : c.files) {
      const std::vector<std::string> lines = Lines(TempWorld::Read(file));
      EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()).size(), 1u * kWritersEach * kKeys)
          << file;
      EXPECT_EQ(lines.size(), 1u * kWritersEach * kKeys) << file;
    }
  }
}

TEST_F(DataProcesses, FourProcessesAppendingToOneSerialListLoseNone) {
  constexpr int kProcesses = 4;
  constexpr int kAppends = 25;
  std::vector<std::string> loops;
  for (int p = 1; p <= kProcesses; ++p)
    loops.push_back(Loop(kAppends, "\"$tool\" data append-serial " + Quoted(db) + " item p" +
                                       std::to_string(p) + "v$i"));
  EXPECT_EQ(RunLoops(loops), 0);

  const std::vector<std::string> lines = Lines(TempWorld::Read(path));
  std::set<std::string> keys, values;
  for (const std::string& line : lines) {
    keys.insert(line.substr(0, line.find('=')));
    values.insert(line.substr(line.find('=') + 1));
  }
  EXPECT_EQ(lines.size(), 1u * kProcesses * kAppends);
  EXPECT_EQ(values.size(), 1u * kProcesses * kAppends);
  for (int n = 1; n <= kProcesses * kAppends; ++n) EXPECT_TRUE(keys.count("item" + std::to_string(n))) << n;
}

TEST_F(DataProcesses, AQueryThatRemovesAnEmptyValueNeverRemovesOneSetMeanwhile) {
  // A databank long enough that the query often reads it while the set
  // rewrites it: the query then finds the old empty value.
  std::string seeds;
  for (int i = 1; i <= 50000; ++i) seeds += "s" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
  TempWorld::Write(path, "k=\r\n" + seeds);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(Finish(StartSet("x", "1")), 0);
  const auto runUs = std::chrono::duration_cast<std::chrono::microseconds>(
                         std::chrono::steady_clock::now() - start).count();
  std::mt19937 random(20240305);
  std::uniform_int_distribution<long> delayUs(0, runUs);
  constexpr int kRounds = 40;
  for (int round = 1; round <= kRounds; ++round) {
    TempWorld::Write(path, "k=\r\n" + seeds);
    const pid_t set = StartSet("k", "v");
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
    const pid_t query = Start({"data", "query", db, "k"});
    ASSERT_EQ(Finish(set), 0);
    ASSERT_EQ(Finish(query), 0);
    // (Compared as a truth value: a failing comparison of two long texts
    // would print them whole.)
    ASSERT_TRUE(TempWorld::Read(path) == seeds + "k=v\r\n") << "k=v lost in round " << round;
  }
}

TEST_F(DataProcesses, AProcessKilledAtAnyMomentLeavesTheDatabankWhole) {
  constexpr int kSeeds = 2000;  // enough lines for a rewrite to take a while
  constexpr int kRewrites = 200;
  std::string seeds;
  for (int i = 1; i <= kSeeds; ++i) seeds += "s" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
  TempWorld::Write(path, seeds);
  StartReader("s" + std::to_string(kSeeds) + "=" + std::to_string(kSeeds) + "\r\n");

  // Kills fall anywhere from the start of a run to a while after its end,
  // as one run was timed; every tenth run is left to finish, so that some
  // finish however slow the disk's syncs turn meanwhile.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(Finish(StartSet("k0", "v")), 0);
  const auto runUs = std::chrono::duration_cast<std::chrono::microseconds>(
                         std::chrono::steady_clock::now() - start).count();
  std::mt19937 random(20240305);
  std::uniform_int_distribution<long> delayUs(0, runUs * 3 / 2);
  std::vector<std::string> finished;  // keys whose process ended before the kill
  int killed = 0;
  for (int i = 1; i <= kRewrites; ++i) {
    const std::string key = "k" + std::to_string(i);
    const pid_t pid = StartSet(key, "v");
    ASSERT_GT(pid, 0);
    const long delay = delayUs(random);
    if (i % 10 != 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(delay));
      ::kill(pid, SIGKILL);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status)) {
      EXPECT_EQ(WEXITSTATUS(status), 0) << key;
      finished.push_back(key);
    }
    if (WIFSIGNALED(status)) ++killed;

    const std::string bytes = TempWorld::Read(path);
    ASSERT_GE(Lines(bytes).size(), static_cast<std::size_t>(kSeeds)) << "after rewrite " << i;
    ASSERT_EQ(bytes.compare(0, seeds.size(), seeds), 0) << "after rewrite " << i;
  }
  // One more rewrite, not killed, clears whatever the killed ones left.
  EXPECT_EQ(Finish(StartSet("last", "v")), 0);
  StopReader();

  const std::string bytes = TempWorld::Read(path);
  EXPECT_EQ(bytes.compare(0, seeds.size(), seeds), 0);
  const std::vector<std::string> lines = Lines(bytes);
  const std::set<std::string> present(lines.begin(), lines.end());
  EXPECT_TRUE(present.count("k0=v"));
  for (const std::string& key : finished) EXPECT_TRUE(present.count(key + "=v")) << key;
  EXPECT_TRUE(present.count("last=v"));
  EXPECT_FALSE(TempWorld::FileExists(world.InTemp("DSP.run.test.db.TMP")));
  EXPECT_FALSE(TempWorld::FileExists(path + ".DSP.NEW"));
  EXPECT_EQ(badReads, 0);
  // The delays must have hit both sides: some runs killed, some finished.
  EXPECT_GT(killed, 0);
  EXPECT_FALSE(finished.empty());
}

TEST_F(DataProcesses, AWriteThatHitsTheFileSizeLimitSaysSoAndLeavesTheDatabankWhole) {
  // A databank larger than the limit: its rewrite stops part-way for real.
  std::string seeds;
  for (int i = 1; seeds.size() < 200 * 1024; ++i)
    seeds += "s" + std::to_string(i) + "=" + std::string(50, 'x') + "\r\n";
  TempWorld::Write(path, seeds);
  const std::string err = world.root + "/err";
  const std::string script = world.root + "/limited.sh";
  // 100 blocks of 1 KiB; SIGXFSZ ignored, so the write fails with EFBIG.
  TempWorld::Write(script, "ulimit -f 100\ntrap '' XFSZ\nexec " + Quoted(NUVIK_TOOL_PATH) +
                               " data set \"$1\" k v 2>" + Quoted(err) + "\n");
  const int status = RunCommand("bash " + Quoted(script) + " " + Quoted(db));
  EXPECT_EQ(status, 1);
  EXPECT_EQ(TempWorld::Read(err), "nuvik: data set: databank " + db + " not rewritten: writing " + db +
                                      ".DSP.NEW: file too large\n");
  EXPECT_EQ(TempWorld::Read(path), seeds);
  EXPECT_FALSE(TempWorld::FileExists(path + ".DSP.NEW"));
  EXPECT_FALSE(TempWorld::FileExists(world.InTemp("DSP.run.test.db.TMP")));
}

TEST_F(DataProcesses, ASwapThatIsNotOursIsWaitedOnAndNeverMadeADatabank) {
  // Another program of the family rewrites the databank from its swap file
  // (a copy: the very lines the databank holds); the set waits until it goes.
  TempWorld::Write(path, "a=1\r\n");
  const std::string swapFile = world.InTemp("DSP.run.test.db.TMP");
  TempWorld::Write(swapFile, "a=1\r\n");
  const pid_t set = Start({"--log", "data", "data", "set", db, "b", "2"});
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  EXPECT_EQ(::waitpid(set, nullptr, WNOHANG), 0) << "the set did not wait";
  EXPECT_EQ(TempWorld::Read(swapFile), "a=1\r\n");
  std::remove(swapFile.c_str());
  EXPECT_EQ(Finish(set), 0);
  EXPECT_EQ(TempWorld::Read(path), "a=1\r\nb=2\r\n");
  EXPECT_NE(TempWorld::Read(world.InRun("Database_IO.log"))
                .find("| !!! Swap conflict [" + world.TempText() + "\\DSP.run.test.db.TMP]\r\n"),
            std::string::npos);

  // Left by a process stopped after it moved the databank away: after the
  // stale age it is kept aside, and the lines it holds go into no databank.
  std::remove(path.c_str());
  const std::string leftover = world.InTemp("DSP.run..TMP");
  TempWorld::Write(leftover, "a=1\r\nb=2\r\n");
  EXPECT_EQ(Finish(StartSet("c", "3")), 0);
  EXPECT_EQ(TempWorld::Read(path), "c=3\r\n");
  EXPECT_FALSE(TempWorld::FileExists(leftover));
  EXPECT_EQ(TempWorld::Read(leftover + ".1"), "a=1\r\nb=2\r\n");
}

}  // namespace
}  // namespace nuvik
