// Start-up and shut-down in a temporary run directory and drives: the logs
// started afresh, the registration, the settings databank and the window
// state, and the last line at unload.
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include "data/data.h"
#include "host/state.h"
#include "status/status.h"
#include "window/runtime_folder.h"
#include "link/winsock.h"
#include "support/done.h"
#include "window_fixture.h"

namespace nuvik::window::testing {
namespace {

using nuvik::testing::Done;
using nuvik::testing::ResetAllModuleState;

// Gives the window tests a start-up setting. Settings are stored as a previous run would leave
// them, the window's module state is reset as for a new process, and the window is closed the way
// the user closes it.
class StartupTest : public WindowTest {
 protected:
  // The run folder's text, a backslash, and IRC.cfg. Load is expected to write this same string
  // under the "IRC settings" key on a first start.
  std::string DefaultSettings() const { return world_.RunText() + "\\IRC.cfg"; }
  // Records a settings databank with a stored window state, as a previous
  // run would have left it.
  void StoreWindowState(const std::string& state) {
    // The settings key has to point at the databank before the state is written there, or Load
    // would not find the stored state.
    EXPECT_TRUE(Done(Set(kFileLoc, "IRC settings", DefaultSettings())));
    EXPECT_TRUE(Done(Set(DefaultSettings(), "Window state", state)));
    // Clears the module state these two writes left behind, so the next Load sees only what is
    // stored, as a new process would.
    ResetAllModuleState();
  }
  // Closes the window as the user does (the unload).
  void Unload() {
    window_->close();
    // The short wait processes the events the close posted, so the unload's last log line and
    // unregistration happen before the test looks.
    QTest::qWait(20);
  }
};

TEST_F(StartupTest, FirstStartCreatesTheSettingsKeyAndStoresTheNormalState) {
  window_->Load();
  EXPECT_EQ(Query(kFileLoc, "IRC settings"), DefaultSettings());
  EXPECT_EQ(window_->SettingsFile(), DefaultSettings());
  EXPECT_EQ(Query(DefaultSettings(), "Window state"), "0");
  EXPECT_TRUE(window_->isVisible());
  EXPECT_FALSE(window_->isMinimized());
  EXPECT_EQ(window_->windowTitle().toStdString(), "NUVIK to IRC bridge v100");
  // A normal start pumps the host once; the minimised start below pumps it zero times.
  EXPECT_EQ(world_.host.pumpCalls, 1);
  // On a fresh run the whole IRC log is just the state line for socket state 0.
  EXPECT_EQ(Log(), StateLine(0)) << "the state line is the first line of the new log";

  EXPECT_TRUE(IsRunning("IRC"));
  EXPECT_EQ(RetrieveAdditionalInfo("IRC", "ID"), "NUVIK to IRC bridge v100");
  EXPECT_EQ(RetrieveAdditionalInfo("IRC", "Author"), "The NUVIK Project developers");
  // The databank, interface and status logs are switched on at start; the console log stays off.
  EXPECT_TRUE(Shared().DatabankLogOn && Shared().InterfaceLogOn && Shared().StatusLogOn);
  EXPECT_FALSE(Shared().ConsoleLogOn);
}

TEST_F(StartupTest, StoredMinimisedStartsWithoutShowingThenShowsMinimised) {
  StoreWindowState("1");
  window_->Load();
  EXPECT_EQ(world_.host.pumpCalls, 0) << "step 15 is skipped for a minimised window";
  EXPECT_TRUE(window_->isVisible());
  EXPECT_TRUE(window_->isMinimized());
  EXPECT_EQ(Query(DefaultSettings(), "Window state"), "1");
  EXPECT_EQ(Log(), StateLine(0));
}

TEST_F(StartupTest, EveryStateChangeIsStored) {
  window_->Load();
  window_->showMinimized();
  // The state is written on the change itself; no unload is needed to store it.
  EXPECT_EQ(Query(DefaultSettings(), "Window state"), "1");
  window_->showNormal();
  EXPECT_EQ(Query(DefaultSettings(), "Window state"), "0");
}

TEST_F(StartupTest, StartMinimisedWhenTheStartingProgramAsksForIt) {
  for (const char* style : {"2", "6"}) {
    SCOPED_TRACE(style);
    // Both styles ask for a minimised start. The window is made anew each round, so the second
    // Load does not inherit the first round's minimised window.
    world_.host.environment->insert_or_assign("NUVIK_WINDOW_STYLE", style);
    window_ = std::make_unique<Window>();
    window_->Load();
    EXPECT_TRUE(window_->isMinimized());
  }
}

// One stored "Window state" text and how Load must treat it: minimised or maximised, and the text
// the databank holds afterwards.
struct StoredState {
  const char* stored;
  bool minimised;
  bool maximised;
  const char* storedAfterwards;  // by the first resize
};

// GoogleTest prints parameter rows with this, so a failing case is named by its stored text.
void PrintTo(const StoredState& row, std::ostream* out) { *out << "stored " << row.stored; }

class StoredStateTest : public StartupTest, public ::testing::WithParamInterface<StoredState> {};

// The text is read as a number and rounded half to even. For example, "2.5" becomes 2 (maximised)
// and "1.4" becomes 1 (minimised), while 3, -1 or unreadable text fall back to normal and are
// stored back as "0".
TEST_P(StoredStateTest, IsRoundedHalfToEvenAndOnlyZeroOneOrTwoIsApplied) {
  const StoredState& row = GetParam();
  StoreWindowState(row.stored);
  window_->Load();
  EXPECT_EQ(window_->isMinimized(), row.minimised);
  EXPECT_EQ(window_->isMaximized(), row.maximised);
  EXPECT_TRUE(window_->isVisible());
  EXPECT_EQ(Query(DefaultSettings(), "Window state"), row.storedAfterwards);
}

INSTANTIATE_TEST_SUITE_P(
    WindowStates, StoredStateTest,
    ::testing::Values(StoredState{"2.5", false, true, "2"},   // half to even: 2
                      StoredState{"1.5", false, true, "2"},   // half to even: 2
                      StoredState{"0.5", false, false, "0"},  // half to even: 0
                      StoredState{"1.4", true, false, "1"},
                      StoredState{"3", false, false, "0"},    // no such state: normal
                      StoredState{"-1", false, false, "0"},
                      StoredState{"abc", false, false, "0"}));

// The first run leaves all four logs behind. The second Load must keep three of them as .x copies
// and start the status log afresh without keeping a copy.
TEST_F(StartupTest, SecondStartKeepsTheLogsAsCopiesAndDeletesTheStatusLog) {
  window_->Load();
  Unload();
  const std::string firstIrc = Log();
  const std::string firstDatabank = world_.Read(world_.InRun("Database_IO.log"));
  const std::string firstInterface = world_.Read(world_.InRun("CFP_use.log"));
  ASSERT_FALSE(firstDatabank.empty());
  ASSERT_FALSE(firstInterface.empty());
  ASSERT_TRUE(world_.FileExists(world_.InRun("STATUS.log")));

  ResetAllModuleState();  // a new process
  // The second run's stamps then carry a different day, so lines left over from the first run's
  // status log can be told apart.
  world_.host.fixedTime->day = 6;
  window_ = std::make_unique<Window>();
  window_->Load();

  EXPECT_EQ(world_.Read(world_.InRun("IRC.log.x")), firstIrc);
  EXPECT_EQ(world_.Read(world_.InRun("Database_IO.log.x")), firstDatabank);
  EXPECT_EQ(world_.Read(world_.InRun("CFP_use.log.x")), firstInterface);
  EXPECT_FALSE(world_.FileExists(world_.InRun("STATUS.log.x")));
  EXPECT_EQ(world_.Read(world_.InRun("STATUS.log")).find("03-05-2024"), std::string::npos)
      << "the first run's status lines are gone";
  // The new IRC log again holds only the state line, stamped with the second run's clock.
  EXPECT_EQ(Log(), "03-06-2024 14:07:09| Info: Socket State = [ 0]\r\n");
}

// Connecting first means the unload happens with a live link; the last line must then report
// socket state 7.
TEST_F(StartupTest, ShutDownUnregistersAndEndsTheLogWithTheStateLine) {
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  window_->Load(ServerAddress{"127.0.0.1", server.serverPort()});
  Click("Connect");
  ASSERT_TRUE(WaitFor([&] { return window_->Socket().State() == Winsock::kConnected; }));
  Unload();
  EXPECT_FALSE(IsRunning("IRC"));
  const std::string log = Log();
  EXPECT_TRUE(log.ends_with(StateLine(7))) << log;

  // Nothing is written after the unload, whatever the link does.
  ASSERT_TRUE(WaitFor([&] { return server.hasPendingConnections(); }));
  // The server side drops the link after the unload, giving the window a link event it could
  // otherwise have logged.
  server.nextPendingConnection()->disconnectFromHost();
  QTest::qWait(100);
  EXPECT_EQ(Log(), log);
  // Closing does not count as a resize, so the stored state stays at the normal state the Load
  // wrote.
  EXPECT_EQ(Query(DefaultSettings(), "Window state"), "0") << "closing is no resize";
}

TEST_F(StartupTest, RemoteHostComesFromTheSettingsUnlessAServerIsGiven) {
  StoreWindowState("0");
  // The stored value carries both parts; the window splits it into host and port at the colon.
  ASSERT_TRUE(Done(Set(DefaultSettings(), "Remote host", "irc.example.org:7000")));
  ResetAllModuleState();
  window_->Load();
  EXPECT_EQ(window_->Socket().RemoteHost(), "irc.example.org");
  EXPECT_EQ(window_->Socket().RemotePort(), 7000);

  ResetAllModuleState();
  window_ = std::make_unique<Window>();
  // A server given to Load overrides the stored "Remote host", even though the setting is still in
  // the databank.
  window_->Load(ServerAddress{"127.0.0.1", 6668});
  EXPECT_EQ(window_->Socket().RemoteHost(), "127.0.0.1");
  EXPECT_EQ(window_->Socket().RemotePort(), 6668);
}

TEST_F(StartupTest, WithoutASettingTheRemoteHostIsTheDefault) {
  window_->Load();
  EXPECT_EQ(window_->Socket().RemoteHost(), "irc.libera.chat");
  EXPECT_EQ(window_->Socket().RemotePort(), 6667);
}

TEST_F(StartupTest, TheLinkSettingsReachTheWindowsLinkAndLeaveNoDatabankLine) {
  StoreWindowState("0");
  // Each call closes, resets and reloads the window, then returns the databank log as that start
  // left it.
  const auto start = [&] {
    window_->close();
    ResetAllModuleState();
    window_ = std::make_unique<Window>();
    window_->Load();
    return world_.Read(world_.InRun("Database_IO.log"));
  };
  // Only the second start's lines serve as the baseline, because the first one also registers
  // keys.
  start();  // the first start registers what later ones only update
  const std::string plainStart = start();
  EXPECT_FALSE(window_->Socket().Tls());

  for (const auto& [key, value] : std::map<std::string, std::string>{
           {"Remote host", "ircs://irc.example.org"}, {"Remote port", "7001"},
           {"Answer PING", "Yes"}, {"Bridge queues", "Yes"}})
    ASSERT_TRUE(Done(Set(DefaultSettings(), key, value)));
  EXPECT_EQ(start(), plainStart) << "the same start-up lines with the settings as without";
  EXPECT_TRUE(window_->Socket().Tls());
  EXPECT_EQ(window_->Socket().RemoteHost(), "irc.example.org");
  EXPECT_EQ(window_->Socket().RemotePort(), 7001);
  // Load records the interface queue's path beside the settings databank.
  EXPECT_EQ(Query(kFileLoc, "IRC interface"), world_.RunText() + "\\IRC.interface.POF");
}

TEST_F(StartupTest, UnwritableLogsAndSettingsDoNotStopStartUp) {
  // Every open for writing or appending fails, and so does every attempt to create a new file;
  // only reads succeed.
  world_.host.failOpen = [](const std::string&, OpenMode mode) { return mode != OpenMode::Read; };
  world_.host.failCreateNew = [](const std::string&) { return true; };
  window_->Load();
  EXPECT_TRUE(window_->isVisible());
  EXPECT_EQ(window_->SettingsFile(), DefaultSettings());
  // With no log writable, the IRC log stays empty while the window still comes up.
  EXPECT_EQ(Log(), "");
}

TEST_F(StartupTest, SendOnEnterComesFromTheSettingAndIsReadWithoutALogLine) {
  window_->Load();  // the first start, which makes the databanks
  const auto startAgain = [&] {
    ResetAllModuleState();  // a new process
    window_ = std::make_unique<Window>();
    window_->Load();
  };
  startAgain();
  EXPECT_FALSE(window_->SendsOnEnter()) << "no setting: every change sends";
  const std::string withoutSetting = world_.Read(world_.InRun("Database_IO.log"));

  struct Row {
    const char* stored;
    bool on;
  };
  // The value is matched after trimming and without regard to case, so " yes " turns the setting
  // on. Any other text, "1" and an empty value included, leaves it off.
  for (const Row& row : {Row{"Yes", true}, Row{" yes ", true}, Row{"No", false},
                         Row{"1", false}, Row{"", false}}) {
    SCOPED_TRACE(row.stored);
    EXPECT_TRUE(Done(Set(DefaultSettings(), "Send on Enter", row.stored)));
    startAgain();
    EXPECT_EQ(window_->SendsOnEnter(), row.on);
    // Reading the setting adds nothing to the databank log, whatever it holds.
    EXPECT_TRUE(world_.Read(world_.InRun("Database_IO.log")) == withoutSetting)
        << "the databank log's start-up lines are those of a start without the setting";
  }

  // Bridging either way: Enter only, whatever the setting says.
  ASSERT_TRUE(Done(Set(DefaultSettings(), "Send on Enter", "No")));
  // With "Send on Enter" stored as No, turning on either bridging setting still gives Enter-only
  // sending.
  for (const auto& [key, value] : {std::pair{"Bridge queues", "Yes"}, {"Deliver to", "Reader"}}) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(Done(Set(DefaultSettings(), key, value)));
    startAgain();
    EXPECT_TRUE(window_->SendsOnEnter());
    // Each key is emptied again, so the next round tests the other key on its own.
    ASSERT_TRUE(Done(Set(DefaultSettings(), key, "")));
  }
}

// Runs ChooseRuntimeFolder against the temporary world's environment. XDG_RUNTIME_DIR is removed
// first so the function has to pick a folder itself.
class RuntimeFolderTest : public ::testing::Test {
 protected:
  RuntimeFolderTest() {
    world_.host.environment->erase("XDG_RUNTIME_DIR");
    world_.host.environment->insert_or_assign("XDG_STATE_HOME", world_.root + "/state");
  }
  std::string StateRuntime() const { return world_.root + "/state/nuvik/runtime"; }
  // lstat reports a link itself rather than its target. A missing path gives 0.
  static mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
  }

  nuvik::testing::TempWorld world_;
  // Receives a temporary folder when ChooseRuntimeFolder makes one of its own; it stays null when
  // the state folder is used.
  std::unique_ptr<QTemporaryDir> made_;
};

TEST_F(RuntimeFolderTest, IsMadePrivateInTheStateFolder) {
  EXPECT_EQ(ChooseRuntimeFolder(made_), StateRuntime());
  // The folder under the state home was usable, so no temporary folder was made.
  EXPECT_EQ(made_, nullptr);
  EXPECT_EQ(ModeOf(StateRuntime()), S_IFDIR | 0700);
  EXPECT_EQ(ChooseRuntimeFolder(made_), StateRuntime()) << "and used again";

  world_.host.environment->erase("XDG_STATE_HOME");
  world_.host.environment->insert_or_assign("HOME", world_.root + "/home");
  // Without XDG_STATE_HOME, the state home falls back to HOME/.local/state.
  EXPECT_EQ(ChooseRuntimeFolder(made_), world_.root + "/home/.local/state/nuvik/runtime");
}

TEST_F(RuntimeFolderTest, ASetVariableIsLeftToTheToolkit) {
  world_.host.environment->insert_or_assign("XDG_RUNTIME_DIR", "/run/user/1000");
  // An empty answer leaves the runtime folder to the toolkit's own handling of the variable.
  EXPECT_EQ(ChooseRuntimeFolder(made_), "");
  EXPECT_EQ(ModeOf(StateRuntime()), 0u) << "nothing made";
}

TEST_F(RuntimeFolderTest, ALinkOrAFolderOthersCanReadIsNotUsed) {
  const std::string elsewhere = world_.root + "/elsewhere";
  ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((world_.root + "/state").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((world_.root + "/state/nuvik").c_str(), 0700), 0);
  for (const bool link : {true, false}) {
    SCOPED_TRACE(link ? "a link" : "mode 0755");
    if (link) {
      // The first round puts a link at the runtime folder's place, pointing to a private folder
      // elsewhere.
      ASSERT_EQ(::symlink(elsewhere.c_str(), StateRuntime().c_str()), 0);
    } else {
      // The second round removes the first round's link, then makes the folder.
      ASSERT_EQ(::unlink(StateRuntime().c_str()), 0);
      ASSERT_EQ(::mkdir(StateRuntime().c_str(), 0700), 0);
      // mkdir's mode is reduced by the umask, so chmod sets exactly 0755.
      ASSERT_EQ(::chmod(StateRuntime().c_str(), 0755), 0);
    }
    made_.reset();
    const std::string chosen = ChooseRuntimeFolder(made_);
    ASSERT_NE(made_, nullptr) << "a new folder of its own instead";
    EXPECT_EQ(chosen, made_->path().toStdString());
    EXPECT_NE(chosen.find("nuvik-runtime-"), std::string::npos) << chosen;
    EXPECT_EQ(ModeOf(chosen), S_IFDIR | 0700);
    // A link's own mode reads as 0777 under lstat.
    EXPECT_EQ(ModeOf(StateRuntime()), link ? S_IFLNK | 0777 : S_IFDIR | 0755) << "left alone";
  }
}

TEST_F(RuntimeFolderTest, AFolderOfAnotherUserIsNotUsed) {
  // An effective user id one higher makes every folder look as if another user owns it.
  world_.host.userId = ::geteuid() + 1;
  EXPECT_EQ(ChooseRuntimeFolder(made_), "") << "neither the state folder nor a made one is the user's";
}

}  // namespace
}  // namespace nuvik::window::testing
