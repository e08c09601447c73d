// The bridge does not start in a run directory another user can write: it
// would read their settings and send their lines as the user.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/host_wrapper.h"
#include "support/temp_world.h"

namespace nuvik::link::testing {
namespace {

TEST(RunDirectory, TheBridgeDoesNotStartInOneOthersCanWrite) {
  nuvik::testing::TempWorld world;
  const std::string project = world.root + "/project";
  std::filesystem::create_directory(project);
  ::chmod(project.c_str(), 02775);  // a setgid project folder
  world.Write(project + "/IRC.cfg", "Remote host=127.0.0.1:1\r\n");
  struct ::stat st;
  ASSERT_EQ(::stat(project.c_str(), &st), 0);
  std::string err;
  const int status = nuvik::testing::RunCommand(
      "NUVIK_RUN_DIR='" + project + "' timeout 20 '" + NUVIK_IRC_PATH + "' --headless 2>&1 >/dev/null", &err);
  EXPECT_EQ(status, 1) << err;
  EXPECT_EQ(err, "nuvik-irc: Run directory " + project + " is writable by group " +
                     PosixHost().GroupName(st.st_gid) + "; use chmod 700 or set NUVIK_RUN_DIR\n");
  EXPECT_FALSE(std::filesystem::exists(project + "/IRC.log")) << "nothing written there";
  EXPECT_EQ(world.Read(project + "/IRC.cfg"), "Remote host=127.0.0.1:1\r\n");
}

}  // namespace
}  // namespace nuvik::link::testing
