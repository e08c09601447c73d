// The installed service unit: how exposed systemd judges it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/temp_world.h"

namespace nuvik::link::testing {
namespace {

// systemd-analyze's "exposure level" out of 10: above 5 is "EXPOSED".
constexpr double kMostExposure = 5.0;

TEST(ServiceUnit, IsHardenedToAnExposureOfFiveOrLess) {
  std::string tool;
  if (nuvik::testing::RunCommand("command -v systemd-analyze", &tool) != 0)
    GTEST_SKIP() << "systemd-analyze is not installed (Debian package systemd)";
  nuvik::testing::TempWorld world;
  const std::string unit = world.root + "/nuvik-irc.service";
  world.Write(unit, world.Read(NUVIK_SERVICE_UNIT));
  std::string output;
  // Exit status 1 only says the score is above the threshold given.
  nuvik::testing::RunCommand("systemd-analyze security --offline=yes --threshold=10 " + unit + " 2>&1",
                             &output);
  const std::string overall = "Overall exposure level for nuvik-irc.service: ";
  const std::size_t at = output.find(overall);
  ASSERT_NE(at, std::string::npos) << output;
  const double exposure = std::strtod(output.c_str() + at + overall.size(), nullptr);
  EXPECT_LE(exposure, kMostExposure) << output;
  for (const char* kept : {"ReadWritePaths=%h", "UMask=0077", "CapabilityBoundingSet=\n"})
    EXPECT_NE(world.Read(unit).find(kept), std::string::npos) << kept;
  EXPECT_EQ(world.Read(unit).find("\nPrivateTmp="), std::string::npos) << "the family shares the temp folder";
}

}  // namespace
}  // namespace nuvik::link::testing
