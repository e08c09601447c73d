// Whether an application is installed or runs, starting it, and the wait of
// EnsureRunning, against the host double.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <functional>

#include "host/host_wrapper.h"
#include "host/paths.h"
#include "status/pause.h"
#include "status_test_helpers.h"
#include "support/done.h"

namespace nuvik::testing {
namespace {

// The fixed clock makes every log stamp equal kStamp. The databank must be found before any test
// runs, and the log is restarted so that setup lines are not counted.
class StatusLaunchTest : public ::testing::Test {
 protected:
  StatusLaunchTest() {
    SetClock(world.host, kClock);
    Shared().StatusLogOn = true;
    EXPECT_TRUE(Done(LocateStatusDatabank()));
    // From here on the log shows only what a test does.
    StartStatusLogAfresh(world);
  }
  // StatusFile is the file's path on disk, used to write it; StatusText is the name the status
  // code sees, made from TempText plus a backslash.
  std::string StatusFile() const { return world.InTemp("STATUS"); }
  std::string StatusText() const { return world.TempText() + "\\STATUS"; }
  std::vector<std::string> StatusLog() const { return FileLines(world.InRun("STATUS.log")); }
  // Mode 0644 keeps the file writable only by its owner, so the trust check on the databank
  // accepts it before a start.
  void Install(const std::string& path, const std::string& running) {
    TempWorld::Write(StatusFile(), "APP path=" + path + "\r\nAPP running=" + running + "\r\n");
    ::chmod(StatusFile().c_str(), 0644);
  }

  TempWorld world;
};

// Running is a case-insensitive yes with surrounding blanks allowed. Any other text, an empty
// value or a missing property means not running. Only the first row (Yes) and the last row
// (missing) are checked in the log.
TEST_F(StatusLaunchTest, RunningMeansYesInAnyCaseWithBlanks) {
  struct Row {
    const char* stored;  // nullptr: no property
    bool running;
  };
  const Row rows[] = {
      {"Yes", true},  {"YES", true},  {"yes", true},   {"yEs", true}, {"  yeS  ", true},
      {"No", false},  {"Yess", false}, {"Y es", false}, {"1", false},  {"", false},
      {nullptr, false},
  };
  for (const Row& row : rows) {
    std::string databank = "APP path=x\r\n";
    if (row.stored) databank += std::string("APP running=") + row.stored + "\r\n";
    TempWorld::Write(StatusFile(), databank);
    EXPECT_EQ(IsRunning("app"), row.running) << (row.stored ? row.stored : "(missing)");
  }
  EXPECT_EQ(StatusLog().front(), kStamp + "Determined if [app] is running as [True]");
  EXPECT_EQ(StatusLog().back(), kStamp + "Determined if [app] is running as [False]");
}

// A path made only of blanks counts as not installed. Keys are found regardless of case, so other
// finds OTHER.
TEST_F(StatusLaunchTest, InstalledMeansANonBlankPath) {
  TempWorld::Write(StatusFile(), "APP path=   \r\nOTHER path=Z:\\bin\\other\r\n");
  EXPECT_FALSE(IsInstalled("APP"));
  EXPECT_TRUE(IsInstalled("other"));
  EXPECT_FALSE(IsInstalled("MISSING"));
  EXPECT_EQ(StatusLog(), (std::vector<std::string>{
                             kStamp + "Determined if [APP] is installed as [False]",
                             kStamp + "Determined if [other] is installed as [True]",
                             kStamp + "Determined if [MISSING] is installed as [False]",
                         }));
}

// The stored command is started exactly as stored, quotes and all, and the style goes through
// unchanged, -1 included.
TEST_F(StatusLaunchTest, RunApplicationStartsTheStoredCommandWithItsStyle) {
  const std::string command = "\"Z:\\opt\\my app\\app\" --flag \"two words\"";
  Install(command, "No");
  ASSERT_TRUE(Done(RunApplication("APP", 6)));
  ASSERT_TRUE(Done(RunApplication("app", -1)));
  EXPECT_EQ(world.host.started,
            (std::vector<std::pair<std::string, int>>{{command, 6}, {command, -1}}));
  EXPECT_EQ(StatusLog(), (std::vector<std::string>{
                             kStamp + "Running application [APP] (path is [" + command +
                                 "]) in state [6]",
                             kStamp + "Running application [app] (path is [" + command +
                                 "]) in state [-1]",
                         }));
}

TEST_F(StatusLaunchTest, FailedStartAndMissingCommandStillLog) {
  // With starts failing, the host double still records the attempt, which is why started has one
  // entry below.
  world.host.startSucceeds = false;
  Install("Z:\\nowhere\\app", "No");
  EXPECT_FALSE(RunApplication("APP", 1));
  EXPECT_FALSE(RunApplication("NONE", 0));
  // Nothing to start for an application without a path.
  EXPECT_EQ(world.host.started.size(), 1u);
  EXPECT_EQ(StatusLog(), (std::vector<std::string>{
                             kStamp + "Running application [APP] (path is [Z:\\nowhere\\app]) "
                                      "in state [1]",
                             kStamp + "Running application [NONE] (path is []) in state [0]",
                         }));
}

// Shows the trust check of the status databank another file, folders or
// owners than the real ones.
class TrustOverride : public HostWrapper {
 public:
  // Each hook runs only for the databank path, or for the file number it was opened under; all
  // other calls reach the wrapped host untouched.
  TrustOverride(Host& target, std::string databank) : HostWrapper(target), databank_(std::move(databank)) {}
  // named edits the status of the databank's name, opened edits the status of its open file, and
  // folders edits the list of folders above it.
  std::function<void(std::optional<FileStatus>&)> named, opened;
  std::function<void(std::vector<FolderStatus>&)> folders;
  std::optional<FileStatus> LinkStatus(const std::string& path) override {
    std::optional<FileStatus> status = target_.LinkStatus(path);
    if (named && path == databank_) named(status);
    return status;
  }
  Result Open(int number, const std::string& path, OpenMode mode, FileAccess access) override {
    // Remembers the number the databank was opened under, so OpenStatus can tell which open file
    // to change.
    if (path == databank_) databankNumber_ = number;
    return target_.Open(number, path, mode, access);
  }
  Result Close(int number) override {
    // Once the databank is closed its number may be reused, so it stops being treated as the
    // databank.
    if (number == databankNumber_) databankNumber_ = 0;
    return target_.Close(number);
  }
  std::optional<FileStatus> OpenStatus(int number) override {
    std::optional<FileStatus> status = target_.OpenStatus(number);
    if (opened && number == databankNumber_) opened(status);
    return status;
  }
  std::vector<FolderStatus> FoldersAbove(const std::string& path) override {
    std::vector<FolderStatus> list = target_.FoldersAbove(path);
    if (folders && path == databank_) folders(list);
    return list;
  }

 private:
  std::string databank_;
  int databankNumber_ = 0;
};

TEST_F(StatusLaunchTest, CommandsOnlyComeFromADatabankNoOtherUserCanWriteOrReplace) {
  // me + 1 serves as another user, distinct from the one running the test.
  const std::uint32_t me = ::geteuid(), other = me + 1, root = 0;
  using Change = std::function<void(std::optional<FileStatus>&)>;
  using Folders = std::function<void(std::vector<FolderStatus>&)>;
  auto file = [](std::uint32_t owner, std::uint32_t mode) -> Change {
    return [=](std::optional<FileStatus>& s) {
      // Leaves an absent status absent, so rows can also test a status that cannot be read.
      if (s) s->owner = owner, s->mode = mode;
    };
  };
  // The holding folder, one folder above it, and the rest as the user's own.
  auto folders = [=](std::uint32_t holdOwner, std::uint32_t holdMode, std::uint32_t aboveOwner,
                     std::uint32_t aboveMode) -> Folders {
    return [=](std::vector<FolderStatus>& list) {
      // Every folder first becomes the user's own with 0755, so only the two folders set next
      // decide a row. at() needs at least two folders in the list.
      for (FolderStatus& f : list) f.status.owner = me, f.status.mode = 0755;
      list.at(0).status.owner = holdOwner, list.at(0).status.mode = holdMode;
      list.at(1).status.owner = aboveOwner, list.at(1).status.mode = aboveMode;
    };
  };
  // The folder at `index` becomes a link of `owner`'s, followed by the
  // folder it leads to (made private and the user's own).
  auto linkAt = [=](std::size_t index, std::uint32_t owner) -> Folders {
    return [=](std::vector<FolderStatus>& list) {
      for (FolderStatus& f : list) f.status.owner = me, f.status.mode = 0755;
      // The copy is taken before the edits, so the inserted target keeps the folder's path data
      // and directory kind.
      FolderStatus led = list.at(index);
      led.path = "Z:\\elsewhere";
      led.status.mode = 0700;
      list.at(index).status.symlink = true;
      list.at(index).status.directory = false;
      list.at(index).status.owner = owner;
      list.at(index).status.mode = 0777;
      // The target is placed right after the link, which is the order in which a path through the
      // link is walked.
      list.insert(list.begin() + static_cast<long>(index) + 1, led);
    };
  };
  Host& posix = PosixHost();
  const std::string databank = "STATUS databank " + NativePath(StatusText());
  // Expected texts are built from the real host's folders, user names and group names, so the
  // messages match on any machine.
  const std::vector<FolderStatus> above = posix.FoldersAbove(StatusText());
  const std::string holder = NativePath(above.at(0).path), upper = NativePath(above.at(1).path);
  const std::string otherUser = "user " + posix.UserName(other);
  const std::string writable = "; use chmod go-w ";
  struct Row {
    const char* name;
    Change named, opened;
    Folders folders;
    std::string refusal;  // "" when the command is started
  };
  // The sticky shared folder passes only above the holding folder, while the holding folder itself
  // is refused even when sticky. A folder above that is world-writable without the sticky bit, or
  // owned by another user, is refused. Links owned by the user or by root are followed, but a link
  // of another user's is not. An inode that changes between the name and the open file means the
  // file was replaced.
  const Row rows[] = {
      {"own file, own folders", {}, file(me, 0644), folders(me, 0755, me, 0755), ""},
      {"private file and folders", {}, file(me, 0600), folders(me, 0700, me, 0700), ""},
      {"folders of root", {}, file(me, 0644), folders(root, 0755, root, 0755), ""},
      {"sticky shared folder above", {}, file(me, 0644), folders(me, 0700, root, 01777), ""},
      {"file of another user", {}, file(other, 0644), folders(me, 0755, me, 0755),
       databank + " is owned by " + otherUser + "; use a file of your own"},
      {"group-writable file", {}, file(me, 0664), folders(me, 0755, me, 0755),
       databank + " is writable by group " + posix.GroupName(::getegid()) + "; use chmod go-w"},
      {"world-writable file", {}, file(me, 0646), folders(me, 0755, me, 0755),
       databank + " is writable by others; use chmod go-w"},
      {"a link", [](std::optional<FileStatus>& s) { s->symlink = true; }, file(me, 0644), {},
       databank + " is a symbolic link; name the file itself"},
      {"replaced while it was opened", [](std::optional<FileStatus>& s) { ++s->inode; },
       file(me, 0644), {}, databank + " was replaced while it was being opened"},
      {"name not checked", [](std::optional<FileStatus>& s) { s.reset(); }, {}, {},
       databank + " cannot be examined; check that it exists"},
      {"open file not checked", {}, [](std::optional<FileStatus>& s) { s.reset(); }, {},
       databank + " cannot be examined"},
      {"world-writable folder", {}, file(me, 0644), folders(me, 0777, me, 0755),
       databank + " lies in " + holder + ", which is writable by others" + writable + holder},
      {"sticky shared folder", {}, file(me, 0644), folders(root, 01777, me, 0755),
       databank + " lies in " + holder + ", which is writable by others" + writable + holder},
      {"group-writable folder", {}, file(me, 0644), folders(me, 0775, me, 0755),
       databank + " lies in " + holder + ", which is writable by group " +
           posix.GroupName(above.at(0).status.group) + writable + holder},
      {"folder of another user", {}, file(me, 0644), folders(other, 0700, me, 0755),
       databank + " lies in " + holder + ", which is owned by " + otherUser + "; use a folder of your own"},
      {"folder is a link of mine", {}, file(me, 0644), linkAt(0, me), ""},
      {"folder is a link of root's", {}, file(me, 0644), linkAt(0, root), ""},
      {"folder is a link of another user's", {}, file(me, 0644), linkAt(0, other),
       databank + " lies behind the link " + holder + " of " + otherUser + "; use a path without it"},
      {"world-writable folder above", {}, file(me, 0644), folders(me, 0700, root, 0777),
       databank + " lies in " + upper + ", which is writable by others and not sticky" + writable + upper},
      {"folder above of another user", {}, file(me, 0644), folders(me, 0700, other, 01755),
       databank + " lies in " + upper + ", which is owned by " + otherUser + "; use a folder of your own"},
      {"folder above is a link of mine", {}, file(me, 0644), linkAt(1, me), ""},
      {"folder above is a link of another user's", {}, file(me, 0644), linkAt(1, other),
       databank + " lies behind the link " + upper + " of " + otherUser + "; use a path without it"},
  };
  // Each row reinstalls the databank and clears starts and log, so the expectations hold for that
  // row alone.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Install("Z:\\bin\\app", "No");
    world.host.started.clear();
    StartStatusLogAfresh(world);
    TrustOverride host(world.host, StatusText());
    host.named = row.named;
    host.opened = row.opened;
    host.folders = row.folders;
    Result result;
    {
      // The override is active only for the call, and the world host is set back before the log
      // and started are read.
      ScopedHost scoped(host);
      result = RunApplication("APP", 1);
    }
    SetHost(&world.host);
    // The running line is logged before the trust check, so it is there in refused rows as well.
    std::vector<std::string> expected{kStamp + "Running application [APP] (path is [Z:\\bin\\app]) in state [1]"};
    if (!row.refusal.empty())
      expected.push_back(kStamp + "Refused to start application [APP]: " + row.refusal);
    EXPECT_EQ(StatusLog(), expected);
    EXPECT_EQ(world.host.started.size(), row.refusal.empty() ? 1u : 0u);
    EXPECT_EQ(result.Reason(), row.refusal.empty() ? "" : "refused to start [APP]: " + row.refusal);
  }
}

TEST_F(StatusLaunchTest, TheCommandStartedIsReadFromTheFileThatWasChecked) {
  Install("Z:\\bin\\app", "No");
  TrustOverride host(world.host, StatusText());
  ScopedHost scoped(host);
  {
    SCOPED_TRACE("a databank that cannot be opened for the trusted read");
    // Because of &&, opens counts only opens of the databank itself, so exactly the second of them
    // fails, with EACCES.
    int opens = 0;  // the family's read, then the trusted one
    world.host.fail = [&](HostCall call, const std::string& path, const std::string&) {
      return call == HostCall::Open && path == StatusText() && ++opens == 2 ? EACCES : 0;
    };
    EXPECT_EQ(RunApplication("APP", 1).Reason(),
              "refused to start [APP]: cannot open the STATUS databank [" + StatusText() +
                  "]: permission denied");
    world.host.fail = nullptr;
    EXPECT_TRUE(world.host.started.empty());
  }
  // Another file put in its place once it is open: nothing is read.
  const std::string other = world.InTemp("other");
  TempWorld::Write(other, "APP path=Z:\\elsewhere\\app\r\n");
  // The rename runs once the databank is open, so its name now leads to another file, and the
  // refusal comes before the elsewhere command is read.
  host.opened = [&](std::optional<FileStatus>&) { ::rename(other.c_str(), StatusFile().c_str()); };
  EXPECT_EQ(RunApplication("APP", 2).Reason(), "refused to start [APP]: STATUS databank " +
                                                   NativePath(StatusText()) +
                                                   " was replaced while it was being opened");
  EXPECT_TRUE(world.host.started.empty());
}

// The first line has no = at the end of its key, and APP=x has no property name. The blank-padded,
// lower-case app PATH key is therefore the first match, and its value is trimmed; the second path
// is never used.
TEST_F(StatusLaunchTest, TheStartedCommandIsTheFirstPropertyOfTheKeyAsQueryFindsIt) {
  // A lone LF stays inside its line, which so has another key.
  TempWorld::Write(StatusFile(), "APP path\nAPP path=Z:\\bin\\lf\r\nAPP=x\r\n app PATH= Z:\\bin\\first \r\n"
                                 "APP path=Z:\\bin\\second\r\n");
  EXPECT_TRUE(RunApplication("App", 1));
  EXPECT_EQ(world.host.started,
            (std::vector<std::pair<std::string, int>>{{"Z:\\bin\\first", 1}}));
}

TEST_F(StatusLaunchTest, EnsureRunningWaitsPauseByPauseUntilTheAppRegisters) {
  Install("Z:\\bin\\app", "No");
  // The pump now moves the clock on; the wrapper makes the application register during the second
  // pump call.
  LetPumpAdvanceClock(world.host);
  auto advance = world.host.pump;
  world.host.pump = [&](int maxWaitMs) {
    advance(maxWaitMs);
    // The application registers during the second pause.
    if (world.host.pumpCalls == 2) {
      EXPECT_TRUE(Done(Set(StatusDatabank(), "APP running", "Yes")));
    }
  };
  EnsureRunning("APP", 4);
  EXPECT_EQ(world.host.started, (std::vector<std::pair<std::string, int>>{{"Z:\\bin\\app", 4}}));
  // Each pause from a whole second lasts one pump call and one second.
  EXPECT_EQ(world.host.pumpCalls, 2);
  const std::string later1 = "03-07-2024 13:05:10| ", later2 = "03-07-2024 13:05:11| ";
  EXPECT_EQ(StatusLog(), (std::vector<std::string>{
                             kStamp + "Supposed to make sure [APP] is running...",
                             kStamp + "Determined if [APP] is installed as [True]",
                             kStamp + "Determined if [APP] is running as [False]",
                             kStamp + " App found not to be running",
                             kStamp + "Running application [APP] (path is [Z:\\bin\\app]) "
                                      "in state [4]",
                             kStamp + "Determined if [APP] is running as [False]",
                             kStamp + " App not yet running, waiting...",
                             later1 + "Determined if [APP] is running as [False]",
                             later2 + "Determined if [APP] is running as [True]",
                             later2 + " App now running!",
                         }));
}

// Registers the application the moment it is started.
class RegisteringStart : public HostWrapper {
 public:
  using HostWrapper::HostWrapper;
  // Marks the application as running before the real start, so the first check after the start
  // already finds True and no pause is needed.
  Result StartProgram(const std::string& command, int style) override {
    EXPECT_TRUE(Done(Set(StatusDatabank(), "APP running", "Yes")));
    return target_.StartProgram(command, style);
  }
};

TEST_F(StatusLaunchTest, EnsureRunningShortPaths) {
  const std::string supposed = kStamp + "Supposed to make sure [APP] is running...";
  const std::string installed = kStamp + "Determined if [APP] is installed as [True]";
  const std::string nowRunning = kStamp + " App now running!";
  {
    SCOPED_TRACE("already running");
    // A leading blank in the value still counts as running.
    Install("Z:\\bin\\app", " yes");
    EnsureRunning("APP", 1);
    EXPECT_EQ(StatusLog(), (std::vector<std::string>{
                               supposed, installed,
                               kStamp + "Determined if [APP] is running as [True]", nowRunning}));
  }
  {
    SCOPED_TRACE("not installed");
    StartStatusLogAfresh(world);
    // Without a path the application is not installed, and EnsureRunning stops without trying to
    // start it.
    TempWorld::Write(StatusFile(), "APP running=No\r\n");
    EnsureRunning("APP", 1);
    EXPECT_EQ(StatusLog(), (std::vector<std::string>{
                               supposed, kStamp + "Determined if [APP] is installed as [False]",
                               kStamp + " App not installed"}));
  }
  {
    SCOPED_TRACE("registered by the test after the start");
    StartStatusLogAfresh(world);
    Install("Z:\\bin\\app", "No");
    RegisteringStart host(world.host);
    {
      ScopedHost scoped(host);
      EnsureRunning("APP", 1);
    }
    SetHost(&world.host);
    EXPECT_EQ(StatusLog(),
              (std::vector<std::string>{
                  supposed, installed, kStamp + "Determined if [APP] is running as [False]",
                  kStamp + " App found not to be running",
                  kStamp + "Running application [APP] (path is [Z:\\bin\\app]) in state [1]",
                  kStamp + "Determined if [APP] is running as [True]", nowRunning}));
  }
  // Across the three cases only the registering one starts anything, and none of them pauses.
  EXPECT_EQ(world.host.started.size(), 1u);
  EXPECT_EQ(world.host.pumpCalls, 0);
}

// What a watched wait told its caller, in order.
struct Heard {
  std::vector<std::string> events;
  // Each callback appends to events, so the order of the calls can be compared. No timeout means
  // the watch waits without a limit.
  RunningWatch Watch(std::optional<int> timeout = std::nullopt) {
    RunningWatch watch;
    watch.notInstalled = [this] { events.push_back("not installed"); };
    watch.started = [this](const std::string& command) { events.push_back("started " + command); };
    watch.waiting = [this] { events.push_back("waiting"); };
    watch.timeoutSeconds = timeout;
    return watch;
  }
};

TEST_F(StatusLaunchTest, AWatchedWaitLogsAsTheLibraryCallAndSaysWhatItDoes) {
  std::vector<std::string> logs[2];
  Heard heard;
  // The same scenario runs as a library call and as a watched wait; the logs must be identical,
  // and events come only from the watched run.
  for (bool watched : {false, true}) {
    SCOPED_TRACE(watched ? "watched" : "library call");
    Install("Z:\\bin\\app", "No");
    StartStatusLogAfresh(world);
    // The pump count and the clock are reset, so both runs stamp their lines alike and the pump
    // registers the application at the same call.
    world.host.pumpCalls = 0;
    SetClock(world.host, kClock);
    LetPumpAdvanceClock(world.host);
    auto advance = world.host.pump;
    world.host.pump = [&](int maxWaitMs) {
      advance(maxWaitMs);
      if (world.host.pumpCalls == 2) {
        EXPECT_TRUE(Done(Set(StatusDatabank(), "APP running", "Yes")));
      }
    };
    if (watched)
      EXPECT_TRUE(EnsureRunningWatched("APP", 4, heard.Watch(5)));
    else
      EnsureRunning("APP", 4);
    EXPECT_EQ(world.host.pumpCalls, 2);
    // The bool indexes the array: false goes to 0 and true to 1.
    logs[watched] = StatusLog();
  }
  EXPECT_EQ(logs[0], logs[1]);
  // The wait is announced once it has lasted a second, after the first pause.
  EXPECT_EQ(heard.events, (std::vector<std::string>{"started Z:\\bin\\app", "waiting"}));
}

TEST_F(StatusLaunchTest, AWatchedWaitEndsAtItsTimeLimitAndAtOnceWhenTheStartFails) {
  const std::string running = " App not yet running, waiting...";
  const std::string notRunning = "Determined if [APP] is running as [False]";
  const std::string runLine = "Running application [APP] (path is [Z:\\bin\\app]) in state [1]";
  struct Row {
    const char* name;
    std::optional<int> timeout;
    int startError;     // errno of a start that fails, 0: it starts
    bool foreignOwner;  // the databank belongs to another user
    std::string reason;
    int pauses;
    std::vector<std::string> events, lastLines;  // the log's last lines, without stamps
  };
  const std::string refusal = "STATUS databank " + NativePath(StatusText()) + " is owned by user " +
                              PosixHost().UserName(::geteuid() + 1) + "; use a file of your own";
  // A limit of 0 gives up after the first check, without any pause. A limit of 3 allows three
  // pauses, each followed by a failed check. A start that fails with ENOENT returns at once,
  // without a started event. A databank of another owner is refused before any start.
  const Row rows[] = {
      {"no time to wait", 0, 0, false, "[APP] did not register as running within 0 seconds", 0,
       {"started Z:\\bin\\app"}, {runLine, notRunning, running}},
      {"three seconds", 3, 0, false, "[APP] did not register as running within 3 seconds", 3,
       {"started Z:\\bin\\app", "waiting"}, {running, notRunning, notRunning, notRunning}},
      {"a program that cannot be executed", std::nullopt, ENOENT, false,
       "cannot start [Z:\\bin\\app]: no such file or directory", 0, {},
       {" App found not to be running", runLine}},
      {"a refused start", std::nullopt, 0, true, "refused to start [APP]: " + refusal, 0, {},
       {runLine, "Refused to start application [APP]: " + refusal}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Install("Z:\\bin\\app", "No");
    StartStatusLogAfresh(world);
    world.host.pumpCalls = 0;
    SetClock(world.host, kClock);
    LetPumpAdvanceClock(world.host);
    // Only StartProgram is made to fail, with the row's errno; 0 lets it succeed.
    world.host.fail = [&](HostCall call, const std::string&, const std::string&) {
      return call == HostCall::StartProgram ? row.startError : 0;
    };
    TrustOverride host(world.host, StatusText());
    // Raising the owner of the open databank by one matches the geteuid() + 1 user named in the
    // refusal.
    if (row.foreignOwner) host.opened = [](std::optional<FileStatus>& s) { ++s->owner; };
    ScopedHost scoped(host);
    Heard heard;
    EXPECT_EQ(EnsureRunningWatched("APP", 1, heard.Watch(row.timeout)).Reason(), row.reason);
    EXPECT_EQ(world.host.pumpCalls, row.pauses);
    EXPECT_EQ(heard.events, row.events);
    std::vector<std::string> log = StatusLog();
    ASSERT_GE(log.size(), row.lastLines.size());
    // Keeps only the row's last lines and strips each stamp up to and including "| ", so the lines
    // compare without times.
    log.erase(log.begin(), log.end() - static_cast<long>(row.lastLines.size()));
    for (std::string& line : log) line.erase(0, line.find("| ") + 2);
    EXPECT_EQ(log, row.lastLines);
  }
  SetHost(&world.host);
  world.host.fail = nullptr;
  Heard heard;
  // An empty databank means not installed: the watched wait still succeeds, after reporting that
  // one event.
  TempWorld::Write(StatusFile(), "");
  EXPECT_TRUE(EnsureRunningWatched("APP", 1, heard.Watch(0)));
  EXPECT_EQ(heard.events, std::vector<std::string>{"not installed"});
}

// The pause rounds the first reading to a mark (a half goes to even) and ends at the first reading
// at least one second past the mark, or at a reading below the first one after midnight. Each pump
// waits the milliseconds to that end, rounded up, but never past midnight at 86400. For example,
// 10.9990234375 leaves about 0.98 ms, and the wait is 1. The readings are exact binary fractions,
// so these waits come out exact.
TEST(StatusPauseTest, EndsAtTheFirstReadingASecondFromTheRoundedMark) {
  struct Row {
    const char* name;
    std::vector<float> clocks;     // the readings the pause takes, in order
    std::vector<int> waits;        // what each pump call may wait, in ms
  };
  const Row rows[] = {
      // mark 10: ends at 11.0
      {"10.2", {10.2f, 10.5f, 10.9990234375f, 11.0f}, {800, 500, 1}},
      // mark 10 (a half goes to even): ends at 11.0, half a second later
      {"10.5", {10.5f, 10.75f, 11.0f}, {500, 250}},
      // mark 12: ends at 13.0, one and a half seconds later; 11.0 is too near
      {"11.5", {11.5f, 12.0f, 12.5f, 13.0f}, {1500, 1000, 500}},
      // a late reading ends it too
      {"11.5 late", {11.5f, 14.25f}, {1500}},
      // mark 86400, which the clock never reaches: midnight ends it
      {"last half second", {86399.75f, 86399.875f, 86399.9921875f, 0.0f}, {250, 125, 8}},
      // mark 86399: midnight also comes first
      {"before it", {86399.25f, 86399.75f, 0.25f}, {750, 250}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempWorld world;
    world.host.clocks = row.clocks;
    // The extra reading must still be unread afterwards, which shows the pause took exactly the
    // listed readings.
    world.host.clocks.push_back(-1.0f);  // the reading after the pause
    std::vector<int> waits;
    world.host.pump = [&](int maxWaitMs) { waits.push_back(maxWaitMs); };
    PauseAboutOneSecond();
    EXPECT_EQ(waits, row.waits);
    EXPECT_EQ(world.host.Now().clock, -1.0f);
  }
}

}  // namespace
}  // namespace nuvik::testing
