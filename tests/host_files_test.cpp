// Paths, the exists test, and reading and writing files through the host.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <thread>
#include <string_view>
#include <utility>
#include <vector>

#include "host/host_wrapper.h"
#include "host/paths.h"
#include "support/done.h"
#include "support/temp_world.h"

namespace nuvik {
namespace {

using testing::Done;
using testing::TempWorld;

// A double whose environment is only what the test gives it.
struct EnvironmentHost {
  testing::FakeHost host;
  // Declared after host, so it is built from an already constructed host and destroyed before it,
  // whatever the test does in between.
  testing::ScopedHost scoped{host};
  explicit EnvironmentHost(std::initializer_list<std::pair<const std::string, std::string>> variables) {
    // The std::map range constructor skips a repeated key, so if a test names a variable twice the
    // first value is the one kept.
    host.environment = std::map<std::string, std::string>(variables);
  }
};

TEST(Paths, DriveTextsMapToNativePaths) {
  // With NUVIK_DRIVES set, each lettered drive other than Z lives under it in a lowercase folder,
  // while Z: is the native root, so C:\x\y.cfg becomes /srv/drives/c/x/y.cfg and D: alone becomes
  // /srv/drives/d.
  EnvironmentHost world({{"NUVIK_DRIVES", "/srv/drives"}});
  struct {
    const char* text;
    const char* native;
  } cases[] = {
      {R"(Z:\a\b)", "/a/b"},         {R"(z:\a)", "/a"},
      {R"(C:\FileLoc)", "/srv/drives/c/FileLoc"},
      {R"(c:\x\y.cfg)", "/srv/drives/c/x/y.cfg"},
      {R"(\a\b)", "/a/b"},           {R"(a\b)", "a/b"},
      {"IRC.cfg", "IRC.cfg"},        {R"(D:)", "/srv/drives/d"},
      // "." and ".." are resolved and never climb above the drive's root.
      {R"(C:\..\..\escaped)", "/srv/drives/c/escaped"},
      {R"(C:\a\.\b\..\c)", "/srv/drives/c/a/c"},
      {R"(C:\a\..\..\..\x\y)", "/srv/drives/c/x/y"},
      {R"(Z:\..)", "/"},             {R"(Z:\..\etc\x)", "/etc/x"},
      {R"(\..\..\x)", "/x"},
      // A trailing separator stays: the name is a folder's.
      {R"(C:\queue\)", "/srv/drives/c/queue/"},
      {R"(C:\)", "/srv/drives/c"},
      // Relative names are the working directory's business.
      {R"(..\x)", "../x"},
  };
  // Streaming the drive text names the failing case in the test output.
  for (const auto& c : cases) EXPECT_EQ(NativePath(c.text), c.native) << c.text;
  // DriveText goes the other way: an absolute native path becomes a Z: text, a relative one only
  // swaps its separators, and a text that already has a drive comes back unchanged.
  EXPECT_EQ(DriveText("/opt/nuvik/bin"), R"(Z:\opt\nuvik\bin)");
  EXPECT_EQ(DriveText("rel/x"), R"(rel\x)");
  EXPECT_EQ(DriveText(R"(C:\FileLoc)"), R"(C:\FileLoc)");
  EXPECT_EQ(HiddenFileBeside(R"(C:\FileLoc)", ".DSP.LCK"), R"(C:\.FileLoc.DSP.LCK)");
  EXPECT_EQ(HiddenFileBeside(R"(Z:\q\a.POF)", ".rest"), R"(Z:\q\.a.POF.rest)");
  EXPECT_EQ(HiddenFileBeside("a.POF", ".rest"), ".a.POF.rest");
}

TEST(Paths, DrivesDefaultUnderTheUsersDataFolder) {
  {
    // The inner block destroys this double before the next is made, so each lookup sees only its
    // own variables.
    EnvironmentHost world({{"XDG_DATA_HOME", "/home/ann/.data"}});
    EXPECT_EQ(NativePath(R"(C:\FileLoc)"), "/home/ann/.data/nuvik/drives/c/FileLoc");
  }
  EnvironmentHost world({{"HOME", "/home/ann"}});
  // Without XDG_DATA_HOME the drives fall back to HOME plus .local/share/nuvik/drives.
  EXPECT_EQ(DrivesFolder(), "/home/ann/.local/share/nuvik/drives");
}

TEST(Host, RunDirectoryFollowsOneRuleForEveryProgram) {
  TempWorld w;
  const std::string buildTree = w.root + "/build";
  const std::string installed = w.root + "/prefix/bin";
  std::filesystem::create_directories(buildTree);
  std::filesystem::create_directories(installed);
  // This marker file is what makes buildTree count as a build tree in the second case, while the
  // prefix folder has none.
  TempWorld::Write(buildTree + "/.nuvik-build-tree", "");
  struct {
    const char* name;
    std::map<std::string, std::string> environment;
    std::string program;
    std::string expected;
  } cases[] = {
      {"the variable wins", {{"NUVIK_RUN_DIR", "/opt/nuvik/run/"}}, buildTree + "/nuvik",
       R"(Z:\opt\nuvik\run)"},
      {"a build tree keeps its own folder", {{"HOME", "/home/ann"}}, buildTree + "/nuvik",
       DriveText(buildTree)},
      {"an installed program uses the state folder", {{"HOME", "/home/ann"}},
       installed + "/nuvik", R"(Z:\home\ann\.local\state\nuvik)"},
      {"XDG_STATE_HOME moves the state folder",
       {{"HOME", "/home/ann"}, {"XDG_STATE_HOME", "/var/ann"}}, installed + "/nuvik-irc",
       R"(Z:\var\ann\nuvik)"},
  };
  for (const auto& c : cases) {
    // Cleared so each case's result comes from the rule applied to its own environment and program
    // path, not from a value already set.
    w.host.runDirectory.reset();
    w.host.environment = c.environment;
    w.host.programPath = DriveText(c.program);
    // In the first case the variable's trailing slash is dropped, so /opt/nuvik/run/ gives
    // Z:\opt\nuvik\run.
    EXPECT_EQ(w.host.RunDirectory(), c.expected) << c.name;
  }
  // The real host reports the running test binary's own file name, without its folder.
  EXPECT_EQ(PosixHost().ProgramFileName(), "host_files_test");
}

TEST(Host, TheStateFolderIsMadePrivateWhateverTheUmask) {
  TempWorld w;
  w.host.runDirectory.reset();
  w.host.environment = std::map<std::string, std::string>{{"HOME", w.root + "/home"}};
  w.host.programPath = DriveText(w.root + "/prefix/bin/nuvik");
  // With umask 0 nothing is masked, so mode 0700 on the state folder can only come from the code
  // setting it.
  const mode_t before = ::umask(0);
  const Result made = w.host.PrepareRunDirectory();
  ::umask(before);
  // Asserted only after the umask is restored, since a failing ASSERT returns at once and would
  // leave umask 0 for later tests.
  ASSERT_TRUE(made) << made.Reason();
  struct stat st;
  ASSERT_EQ(::stat((w.root + "/home/.local/state/nuvik").c_str(), &st), 0);
  // Masking with 0777 keeps the permission bits and drops the file type bits of st_mode.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A file where the folder should be: no run directory, and why.
  std::filesystem::remove_all(w.root + "/home/.local/state/nuvik");
  // A plain file now stands where the state folder belongs, so preparing the run directory has to
  // fail with that reason.
  TempWorld::Write(w.root + "/home/.local/state/nuvik", "x");
  EXPECT_EQ(w.host.PrepareRunDirectory().Reason(), "not a directory");
}

TEST(Host, ExistsFindsOrdinaryVisibleFilesInNameOrder) {
  TempWorld w;
  Host& host = PosixHost();
  TempWorld::Write(w.InTemp("b.TMP"), "");
  TempWorld::Write(w.InTemp("a.TMP"), "");
  TempWorld::Write(w.InTemp(".hidden.TMP"), "");
  std::filesystem::create_directories(w.InTemp("1"));
  // Patterns below are built on the temp folder's drive text, since FirstMatch takes drive texts,
  // not native paths.
  const std::string t = w.TempText();
  struct {
    std::string pattern;
    const char* found;
  } cases[] = {
      {t + R"(\*.TMP)", "a.TMP"},  {t + R"(\b.TMP)", "b.TMP"}, {t + R"(\?.TMP)", "a.TMP"},
      {t + R"(\c.TMP)", ""},       {t + R"(\1)", ""},           {t + R"(\.hidden.TMP)", ""},
      {t + R"(\.*)", ""},          {t, ""},                     {t + R"(\)", ""},
  };
  // Expected results: name order gives a.TMP even though b.TMP was written first, ? stands for one
  // character, and a dot-name, a folder, the bare folder text or a trailing backslash find
  // nothing.
  for (const auto& c : cases) EXPECT_EQ(host.FirstMatch(c.pattern), c.found) << c.pattern;
}

TEST(Host, DeleteRemovesEveryMatchAndFailsOnNone) {
  TempWorld w;
  Host& host = PosixHost();
  TempWorld::Write(w.InTemp("x1"), "");
  TempWorld::Write(w.InTemp("x2"), "");
  TempWorld::Write(w.InTemp("y"), "");
  // The wildcard takes both x1 and x2 in one call and leaves y.
  EXPECT_TRUE(host.Delete(w.TempText() + R"(\x*)"));
  EXPECT_FALSE(TempWorld::FileExists(w.InTemp("x1")));
  EXPECT_FALSE(TempWorld::FileExists(w.InTemp("x2")));
  EXPECT_TRUE(TempWorld::FileExists(w.InTemp("y")));
  // No name matches any more, so the same Delete now fails.
  EXPECT_FALSE(host.Delete(w.TempText() + R"(\x*)"));
}

TEST(Host, RemoveTakesOneNameHiddenOrALinkButNoFolder) {
  TempWorld w;
  Host& host = PosixHost();
  const std::string t = w.TempText();
  TempWorld::Write(w.InTemp(".hidden"), "");
  TempWorld::Write(w.InTemp("target"), "kept");
  std::filesystem::create_symlink(w.InTemp("target"), w.InTemp("link"));
  std::filesystem::create_directories(w.InTemp("dir"));
  // Unlike FirstMatch, Remove takes a hidden name given in full.
  EXPECT_TRUE(host.Remove(t + R"(\.hidden)"));
  // The link itself goes; its target keeps its bytes, as the check on target shows.
  EXPECT_TRUE(host.Remove(t + R"(\link)"));
  EXPECT_FALSE(TempWorld::FileExists(w.InTemp(".hidden")));
  EXPECT_FALSE(std::filesystem::is_symlink(w.InTemp("link")));
  EXPECT_EQ(TempWorld::Read(w.InTemp("target")), "kept");
  // A folder is refused with EISDIR and a missing name with ENOENT, both read from the result's
  // error number.
  EXPECT_EQ(host.Remove(t + R"(\dir)").ErrorNumber(), EISDIR);
  EXPECT_EQ(host.Remove(t + R"(\missing)").ErrorNumber(), ENOENT);
}

TEST(Host, RenameNeverReplaces) {
  TempWorld w;
  Host& host = PosixHost();
  TempWorld::Write(w.InTemp("a"), "A");
  TempWorld::Write(w.InTemp("b"), "B");
  const std::string t = w.TempText();
  // b exists, so the rename fails and b keeps B.
  EXPECT_FALSE(host.Rename(t + R"(\a)", t + R"(\b)"));
  EXPECT_EQ(TempWorld::Read(w.InTemp("b")), "B");
  EXPECT_TRUE(host.Rename(t + R"(\a)", t + R"(\c)"));
  // a was already moved to c, so there is nothing to rename.
  EXPECT_FALSE(host.Rename(t + R"(\a)", t + R"(\d)"));
  // Replace, unlike Rename, may overwrite: b now holds what a held.
  EXPECT_TRUE(host.Replace(t + R"(\c)", t + R"(\b)"));
  EXPECT_EQ(TempWorld::Read(w.InTemp("b")), "A");
}

TEST(Host, LinesEndAtCrOrCrLfAndALoneLfStays) {
  TempWorld w;
  Host& host = PosixHost();
  struct {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb", {"a", "b"}},
      {"a\nb\r\n", {"a\nb"}},
      {"a\r\n\r\n", {"a", ""}},
      {"", {}},
      {"\r\n", {""}},
      {"x\r\r\ny", {"x", "", "y"}},
  };
  for (const auto& c : cases) {
    TempWorld::Write(w.InTemp("f"), c.bytes);
    // Each case closes its number at the end, so the lowest free number is handed out again on the
    // next pass.
    int n = host.FreeFileNumber();
    ASSERT_TRUE(host.Open(n, w.TempText() + R"(\f)", OpenMode::Read));
    std::vector<std::string> lines;
    std::string line;
    while (!host.AtEnd(n) && host.ReadLine(n, &line)) lines.push_back(line);
    // Once AtEnd is true a further ReadLine fails instead of giving an empty line.
    EXPECT_FALSE(host.ReadLine(n, &line));
    // In the last case the first CR ends x, then CR LF ends an empty line, then y ends at the end
    // of the file.
    EXPECT_EQ(lines, c.lines) << c.bytes;
    EXPECT_TRUE(Done(host.Close(n)));
  }
}

TEST(Host, ACrLfSplitAcrossReadBlocksIsOneLineEnd) {
  TempWorld w;
  Host& host = PosixHost();
  // 64 KiB less one byte of a puts the CR on the last byte of the first 64 KiB and the LF on the
  // first byte of the next, so the two must still be joined into one line end.
  std::string first(64 * 1024 - 1, 'a');
  TempWorld::Write(w.InTemp("f"), first + "\r\nb");
  int n = host.FreeFileNumber();
  ASSERT_TRUE(host.Open(n, w.TempText() + R"(\f)", OpenMode::Read));
  std::string line;
  ASSERT_TRUE(host.ReadLine(n, &line));
  EXPECT_EQ(line, first);
  ASSERT_TRUE(host.ReadLine(n, &line));
  EXPECT_EQ(line, "b");
  // The last line b has no line end; reading it reaches the end of the file.
  EXPECT_TRUE(host.AtEnd(n));
  ASSERT_TRUE(Done(host.Close(n)));
}

// The POSIX host reads the rest straight into the caller's text; a wrapper
// builds it from ReadBlock and AtEnd. Both take what ReadLine left in its
// buffer, and bytes appended after the open.
TEST(Host, ReadRestTakesWhatReadLineLeftAndWhatWasAppendedAfterTheOpen) {
  TempWorld w;
  HostWrapper wrapper(PosixHost());
  const std::string later(100 * 1024, 'c');
  for (Host* host : {&PosixHost(), static_cast<Host*>(&wrapper)}) {
    // 100 KiB of b after the first line, so ReadRest has to join bytes ReadLine already buffered
    // with bytes still in the file.
    const std::string first = "a\r\n" + std::string(100 * 1024, 'b');
    TempWorld::Write(w.InTemp("f"), first);
    const int n = host->FreeFileNumber();
    ASSERT_TRUE(host->Open(n, w.TempText() + R"(\f)", OpenMode::Read));
    std::string line;
    ASSERT_TRUE(host->ReadLine(n, &line));
    EXPECT_EQ(line, "a");
    // Appended through a separate stream after the open, so these bytes are only found by reading
    // past the length at the time of the open.
    std::ofstream(w.InTemp("f"), std::ios::binary | std::ios::app) << later;
    // rest starts non-empty to show that ReadRest appends to the caller's text instead of
    // replacing it.
    std::string rest = "kept";
    EXPECT_TRUE(host->ReadRest(n, &rest));
    // substr(3) drops the a and its CR LF, which ReadLine already consumed.
    EXPECT_EQ(rest, "kept" + first.substr(3) + later);
    EXPECT_TRUE(host->Close(n));
  }
}

TEST(Host, FileNumbersAreTheLowestFree) {
  TempWorld w;
  Host& host = PosixHost();
  const std::string t = w.TempText();
  // With nothing open the lowest number is 1.
  EXPECT_EQ(host.FreeFileNumber(), 1);
  ASSERT_TRUE(host.Open(1, t + R"(\a)", OpenMode::Append));
  ASSERT_TRUE(host.Open(2, t + R"(\b)", OpenMode::Append));
  // A number already in use cannot be opened again, even on another file.
  EXPECT_FALSE(host.Open(2, t + R"(\c)", OpenMode::Append));
  EXPECT_EQ(host.FreeFileNumber(), 3);
  ASSERT_TRUE(Done(host.Close(1)));
  // Closing 1 frees it while 2 stays open, and the lowest free number goes back to 1.
  EXPECT_EQ(host.FreeFileNumber(), 1);
  ASSERT_TRUE(Done(host.Close(2)));
  // A second close of the same number fails.
  EXPECT_FALSE(host.Close(2));
}

TEST(Host, OpenModes) {
  TempWorld w;
  Host& host = PosixHost();
  const std::string f = w.TempText() + R"(\f)";
  // Read never creates a file, so the missing f fails, while Append below creates it.
  EXPECT_FALSE(host.Open(1, f, OpenMode::Read));
  ASSERT_TRUE(host.Open(1, f, OpenMode::Append));
  ASSERT_TRUE(Done(host.Write(1, "one\r\n")));
  ASSERT_TRUE(Done(host.Close(1)));
  ASSERT_TRUE(host.Open(1, f, OpenMode::Append));
  ASSERT_TRUE(Done(host.Write(1, "two\r\n")));
  ASSERT_TRUE(Done(host.Close(1)));
  EXPECT_EQ(TempWorld::Read(w.InTemp("f")), "one\r\ntwo\r\n");
  // Two appends of five bytes each give a length of 10.
  EXPECT_EQ(host.Length(f), 10);
  // CreateNew refuses any name that already exists.
  EXPECT_FALSE(host.CreateNew(1, f));
  ASSERT_TRUE(host.Open(1, f, OpenMode::Write));
  ASSERT_TRUE(Done(host.Close(1)));
  // Write mode truncates an existing file to zero bytes.
  EXPECT_EQ(host.Length(f), 0);
  EXPECT_FALSE(host.Length(w.TempText() + R"(\missing)"));
  EXPECT_FALSE(host.Open(1, w.TempText(), OpenMode::Read)) << "a folder is no file";
}

TEST(Host, WritesNeverFollowALinkAndNoOpenWaitsOnASpecialFile) {
  TempWorld w;
  Host& host = PosixHost();
  const std::string victim = w.InTemp("victim");
  TempWorld::Write(victim, "precious");
  std::filesystem::create_symlink(victim, w.InTemp("link"));
  ASSERT_EQ(::mkfifo(w.InTemp("fifo").c_str(), 0600), 0);
  const std::string link = w.TempText() + R"(\link)", fifo = w.TempText() + R"(\fifo)";
  struct {
    const char* name;
    std::function<Result()> open;
    const char* reason;
  } cases[] = {
      {"append through a link", [&] { return host.Open(1, link, OpenMode::Append); }, "is a symbolic link"},
      {"truncate through a link", [&] { return host.Open(1, link, OpenMode::Write); }, "is a symbolic link"},
      {"create at a link", [&] { return host.CreateNew(1, link); }, "file exists"},
      {"read a FIFO", [&] { return host.Open(1, fifo, OpenMode::Read); }, "not a regular file"},
      {"append to a FIFO", [&] { return host.Open(1, fifo, OpenMode::Append); }, "not a regular file"},
  };
  for (const auto& c : cases) {
    const Result opened = c.open();
    EXPECT_EQ(opened.Reason(), c.reason) << c.name;
    // Each refused open must leave number 1 closed, so closing it gives EBADF.
    EXPECT_EQ(host.Close(1).ErrorNumber(), EBADF) << c.name << ": the refused open left it open";
  }
  // None of the refused writes reached the link's target.
  EXPECT_EQ(TempWorld::Read(victim), "precious");
  // Reading may go through a link: nothing is changed by it.
  EXPECT_TRUE(host.Open(1, link, OpenMode::Read));
  ASSERT_TRUE(Done(host.Close(1)));
}

TEST(Host, FlushShowsAWriteNowAndReadAtLeavesThePosition) {
  TempWorld w;
  Host& host = PosixHost();
  const std::string f = w.TempText() + R"(\f)";
  ASSERT_TRUE(host.Open(1, f, OpenMode::Append));
  ASSERT_TRUE(host.Write(1, "one\r\ntwo\r\n"));
  // Write only buffers, so the file is still empty until Flush.
  EXPECT_EQ(TempWorld::Read(w.InTemp("f")), "");
  EXPECT_TRUE(host.Flush(1));
  EXPECT_EQ(TempWorld::Read(w.InTemp("f")), "one\r\ntwo\r\n");
  std::string block;
  // ReadAt reads four bytes from offset 0 on the file opened for Append.
  EXPECT_TRUE(host.ReadAt(1, 0, &block, 4)) << "a file appended to can be read";
  EXPECT_EQ(block, "one\r");
  ASSERT_TRUE(host.Open(3, w.TempText() + R"(\g)", OpenMode::Write));
  // Write mode gives no reading, so ReadAt fails on number 3.
  EXPECT_FALSE(host.ReadAt(3, 0, &block, 4)) << "not open to read";
  ASSERT_TRUE(Done(host.Close(3)));
  ASSERT_TRUE(host.Open(2, f, OpenMode::Read));
  std::string line;
  ASSERT_TRUE(host.ReadLine(2, &line));
  EXPECT_TRUE(host.ReadAt(2, 8, &block, 100));
  // Offset 8 holds the last two bytes of the 10-byte file, so asking for 100 gives only CR LF.
  EXPECT_EQ(block, "\r\n");
  // Offset 10 is the end of the file, and reading there fails.
  EXPECT_FALSE(host.ReadAt(2, 10, &block, 100));
  ASSERT_TRUE(host.ReadLine(2, &line));
  // ReadLine carries on with two, so ReadAt did not move the position ReadLine reads from.
  EXPECT_EQ(line, "two");
  ASSERT_TRUE(Done(host.Close(1)));
  ASSERT_TRUE(Done(host.Close(2)));
  // A flush on a closed number gives EBADF.
  EXPECT_EQ(host.Flush(1).ErrorNumber(), EBADF);
}

// Pieces go to the file at once, after what Write buffered, in their order,
// also more of them than one call of the kernel takes.
TEST(Host, WritePiecesAppendsBufferedBytesThenEveryPieceNow) {
  TempWorld w;
  Host& host = PosixHost();
  const std::string f = w.TempText() + R"(\f)";
  ASSERT_TRUE(host.Open(1, f, OpenMode::Append));
  // head| stays in Write's buffer until WritePieces sends it ahead of the pieces.
  ASSERT_TRUE(host.Write(1, "head|"));
  const std::vector<std::string_view> few = {"a", "", "bc", "\r\n"};
  // The empty piece adds nothing; the file reads head|abc CR LF at once, with no flush.
  ASSERT_TRUE(host.WritePieces(1, few));
  std::string expected = "head|abc\r\n";
  EXPECT_EQ(TempWorld::Read(w.InTemp("f")), expected);

  std::vector<std::string> numbers;
  // The pieces are 0, through 4999, and the expected text is built in the same order.
  for (int i = 0; i < 5000; ++i) numbers.push_back(std::to_string(i) + ",");
  const std::vector<std::string_view> many(numbers.begin(), numbers.end());
  ASSERT_TRUE(host.WritePieces(1, many));
  for (const std::string& number : numbers) expected += number;
  EXPECT_EQ(TempWorld::Read(w.InTemp("f")), expected);
  ASSERT_TRUE(host.Close(1));

  ASSERT_TRUE(host.Open(1, f, OpenMode::Read));
  // A number open only to read refuses pieces with EBADF, and the check below shows the file is
  // unchanged.
  EXPECT_EQ(host.WritePieces(1, few).ErrorNumber(), EBADF);
  EXPECT_TRUE(host.Close(1));
  EXPECT_EQ(TempWorld::Read(w.InTemp("f")), expected);
}

TEST(Host, ABoundedLockWaitEndsWhenTheLockIsLetGoOrTheTimeIsUp) {
  TempWorld w;
  Host& host = PosixHost();
  TempWorld::Write(w.InTemp("f"), "");
  // A separate descriptor holds a shared flock on f, so the lock LockWithin takes on number 1 has
  // to wait.
  const int holder = ::open(w.InTemp("f").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(holder, LOCK_SH), 0);
  ASSERT_TRUE(host.Open(1, w.TempText() + R"(\f)", OpenMode::Read));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(host.LockWithin(1, 200).ErrorNumber(), EWOULDBLOCK);
  // The failed wait still used the full 200 ms instead of giving up at once.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
  // Closing the holder's descriptor releases its flock after about 100 ms, well inside the
  // 60-second bound below.
  std::thread letGo([holder] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::close(holder);
  });
  EXPECT_TRUE(host.LockWithin(1, 60000));
  // Joined before the close so the thread ends within the test.
  letGo.join();
  ASSERT_TRUE(Done(host.Close(1)));
}

TEST(Host, CreatedFilesAreWritableByTheirOwnerOnlyWhateverTheUmask) {
  TempWorld w;
  Host& host = PosixHost();
  // Each way to make a file, under a umask that leaves all bits and one
  // that would leave the owner unable to write.
  for (const mode_t mask : {mode_t{0}, mode_t{0277}}) {
    // 0277 would clear the owner's write bit along with all bits of group and others.
    const mode_t old = ::umask(mask);
    ASSERT_TRUE(host.Open(1, w.TempText() + R"(\appended)", OpenMode::Append));
    ASSERT_TRUE(Done(host.Close(1)));
    ASSERT_TRUE(host.Open(1, w.TempText() + R"(\written)", OpenMode::Write));
    ASSERT_TRUE(Done(host.Close(1)));
    ASSERT_TRUE(host.CreateNew(1, w.TempText() + R"(\new)"));
    ASSERT_TRUE(Done(host.Close(1)));
    ::umask(old);
    for (const char* name : {"appended", "written", "new"}) {
      // 0600 under both masks shows that each way of making a file sets its mode itself.
      EXPECT_EQ(host.Status(w.TempText() + "\\" + name)->mode, 0600u) << name << " under umask " << mask;
      // Removed so the next mask makes the files anew; an existing file would keep its bits, as
      // kept shows below.
      EXPECT_TRUE(Done(host.Remove(w.TempText() + "\\" + name)));
    }
  }
  // A file that is there keeps its bits.
  TempWorld::Write(w.InTemp("kept"), "x");
  ::chmod(w.InTemp("kept").c_str(), 0640);
  ASSERT_TRUE(host.Open(1, w.TempText() + R"(\kept)", OpenMode::Write));
  ASSERT_TRUE(Done(host.Close(1)));
  // Truncating an existing file leaves its 0640 alone.
  EXPECT_EQ(host.Status(w.TempText() + R"(\kept)")->mode, 0640u);
}

TEST(Host, SameFileTellsWhetherAnOpenFileWasReplaced) {
  TempWorld w;
  Host& host = PosixHost();
  const std::string f = w.TempText() + R"(\f)", g = w.TempText() + R"(\g)";
  ASSERT_TRUE(host.Open(1, f, OpenMode::Append));
  // Number 1 and the name f are still the same file.
  EXPECT_TRUE(host.SameFile(1, f));
  TempWorld::Write(w.InTemp("g"), "new");
  ASSERT_TRUE(host.Replace(g, f));
  // After Replace the name f points to g's former file while number 1 still holds the old one.
  EXPECT_FALSE(host.SameFile(1, f));
  ASSERT_TRUE(Done(host.Delete(f)));
  // With nothing at f any more, the answer is still false.
  EXPECT_FALSE(host.SameFile(1, f));
  ASSERT_TRUE(Done(host.Close(1)));
  // A closed number matches no file.
  EXPECT_FALSE(host.SameFile(1, f));
}

TEST(Host, AFirstWriteCreatesTheDrivesOwnFolderOnlyAndKeepsItPrivate) {
  TempWorld w;
  // The drives folder is removed so the first write has to create it and the c folder under it.
  std::filesystem::remove_all(w.drives);
  Host& host = PosixHost();
  // umask 0, so the 0700 checked below comes from the code, not the process mask.
  const mode_t before = ::umask(0);
  const Result opened = host.Open(1, R"(C:\FileLoc)", OpenMode::Append);
  EXPECT_TRUE(Done(host.Close(1)));
  // A deeper folder is not made: the write fails and says why.
  const Result deeper = host.Open(1, R"(C:\queue\in.txt)", OpenMode::Append);
  ::umask(before);
  // Asserted after restoring the umask so a failure cannot leave umask 0 behind.
  ASSERT_TRUE(opened) << opened.Reason();
  EXPECT_TRUE(TempWorld::FileExists(w.drives + "/c/FileLoc"));
  // The drives root and the drive's own folder are both made 0700.
  for (const std::string& folder : {w.drives, w.drives + "/c"}) {
    struct stat st;
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
  }
  EXPECT_EQ(deeper.Reason(), "no such file or directory");
  // The open that failed made no queue folder either.
  EXPECT_FALSE(TempWorld::FileExists(w.drives + "/c/queue"));
}

TEST(Host, StartedProgramsRunWithoutAShellAndGetTheWindowStyle) {
  TempWorld w;
  Host& host = PosixHost();
  std::string out = w.InTemp("out");
  // Z:\bin\sh maps to /bin/sh; the quoted text reaches sh as one argument, and the window style 6
  // shows up in NUVIK_WINDOW_STYLE.
  std::string command = "Z:\\bin\\sh -c \"echo $NUVIK_WINDOW_STYLE > " + out + "\"";
  ASSERT_TRUE(host.StartProgram(command, 6));
  // The program runs on its own, so the test polls up to 200 times 10 ms, two seconds in all, for
  // its output.
  for (int i = 0; i < 200 && TempWorld::Read(out).empty(); ++i) host.Sleep(10);
  EXPECT_EQ(TempWorld::Read(out), "6\n");
  // Shell words in a command are plain arguments.
  EXPECT_FALSE(host.StartProgram(R"(Z:\no\such\program ; touch x)", 1));
  // An empty command starts nothing.
  EXPECT_FALSE(host.StartProgram("", 1));
}

TEST(Host, RandomNumbersRepeatForOneSeed) {
  Host& host = PosixHost();
  host.Randomize(42.5);
  double a = host.Random(), b = host.Random();
  // Seeding again with the same value replays the same two numbers.
  host.Randomize(42.5);
  EXPECT_EQ(host.Random(), a);
  EXPECT_EQ(host.Random(), b);
  EXPECT_GE(a, 0.0);
  // Results lie in the range [0, 1).
  EXPECT_LT(a, 1.0);
}

}  // namespace
}  // namespace nuvik
