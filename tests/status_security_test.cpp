// The status registry against another local user of the same computer: a
// status databank planted in a shared folder, a link, a file of another user,
// a folder above that others can write, umask 000; and the registered path
// of a program that lives elsewhere than the run directory, in a folder with
// a blank, started for real. The attacker's program leaves a mark when it
// runs; each attack must start nothing and change no file.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <thread>

#include "host/host_wrapper.h"
#include "host/paths.h"
#include "status_test_helpers.h"
#include "support/tool.h"

namespace nuvik::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kNobody = 65534;

bool IsRoot() { return ::geteuid() == 0; }

// Runs a shell command as the user nobody: the attacker. Paths in it hold
// no single quote (the world's folders have plain names).
int AsNobody(const std::string& command) {
  return RunCommand("setpriv --reuid=" + std::to_string(kNobody) + " --regid=" + std::to_string(kNobody) +
                    " --clear-groups -- sh -c '" + command + "' 2>/dev/null");
}

// What can be seen of a file without following a link at its name.
struct FileState {
  bool exists = false;
  std::string bytes;
  std::uint32_t mode = 0, owner = 0;
  bool operator==(const FileState&) const = default;
};

FileState StateOf(const std::string& native) {
  struct stat st;
  if (::lstat(native.c_str(), &st) != 0) return {};
  std::string bytes;
  if (S_ISREG(st.st_mode)) bytes = TempWorld::Read(native);
  if (S_ISLNK(st.st_mode)) bytes = fs::read_symlink(native).string();
  return {true, bytes, st.st_mode & 07777u, st.st_uid};
}

std::string MakeFolder(const std::string& native, mode_t mode) {
  fs::create_directories(native);
  ::chmod(native.c_str(), mode);
  return native;
}

class StatusSecurityTest : public ::testing::Test {
 protected:
  StatusSecurityTest() {
    // Other users can reach the shared folders made inside.
    ::chmod(world.root.c_str(), 0755);
    mark = world.root + "/attacker-ran";
    attacker = world.root + "/attacker";
    TempWorld::Write(attacker, "#!/bin/sh\ntouch " + mark + "\n");
    ::chmod(attacker.c_str(), 0755);
  }

  // C:\FileLoc names the status databank at `native`.
  void UseStatusAt(const std::string& native) {
    TempWorld::Write(world.drives + "/c/FileLoc", "STATUS=" + DriveText(native) + "\r\n");
  }
  // The attacker's entry, as he plants it.
  std::string Planted() const { return "APP path=" + DriveText(attacker) + "\r\nAPP running=No\r\n"; }

  // Whether the attacker's program ran, waiting a little for a start that
  // may still be under way.
  bool AttackerRan(std::chrono::milliseconds patience) const {
    const auto until = std::chrono::steady_clock::now() + patience;
    while (!TempWorld::FileExists(mark)) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  TempWorld world;
  std::string mark, attacker;
};

TEST_F(StatusSecurityTest, AStatusDatabankAnotherUserCouldWriteOrReplaceStartsNothing) {
  struct Row {
    const char* name;
    bool needsRoot;
    // Plants the attack; returns the native status databank and the files
    // that must stay as they are.
    std::function<std::pair<std::string, std::vector<std::string>>()> plant;
    std::string reason;  // "" for the control: a databank of the user's own
  };
  const std::string root = world.root;
  auto databank = [](const std::string& file) { return "STATUS databank " + file; };
  // The databank in a folder that others can write.
  auto heldBy = [&](const std::string& folder, const char* which) {
    return databank(folder + "/STATUS") + " lies in " + folder + ", which is " + which + "; use chmod go-w " + folder;
  };
  // The user's own register rewrites a planted databank, keeping its lines.
  auto plantThenRegister = [this](const std::string& file) {
    TempWorld::Write(file, Planted());
    if (IsRoot()) ::chown(file.c_str(), kNobody, kNobody);
    UseStatusAt(file);
    RunTool({"status", "register", "IRC"});
  };
  const Row rows[] = {
      {"a databank of the user's own", false,
       [&] {
         const std::string file = MakeFolder(root + "/own", 0700) + "/STATUS";
         TempWorld::Write(file, Planted());
         return std::pair{file, std::vector{file}};
       },
       ""},
      {"shared folder without the sticky bit", false,
       [&] {
         const std::string file = MakeFolder(root + "/shared", 0777) + "/STATUS";
         plantThenRegister(file);
         return std::pair{file, std::vector{file}};
       },
       heldBy(root + "/shared", "writable by others")},
      {"shared sticky folder", false,
       [&] {
         const std::string file = MakeFolder(root + "/sticky", 01777) + "/STATUS";
         plantThenRegister(file);
         return std::pair{file, std::vector{file}};
       },
       heldBy(root + "/sticky", "writable by others")},
      {"a databank of another user", true,
       [&] {
         const std::string file = MakeFolder(root + "/theirs", 0755) + "/STATUS";
         TempWorld::Write(file, Planted());
         ::chown(file.c_str(), kNobody, kNobody);
         return std::pair{file, std::vector{file}};
       },
       databank(root + "/theirs/STATUS") + " is owned by user nobody; use a file of your own"},
      {"a link to a file of the user's own", false,
       [&] {
         const std::string folder = MakeFolder(root + "/linked", 0700);
         TempWorld::Write(folder + "/target", Planted());
         fs::create_symlink(folder + "/target", folder + "/STATUS");
         return std::pair{folder + "/STATUS", std::vector{folder + "/STATUS", folder + "/target"}};
       },
       databank(root + "/linked/STATUS") + " is a symbolic link; name the file itself"},
      {"a folder of the user's own reached through a link of theirs", false,
       [&] {
         const std::string real = MakeFolder(root + "/real", 0700);
         fs::create_directory_symlink(real, root + "/via");
         TempWorld::Write(real + "/STATUS", Planted());
         return std::pair{root + "/via/STATUS", std::vector{real + "/STATUS"}};
       },
       ""},
      {"a link another user planted in a sticky folder", true,
       [&] {
         const std::string real = MakeFolder(root + "/planted-real", 0700);
         MakeFolder(root + "/sticky-links", 01777);
         fs::create_directory_symlink(real, root + "/sticky-links/via");
         ::lchown((root + "/sticky-links/via").c_str(), kNobody, kNobody);
         TempWorld::Write(real + "/STATUS", Planted());
         return std::pair{root + "/sticky-links/via/STATUS", std::vector{real + "/STATUS"}};
       },
       databank(root + "/sticky-links/via/STATUS") + " lies behind the link " + root + "/sticky-links/via" +
           " of user nobody; use a path without it"},
      {"a private folder in a folder others can write", false,
       [&] {
         MakeFolder(root + "/open", 0777);
         const std::string file = MakeFolder(root + "/open/private", 0700) + "/STATUS";
         TempWorld::Write(file, Planted());
         return std::pair{file, std::vector{file}};
       },
       databank(root + "/open/private/STATUS") + " lies in " + root + "/open, which is writable by others and not " +
           "sticky; use chmod go-w " + root + "/open"},
      {"a databank others can write", false,
       [&] {
         const std::string file = MakeFolder(root + "/writable", 0700) + "/STATUS";
         TempWorld::Write(file, Planted());
         ::chmod(file.c_str(), 0666);
         return std::pair{file, std::vector{file}};
       },
       databank(root + "/writable/STATUS") + " is writable by others; use chmod go-w"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.needsRoot && !IsRoot()) {
      std::cout << "[  SKIPPED ] " << row.name << ": only root can give a file to another user\n";
      continue;
    }
    fs::remove(mark);
    fs::remove(world.InRun("STATUS.log"));
    const auto [file, kept] = row.plant();
    UseStatusAt(file);
    std::vector<FileState> before;
    for (const std::string& path : kept) before.push_back(StateOf(path));

    const ToolResult run =
        RunTool({"--log", "status", "status", "ensure-running", "APP", "1", "--timeout", "0"});

    // The control starts the planted program (and, as it never registers,
    // gives up at once); every attack is refused before anything starts.
    EXPECT_EQ(run.status, 1) << run.err;
    if (row.reason.empty()) {
      EXPECT_NE(run.err.find("nuvik: started [APP]: " + DriveText(attacker) + "\n"), std::string::npos)
          << run.err;
      EXPECT_TRUE(AttackerRan(std::chrono::seconds(10)));
      continue;
    }
    EXPECT_EQ(run.err, "nuvik: status ensure-running APP: refused to start [APP]: " + row.reason + "\n");
    const std::vector<std::string> log = FileLines(world.InRun("STATUS.log"));
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log.back().substr(log.back().find("| ") + 2), "Refused to start application [APP]: " + row.reason);
    EXPECT_FALSE(AttackerRan(std::chrono::milliseconds(300)));
    std::vector<FileState> after;
    for (const std::string& path : kept) after.push_back(StateOf(path));
    EXPECT_EQ(after, before);
    // `run` refuses alike.
    const ToolResult once = RunTool({"status", "run", "APP", "1"});
    EXPECT_EQ(once.status, 1);
    EXPECT_EQ(once.err, "nuvik: status run APP: refused to start [APP]: " + row.reason + "\n");
  }
}

TEST_F(StatusSecurityTest, UnderUmask000NoFolderOrFileIsLeftForAnotherUserToReplace) {
  if (!IsRoot()) GTEST_SKIP() << "the attacker is the user nobody, which only root can become";
  // A shared temp folder, as TEMP often names one: the registry goes into
  // the user's private folder inside it.
  const std::string shared = MakeFolder(world.root + "/tmp", 01777);
  ::setenv("NUVIK", shared.c_str(), 1);  // put back by the world
  const mode_t umaskBefore = ::umask(0);
  const int registered = RunCommand("'" + std::string(NUVIK_REGISTERING_APP_PATH) + "'");
  const ToolResult unregistered = RunTool({"status", "unregister", "APP"});
  ::umask(umaskBefore);
  ASSERT_EQ(registered, 0);
  ASSERT_EQ(unregistered.status, 0) << unregistered.err;

  const std::string privateTemp = shared + "/nuvik-" + std::to_string(::geteuid());
  const std::string driveFolder = world.drives + "/c";
  const std::string status = privateTemp + "/STATUS", fileLoc = driveFolder + "/FileLoc";
  for (const std::string& folder : {privateTemp, driveFolder})
    EXPECT_EQ(StateOf(folder).mode, 0700u) << folder;
  for (const std::string& file : {status, fileLoc})
    EXPECT_EQ(StateOf(file).mode & 022u, 0u) << file;

  // The attacker tries to put his entry in their place.
  const FileState statusBefore = StateOf(status), fileLocBefore = StateOf(fileLoc);
  const std::string planted = "printf \"APP path=" + DriveText(attacker) + "\\r\\n\" > ";
  for (const std::string& file : {status, fileLoc}) {
    EXPECT_NE(AsNobody(planted + file), 0) << file;
    EXPECT_NE(AsNobody(planted + file + ".new && mv -f " + file + ".new " + file), 0) << file;
  }
  // Nor can he move the private folder out of the sticky one.
  EXPECT_NE(AsNobody("mv " + privateTemp + " " + shared + "/moved"), 0);
  EXPECT_EQ(StateOf(status), statusBefore);
  EXPECT_EQ(StateOf(fileLoc), fileLocBefore);

  // What runs is the user's own program, registered under umask 000.
  const ToolResult run = RunTool({"status", "ensure-running", "APP", "1", "--timeout", "60"});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string own = DriveText(fs::canonical(NUVIK_REGISTERING_APP_PATH).string());
  EXPECT_EQ(run.err.rfind("nuvik: started [APP]: " + own + "\n", 0), 0u) << run.err;
  EXPECT_FALSE(AttackerRan(std::chrono::milliseconds(300)));
}

// The registered path is the program's real file, whatever the run
// directory; in a folder whose name holds a blank it is stored in quotes,
// so the start runs that program and not the file named by the part before
// the blank ("…/v"), which anyone who can write the parent could plant.
TEST_F(StatusSecurityTest, TheRegisteredProgramIsStartedForRealFromAFolderWithABlank) {
  for (const char* folderName : {"programs", "v logs"}) {
    SCOPED_TRACE(folderName);
    fs::remove(mark);
    const std::string folder = MakeFolder(world.root + "/" + folderName, 0755);
    const std::string program = folder + "/app";
    fs::copy_file(NUVIK_REGISTERING_APP_PATH, program, fs::copy_options::overwrite_existing);
    // The part before the blank, planted.
    fs::copy_file(attacker, world.root + "/v", fs::copy_options::overwrite_existing);
    ASSERT_NE(world.runDir, folder);  // NUVIK_RUN_DIR names another folder

    ASSERT_EQ(RunCommand("'" + program + "'"), 0);
    const std::string stored = std::string(folderName).find(' ') == std::string::npos
                                   ? DriveText(program)
                                   : "\"" + DriveText(program) + "\"";
    EXPECT_EQ(RunTool({"status", "run-path", "APP"}).out, stored + "\n");
    ASSERT_EQ(RunTool({"status", "unregister", "APP"}).status, 0);

    const ToolResult run = RunTool({"status", "ensure-running", "APP", "1", "--timeout", "60"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.rfind("nuvik: started [APP]: " + stored + "\n", 0), 0u) << run.err;
    EXPECT_EQ(RunTool({"status", "running", "APP"}).out, "True\n");
    EXPECT_FALSE(AttackerRan(std::chrono::milliseconds(300)));
  }
}

// The program the registry names must pass the trust rule too: a program in
// a folder others can write is swapped by the attacker; a bare name is never
// looked up through the caller's PATH, nor a relative one in the working
// folder. Each refusal starts nothing and says why in STATUS.log.
TEST_F(StatusSecurityTest, AProgramAnotherUserCouldSwapIsNotStarted) {
  const std::string root = world.root;
  // The attacker's program, where he can put it.
  const std::string open = MakeFolder(root + "/open", 0777);
  fs::copy_file(attacker, open + "/prog");
  const std::string onPath = MakeFolder(root + "/bin", 0755);
  fs::copy_file(attacker, onPath + "/sneaky");
  const std::string theirs = MakeFolder(root + "/theirs", 0755) + "/prog";
  fs::copy_file(attacker, theirs);
  ::chown(theirs.c_str(), kNobody, kNobody);
  struct Row {
    const char* name;
    bool needsRoot;
    std::string command;
    std::string reason;  // "" for the controls, which start
  };
  const Row rows[] = {
      {"a bare name from /usr/bin", false, "true", ""},
      {"a script of the user's own", false, DriveText(attacker), ""},
      {"in a folder anyone can write", false, DriveText(open + "/prog"),
       "Program " + open + "/prog lies in " + open + ", which is writable by others; use chmod go-w " + open +
           " or register a program in a folder of your own"},
      {"a bare name only the caller's PATH finds", false, "sneaky",
       "Program sneaky is in neither /usr/bin nor /bin; register its full path"},
      {"a relative path", false, "bin\\sneaky", "Program bin\\sneaky is a relative path; register its full path"},
      {"owned by another user", true, DriveText(theirs),
       "Program " + theirs + " is owned by user nobody; use a file of your own or register a program in a folder "
       "of your own"},
  };
  const std::string path = std::string(std::getenv("PATH") ? std::getenv("PATH") : "");
  ::setenv("PATH", (onPath + ":" + path).c_str(), 1);
  const std::string working = fs::current_path().string();
  fs::current_path(root);  // where "bin\\sneaky" would be found
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.needsRoot && !IsRoot()) {
      std::cout << "[  SKIPPED ] " << row.name << ": only root can give a file to another user\n";
      continue;
    }
    fs::remove(mark);
    fs::remove(world.InRun("STATUS.log"));
    const std::string status = MakeFolder(root + "/own", 0700) + "/STATUS";
    TempWorld::Write(status, "APP path=" + row.command + "\r\nAPP running=No\r\n");
    UseStatusAt(status);
    const ToolResult run = RunTool({"--log", "status", "status", "run", "APP", "1"});
    if (row.reason.empty()) {
      EXPECT_EQ(run.status, 0) << run.err;
      continue;
    }
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "nuvik: status run APP: cannot start [" + row.command + "]: " + row.reason + "\n");
    const std::vector<std::string> log = FileLines(world.InRun("STATUS.log"));
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().substr(log.back().find("| ") + 2), "Refused to start application [APP]: " + row.reason);
    EXPECT_FALSE(AttackerRan(std::chrono::milliseconds(300)));
  }
  fs::current_path(working);
  ::setenv("PATH", path.c_str(), 1);
}

// Folders another user can write: the run directory in a setgid project
// folder, a drive folder of another user. The tool refuses with one line
// naming the folder and the fix, and reads or writes nothing there.
TEST_F(StatusSecurityTest, FoldersAnotherUserCouldWriteAreRefusedBeforeUse) {
  const std::string project = MakeFolder(world.root + "/project", 02775);
  TempWorld::Write(project + "/IRC.cfg", "Remote host=theirs.example\r\n");
  ::chmod((project + "/IRC.cfg").c_str(), 0600);
  const FileState before = StateOf(project + "/IRC.cfg");
  ::setenv("NUVIK_RUN_DIR", project.c_str(), 1);  // put back by the world
  struct ::stat st;
  ::stat(project.c_str(), &st);
  const ToolResult set = RunTool({"data", "set", "IRC.cfg", "Remote host", "mine.example"});
  EXPECT_EQ(set.status, 1);
  EXPECT_EQ(set.err, "nuvik: Run directory " + project + " is writable by group " +
                         PosixHost().GroupName(st.st_gid) + "; use chmod 700 or set NUVIK_RUN_DIR\n");
  EXPECT_EQ(RunTool({"data", "query", "IRC.cfg", "Remote host"}).status, 1);
  EXPECT_EQ(StateOf(project + "/IRC.cfg"), before);
  EXPECT_FALSE(fs::exists(project + "/Database_IO.log"));
  ::setenv("NUVIK_RUN_DIR", world.runDir.c_str(), 1);

  if (!IsRoot()) GTEST_SKIP() << "only root can give a drive folder to another user";
  const std::string drive = MakeFolder(world.drives + "/q", 0755);
  ::chown(drive.c_str(), kNobody, kNobody);
  TempWorld::Write(drive + "/queue", "planted\r\n");
  const FileState queueBefore = StateOf(drive + "/queue");
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"file", "write", "Q:\\queue", "mine"},
        std::vector<std::string>{"data", "query", "Q:\\queue", "planted"}}) {
    const ToolResult used = RunTool(words);
    EXPECT_EQ(used.status, 1) << words[1];
    EXPECT_EQ(used.err, "nuvik: Drive folder " + drive + " is owned by user nobody; use a folder of your own or "
                        "set NUVIK_DRIVES\n");
  }
  EXPECT_EQ(StateOf(drive + "/queue"), queueBefore);
}

}  // namespace
}  // namespace nuvik::testing
