// The `data` commands of the real `nuvik` tool: what each prints, --raw,
// exit codes and log switches.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/paths.h"
#include "support/temp_world.h"
#include "support/tool.h"

namespace nuvik {
namespace {

using testing::RunTool;
using testing::TempWorld;
using testing::ToolResult;

// Each test has a fresh world. db names test.db in the run folder the way the tool takes names,
// while DatabankBytes reads the same file by its native path.
class DataCli : public ::testing::Test {
 protected:
  // world is declared before db, so it is constructed before RunText is called on it. Declaring
  // the two fields in the other order would call it on an unbuilt world.
  DataCli() : db(world.RunText() + "\\test.db") {}

  std::string DatabankBytes() const { return TempWorld::Read(world.InRun("test.db")); }

  TempWorld world;
  std::string db;
};

// Every reading command must print its result and leave the databank unchanged, as the last check
// confirms.
TEST_F(DataCli, EachCommandPrintsItsResultAsTheConventionsSay) {
  TempWorld::Write(world.InRun("test.db"), "k = v\r\nitem1=a\r\nitem2=b\r\n");
  // An empty file named 1 in the temp folder makes free-name pass over 1 and give 2.
  TempWorld::Write(world.InTemp("1"), "");
  // The swap name is made from the databank's folder and file names: run and test.db give
  // DSP.run.test.db.TMP in the temp folder.
  const std::string swap = world.TempText() + "\\DSP.run.test.db.TMP";
  struct Case {
    std::vector<std::string> words;
    std::string out;
  };
  const std::vector<Case> cases = {
      {{"data", "init"}, world.TempText() + "\n" + world.RunText() + "\n"},
      {{"--raw", "data", "init"}, world.TempText() + std::string(1, '\0') + world.RunText()},
      {{"data", "resolve", "IRC.cfg"}, world.RunText() + "\\IRC.cfg\n"},
      {{"data", "swap", db}, swap + "\n"},
      {{"data", "key", " a = b = c"}, "a\n"},
      {{"data", "value", " a = b = c"}, "b = c\n"},
      {{"data", "value", " no equals "}, "no equals\n"},
      {{"data", "query", db, "K"}, "v\n"},
      {{"--raw", "data", "query", db, "K"}, "v"},
      {{"data", "query", db, "missing"}, "\n"},
      {{"--raw", "data", "query", db, "missing"}, ""},
      {{"data", "line", db, "1"}, "k\nv\n"},
      {{"--raw", "data", "line", db, "1"}, std::string("k\0v", 3)},
      {{"data", "line", db, "9"}, "\n\n"},
      {{"data", "find", db, "V"}, "k\n"},
      {{"data", "find-serial", db, "item", "b"}, "item2\n"},
      {{"data", "serial-number", db, "item", "b"}, "2\n"},
      {{"data", "serial-number", db, "item", "zzz"}, "0\n"},
      {{"data", "count", db}, "3\n"},
      {{"data", "next-serial", db, "item"}, "3\n"},
      {{"data", "free-name", world.TempText()}, world.TempText() + "\\2\n"},
      {{"--raw", "data", "free-name", world.TempText() + "\\"}, world.TempText() + "\\2"},
  };
  for (const Case& c : cases) {
    // With --raw first, the command word moves to index 2.
    SCOPED_TRACE(c.words[c.words[0] == "--raw" ? 2 : 1]);
    const ToolResult result = RunTool(c.words);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, "");
  }
  // No read rewrote the file, not even the query of a missing key.
  EXPECT_EQ(DatabankBytes(), "k = v\r\nitem1=a\r\nitem2=b\r\n");
}

// The cases run in order on one databank, each starting from the bytes the one before left. The
// first set creates the file, since this test writes none.
TEST_F(DataCli, WritingCommandsPrintNothingAndChangeTheDatabank) {
  struct Case {
    std::vector<std::string> words;
    std::string after;
  };
  const std::vector<Case> cases = {
      {{"data", "set", db, " k ", " v "}, "k=v\r\n"},
      {{"data", "append-serial", db, "item", "a"}, "k=v\r\nitem1=a\r\n"},
      {{"data", "append-serial", db, "item", "b"}, "k=v\r\nitem1=a\r\nitem2=b\r\n"},
      {{"data", "remove-serial", db, "item", "a"}, "k=v\r\nitem1=b\r\n"},
      {{"data", "add-serial", db, "list", "x ", "3"}, "k=v\r\nitem1=b\r\nlist3=x \r\n"},
      {{"data", "remove-serials", db, "ITEM"}, "k=v\r\nlist3=x \r\n"},
      {{"data", "remove", db, "K"}, "list3=x \r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[1]);
    const ToolResult result = RunTool(c.words);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(DatabankBytes(), c.after);
  }

  // delete removes the file. stamp then creates it anew with the flag line first and a TDS entry,
  // whose value is not compared, so only the prefix is checked.
  EXPECT_EQ(RunTool({"data", "delete", db}).status, 0);
  EXPECT_FALSE(TempWorld::FileExists(world.InRun("test.db")));
  EXPECT_EQ(RunTool({"data", "stamp", db}).out, "");
  EXPECT_EQ(DatabankBytes().rfind("INTERNAL FLAG = EXISTS!\r\nTDS = ", 0), 0u);
}

TEST_F(DataCli, ExitStatusOfAKeylessLineAndOfUsageErrors) {
  ToolResult keyless = RunTool({"data", "key", "no equals"});
  EXPECT_EQ(keyless.status, 1);
  EXPECT_EQ(keyless.out, "");
  EXPECT_NE(keyless.err, "");

  const std::vector<std::vector<std::string>> usageErrors = {
      {"data", "line", db, "x"},
      {"data", "line", db, "99999999999"},
      {"data", "add-serial", db, "item", "v", "1.5"},
      {"data", "query", db},
      {"data", "count", db, "extra"},
      {"data", "no-such-command"},
  };
  for (const std::vector<std::string>& words : usageErrors) {
    SCOPED_TRACE(words[1]);
    const ToolResult result = RunTool(words);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err, "");
  }
  // None of the refused calls created the databank.
  EXPECT_FALSE(TempWorld::FileExists(world.InRun("test.db")));
}

// A write that did not take effect exits 1 with one line on stderr. The no-ops the rules allow
// exit 0 with no output.
TEST_F(DataCli, AWriteExitsWithOneAndOneLineWhenItDidNotTakeEffect) {
  std::filesystem::create_directories(world.drives + "/c/queue");
  TempWorld::Write(world.InRun("test.db"), "k=v\r\n");
  const std::string missingFolder = "C:\\newdir\\db";
  struct Case {
    std::vector<std::string> words;
    int status;
    std::string err;  // "" for none
  };
  // A blank key or a blank databank name, a missing key or list, and a missing file to delete all
  // count as done.
  const std::vector<Case> cases = {
      // The no-ops of the rules took effect.
      {{"data", "set", db, "  ", "v"}, 0, ""},
      {{"data", "set", "  ", "k", "v"}, 0, ""},
      {{"data", "remove", db, "missing"}, 0, ""},
      {{"data", "remove-serials", world.RunText() + "\\none.db", "item"}, 0, ""},
      {{"data", "remove-serial", db, "item", "a"}, 0, ""},
      {{"data", "delete", world.RunText() + "\\none.db"}, 0, ""},
      // Names of folders are refused; so is a folder that does not exist.
      {{"data", "set", "C:\\", "k", "v"}, 1, "nuvik: data set: not a file: C:\\\n"},
      {{"data", "set", "C:\\queue\\", "k", "v"}, 1, "nuvik: data set: not a file: C:\\queue\\\n"},
      {{"data", "append-serial", "C:\\queue", "item", "v"}, 1,
       "nuvik: data append-serial: not a file: C:\\queue\n"},
      {{"data", "stamp", "C:\\queue"}, 1, "nuvik: data stamp: not a file: C:\\queue\n"},
      {{"data", "delete", "C:\\queue"}, 1, "nuvik: data delete: not a file: C:\\queue\n"},
      {{"data", "swap", "C:\\queue\\"}, 1, "nuvik: data swap: not a file: C:\\queue\\\n"},
      {{"data", "set", missingFolder, "k", "v"}, 1,
       "nuvik: data set: databank " + missingFolder + " not rewritten: creating " + missingFolder +
           ".DSP.NEW: no such file or directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[1] + " " + c.words[2]);
    const ToolResult result = RunTool(c.words);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, c.words[1] == "swap" ? world.TempText() + "\\DSP.queue..TMP\n" : "");
    EXPECT_EQ(result.err, c.err);
  }
  // No refused or failed write changed the databank, made the missing folder, or left a file in
  // queue.
  EXPECT_EQ(DatabankBytes(), "k=v\r\n");
  EXPECT_FALSE(std::filesystem::exists(world.drives + "/c/newdir"));
  EXPECT_TRUE(std::filesystem::is_empty(world.drives + "/c/queue"));

  // A temp folder that is gone: the swap cannot be made, and a query's
  // removal of an empty value fails the same way.
  const std::string gone = world.root + "/gone";
  // NUVIK is pointed at a temp folder that does not exist, so creating this swap path fails.
  const std::string swap = DriveText(gone) + "\\DSP.run.test.db.TMP";
  ::setenv("NUVIK", gone.c_str(), 1);
  const ToolResult set = RunTool({"data", "set", db, "a", "1"});
  EXPECT_EQ(set.status, 1);
  EXPECT_EQ(set.err, "nuvik: data set: databank " + db + " not rewritten: creating " + swap +
                         ": no such file or directory\n");
  // Querying an empty value starts its removal. When that removal fails, the query still prints
  // the empty value, but exits 1 with the removal's reason.
  TempWorld::Write(world.InRun("test.db"), "k=\r\n");
  const ToolResult query = RunTool({"data", "query", db, "k"});
  EXPECT_EQ(query.status, 1);
  EXPECT_EQ(query.out, "\n");
  EXPECT_EQ(query.err, "nuvik: data query: databank " + db + " not rewritten: creating " + swap +
                           ": no such file or directory\n");
  ::setenv("NUVIK", world.temp.c_str(), 1);
  // The failed removal left "k=" in place.
  EXPECT_EQ(DatabankBytes(), "k=\r\n");
}

// A CR would end its line in the CRLF file and could plant a second property. Every writing
// command refuses it as a usage error (exit 2), leaving the databank as it was.
TEST_F(DataCli, AKeyOrValueHoldingACRIsAUsageError) {
  TempWorld::Write(world.InRun("test.db"), "k=v\r\n");
  const std::vector<std::vector<std::string>> cases = {
      {"data", "set", db, "k", "x\r\nokkey=HIJACKED"},
      {"data", "set", db, "k\r", "v"},
      {"data", "remove", db, "k\r"},
      {"data", "add-serial", db, "item", "x\r", "1"},
      {"data", "append-serial", db, "item\r", "x"},
  };
  for (const std::vector<std::string>& words : cases) {
    SCOPED_TRACE(words[1]);
    const ToolResult result = RunTool(words);
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("holds a CR"), std::string::npos) << result.err;
  }
  EXPECT_EQ(DatabankBytes(), "k=v\r\n");
}

// No log file appears without --log. "--log data" turns on the databank log.
TEST_F(DataCli, OnlyTheLogOptionTurnsTheDatabankLogOn) {
  TempWorld::Write(world.InRun("test.db"), "k=v\r\n");
  const std::string logPath = world.InRun("Database_IO.log");
  EXPECT_EQ(RunTool({"data", "query", db, "k"}).out, "v\n");
  EXPECT_FALSE(TempWorld::FileExists(logPath));

  // The first databank operation of the call sets the module up, with its
  // start lines.
  EXPECT_EQ(RunTool({"--log", "data", "data", "query", db, "k"}).out, "v\n");
  std::string messages;
  const std::string log = TempWorld::Read(logPath);
  // Each log line is cut after its first "| " up to its CRLF, so the time stamp is not compared. A
  // line missing either stops the test.
  for (std::size_t start = 0; start < log.size();) {
    const std::size_t end = log.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    const std::size_t bar = log.find("| ", start);
    ASSERT_LT(bar, end);
    messages += log.substr(bar + 2, end - bar - 2) + "\n";
    start = end + 2;
  }
  // The start lines, among them one of three blanks, come before the query's own line.
  EXPECT_EQ(messages, "Innitialized databank access with tempdir [" + world.TempText() +
                          "], runpath [" + world.RunText() + "] and wait file []\n   \n" +
                          "Database " + db + " serial 1 Query [k] ==>> [v]\n");
}

}  // namespace
}  // namespace nuvik

namespace nuvik {
namespace {

// --stdin takes the last argument from standard input. One trailing LF or CRLF is dropped, and a
// literal backslash-n stays as two characters. A second line or a lone CR exits 2 and stores
// nothing.
TEST_F(DataCli, StdinGivesTheLastArgumentAsOneLine) {
  struct Row {
    const char* input;  // printf format: what standard input holds
    int status;
    std::string stored;  // the databank's bytes afterwards
  };
  const Row rows[] = {
      {R"(NICK bot\\nPRIVMSG NickServ :IDENTIFY pw)", 0, "Register lines=NICK bot\\nPRIVMSG NickServ :IDENTIFY pw\r\n"},
      {R"(pw\n)", 0, "Register lines=pw\r\n"},
      {R"(pw\r\n)", 0, "Register lines=pw\r\n"},
      {R"(one\ntwo\n)", 2, ""},
      {R"(one\rtwo)", 2, ""},
  };
  for (const Row& row : rows) {
    // Removed before each row, so a refused row is seen to store nothing.
    std::filesystem::remove(world.InRun("test.db"));
    std::string err;
    // The tool runs through a shell so that its standard input is the pipe. 2>&1 gathers errors
    // into err for the failure message.
    const int status = testing::RunCommand(std::string("printf '") + row.input + "' | '" + NUVIK_TOOL_PATH +
                                               "' --stdin data set '" + db + "' 'Register lines' 2>&1",
                                           &err);
    EXPECT_EQ(status, row.status) << row.input << ": " << err;
    EXPECT_EQ(DatabankBytes(), row.stored) << row.input;
  }
}

}  // namespace
}  // namespace nuvik

namespace nuvik {
namespace {

// The databank keeps each value whole. In the log, keys such as "Sasl password" have the whole
// value masked, "Register lines" only the word after IDENTIFY or PASS, and "Passwords" is logged
// as it is.
TEST_F(DataCli, TheDatabankLogHoldsNoPasswordInClear) {
  struct Row {
    const char* key;
    const char* value;
    const char* logged;  // what the log shows of the value
  };
  const Row rows[] = {
      {"Register lines", R"(NICK bot\nPRIVMSG NickServ :IDENTIFY s3cret\nJOIN #t)",
       R"(NICK bot\nPRIVMSG NickServ :IDENTIFY ****\nJOIN #t)"},
      {"register LINES", "PASS s3cret", "PASS ****"},
      {"Sasl password", "s3cret", "****"},
      {"OPER PassWord", "s3cret", "****"},
      {"Passwords", "not a secret", "not a secret"},
  };
  for (const Row& row : rows) {
    // The log is removed before each row, so the searches below see only this row's lines.
    std::filesystem::remove(world.InRun("Database_IO.log"));
    ASSERT_EQ(RunTool({"--log", "data", "data", "set", db, row.key, row.value}).status, 0);
    const ToolResult query = RunTool({"--log", "data", "data", "query", db, row.key});
    EXPECT_EQ(query.out, std::string(row.value) + "\n") << "the databank keeps the value";
    const std::string log = TempWorld::Read(world.InRun("Database_IO.log"));
    // The secret must appear nowhere in the log, neither in the Set line nor in the Query line.
    EXPECT_EQ(log.find("s3cret"), std::string::npos) << log;
    EXPECT_NE(log.find(std::string("Set [") + row.key + "], [" + row.logged + "]"), std::string::npos) << log;
    EXPECT_NE(log.find(std::string("Query [") + row.key + "] ==>> [" + row.logged + "]"), std::string::npos)
        << log;
  }
}

}  // namespace
}  // namespace nuvik
