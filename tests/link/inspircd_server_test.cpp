// The InspIRCd launcher the link tests use as a second real server: it
// welcomes clients from loopback and disconnects a client that floods.
#include <gtest/gtest.h>

#include "inspircd_server.h"
#include "raw_irc_client.h"

namespace nuvik::link::testing {
namespace {

class InspircdServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (InspircdServer::FindProgram().empty())
      GTEST_SKIP() << "inspircd is not installed (apt-get install inspircd): test skipped";
    std::string error;
    ASSERT_TRUE(server_.Start(&error)) << error;
  }
  InspircdServer server_;
};

TEST_F(InspircdServerTest, WelcomesSeveralLoopbackClientsAndDropsAFlooder) {
  RawIrcClient watcher, flooder;
  ASSERT_TRUE(watcher.Register(server_.Port(), "watcher"));
  ASSERT_TRUE(flooder.Register(server_.Port(), "flooder"));
  watcher.Send("JOIN #flood");
  ASSERT_FALSE(watcher.WaitForLine("JOIN :#flood").empty());
  flooder.Send("JOIN #flood");
  ASSERT_FALSE(watcher.WaitForLine("flooder!").empty());

  for (int i = 0; i < 3 * InspircdServer::kFloodThreshold; ++i)
    flooder.Send("PRIVMSG #flood :line " + std::to_string(i));
  EXPECT_FALSE(flooder.WaitForLine("Excess Flood").empty());
  EXPECT_FALSE(watcher.WaitForLine("QUIT :Excess Flood").empty());
}

TEST_F(InspircdServerTest, ExtraConfigurationIsReadAndAStoppedServerStartsAgainOnItsPort) {
  const std::uint16_t port = server_.Port();
  server_.Stop();
  std::string error;
  ASSERT_TRUE(server_.Start(&error, "<module name=\"md5\">", port)) << error;
  EXPECT_EQ(server_.Port(), port);
  server_.Stop();  // the server writes its log out as it ends
  EXPECT_NE(server_.ServerLog().find("m_md5"), std::string::npos) << server_.ServerLog();
}

}  // namespace
}  // namespace nuvik::link::testing
