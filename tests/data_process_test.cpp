// Several real `nuvik` processes on one databank: no update is lost, a
// reader never meets a missing or half-written databank, a process killed at
// any moment leaves the databank whole, and a stale swap file is recovered.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_world.h"

extern char** environ;

namespace nuvik {
namespace {

using testing::RunCommand;
using testing::TempWorld;

class DataProcesses : public ::testing::Test {
 protected:
  DataProcesses() : db(world.RunText() + "\\test.db"), path(world.InRun("test.db")) {}

  static std::vector<std::string> Lines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
      lines.push_back(bytes.substr(start, end - start));
    return lines;
  }

  // Starts `nuvik data set DB KEY VALUE` without waiting for it.
  pid_t StartSet(const std::string& key, const std::string& value) {
    std::vector<std::string> words = {NUVIK_TOOL_PATH, "data", "set", db, key, value};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, NUVIK_TOOL_PATH, nullptr, nullptr, argv.data(), environ) != 0) return 0;
    return pid;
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
  std::ostringstream script;
  script << "for p in $(seq 1 " << kProcesses << "); do\n  (for i in $(seq 1 " << kKeys
         << "); do '" << NUVIK_TOOL_PATH << "' data set '" << db
         << "' p${p}k$i v$i || exit 1; done) &\ndone\nwait\n";
  const std::string scriptPath = world.root + "/set_keys.sh";
  TempWorld::Write(scriptPath, script.str());
  const int status = RunCommand("bash " + scriptPath);
  StopReader();
  EXPECT_EQ(status, 0);

  const std::vector<std::string> lines = Lines(TempWorld::Read(path));
  std::set<std::string> expected = {"seed=1"};
  for (int p = 1; p <= kProcesses; ++p)
    for (int i = 1; i <= kKeys; ++i)
      expected.insert("p" + std::to_string(p) + "k" + std::to_string(i) + "=v" + std::to_string(i));
  EXPECT_EQ(lines.size(), expected.size());
  EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()), expected);
  EXPECT_GT(reads, 0);
  EXPECT_EQ(badReads, 0);
  EXPECT_FALSE(TempWorld::FileExists(world.InTemp("DSP.run.test.db.TMP")));
}

TEST_F(DataProcesses, AProcessKilledAtAnyMomentLeavesTheDatabankWhole) {
  constexpr int kSeeds = 2000;  // enough lines for a rewrite to take a while
  constexpr int kRewrites = 200;
  std::string seeds;
  for (int i = 1; i <= kSeeds; ++i) seeds += "s" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
  TempWorld::Write(path, seeds);
  StartReader("s" + std::to_string(kSeeds) + "=" + std::to_string(kSeeds) + "\r\n");

  // Kills fall anywhere from the start of a run to a while after its end.
  const auto start = std::chrono::steady_clock::now();
  int status = 0;
  ::waitpid(StartSet("k0", "v"), &status, 0);
  const auto runUs = std::chrono::duration_cast<std::chrono::microseconds>(
                         std::chrono::steady_clock::now() - start).count();
  std::mt19937 random(20240305);
  std::uniform_int_distribution<long> delayUs(0, runUs * 3 / 2);
  std::vector<std::string> finished = {"k0"};  // keys whose process ended before the kill
  int killed = 0;
  for (int i = 1; i <= kRewrites; ++i) {
    const std::string key = "k" + std::to_string(i);
    const pid_t pid = StartSet(key, "v");
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) finished.push_back(key);
    if (WIFSIGNALED(status)) ++killed;

    const std::string bytes = TempWorld::Read(path);
    ASSERT_GE(Lines(bytes).size(), static_cast<std::size_t>(kSeeds)) << "after rewrite " << i;
    ASSERT_EQ(bytes.compare(0, seeds.size(), seeds), 0) << "after rewrite " << i;
  }
  // One more rewrite, not killed, clears whatever the killed ones left.
  ::waitpid(StartSet("last", "v"), &status, 0);
  StopReader();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  const std::string bytes = TempWorld::Read(path);
  EXPECT_EQ(bytes.compare(0, seeds.size(), seeds), 0);
  const std::vector<std::string> lines = Lines(bytes);
  const std::set<std::string> present(lines.begin(), lines.end());
  for (const std::string& key : finished) EXPECT_TRUE(present.count(key + "=v")) << key;
  EXPECT_TRUE(present.count("last=v"));
  EXPECT_FALSE(TempWorld::FileExists(world.InTemp("DSP.run.test.db.TMP")));
  EXPECT_EQ(badReads, 0);
  // The delays must have hit both sides: some runs killed, some finished.
  EXPECT_GT(killed, 0);
  EXPECT_FALSE(finished.empty());
}

TEST_F(DataProcesses, AStaleSwapFileBecomesTheDatabankAgain) {
  // A process stopped after it moved the databank to its swap file.
  TempWorld::Write(world.InTemp("DSP.run..TMP"), "a=1\r\nb=2\r\n");
  const pid_t pid = StartSet("c", "3");
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(TempWorld::Read(path), "a=1\r\nb=2\r\nc=3\r\n");
  EXPECT_FALSE(TempWorld::FileExists(world.InTemp("DSP.run..TMP")));
}

}  // namespace
}  // namespace nuvik
