// Interface files under faults: entries written only in part, names that
// name folders or links, leftovers of a stopped removal, permission bits, and
// a lock that another program does not let go. Each case checks the file,
// the result the operation gives and what "CFP_use.log" says.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include "file/file.h"
#include "host/state.h"
#include "support/done.h"
#include "support/interface_fixture.h"
#include "support/temp_world.h"

namespace nuvik {
namespace {

using testing::Done;
using testing::TempWorld;

// Fixture for fault cases; `path`, `native`, `world`, `Entry`, `kSeparator`, `Log` and `LogLine`
// come from InterfaceFileFixture and are used here as they stand.
class InterfaceFaultTest : public testing::InterfaceFileFixture {
 protected:
  // Empties the run folder's CFP_use.log so that each case compares Log() only with the lines its
  // own operations add.
  void ClearLog() const { TempWorld::Write(world.InRun("CFP_use.log"), ""); }
  // Builds the expected log line for one write of `text` to `path`; with done false it gives the
  // line logged when the entry is lost.
  std::string WroteDown(const std::string& text, bool done = true) const {
    return LogLine((done ? "Wrote down (" : "Could not write down, entry lost (") + path +
                   ", 1):\r\n " + kSeparator + "| " + text);
  }
  // Takes the top entries one by one, as a consumer does.
  std::vector<std::string> Drain() {
    std::vector<std::string> texts;
    // The bound of ten stops the loop if a delete leaves the file as it was. Each read is kept
    // even when empty, which is how a torn leftover shows up as "" in the expected lists.
    for (int i = 0; i < 10 && !File().empty(); ++i) {
      texts.push_back(ReadTopEntry(path));
      EXPECT_TRUE(DeleteTopEntry(path));
    }
    return texts;
  }

};

// --- entries written only in part ---

TEST_F(InterfaceFaultTest, ATornEntryStaysApartFromTheNextOne) {
  // Each case gives the bytes a stopped writer left, the bytes WriteEntry must put before its own
  // entry so that entry starts on a fresh line, and the texts Drain then reads in turn. For
  // example, a file ending in a lone CR gets only "\n", so "whole text" still reads as one entry.
  const struct {
    const char* name;
    std::string torn;      // as a writer stopped mid-entry left the file
    std::string lineEnd;   // what the next writer puts before its entry
    std::vector<std::string> read;
  } cases[] = {
      {"stopped in the text", Entry("a") + "---S\r\nhalf of it", "\r\n", {"a\r\n", "half of it\r\n", "next\r\n"}},
      {"stopped in the separator", Entry("a") + "--- Entry by CF", "\r\n", {"a\r\n", "", "next\r\n"}},
      {"stopped between CR and LF", "---S\r\nwhole text\r", "\n", {"whole text\r\n", "next\r\n"}},
      {"stopped after the dashes", "---", "\r\n", {"", "next\r\n"}},
      {"whole entries", Entry("a"), "", {"a\r\n", "next\r\n"}},
      {"empty file", "", "", {"next\r\n"}},
  };
  // Each case rewrites the file first, so no case sees what the one before it left.
  for (const auto& c : cases) {
    TempWorld::Write(native, c.torn);
    EXPECT_TRUE(WriteEntry(path, "next")) << c.name;
    // The old bytes stay as they were; the write only appends the line end and one whole entry
    // after them.
    EXPECT_EQ(File(), c.torn + c.lineEnd + Entry("next")) << c.name;
    // A top that holds no text reads as "". For example, a bare "---" drains as {"", "next\r\n"}.
    EXPECT_EQ(Drain(), c.read) << c.name;
  }
}

// A host whose writes to the interface file hand only the first `keep`
// bytes to the kernel and then fail as on a full disk; `foreign` bytes
// appended meanwhile by a program that takes no lock, when given.
class PartialWrite : public HostWrapper {
 public:
  // `native` is the host path used for the foreign append; `keep` is how many joined bytes reach
  // the real write.
  PartialWrite(Host& target, std::string native, std::size_t keep, std::string foreign = "")
      : HostWrapper(target), native_(std::move(native)), keep_(keep), foreign_(std::move(foreign)) {}
  Result Open(int number, const std::string& path, OpenMode mode, FileAccess access) override {
    Result opened = target_.Open(number, path, mode, access);
    // Only an append-mode open of a name ending in APP.interface.POF is tracked. Reads, other
    // files and other paths go straight to target_.
    if (opened && mode == OpenMode::Append && path.ends_with("APP.interface.POF")) number_ = number;
    return opened;
  }
  Result Close(int number) override {
    // Forgetting the number on close means a later open that reuses it is only caught if it
    // qualifies again.
    if (number == number_) number_ = -1;
    return target_.Close(number);
  }
  Result WritePieces(int number, std::span<const std::string_view> pieces) override {
    // With armed false, or for any other handle, writes pass through. This lets a test follow the
    // fault with a normal write.
    if (number != number_ || !armed) return target_.WritePieces(number, pieces);
    // The pieces are joined so that `keep` counts bytes across piece boundaries. substr clamps, so
    // a `keep` longer than the entry hands over all of it and the call still fails.
    std::string bytes;
    for (const std::string_view piece : pieces) bytes += piece;
    const std::string_view kept[] = {std::string_view(bytes).substr(0, keep_)};
    // The kept prefix must really land, so that the file holds a torn tail when the failure is
    // reported.
    EXPECT_TRUE(Done(target_.WritePieces(number, kept)));
    if (!foreign_.empty()) {
      // The foreign bytes are written with plain POSIX calls, not through the host, so they take
      // no lock and land right behind the kept prefix.
      const int fd = ::open(native_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      EXPECT_EQ(::write(fd, foreign_.data(), foreign_.size()), static_cast<ssize_t>(foreign_.size()));
      ::close(fd);
    }
    // Every caught write reports ENOSPC, whatever was kept.
    return Result::Failure(ENOSPC);
  }
  bool armed = true;

 private:
  std::string native_;
  std::size_t keep_;
  std::string foreign_;
  // -1 means no handle is tracked.
  int number_ = -1;
};

TEST_F(InterfaceFaultTest, AnEntryWrittenInPartIsCutAwayAndSaidLost) {
  // keep 0 puts nothing into the file; 1, 30 and 60 leave torn tails of different lengths. In
  // every case the file must return to exactly Entry("a").
  for (const std::size_t keep : {std::size_t{0}, std::size_t{1}, std::size_t{30}, std::size_t{60}}) {
    TempWorld::Write(native, Entry("a"));
    ClearLog();
    PartialWrite partial(world.host, native, keep);
    testing::ScopedHost scoped(partial);
    const Result written = WriteEntry(path, "lost");
    // The host's error number comes back unchanged in the result.
    EXPECT_EQ(written.ErrorNumber(), ENOSPC) << keep;
    EXPECT_EQ(File(), Entry("a")) << keep;
    partial.armed = false;
    EXPECT_TRUE(WriteEntry(path, "next"));
    // Both attempts are logged: the lost one with its "Could not write down" text, then the one
    // that went through.
    EXPECT_EQ(Log(), WroteDown("lost", false) + WroteDown("next")) << keep;
    // After the cut, the next entry follows "a" directly, with no empty read between them.
    EXPECT_EQ(Drain(), (std::vector<std::string>{"a\r\n", "next\r\n"})) << keep;
  }
}

TEST_F(InterfaceFaultTest, AnotherProgramsBytesBehindAPartialWriteAreKept) {
  TempWorld::Write(native, Entry("a"));
  PartialWrite partial(world.host, native, 10, "FOREIGN");
  testing::ScopedHost scoped(partial);
  EXPECT_FALSE(WriteEntry(path, "lost"));
  // Once another program's bytes sit behind the torn ten bytes of the separator, nothing is cut,
  // so those bytes survive.
  const std::string left = Entry("a") + std::string(kSeparator).substr(0, 10) + "FOREIGN";
  EXPECT_EQ(File(), left);
  partial.armed = false;
  EXPECT_TRUE(WriteEntry(path, "next"));
  // Because the file does not end in a line break, the next write puts CR LF first, and its entry
  // stays apart from the leftover.
  EXPECT_EQ(File(), left + "\r\n" + Entry("next"));
}

// --- names that name folders, missing folders and links ---

TEST_F(InterfaceFaultTest, AFolderIsNoInterfaceFile) {
  std::filesystem::create_directories(world.InRun("queue"));
  // The trailing backslash alone makes "missing\\" count as a folder, although no such folder
  // exists. The bare "queue" is a relative name.
  const std::string names[] = {world.RunText() + "\\queue", world.RunText() + "\\queue\\",
                               world.RunText() + "\\missing\\", "queue"};
  const std::pair<const char*, std::function<Result(const std::string&)>> operations[] = {
      {"write", [](const std::string& name) { return WriteEntry(name, "x"); }},
      {"read", [](const std::string& name) { std::string text; return ReadTopEntry(name, &text); }},
      {"delete", [](const std::string& name) { return DeleteTopEntry(name); }},
  };
  // Every operation meets every name, and each failure logs exactly one "Not a file" line.
  for (const auto& [op, operation] : operations) {
    for (const std::string& name : names) {
      ClearLog();
      const Result result = operation(name);
      EXPECT_EQ(result.Reason(), "names a folder") << op << " " << name;
      EXPECT_EQ(Log(), LogLine("Not a file: [" + name + "]")) << op << " " << name;
    }
  }
  // No refused operation created anything in the folder or beside it.
  EXPECT_TRUE(std::filesystem::is_empty(world.InRun("queue")));
  EXPECT_FALSE(std::filesystem::exists(world.InRun("missing")));
  // The overload that returns the text gives "" when the read fails.
  EXPECT_EQ(ReadTopEntry(names[0]), "");
}

TEST_F(InterfaceFaultTest, AWriteIntoAMissingFolderFailsAndCreatesNothing) {
  const std::string inMissing = world.RunText() + "\\missing\\in.txt";
  // A missing parent folder gives ENOENT to both write and delete; neither creates the folder.
  EXPECT_EQ(WriteEntry(inMissing, "x").ErrorNumber(), ENOENT);
  EXPECT_EQ(DeleteTopEntry(inMissing).ErrorNumber(), ENOENT);
  EXPECT_FALSE(std::filesystem::exists(world.InRun("missing")));
  // The write logs the lost entry with its separator; the delete logs why it could not act and
  // that the file is unchanged.
  EXPECT_EQ(Log(), LogLine("Could not write down, entry lost (" + inMissing + ", 1):\r\n " +
                           kSeparator + "| x") +
                       LogLine("Could not delete top entry from " + inMissing +
                               ": cannot create it; the file is left unchanged"));
  // The no-ops of the entry rules are done.
  EXPECT_TRUE(WriteEntry(inMissing, "  "));
  // A blank name with real text also counts as done.
  EXPECT_TRUE(WriteEntry(" ", "x"));
  TempWorld::Write(native, "");
  // Deleting the top of an empty file succeeds with nothing to remove.
  EXPECT_TRUE(DeleteTopEntry(path));
  // The output starts as "stale" to show that the read clears it even in a missing folder.
  std::string text = "stale";
  EXPECT_TRUE(ReadTopEntry(inMissing, &text));
  EXPECT_EQ(text, "");
}

TEST_F(InterfaceFaultTest, NoOperationGoesThroughALinkAtTheInterfaceFile) {
  const std::string victim = world.InRun("victim");
  // With dangling true, victim is left absent, so the link points nowhere; a write through it
  // would create victim.
  for (const bool dangling : {false, true}) {
    std::filesystem::remove(victim);
    if (!dangling) TempWorld::Write(victim, Entry("secret") + Entry("more"));
    std::filesystem::remove(native);
    std::filesystem::create_symlink(victim, native);
    EXPECT_EQ(WriteEntry(path, "x").Reason(), "is a symbolic link") << dangling;
    std::string text;
    // The read is checked only when the link has a target. In both cases text must stay "".
    if (!dangling) {
      EXPECT_EQ(ReadTopEntry(path, &text).Reason(), "is a symbolic link");
    }
    EXPECT_EQ(text, "");
    EXPECT_EQ(DeleteTopEntry(path).Reason(), "is a symbolic link") << dangling;
    // The link itself is left in place, and victim keeps its exact content or stays absent.
    EXPECT_TRUE(std::filesystem::is_symlink(native)) << dangling;
    EXPECT_EQ(TempWorld::FileExists(victim), !dangling);
    if (!dangling) {
      EXPECT_EQ(TempWorld::Read(victim), Entry("secret") + Entry("more"));
    }
  }
}

// --- the remainder file of a removal ---

TEST_F(InterfaceFaultTest, ALeftoverOrPlantedRemainderIsNeverWrittenThrough) {
  // Name of the remainder file a removal uses next to the interface file.
  const std::string rest = world.InRun(".APP.interface.POF.rest");
  const std::string victim = world.InRun("victim");
  // A plain file left by a stopped removal, a link to another file, and a link to nothing: the
  // removal must write through none of them.
  const std::pair<const char*, std::function<void()>> leftovers[] = {
      {"a stopped removal's file", [&] { TempWorld::Write(rest, "old remainder"); }},
      {"a link to another file", [&] { std::filesystem::create_symlink(victim, rest); }},
      {"a dangling link", [&] { std::filesystem::create_symlink(world.InRun("nowhere"), rest); }},
  };
  for (const auto& [name, plant] : leftovers) {
    TempWorld::Write(victim, "untouched");
    TempWorld::Write(native, Entry("a") + Entry("b"));
    plant();
    // The removal still succeeds whatever was planted.
    EXPECT_TRUE(DeleteTopEntry(path)) << name;
    EXPECT_EQ(File(), Entry("b")) << name;
    EXPECT_EQ(TempWorld::Read(victim), "untouched") << name;
    EXPECT_FALSE(std::filesystem::is_symlink(native)) << name;
    // symlink_status is used so that a dangling link left behind would also count as existing.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(rest))) << name;
    // The dangling link's target was not created by writing through it.
    EXPECT_FALSE(std::filesystem::exists(world.InRun("nowhere"))) << name;
  }
}

TEST_F(InterfaceFaultTest, ARemovalKeepsThePermissionBits) {
  // With the umask at zero, a new file keeps whatever mode it is created with. So the check shows
  // that the removal sets the old file's mode, and the mask does not supply it.
  const mode_t old = ::umask(0);
  // Modes such as 0604 carry group and other bits that a common umask would drop.
  for (const mode_t mode : {0600u, 0640u, 0666u, 0604u}) {
    TempWorld::Write(native, Entry("a") + Entry("b"));
    ASSERT_EQ(::chmod(native.c_str(), mode), 0);
    EXPECT_TRUE(DeleteTopEntry(path));
    struct stat st;
    ASSERT_EQ(::stat(native.c_str(), &st), 0);
    // Masking with 07777 compares only the permission bits, not the file-type bits.
    EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << mode;
    EXPECT_EQ(File(), Entry("b"));
  }
  ::umask(old);
}

TEST_F(InterfaceFaultTest, ARemainderThatCannotBeMadeWholeIsDropped) {
  // Drive-text form of the remainder name, the form in which the fail hook receives paths.
  const std::string rest = world.RunText() + "\\.APP.interface.POF.rest";
  const struct {
    testing::HostCall call;
    int error;
    std::string why;
  } cases[] = {
      {testing::HostCall::SetPermissions, EPERM, "cannot give " + rest + " the file's permissions"},
      {testing::HostCall::Sync, EIO, "cannot sync " + rest},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    TempWorld::Write(native, Entry("a") + Entry("b"));
    ClearLog();
    // The hook returns the error number for the chosen call on the remainder and 0 for every other
    // call.
    world.host.fail = [&](testing::HostCall call, const std::string& p, const std::string&) {
      return call == c.call && p == rest ? c.error : 0;
    };
    // The injected error number comes back from DeleteTopEntry.
    EXPECT_EQ(DeleteTopEntry(path).ErrorNumber(), c.error);
    // The hook is cleared before the checks so that the fixture's own reads run unhindered.
    world.host.fail = nullptr;
    EXPECT_EQ(Log(), LogLine("Could not delete top entry from " + path + ": " + c.why +
                             "; the file is left unchanged"));
    // Both entries remain, and the half-made remainder is removed.
    EXPECT_EQ(File(), Entry("a") + Entry("b"));
    EXPECT_FALSE(TempWorld::FileExists(world.InRun(".APP.interface.POF.rest")));
  }
}

// --- a lock that is not let go ---

// A host on which a wait for a lock that is held runs out at once, as if
// the whole time asked for had passed.
class TimeRunsOut : public HostWrapper {
 public:
  using HostWrapper::HostWrapper;
  // Records the wait asked for, makes one attempt through Lock, and turns a failed attempt into
  // EWOULDBLOCK.
  Result LockWithin(int number, int maxWaitMs) override {
    askedMs = maxWaitMs;
    Result locked = target_.Lock(number, false);
    return locked ? locked : Result::Failure(EWOULDBLOCK);
  }
  int askedMs = 0;
};

TEST_F(InterfaceFaultTest, AWaitForALockNeverLetGoIsGivenUp) {
  TempWorld::Write(native, Entry("a"));
  // Anyone who can read the file can hold a shared lock on it.
  const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
  // The test holds a shared lock on its own descriptor until the close below, so every lock
  // attempt by the operations finds the file held.
  ASSERT_EQ(::flock(fd, LOCK_SH), 0);
  TimeRunsOut timeRunsOut(world.host);
  testing::ScopedHost scoped(timeRunsOut);
  const std::string gaveUp = LogLine("!!! Interface wait given up [" + path + "]");
  const std::string reason = "another process kept it locked for 30 s";

  EXPECT_EQ(WriteEntry(path, "x").Reason(), reason);
  // 30000 ms is the 30 s named in the reason.
  EXPECT_EQ(timeRunsOut.askedMs, 30000);
  EXPECT_EQ(DeleteTopEntry(path).Reason(), reason);
  std::string text = "stale";
  EXPECT_EQ(ReadTopEntry(path, &text).Reason(), reason);
  // The output is cleared even when the read gives up.
  EXPECT_EQ(text, "");
  // Each of the three operations logs the give-up line; only the write also logs a lost entry.
  EXPECT_EQ(Log(), gaveUp + WroteDown("x", false) + gaveUp + gaveUp);
  EXPECT_EQ(File(), Entry("a"));

  ::close(fd);
  // Once the descriptor is closed the lock is gone, and the file works normally again.
  EXPECT_TRUE(WriteEntry(path, "x"));
  EXPECT_EQ(Drain(), (std::vector<std::string>{"a\r\n", "x\r\n"}));
}

}  // namespace
}  // namespace nuvik
