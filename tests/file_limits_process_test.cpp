// A real partial write: `nuvik file write` run under a file size limit
// (RLIMIT_FSIZE) that lets only part of the entry reach the interface file.
// The writer must cut its own part away again, exit 1 with one line saying
// so, and leave the file so that the next entry reads whole and apart.
#include <gtest/gtest.h>

#include <string>

#include "support/temp_world.h"
#include "support/tool.h"

namespace nuvik {
namespace {

using testing::RunTool;
using testing::TempWorld;

// $1 tool, $2 interface file, $3 text, $4 folder for the status and stderr.
// The limit is in blocks of 1024 bytes; the signal it raises is ignored so
// that the write fails with EFBIG instead of ending the process.
constexpr const char* kLimitedWrite = R"sh(
ulimit -f 2
trap '' XFSZ
"$1" file write "$2" "$3" 2> "$4/err"
echo $? > "$4/status"
)sh";

TEST(InterfaceFileLimitTest, AWriteCutShortByTheSizeLimitLeavesNoTornEntry) {
  TempWorld world;
  const std::string inbox = world.TempText() + "\\APP.in";
  const std::string first = "--- Entry by CFP Default on 01-02-2024 10:00:00.5\r\nfirst\r\n";
  TempWorld::Write(world.InTemp("APP.in"), first);
  TempWorld::Write(world.root + "/limited.sh", kLimitedWrite);

  std::string output;
  ASSERT_EQ(testing::RunCommand("env " + world.ChildEnvironment() + " bash '" + world.root +
                                    "/limited.sh' '" + NUVIK_TOOL_PATH + "' '" + inbox + "' '" +
                                    std::string(4000, 'b') + "' '" + world.root + "' 2>&1",
                                &output),
            0)
      << output;
  EXPECT_EQ(TempWorld::Read(world.root + "/status"), "1\n");
  EXPECT_EQ(TempWorld::Read(world.root + "/err"),
            "nuvik: file write: entry not written to " + inbox + ": file too large\n");
  EXPECT_EQ(TempWorld::Read(world.InTemp("APP.in")), first);

  EXPECT_EQ(RunTool({"file", "write", inbox, "next"}).status, 0);
  EXPECT_EQ(RunTool({"--raw", "file", "read", inbox}).out, "first\r\n");
  EXPECT_EQ(RunTool({"file", "delete-top", inbox}).status, 0);
  EXPECT_EQ(RunTool({"--raw", "file", "read", inbox}).out, "next\r\n");
}

}  // namespace
}  // namespace nuvik
