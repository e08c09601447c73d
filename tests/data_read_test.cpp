// Reading properties: Query, QueryByLineNumber, FindEntry, FindSerial,
// FindSerialNumber and CountEntries, with their exact log lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "data/data.h"
#include "host/state.h"
#include "support/databank_fixture.h"
#include "support/temp_world.h"

namespace nuvik {

// Google Test finds this PrintTo through argument-dependent lookup, so it has to sit in nuvik
// beside TextPair and not in the unnamed namespace; it lets failed pair comparisons print both
// halves.
void PrintTo(const TextPair& pair, std::ostream* out) {
  *out << "{\"" << pair.First << "\", \"" << pair.Second << "\"}";
}

namespace {

using testing::TempWorld;

using DataRead = testing::DatabankFixture;

// Keys and values are compared with their blanks trimmed and without regard to case, and the first
// matching line decides even when a later line holds the same key.
TEST_F(DataRead, QueryTakesTheFirstLineWithTheKeyWhateverItsCaseAndBlanks) {
  struct Case {
    const char* what;
    std::string databank, key, value;
  };
  // Only CR ends a line, so LF is plain text: "a=1\nb=2\r\n" is one line, key "a", value "1\nb=2".
  // In "a=1\nb=2\r\n\nb=3\r\n" the second line starts with LF, and its key "\nb" never equals "b",
  // so the result is empty.
  const std::vector<Case> cases = {
      {"case and blanks", "  Window STATE   =  2  \r\n", "Window state", "2"},
      {"first of two lines", "a=1\r\nA = 2\r\n", "a", "1"},
      {"further = stays in the value", "k = x = y \r\n", "k", "x = y"},
      {"missing key", "a=1\r\n", "b", ""},
      {"blank key meets the line with an empty key", "free text\r\n\r\n = lead\r\nb=2\r\n", "  ",
       "lead"},
      {"lines without = and blank lines passed over", "k\r\n  \r\nk=v\r\n", "k", "v"},
      {"a lone CR ends a line", "a=1\rb=2\r", "b", "2"},
      {"a lone LF stays in the line", "a=1\nb=2\r\n", "a", "1\nb=2"},
      {"last line without a line end", "a=1\r\nb=2", "b", "2"},
      {"beside other kinds of line", "=x\r\ny=\r\nk=v\r\n", "K", "v"},
      {"the key inside a value or a longer key is passed over",
       "x=key=1\r\nkeyboard=2\r\nmy key=3\r\n   KEY  = 4\r\n", "key", "4"},
      {"a key after a lone LF or a second LF starts no line", "a=1\nb=2\r\n\nb=3\r\n", "b", ""},
      {"a key far into a long file",
       std::string(40, 'x') + "=long line\r\n" + std::string(70, ' ') + "Deep Key=d\r\n", "deep key", "d"},
  };
  // The databank is written again for each case, so no case depends on an earlier one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteDatabank(c.databank);
    EXPECT_EQ(Query(db, c.key), c.value);
    // A found value that is not empty leaves the file byte for byte as it was.
    EXPECT_EQ(DatabankBytes(), c.databank);
    // The log shows the key as the caller passed it, untrimmed: the blank-key case logs "[  ]".
    EXPECT_EQ(TakeLog(), Log({Line(1, " Query [" + c.key + "] ==>> [" + c.value + "]")}));
  }
}

// Unlike the blank key "  ", which matches a line whose key is empty, the empty key "" finds
// nothing even in "=v", and it writes no log line.
TEST_F(DataRead, QueryWritesNothingForAnEmptyKeyOrAMissingOrEmptyDatabank) {
  WriteDatabank("=v\r\n");
  EXPECT_EQ(Query(db, ""), "");
  // Removing the file here makes the next Query test a missing databank.
  std::remove(world.InRun("test.db").c_str());
  EXPECT_EQ(Query(db, "a"), "");
  WriteDatabank("");
  EXPECT_EQ(Query(db, "a"), "");
  EXPECT_EQ(TakeLog(), "");
}

// The first matching line has an empty value, so Query calls RemoveEntry; that drops every line of
// the key, including "WINDOW STATE=3", so the result is empty and the later value is lost.
TEST_F(DataRead, QueryRemovesAnEmptyPropertyBeforeItLogs) {
  WriteDatabank("x=1\r\nWindow state =  \r\nWINDOW STATE=3\r\nfree text\r\n");
  EXPECT_EQ(Query(db, "Window state"), "");
  EXPECT_EQ(DatabankBytes(), "x=1\r\nfree text\r\n");
  const std::string swap = world.TempText() + "\\DSP.run.test.db.TMP";
  // The RemoveEntry line and the whole rewrite come before the Query line, which is written last;
  // the RemoveEntry line carries 0 although the file exists.
  EXPECT_EQ(TakeLog(), Log({Line(0, " RemoveEntry [Window state]"),
                            "Database [" + db + "] ==>> allocated swap [" + swap + "]",
                            Line(1, " Set [Window state], []"), "Swap serial 2 Set",
                            " Blank entry ==>> Property removed from databank",
                            Line(1, " Query [Window state] ==>> []")}));
}

// Each host hook fails only the databank path, and each one is cleared before the next, so each
// Query meets exactly one fault.
TEST_F(DataRead, QueryOfAFileThatCannotBeReadFindsNothing) {
  const std::string path = db;
  WriteDatabank("a=1\r\n");
  world.host.failOpen = [&](const std::string& p, OpenMode) { return p == path; };
  EXPECT_EQ(Query(db, "a"), "");
  world.host.failOpen = nullptr;
  world.host.failRead = [&](const std::string& p) { return p == path; };
  EXPECT_EQ(Query(db, "a"), "");
  world.host.failRead = nullptr;
  world.host.failExists = [&](const std::string& p) { return p == path; };
  EXPECT_EQ(Query(db, "a"), "");
  EXPECT_EQ(DatabankBytes(), "a=1\r\n");
  // A failed open or read still logs 1, because the exists test passed; a failed exists test logs
  // 0.
  EXPECT_EQ(TakeLog(), Log({Line(1, " Query [a] ==>> []"), Line(1, " Query [a] ==>> []"),
                            Line(0, " Query [a] ==>> []")}));
}

// Every line counts toward the number, including empty and free-text lines. Lines without "=", and
// numbers outside 1..6, give an empty pair.
TEST_F(DataRead, QueryByLineNumberCountsEveryLineAndReturnsOnlyLinesWithEquals) {
  WriteDatabank("INTERNAL FLAG = EXISTS!\r\n\r\nfree text\r\n = lead\r\nk =\r\nlast=v=w\r\n");
  struct Case {
    int number;
    TextPair pair;
  };
  const std::vector<Case> cases = {
      {1, {"INTERNAL FLAG", "EXISTS!"}}, {2, {}}, {3, {}}, {4, {"", "lead"}},
      {5, {"k", ""}}, {6, {"last", "v=w"}}, {7, {}}, {0, {}}, {-1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(QueryByLineNumber(db, c.number), c.pair);
    // An empty pair logs as "[=]", because the log joins First and Second with "=".
    EXPECT_EQ(TakeLog(), Log({Line(1, " QueryByLineNumber [" + std::to_string(c.number) +
                                          "] ==>> [" + c.pair.First + "=" + c.pair.Second +
                                          "]")}));
  }
}

// A missing or empty databank gives an empty pair and no log line, as Query does.
TEST_F(DataRead, QueryByLineNumberWritesNothingForAMissingOrEmptyDatabank) {
  EXPECT_EQ(QueryByLineNumber(db, 1), TextPair{});
  WriteDatabank("");
  EXPECT_EQ(QueryByLineNumber(db, 1), TextPair{});
  EXPECT_EQ(TakeLog(), "");
}

// Only values are searched, trimmed and without regard to case, and each later match replaces the
// result. With a blank search any non-empty value matches: in "a=1, b=2, c=, d" the result is "b".
TEST_F(DataRead, FindEntrySearchesTheValuesAndTheLastMatchWins) {
  struct Case {
    const char* what;
    std::string databank, search, key;
  };
  const std::vector<Case> cases = {
      {"inside the value, any case", "INTERNAL FLAG = EXISTS!\r\n", "exist", "INTERNAL FLAG"},
      {"last matching line", "a=x1\r\n b =x2\r\nc=y\r\n", "X", "b"},
      {"a match without = keeps the result", "a=x\r\nfree x text\r\n", "x", "a"},
      {"the key is not searched", "xkey=1\r\n", "xkey", ""},
      {"blank search: last non-empty value", "a=1\r\nb=2\r\nc=\r\nd\r\n", "  ", "b"},
      {"search text trimmed", "a= x y \r\n", " x y ", "a"},
      {"a line with an empty key gives an empty key", "a=x\r\n=x\r\n", "x", ""},
      {"empty file", "", "x", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteDatabank(c.databank);
    EXPECT_EQ(FindEntry(db, c.search), c.key);
    EXPECT_EQ(TakeLog(), Log({Line(1, " FindEntry [" + c.search + "] ==>> [" + c.key + "]")}));
  }
}

// FindSerial needs the value to match, trimmed and without regard to case, and the key to contain
// the list name anywhere. FindSerialNumber reads the digits after the name's length in that key.
TEST_F(DataRead, FindSerialMatchesValueAndAKeyThatContainsTheListName) {
  WriteDatabank(
      "item1=a\r\nitem2=b\r\nmyitem3=B\r\nitem4 = c \r\nfree b\r\n=b\r\nitem12=d\r\nit=d\r\n");
  struct Case {
    std::string list, value, key;
    int number;
  };
  // For " item" and "item12" the cut falls after five characters, which leaves "2". For "ITEM" and
  // "d", the later line "it=d" lacks the name, so "item12" stays the result.
  const std::vector<Case> cases = {
      {"item", "b", "myitem3", 0},  // the last match; its number is not at the list name's end
      {"item", " C", "item4", 4},    {"ITEM", "d", "item12", 12},
      {"item", "zzz", "", 0},        {"", "a", "item1", 0},
      {" item", "d", "item12", 2},  // the number is cut after the name as passed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("[" + c.list + "] [" + c.value + "]");
    EXPECT_EQ(FindSerial(db, c.list, c.value), c.key);
    EXPECT_EQ(FindSerialNumber(db, c.list, c.value), c.number);
    const std::string line = Line(1, " FindSerial ==>> [" + c.key + "]");
    // FindSerial and FindSerialNumber each log the same line, so each case leaves two.
    EXPECT_EQ(TakeLog(), Log({line, line}));
  }
}

// Unlike Query, these operations do log when the databank is missing, and they show 0 in place of
// 1.
TEST_F(DataRead, FindOperationsLogAMissingDatabankWithFileNumberZero) {
  EXPECT_EQ(FindEntry(db, "x"), "");
  EXPECT_EQ(FindSerial(db, "item", "x"), "");
  EXPECT_EQ(FindSerialNumber(db, "item", "x"), 0);
  EXPECT_EQ(TakeLog(), Log({Line(0, " FindEntry [x] ==>> []"), Line(0, " FindSerial ==>> []"),
                            Line(0, " FindSerial ==>> []")}));
}

// A trailing empty line is dropped, but a trailing line of blanks counts. "\r\n" gives 0, and a
// last line without CR LF ("c=1") still counts.
TEST_F(DataRead, CountEntriesCountsEveryLineButAFinalEmptyOne) {
  struct Case {
    const char* what;
    std::string databank;
    int count;
  };
  const std::vector<Case> cases = {
      {"three properties", "a=1\r\nb=2\r\nc=3\r\n", 3},
      {"and an empty line after them", "a=1\r\nb=2\r\nc=3\r\n\r\n", 3},
      {"an empty line between them", "a=1\r\n\r\nb=2\r\nc=3\r\n", 4},
      {"a final line of blanks", "a=1\r\n  \r\n", 2},
      {"every kind of line", "a=\r\n=b\r\nfree\r\n \r\nc=1", 5},
      {"one empty line", "\r\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteDatabank(c.databank);
    EXPECT_EQ(CountEntries(db), c.count);
    EXPECT_EQ(TakeLog(), Log({Line(1, "==>> [" + std::to_string(c.count) + "]")}));
  }
}

// A missing or empty databank gives 0 without a log line; a failed open gives 0 and still logs.
TEST_F(DataRead, CountEntriesOfMissingUnreadableAndUnlistedFiles) {
  EXPECT_EQ(CountEntries(db), 0);
  WriteDatabank("");
  EXPECT_EQ(CountEntries(db), 0);
  EXPECT_EQ(TakeLog(), "");

  WriteDatabank("a=1\r\nb=2\r\n");
  world.host.failOpen = [&](const std::string& p, OpenMode) { return p == db; };
  EXPECT_EQ(CountEntries(db), 0);
  world.host.failOpen = nullptr;
  EXPECT_EQ(TakeLog(), Log({Line(1, "==>> [0]")}));

  // A file that the exists test does not list (hidden) is not read at all.
  TempWorld::Write(world.InRun(".hidden"), "a=1\r\n");
  const std::string hidden = world.RunText() + "\\.hidden";
  // The hidden file gives -1, and its log line uses the path without brackets and with serial 0.
  EXPECT_EQ(CountEntries(hidden), -1);
  EXPECT_EQ(TakeLog(), Log({"Database " + hidden + " serial 0==>> [-1]"}));
}

TEST_F(DataRead, AReadThatFailsPartWayEndsTheReadingAfterTheWholeLinesBeforeIt) {
  // The log is off so that twenty thousand lines do not reach it; only the counts are checked.
  Shared().DatabankLogOn = false;
  std::string bytes;
  const int total = 20000;  // far more than one read takes
  for (int i = 0; i < total; ++i) bytes += "k" + std::to_string(i) + " = value " + std::to_string(i) + "\r\n";
  WriteDatabank(bytes);
  int reads = 0;
  // The counter is shared by every read of the databank, so it is reset before each call; the
  // first read of each call works, and every later read fails.
  world.host.failRead = [&](const std::string& p) { return p == db && ++reads > 1; };

  const int count = CountEntries(db);
  ASSERT_GT(count, 0);
  ASSERT_LT(count, total);
  // The last line counted is whole, and nothing after it is taken.
  reads = 0;
  const std::string last = std::to_string(count - 1);
  // Line n holds key k(n-1), so the last whole line counted is "k" followed by count-1.
  EXPECT_EQ(QueryByLineNumber(db, count), (TextPair{"k" + last, "value " + last}));
  reads = 0;
  EXPECT_EQ(QueryByLineNumber(db, count + 1), TextPair{});
  reads = 0;
  // The last key lies past the failed read, so Query cannot see it, and the file keeps every byte.
  EXPECT_EQ(Query(db, "k" + std::to_string(total - 1)), "");
  EXPECT_EQ(DatabankBytes(), bytes);
}

}  // namespace
}  // namespace nuvik
