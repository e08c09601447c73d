// Interface files: appending entries, reading and removing the top entry,
// the swap name, and what each of them writes to "CFP_use.log".
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <regex>
#include <thread>
#include <vector>

#include "file/file.h"
#include "host/log.h"
#include "host/state.h"
#include "support/done.h"
#include "support/interface_fixture.h"
#include "support/temp_world.h"

namespace nuvik {
namespace {

using testing::Done;
using testing::TempWorld;

// The fixture's `path` is the name the code under test gets and logs, and `native` is the same
// file as TempWorld reads and writes it.
class InterfaceFileTest : public testing::InterfaceFileFixture {
 protected:
  // The swap name DeleteTopEntry allocates, found by seeding as it does.
  std::string ExpectedSwap() {
    // Seeding with the fixed clock value and allocating once gives the name a removal will pick,
    // because the removal seeds the same way again.
    world.host.Randomize(world.host.fixedTime->clock);
    return AllocateInterfaceSwap(path);
  }

};

// Each WriteEntry appends Entry(text) and logs one line whose message runs over two lines: "Wrote
// down (path, 1):", then the separator and "| text". Leading and trailing spaces in the text are
// kept.
TEST_F(InterfaceFileTest, WriteEntryAppendsSeparatorAndTextAndLogsTwoLines) {
  ASSERT_TRUE(Done(WriteEntry(path, "hello")));
  ASSERT_TRUE(Done(WriteEntry(path, "  second  ")));
  EXPECT_EQ(File(), Entry("hello") + Entry("  second  "));
  EXPECT_EQ(Log(), LogLine("Wrote down (" + path + ", 1):\r\n " + kSeparator + "| hello") +
                       LogLine("Wrote down (" + path + ", 1):\r\n " + kSeparator + "|   second  "));
}

// A blank text or a blank path still counts as done, but creates neither the interface file nor
// the log.
TEST_F(InterfaceFileTest, WriteEntryOfABlankTextOrPathDoesNothing) {
  const std::pair<std::string, std::string> cases[] = {
      {path, ""}, {path, "   "}, {"", "text"}, {"  ", "text"}};
  for (const auto& [where, text] : cases)
    EXPECT_TRUE(Done(WriteEntry(where, text))) << "[" << where << "] [" << text << "]";
  EXPECT_FALSE(TempWorld::FileExists(native));
  EXPECT_FALSE(TempWorld::FileExists(world.InRun("CFP_use.log")));
}

TEST_F(InterfaceFileTest, ABareNameLandsInTheRunDirectory) {
  ASSERT_TRUE(Done(WriteEntry("APP.interface.POF", "x")));
  EXPECT_EQ(File(), Entry("x"));
  EXPECT_EQ(ReadTopEntry("APP.interface.POF"), "x\r\n");
  EXPECT_EQ(Log(), LogLine("Wrote down (" + path + ", 1):\r\n " + kSeparator + "| x") +
                       LogLine("Read (" + path + ", 1): [x\r\n]"));
}

// Reading gives the text back with CR LF at its end, and a lone CR ends a line, so it comes back
// as CR LF. A lone LF stays inside its line. Each case is removed before the next, so every case
// starts from an empty file.
TEST_F(InterfaceFileTest, TextsComeBackWithACrLfAtTheirEnd) {
  const std::pair<std::string, std::string> cases[] = {
      {"one", "one\r\n"},
      {"a\r\nb", "a\r\nb\r\n"},
      {"ends\r\n", "ends\r\n\r\n"},  // leaves an empty line in the file
      {"lone\rcr", "lone\r\ncr\r\n"},
      {"lone\nlf", "lone\nlf\r\n"},
  };
  for (const auto& [text, read] : cases) {
    EXPECT_TRUE(Done(WriteEntry(path, text)));
    EXPECT_EQ(ReadTopEntry(path), read) << text;
    EXPECT_TRUE(Done(DeleteTopEntry(path)));
    EXPECT_EQ(File(), "") << text;
  }
}

// A host whose reads hand out a few bytes at a time, so that line ends and
// separators fall across the blocks the readers take in.
class SmallReads : public HostWrapper {
 public:
  SmallReads(Host& target, std::size_t size) : HostWrapper(target), size_(size) {}
  // Each read is capped at size_ bytes. With a size of 1, every byte arrives in a block of its
  // own, so a CR LF pair or a "---" is split across reads.
  bool ReadBlock(int number, std::string* block, std::size_t max) override {
    return target_.ReadBlock(number, block, std::min(max, size_));
  }

 private:
  std::size_t size_;
};

// What the readers make of a file's bytes: the top entry's text, and what
// the removal leaves behind (the bytes from the second separator line on),
// whatever blocks the file is read in.
TEST_F(InterfaceFileTest, TopEntryIsEverythingBeforeTheSecondSeparator) {
  // `top` is what ReadTopEntry returns, each line ended with CR LF. `rest` is the file after
  // DeleteTopEntry, copied byte for byte: the CR-only case keeps "---B\ry\r" as it was.
  struct Case {
    const char* name;
    std::string content;
    std::string top;
    std::string rest;
  } cases[] = {
      {"two entries", "---A\r\nx\r\ny\r\n---B\r\nz\r\n", "x\r\ny\r\n", "---B\r\nz\r\n"},
      {"only entry", "---A\r\nx\r\n", "x\r\n", ""},
      {"text line that starts with ---", "---A\r\nx\r\n--- not a separator\r\ny\r\n---B\r\nz\r\n",
       "x\r\n", "--- not a separator\r\ny\r\n---B\r\nz\r\n"},
      {"lines before the first separator", "stray\r\n\r\n---A\r\nx\r\n---B\r\nz\r\n",
       "stray\r\n\r\nx\r\n", "---B\r\nz\r\n"},
      {"no separator at all", "a\r\nb\r\n", "a\r\nb\r\n", ""},
      {"entry without text lines", "---A\r\n---B\r\nz\r\n", "", "---B\r\nz\r\n"},
      {"lone separator", "---A", "", ""},
      {"lines ended by CR only", "---A\rx\r---B\ry\r", "x\r\n", "---B\ry\r"},
      {"no line end at the end", "---A\r\nx\r\n---B\r\nlast", "x\r\n", "---B\r\nlast"},
      {"a lone LF keeps --- inside its line", "---A\r\nx\n---y\r\n---B\r\n", "x\n---y\r\n",
       "---B\r\n"},
      {"two dashes are no separator", "---A\r\n--x\r\n---B\r\n", "--x\r\n", "---B\r\n"},
      {"empty lines", "---A\r\n\r\n\r\r\n---B\r\n", "\r\n\r\n\r\n", "---B\r\n"},
      {"an LF after a CR LF starts a line", "---A\r\n\nx\r\n---B", "\nx\r\n", "---B"},
  };
  // 64 KiB takes each of these short files in one block. Sizes 1, 2 and 5 split them at other
  // offsets, and a size of 1 splits after every byte.
  for (const std::size_t blockSize : {std::size_t{64 * 1024}, std::size_t{1}, std::size_t{2},
                                      std::size_t{5}}) {
    SmallReads reads(world.host, blockSize);
    testing::ScopedHost scoped(reads);
    for (const Case& c : cases) {
      TempWorld::Write(native, c.content);
      // For "empty lines", the text "\r\n\r\n\r\r\n" holds three empty lines: the first ends at CR
      // LF, the lone CR ends the second, and CR LF ends the third. That gives "\r\n\r\n\r\n".
      EXPECT_EQ(ReadTopEntry(path), c.top) << c.name << ", blocks of " << blockSize;
      EXPECT_TRUE(Done(DeleteTopEntry(path)));
      EXPECT_EQ(File(), c.rest) << c.name << ", blocks of " << blockSize;
    }
  }
}

// Several entries at once: the texts one by one as ReadTopEntry would give
// them, and one removal that leaves what that many single removals leave.
TEST_F(InterfaceFileTest, SeveralTopEntriesAreReadAndRemovedAsOneByOne) {
  // `count` is how many entries are asked for, and `texts` is what comes back, one per entry that
  // exists.
  struct Case {
    const char* name;
    std::string content;
    std::size_t count;
    std::vector<std::string> texts;
    std::string rest;
  } cases[] = {
      {"two of three", "---A\r\nx\r\n---B\r\ny\r\nz\r\n---C\r\nw\r\n", 2,
       {"x\r\n", "y\r\nz\r\n"}, "---C\r\nw\r\n"},
      {"more than there are", "---A\r\nx\r\n---B\r\ny\r\n", 5, {"x\r\n", "y\r\n"}, ""},
      {"lines before the first separator", "stray\r\n---A\r\nx\r\n---B\r\ny\r\n", 1,
       {"stray\r\nx\r\n"}, "---B\r\ny\r\n"},
      {"entries without text lines", "---A\r\n---B\r\ny\r\n---C\r\n---D\r\nz\r\n", 3,
       {"", "y\r\n", ""}, "---D\r\nz\r\n"},
      {"no line end at the end", "---A\r\nx\r\n---B\r\nlast", 2, {"x\r\n", "last\r\n"}, ""},
  };
  // A block size of 3 splits every CR LF pair and separator in some place across these contents.
  for (const std::size_t blockSize : {std::size_t{64 * 1024}, std::size_t{3}}) {
    SmallReads reads(world.host, blockSize);
    testing::ScopedHost scoped(reads);
    for (const Case& c : cases) {
      TempWorld::Write(native, c.content);
      std::vector<std::string> texts;
      // Asking for more entries than the file holds is not a failure: "more than there are" asks
      // for 5 and gets 2.
      EXPECT_TRUE(ReadTopEntries(path, c.count, &texts)) << c.name;
      EXPECT_EQ(texts, c.texts) << c.name << ", blocks of " << blockSize;
      EXPECT_EQ(File(), c.content) << "reading removes nothing";
      // Removes as many entries as were read, not c.count. In "more than there are" that is 2,
      // which empties the file.
      EXPECT_TRUE(DeleteTopEntries(path, texts.size())) << c.name;
      EXPECT_EQ(File(), c.rest) << c.name << ", blocks of " << blockSize;
    }
  }
}

// Reading two entries logs two Read lines in a row, and removing two logs one "Deleted top entry"
// line for each.
TEST_F(InterfaceFileTest, SeveralEntriesLogALineEachAsSingleRemovalsWould) {
  TempWorld::Write(native, Entry("a") + Entry("b") + Entry("c"));
  std::vector<std::string> texts;
  ASSERT_TRUE(ReadTopEntries(path, 2, &texts));
  ASSERT_TRUE(DeleteTopEntries(path, 2));
  const std::string log = Log();
  EXPECT_NE(log.find(LogLine("Read (" + path + ", 1): [a\r\n]") +
                     LogLine("Read (" + path + ", 1): [b\r\n]")),
            std::string::npos)
      << log;
  std::size_t removals = 0;
  // The first search includes the path, the number 1 and "swap ". Each later search looks for any
  // further removal line, starting just past the previous hit.
  for (std::size_t at = log.find("| Deleted top entry from " + path + ", 1, swap ");
       at != std::string::npos; at = log.find("| Deleted top entry from", at + 1))
    ++removals;
  EXPECT_EQ(removals, 2u) << log;
  EXPECT_EQ(File(), Entry("c"));
}

// The top entry is 100000 bytes, and the 5000 entries behind it hold 0 to 96 x's each. The
// remainder is far larger than one read, so it must be copied in full, block after block.
TEST_F(InterfaceFileTest, TheRemovalCopiesLargeRemaindersWhole) {
  std::string rest;
  for (int i = 0; i < 5000; ++i) rest += "---S\r\n" + std::string(i % 97, 'x') + "\r\n";
  TempWorld::Write(native, "---top\r\n" + std::string(100000, 'y') + "\r\n" + rest);
  ASSERT_TRUE(Done(DeleteTopEntry(path)));
  EXPECT_EQ(File(), rest);
}

// The swap name is worked out before the removal, because the removal logs it.
TEST_F(InterfaceFileTest, ReadAndRemoveLogTheirLines) {
  TempWorld::Write(native, Entry("a\r\nb") + Entry("c"));
  const std::string swap = ExpectedSwap();
  EXPECT_EQ(ReadTopEntry(path), "a\r\nb\r\n");
  ASSERT_TRUE(Done(DeleteTopEntry(path)));
  EXPECT_EQ(Log(), LogLine("Read (" + path + ", 1): [a\r\nb\r\n]") +
                       LogLine("Deleted top entry from " + path + ", 1, swap " + swap + ", 2"));
  EXPECT_EQ(File(), Entry("c"));
}

// An empty file logs no read. A removal leaves it as it is and logs nothing, unlike a missing
// file, and a later append still writes a normal entry.
TEST_F(InterfaceFileTest, AnEmptyFileIsLeftAloneAndAppendedTo) {
  TempWorld::Write(native, "");
  EXPECT_EQ(ReadTopEntry(path), "");
  ASSERT_TRUE(Done(DeleteTopEntry(path)));
  EXPECT_EQ(File(), "");
  EXPECT_EQ(Log(), "");
  ASSERT_TRUE(Done(WriteEntry(path, "next")));
  EXPECT_EQ(File(), Entry("next"));
}

// A removal from a missing file creates the file empty and logs the swap name it used.
TEST_F(InterfaceFileTest, RemovingFromAMissingFileLeavesAnEmptyOne) {
  EXPECT_EQ(ReadTopEntry(path), "");
  const std::string swap = ExpectedSwap();
  ASSERT_TRUE(Done(DeleteTopEntry(path)));
  EXPECT_TRUE(TempWorld::FileExists(native));
  EXPECT_EQ(File(), "");
  EXPECT_EQ(Log(), LogLine("Deleted top entry from " + path + ", 1, swap " + swap + ", 1"));
  EXPECT_TRUE(InterfaceFileAbsent());
}

// A top entry with no text lines reads as empty and writes no Read line.
TEST_F(InterfaceFileTest, EntryWithoutTextReadsEmptyAndLogsNothing) {
  TempWorld::Write(native, "---A\r\n---B\r\nz\r\n");
  EXPECT_EQ(ReadTopEntry(path), "");
  EXPECT_EQ(Log(), "");
}

// After an append, a read and a removal, the run directory holds only the interface file and its
// log: no remainder file or other leftover stays there.
TEST_F(InterfaceFileTest, NoFileStaysBesideTheInterfaceFile) {
  ASSERT_TRUE(Done(WriteEntry(path, "a")));
  ASSERT_TRUE(Done(WriteEntry(path, "b")));
  EXPECT_EQ(ReadTopEntry(path), "a\r\n");
  ASSERT_TRUE(Done(DeleteTopEntry(path)));
  EXPECT_EQ(File(), Entry("b"));
  std::vector<std::string> names;
  for (const auto& file : std::filesystem::directory_iterator(world.runDir))
    names.push_back(file.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"APP.interface.POF", "CFP_use.log"}));
}

// --- the swap name ---

TEST_F(InterfaceFileTest, SwapNamesCarryFileNameAttemptAndRandomPart) {
  TempWorld::Write(native, "x");
  const std::regex shape(std::regex_replace(world.TempText(), std::regex(R"(\\)"), R"(\\)") +
                         R"(\\CFP\.APP\.interface\.POF\.1\.(0|[1-9A-F][0-9A-F]{0,2})\.TMP)");
  // Fifty seeds vary the random part, while the attempt stays 1 in every case.
  for (int seed = 0; seed < 50; ++seed) {
    world.host.Randomize(seed);
    const std::string swap = AllocateInterfaceSwap(path);
    EXPECT_TRUE(std::regex_match(swap, shape)) << swap;
  }
  EXPECT_FALSE(InterfaceFileAbsent());
}

TEST_F(InterfaceFileTest, AMissingFileGivesAnEmptyNameField) {
  const std::string swap = AllocateInterfaceSwap(path);
  // With no file to name, the name field between "CFP." and ".1." is empty.
  EXPECT_EQ(swap.rfind(world.TempText() + "\\CFP..1.", 0), 0u) << swap;
  EXPECT_TRUE(InterfaceFileAbsent());
  EXPECT_FALSE(TempWorld::FileExists(native));
}

// A host on which swap candidates up to a chosen attempt exist already.
class TakenSwaps : public HostWrapper {
 public:
  TakenSwaps(Host& target, int takenUpTo) : HostWrapper(target), takenUpTo_(takenUpTo) {}
  std::string FirstMatch(const std::string& pattern) override {
    // Groups the attempt, the field between the file name and the random part, so only candidates
    // up to takenUpTo_ are reported as taken.
    static const std::regex candidate(R"(.*\\CFP\.[^\\]*\.([0-9A-F]+)\.[0-9A-F]+\.TMP)");
    std::smatch m;
    // The attempt is read in base 16, so with takenUpTo_ of 10, attempts 1 through A are taken.
    // Each taken candidate adds one to `tests`, and all other patterns go to the wrapped host.
    if (std::regex_match(pattern, m, candidate) && std::stoi(m[1], nullptr, 16) <= takenUpTo_) {
      ++tests;
      return "taken";
    }
    return target_.FirstMatch(pattern);
  }
  int tests = 0;

 private:
  int takenUpTo_;
};

TEST_F(InterfaceFileTest, ATakenCandidateMovesOnToTheNextAttemptInHexadecimal) {
  TempWorld::Write(native, "x");
  TakenSwaps taken(world.host, 10);
  testing::ScopedHost scoped(taken);
  const std::string swap = AllocateInterfaceSwap(path);
  // With 1 to A taken, the first free attempt is B. That took ten tests, one for each taken
  // attempt.
  EXPECT_EQ(swap.rfind(world.TempText() + "\\CFP.APP.interface.POF.B.", 0), 0u) << swap;
  EXPECT_EQ(taken.tests, 10);
}

// A removal of several entries takes a swap name for each; one look at the
// folder stands for the tests only while no swap name of the file is there.
TEST_F(InterfaceFileTest, SeveralSwapNamesAreEachTestedOnceASwapNameOfTheFileExists) {
  TempWorld::Write(native, "x");
  const std::string start = world.TempText() + "\\CFP.APP.interface.POF.";
  TakenSwaps taken(world.host, 10);
  testing::ScopedHost scoped(taken);
  std::vector<std::string> swaps = AllocateInterfaceSwaps(path, 3);
  ASSERT_EQ(swaps.size(), 3u);
  for (const std::string& swap : swaps) EXPECT_EQ(swap.rfind(start + "1.", 0), 0u) << swap;
  // No swap name of the file exists yet, so all three names get attempt 1 without any candidate
  // being tested.
  EXPECT_EQ(taken.tests, 0);

  // Once a swap name of the file exists, each of the three names is tested one by one. That is ten
  // taken attempts per name, 3 × 10 = 30, and all three end at B.
  TempWorld::Write(world.InTemp("CFP.APP.interface.POF.1.0.TMP"), "");
  swaps = AllocateInterfaceSwaps(path, 3);
  ASSERT_EQ(swaps.size(), 3u);
  for (const std::string& swap : swaps) EXPECT_EQ(swap.rfind(start + "B.", 0), 0u) << swap;
  EXPECT_EQ(taken.tests, 30);
}

TEST_F(InterfaceFileTest, TheSwapSearchGivesUpAndTheRemovalLeavesTheFileAlone) {
  TempWorld::Write(native, Entry("a") + Entry("b"));
  // With every attempt up to 1 << 30 taken, the search finds nothing and returns an empty name.
  // The removal then fails and leaves both entries in place.
  TakenSwaps taken(world.host, 1 << 30);
  testing::ScopedHost scoped(taken);
  EXPECT_EQ(AllocateInterfaceSwap(path), "");
  EXPECT_FALSE(DeleteTopEntry(path));
  EXPECT_EQ(File(), Entry("a") + Entry("b"));
  EXPECT_EQ(Log(), LogLine("Could not delete top entry from " + path +
                           ": found no free swap name; the file is left unchanged"));
}

// --- failures: no entry is lost, and the log says why ---

TEST_F(InterfaceFileTest, ATempDirectoryOnAnotherFileSystemDoesNotStopTheRemoval) {
  // Renames and links are refused for every path, yet the removal still completes, so it does not
  // rest on either call.
  world.host.failRename = [](const std::string&, const std::string&) { return true; };
  world.host.failLink = [](const std::string&, const std::string&) { return true; };
  TempWorld::Write(native, Entry("a") + Entry("b"));
  ASSERT_TRUE(Done(DeleteTopEntry(path)));
  EXPECT_EQ(File(), Entry("b"));
}

TEST_F(InterfaceFileTest, FailedRemovalsLeaveTheFileUnchanged) {
  const std::string rest = world.RunText() + "\\.APP.interface.POF.rest";
  const auto isPath = [this](const std::string& p) { return p == path; };
  const auto isRest = [rest](const std::string& p) { return p == rest; };
  struct Case {
    const char* name;
    std::function<void(testing::FakeHost&)> fault;
    std::string why;
  } cases[] = {
      {"the file cannot be opened",
       [&](testing::FakeHost& h) {
         h.failOpen = [&](const std::string& p, OpenMode) { return isPath(p); };
       },
       "cannot open it to read"},
      {"the file cannot be read", [&](testing::FakeHost& h) { h.failRead = isPath; },
       "cannot read it"},
      {"the remainder cannot be created",
       [&](testing::FakeHost& h) {
         h.failOpen = [&](const std::string& p, OpenMode) { return isRest(p); };
       },
       "cannot create " + rest},
      {"the remainder cannot be written", [&](testing::FakeHost& h) { h.failWrite = isRest; },
       "cannot write the remaining entries to " + rest},
      {"the remainder cannot be put in place",
       [&](testing::FakeHost& h) {
         h.failReplace = [](const std::string&, const std::string&) { return true; };
       },
       "cannot put " + rest + " in its place"},
  };
  // The large middle entry makes the remainder span many reads.
  const std::string content = Entry("a") + Entry(std::string(200000, 'b')) + Entry("c");
  for (const Case& c : cases) {
    TempWorld::Write(native, content);
    TempWorld::Write(world.InRun("CFP_use.log"), "");
    c.fault(world.host);
    EXPECT_FALSE(DeleteTopEntry(path)) << c.name;
    // Every fault is cleared before the checks, so the retry below runs on a working host.
    world.host.failOpen = nullptr;
    world.host.failRead = world.host.failWrite = nullptr;
    world.host.failReplace = nullptr;
    EXPECT_EQ(File(), content) << c.name;
    // Each failed step logs its own reason, within one fixed line.
    EXPECT_EQ(Log(), LogLine("Could not delete top entry from " + path + ": " + c.why +
                             "; the file is left unchanged"))
        << c.name;
    // Once the fault is gone, the same content loses only its top entry.
    EXPECT_TRUE(Done(DeleteTopEntry(path))) << c.name;  // works again once the fault is gone
    EXPECT_EQ(File(), Entry(std::string(200000, 'b')) + Entry("c")) << c.name;
  }
}

TEST_F(InterfaceFileTest, AnUnreadableFileReadsEmptyAndSaysWhy) {
  TempWorld::Write(native, Entry("a"));
  // A failed read and a failed open both give an empty text, log different lines, and leave the
  // entry in the file.
  world.host.failRead = [this](const std::string& p) { return p == path; };
  EXPECT_EQ(ReadTopEntry(path), "");
  world.host.failRead = nullptr;
  world.host.failOpen = [this](const std::string& p, OpenMode) { return p == path; };
  EXPECT_EQ(ReadTopEntry(path), "");
  EXPECT_EQ(Log(), LogLine("Could not read " + path + "; its entries stay in place") +
                       LogLine("Could not open " + path + " to read; its entries stay in place"));
  EXPECT_EQ(File(), Entry("a"));
}

TEST_F(InterfaceFileTest, AnEntryThatCannotBeWrittenIsLoggedAsLost) {
  world.host.failOpen = [this](const std::string& p, OpenMode) { return p == path; };
  // A failed open or write returns false and logs the full entry as lost, so its text survives
  // only in the log.
  EXPECT_FALSE(WriteEntry(path, "gone"));
  world.host.failOpen = nullptr;
  world.host.failWrite = [this](const std::string& p) { return p == path; };
  EXPECT_FALSE(WriteEntry(path, "also gone"));
  EXPECT_EQ(File(), "");
  EXPECT_EQ(Log(), LogLine("Could not write down, entry lost (" + path + ", 1):\r\n " +
                           kSeparator + "| gone") +
                       LogLine("Could not write down, entry lost (" + path + ", 1):\r\n " +
                               kSeparator + "| also gone"));
}

// A writer of many entries appends them all in one go, each as WriteEntry
// would, behind one stamp; a write that fails leaves none of them, and the
// log is the caller's.
TEST_F(InterfaceFileTest, SeveralEntriesAreWrittenInOneAppendAllOrNone) {
  // The file ends without a line end, so WriteEntries first ends that line with CR LF before the
  // first separator.
  TempWorld::Write(native, "torn");  // a writer stopped mid-line
  EntriesAppended appended;
  // The blank "  " text is skipped, as WriteEntry would skip it.
  EXPECT_TRUE(WriteEntries(path, {"one", "  ", "two\r\nlines"}, &appended));
  const std::string expected = "torn\r\n" + Entry("one") + Entry("two\r\nlines");
  EXPECT_EQ(File(), expected);
  // `stamp` is the fixed clock's stamp, `number` is 1, and `length` is the file's full size after
  // the append.
  EXPECT_EQ(appended.stamp, kClockStamp);
  EXPECT_EQ(appended.number, 1);
  EXPECT_EQ(appended.length, static_cast<std::int64_t>(expected.size()));
  // WriteEntries logs nothing; logging is left to its caller.
  EXPECT_EQ(Log(), "");

  world.host.failWrite = [this](const std::string& p) { return p == path; };
  EXPECT_FALSE(WriteEntries(path, {"three", "four"}, &appended));
  // The failed write leaves the file and `appended` as they were after the first call.
  EXPECT_EQ(File(), expected);
  EXPECT_EQ(appended.length, static_cast<std::int64_t>(expected.size()));
}

// Counting reads lines as a reader does (a line ends at CR or CR LF) and
// counts the lines a reader takes as separators.
TEST_F(InterfaceFileTest, CountingGivesTheEntriesAReaderWouldTakeOneByOne) {
  struct Row {
    const char* name;
    std::string file;
    std::size_t count;
  };
  const Row rows[] = {
      {"empty file", "", 0},
      {"three entries", Entry("a") + Entry("b\r\nc") + Entry("d"), 3},
      {"entry without text", Entry("a") + kSeparator + "\r\n", 2},
      {"text line starting with ---", Entry("a\r\n--- not mine"), 2},
      {"lines before the first separator join it", "x\r\n" + Entry("a") + Entry("b"), 2},
      {"lines without a separator", "x\r\ny\r\n", 1},
      {"a lone CR ends a line", "x\r---\r", 1},
      {"a lone LF does not", "x\n---\r\n", 1},
      {"separator without line end", "---", 1},
  };
  for (const Row& row : rows) {
    TempWorld::Write(native, row.file);
    // Preset to 99, so a call that leaves the count unset shows up as a mismatch.
    std::size_t count = 99;
    EXPECT_TRUE(CountWaitingEntries(path, &count)) << row.name;
    EXPECT_EQ(count, row.count) << row.name;
    // Removing exactly `count` entries empties the file, which ties the count to what removals
    // take.
    for (std::size_t read = 0; read < row.count; ++read)
      EXPECT_TRUE(Done(DeleteTopEntry(path))) << row.name;
    EXPECT_EQ(File(), "") << row.name << ": the count is what one removal after another takes";
  }
  // A missing file counts as 0 entries and still returns true.
  std::filesystem::remove(native);
  std::size_t count = 99;
  EXPECT_TRUE(CountWaitingEntries(path, &count));
  EXPECT_EQ(count, 0u);
}

// --- the lock on the interface file ---

// A host on which another program holds a lock on the interface file until
// a little after an operation has been refused it: that shows the operation
// locks the interface file itself, and waits for such a holder instead of
// going on.
class HeldByAnotherProgram : public HostWrapper {
 public:
  HeldByAnotherProgram(Host& target, const std::string& native) : HostWrapper(target) {
    fd_ = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
    // An exclusive flock on its own descriptor stands in for another program. `held` records
    // whether the lock was taken.
    held = fd_ >= 0 && ::flock(fd_, LOCK_EX) == 0;
  }
  ~HeldByAnotherProgram() override {
    // The mutex keeps this close and the one in LetGoSoon from running at once.
    std::lock_guard<std::mutex> guard(mutex_);
    LetGo();
  }
  // If a first Lock attempt on the file is refused, the refusal is recorded and a detached thread
  // lets go after 20 ms. The wrapped LockWithin then has to wait for that release.
  Result LockWithin(int number, int maxWaitMs) override {
    if (!target_.Lock(number, false)) {
      refused = true;
      std::thread(&HeldByAnotherProgram::LetGoSoon, this).detach();
    }
    return target_.LockWithin(number, maxWaitMs);
  }
  bool held = false, refused = false;

 private:
  void LetGoSoon() {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::lock_guard<std::mutex> guard(mutex_);
    LetGo();
  }
  void LetGo() {
    // Setting fd_ to -1 makes a second call close nothing.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  std::mutex mutex_;
  int fd_ = -1;
};

TEST_F(InterfaceFileTest, TheOperationsLockTheInterfaceFileItself) {
  const std::pair<const char*, std::function<void()>> operations[] = {
      {"append", [this] { EXPECT_TRUE(WriteEntry(path, "b")); }},
      {"read", [this] { EXPECT_EQ(ReadTopEntry(path), "a\r\n"); }},
      {"removal", [this] { EXPECT_TRUE(DeleteTopEntry(path)); }},
  };
  // Each operation gets a fresh holder on a freshly written file. `refused` shows it asked for
  // this file's lock, and its expected result shows it waited.
  for (const auto& [name, operation] : operations) {
    TempWorld::Write(native, Entry("a"));
    HeldByAnotherProgram host(world.host, native);
    ASSERT_TRUE(host.held);
    testing::ScopedHost scoped(host);
    operation();
    EXPECT_TRUE(host.refused) << name;
  }
  // No operation gave up waiting within the 20 ms the holder stays.
  EXPECT_EQ(Log().find("given up"), std::string::npos);
}

// A host on which another program's removal puts a new file at the path
// while the first operation waits for the lock; the file it replaced stays
// reachable under a second name, to show that nothing lands in it.
class ReplacedWhileWaiting : public HostWrapper {
 public:
  ReplacedWhileWaiting(Host& target, std::string native, std::string content)
      : HostWrapper(target), native_(std::move(native)), content_(std::move(content)) {}
  Result LockWithin(int number, int maxWaitMs) override {
    // Only on the first lock request: the current file gets a second name, .old, and a new file is
    // renamed over the path. A descriptor opened before this still points at the file now named
    // .old.
    if (!replaced_) {
      replaced_ = true;
      std::filesystem::create_hard_link(native_, native_ + ".old");
      TempWorld::Write(native_ + ".new", content_);
      std::filesystem::rename(native_ + ".new", native_);
    }
    return target_.LockWithin(number, maxWaitMs);
  }

 private:
  std::string native_, content_;
  bool replaced_ = false;
};

// Each operation must open and lock the new file: the append lands after "new" and "next", the
// read gives "new", and the removal takes "new". The .old file keeps "old".
TEST_F(InterfaceFileTest, AFileReplacedWhileWaitingIsOpenedAndLockedAgain) {
  TempWorld::Write(native, "");
  const std::string swap = ExpectedSwap();
  struct Case {
    const char* name;
    std::function<void()> operation;
    std::string file;
    std::string log;
  } cases[] = {
      {"append", [this] { EXPECT_TRUE(Done(WriteEntry(path, "x"))); },
       Entry("new") + Entry("next") + Entry("x"),
       LogLine("Wrote down (" + path + ", 1):\r\n " + kSeparator + "| x")},
      {"read", [this] { EXPECT_EQ(ReadTopEntry(path), "new\r\n"); }, Entry("new") + Entry("next"),
       LogLine("Read (" + path + ", 1): [new\r\n]")},
      {"removal", [this] { EXPECT_TRUE(Done(DeleteTopEntry(path))); }, Entry("next"),
       LogLine("Deleted top entry from " + path + ", 1, swap " + swap + ", 2")},
  };
  for (const Case& c : cases) {
    TempWorld::Write(native, Entry("old"));
    std::filesystem::remove(native + ".old");
    TempWorld::Write(world.InRun("CFP_use.log"), "");
    ReplacedWhileWaiting host(world.host, native, Entry("new") + Entry("next"));
    testing::ScopedHost scoped(host);
    c.operation();
    EXPECT_EQ(File(), c.file) << c.name;
    EXPECT_EQ(TempWorld::Read(native + ".old"), Entry("old")) << c.name;
    EXPECT_EQ(Log(), c.log) << c.name;
  }
}

// A host on which the locked file is never the one at the path.
class AlwaysReplaced : public HostWrapper {
 public:
  using HostWrapper::HostWrapper;
  // Every check of the locked file against the path fails, so each lock looks like it was taken on
  // a replaced file.
  bool SameFile(int, const std::string&, FileStatus*) override {
    ++checks;
    return false;
  }
  int checks = 0;
};

// A host that has no locks to give.
class NoLocks : public HostWrapper {
 public:
  using HostWrapper::HostWrapper;
  Result LockWithin(int, int) override { return Result::Failure(ENOLCK); }
};

TEST_F(InterfaceFileTest, WithoutTheLockTheOperationsGoOnAndSaySo) {
  AlwaysReplaced replaced(world.host);
  {
    testing::ScopedHost scoped(replaced);
    ASSERT_TRUE(Done(WriteEntry(path, "a")));
  }
  // After 100 checks in a row, the append goes on without the lock and says so in the log.
  EXPECT_EQ(replaced.checks, 100);
  NoLocks noLocks(world.host);
  testing::ScopedHost scoped(noLocks);
  // When no lock can be had, the append and the removal both still complete, each after logging
  // one "Could not lock" line.
  ASSERT_TRUE(Done(WriteEntry(path, "b")));
  ASSERT_TRUE(Done(DeleteTopEntry(path)));
  EXPECT_EQ(File(), Entry("b"));
  const std::string noLock = LogLine("Could not lock " + path + "; going on without the lock");
  const std::string log = Log();
  // The log must begin with this exact sequence, so position 0 is expected.
  EXPECT_EQ(log.find(LogLine("Could not lock " + path +
                             ": it was replaced 100 times in a row; going on without the lock") +
                     LogLine("Wrote down (" + path + ", 1):\r\n " + kSeparator + "| a") +
                     noLock + LogLine("Wrote down (" + path + ", 1):\r\n " + kSeparator + "| b") +
                     noLock),
            0u)
      << log;
}

TEST_F(InterfaceFileTest, NothingIsLoggedWhileTheSwitchIsOff) {
  // With the switch off, none of the three operations creates the log file.
  Shared().InterfaceLogOn = false;
  ASSERT_TRUE(Done(WriteEntry(path, "a")));
  EXPECT_EQ(ReadTopEntry(path), "a\r\n");
  ASSERT_TRUE(Done(DeleteTopEntry(path)));
  EXPECT_FALSE(TempWorld::FileExists(world.InRun("CFP_use.log")));
}

}  // namespace
}  // namespace nuvik
