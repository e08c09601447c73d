// Writers and a reader in separate processes on one interface file: four
// `nuvik file write` loops and one `nuvik io read` loop draining the file at
// the same time. Every entry must be read exactly once, and the entries of
// one writer in the order it wrote them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <vector>

#include "support/temp_world.h"

namespace nuvik {
namespace {

using testing::TempWorld;

constexpr int kWriters = 4;
constexpr int kEntriesPerWriter = 250;

// $1 tool, $2 interface file (drive text), $3 folder for the reads, $4
// entries per writer (four writers). Each read goes to its own file r<n>;
// the loop stops at the first empty read after every writer has finished,
// or after four minutes. The reader starts no process but the tool (the
// tests for done files and an empty read are bash's own), so that on a busy
// machine the tool's runs, not the loop around them, take the time.
constexpr const char* kScript = R"sh(set -u
T="$1"; P="$2"; D="$3"; N="$4"
"$T" data set 'C:\FileLoc' 'APP interface' "$P" || exit 3
writer() {
  for ((i = 1; i <= N; i++)); do "$T" file write "$P" "w$1-$i" || exit 4; done
  : > "$D/done$1"
}
for w in 1 2 3 4; do writer $w & done
n=1
while :; do
  finished=0
  for w in 1 2 3 4; do [ -e "$D/done$w" ] && finished=$((finished + 1)); done
  "$T" --raw io read APP 0 > "$D/r$n" || exit 5
  # An empty read prints nothing before the NUL that ends the input; the
  # next read takes its file.
  input=""
  IFS= read -r -d '' input < "$D/r$n" || true
  if [ -n "$input" ]; then
    n=$((n + 1))
  elif [ "$finished" = 4 ]; then
    rm "$D/r$n"
    break
  fi
  [ $SECONDS -gt 240 ] && exit 6
done
wait
)sh";

TEST(InterfaceProcessesTest, WritersAndAReaderLoseAndDuplicateNothing) {
  TempWorld world;
  const std::string reads = world.root + "/reads";
  std::filesystem::create_directories(reads);
  TempWorld::Write(world.root + "/drain.sh", kScript);
  const std::string inbox = world.TempText() + "\\APP.in";
  std::string output;
  const int status = testing::RunCommand("env " + world.ChildEnvironment() + " bash '" +
                                         world.root + "/drain.sh' '" + NUVIK_TOOL_PATH + "' '" +
                                         inbox + "' '" + reads + "' " +
                                         std::to_string(kEntriesPerWriter) + " 2>&1",
                                         &output);
  ASSERT_EQ(status, 0) << output;

  // Reads in the order they were made: r1, r2, ...
  std::map<int, std::string> inputs;
  for (const auto& file : std::filesystem::directory_iterator(reads)) {
    const std::string name = file.path().filename().string();
    if (name[0] != 'r') continue;
    const std::string bytes = TempWorld::Read(file.path().string());
    inputs[std::stoi(name.substr(1))] = bytes.substr(0, bytes.find('\0'));
  }
  const std::regex shape(R"(w([1-4])-([0-9]+)\r\n)");
  std::map<std::string, int> timesRead;
  std::vector<int> lastOfWriter(kWriters + 1, 0);
  for (const auto& [n, input] : inputs) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(input, m, shape)) << "read " << n << ": [" << input << "]";
    ++timesRead[input];
    const int writer = std::stoi(m[1]), entry = std::stoi(m[2]);
    EXPECT_GT(entry, lastOfWriter[writer]) << "writer " << writer << " out of order";
    lastOfWriter[writer] = entry;
  }
  EXPECT_EQ(timesRead.size(), static_cast<std::size_t>(kWriters * kEntriesPerWriter));
  for (const auto& [input, times] : timesRead) EXPECT_EQ(times, 1) << input;
  EXPECT_EQ(TempWorld::Read(world.InTemp("APP.in")), "");
}

}  // namespace
}  // namespace nuvik
