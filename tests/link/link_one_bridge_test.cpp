// One bridge per queue, between real processes: a second --headless on the
// same queue ends at once, touching no log and no registry, and the first
// registers itself so that the registry starts it again as it ran.
#include <QProcess>

#include <gtest/gtest.h>

#include <filesystem>

#include "data/data.h"
#include "status/status.h"
#include "support/done.h"
#include "support/temp_world.h"
#include "support/tool.h"

namespace nuvik::link::testing {
namespace {

using nuvik::testing::Done;
using nuvik::testing::TempWorld;

void StartHeadless(QProcess* bridge) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    environment.remove(QString::fromLatin1(name));
  bridge->setProcessEnvironment(environment);
  bridge->setProgram(QStringLiteral(NUVIK_IRC_PATH));
  bridge->setArguments({QStringLiteral("--headless")});
  bridge->start();
  ASSERT_TRUE(bridge->waitForStarted(10000)) << bridge->errorString().toStdString();
}

// What the refused bridge must leave alone: the logs (their ".x" copies
// would show a restart) and the registry.
std::vector<std::pair<std::string, std::string>> Snapshot(const TempWorld& world) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& entry : std::filesystem::directory_iterator(world.runDir)) {
    const std::string name = entry.path().filename().string();
    if (name == "IRC.log") continue;  // the first bridge writes on
    files.emplace_back(name, TempWorld::Read(entry.path().string()));
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(OneBridgePerQueue, ASecondHeadlessBridgeEndsAtOnceAndTouchesNothing) {
  TempWorld world;
  QProcess first;
  StartHeadless(&first);
  // Registered, with the way it was started.
  const auto registered = [] {
    return nuvik::testing::RunTool({"status", "running", "IRC"}).out == "True\n";
  };
  for (int i = 0; i < 300 && !registered(); ++i) first.waitForFinished(100);
  ASSERT_TRUE(registered());
  ASSERT_TRUE(Done(LocateStatusDatabank()));
  const std::string path = Query(StatusDatabank(), "IRC path");
  EXPECT_TRUE(path.ends_with(" --headless")) << path;

  const auto before = Snapshot(world);
  QProcess second;
  StartHeadless(&second);
  ASSERT_TRUE(second.waitForFinished(60000));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 1);
  EXPECT_EQ(second.readAllStandardError().toStdString(),
            "Another bridge is running on [" + world.RunText() + "\\IRC.interface.POF]\n");
  EXPECT_EQ(Snapshot(world), before);
  EXPECT_EQ(first.state(), QProcess::Running);

  first.terminate();
  EXPECT_TRUE(first.waitForFinished(30000));
  // The queue is free again: the next bridge starts.
  QProcess third;
  StartHeadless(&third);
  EXPECT_FALSE(third.waitForFinished(3000)) << third.readAllStandardError().toStdString();
  third.terminate();
  EXPECT_TRUE(third.waitForFinished(30000));
}

}  // namespace
}  // namespace nuvik::link::testing
