// The console link: messages and control commands to the console input
// file, and an application's next input from its interface or outbox file.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "data/data.h"
#include "file/file.h"
#include "host/log.h"
#include "host/state.h"
#include "io/io.h"
#include "support/done.h"
#include "support/interface_fixture.h"
#include "support/temp_world.h"

namespace nuvik {
namespace {

using testing::Done;
using testing::TempWorld;

// Registers a console input file in the temp folder under the "NUVIKC PO Input" key and turns
// console logging on, so every send is written to Console_use.log in the run folder. consolePath
// is the text that is registered and appears in log lines; console is the same file as the test
// reads it.
class ConsoleTest : public testing::InterfaceFixture {
 protected:
  ConsoleTest() {
    consolePath = world.TempText() + "\\console.in";
    console = world.InTemp("console.in");
    EXPECT_TRUE(Done(Set(kFileLoc, "NUVIKC PO Input", consolePath)));
    Shared().ConsoleLogOn = true;
  }

  std::string Console() const { return TempWorld::Read(console); }
  std::string Log() const { return TempWorld::Read(world.InRun("Console_use.log")); }
  // Empties the log so that a case compares only the lines it added itself.
  void ClearLog() { TempWorld::Write(world.InRun("Console_use.log"), ""); }

  std::string consolePath;
  std::string console;
};

// --- console output ---

TEST_F(ConsoleTest, MessagesCarryTheHeaderAndTheAddressLine) {
  struct {
    std::string source, to, text, message;
  } cases[] = {
      {"PC1", "", "hi", "SET SOURCE = PC1\r\nDO hi"},
      {"PC1", "0.0.0.0", "hi", "SET SOURCE = PC1\r\nDO hi"},
      {"PC1", "PC2", "hi", "SET SOURCE = PC1\r\nSENDTO [PC2] hi"},
      {"PC1", " ", "hi", "SET SOURCE = PC1\r\nSENDTO [ ] hi"},
      {"PC1", " 0.0.0.0", "hi", "SET SOURCE = PC1\r\nSENDTO [ 0.0.0.0] hi"},
      {"", "", "", "SET SOURCE = 0.0.0.0\r\nDO "},
      {"  ", "PC2", "", "SET SOURCE = 0.0.0.0\r\nSENDTO [PC2] "},
      {"PC1", "", "two\r\nlines", "SET SOURCE = PC1\r\nDO two\r\nlines"},
  };
  for (const auto& c : cases) {
    // The file is emptied before each case, so Console() holds only this case's entry.
    TempWorld::Write(console, "");
    EXPECT_TRUE(Done(SendToConsole(c.source, c.to, c.text)));
    EXPECT_EQ(Console(), Entry(c.message)) << c.source << "|" << c.to << "|" << c.text;
  }
}

// Each send logs four lines: the message and its file, then the arguments as they were given. The
// second send shows the raw blank source ("  ") in the log, although its header carries 0.0.0.0.
TEST_F(ConsoleTest, SendToConsoleLogsFourLines) {
  ASSERT_TRUE(Done(SendToConsole("", "PC2", "hi")));
  ASSERT_TRUE(Done(SendToConsole("  ", "", "x")));
  EXPECT_EQ(Log(), LogLine("Sent [SET SOURCE = 0.0.0.0\r\nSENDTO [PC2] hi] to [" + consolePath +
                           "]") +
                       LogLine(" SourceComputer = 0.0.0.0") + LogLine(" ToComputer = PC2") +
                       LogLine(" Text = hi") +
                       LogLine("Sent [SET SOURCE = 0.0.0.0\r\nDO x] to [" + consolePath + "]") +
                       LogLine(" SourceComputer =   ") + LogLine(" ToComputer = ") +
                       LogLine(" Text = x"));
}

// With an empty registration the call still counts as done, no file is created and the log names
// an empty path "[]".
TEST_F(ConsoleTest, WithoutAConsoleInputFileTheMessageIsDropped) {
  ASSERT_TRUE(Done(Set(kFileLoc, "NUVIKC PO Input", "")));
  ASSERT_TRUE(Done(SendToConsole("PC1", "", "hi")));
  EXPECT_FALSE(TempWorld::FileExists(console));
  EXPECT_EQ(Log(), LogLine("Sent [SET SOURCE = PC1\r\nDO hi] to []") +
                       LogLine(" SourceComputer = PC1") + LogLine(" ToComputer = ") +
                       LogLine(" Text = hi"));
}

// Commands 1 to 9 map to fixed texts. Commands 1, 5, 6, 7 and 9 append ",p" with the parameter; 2,
// 3 and 4 take no parameter; 8 names the application ("IRC") in place of the parameter. Values
// outside 1 to 9 give an empty text, which is still sent as "DO ".
TEST_F(ConsoleTest, ControlCommandsBecomeTheirTexts) {
  const std::pair<int, std::string> cases[] = {
      {1, "Shell: IP,p"},          {2, "Shell: Please synchronize"},
      {3, "Shell: Send ID"},       {4, "Shell: Send ID List"},
      {5, "Shell: ID,p"},          {6, "Shell: Remove,p"},
      {7, "Shell: Status,p"},      {8, "Shell: Return, IRC: Echo reply"},
      {9, "Shell: NUVIK Plug,p"},  {0, ""},
      {10, ""},                    {-1, ""},
  };
  for (const auto& [command, text] : cases) {
    TempWorld::Write(console, "");
    EXPECT_TRUE(Done(SendControlCommand("IRC", "PC1", command, "p")));
    EXPECT_EQ(Console(), Entry("SET SOURCE = PC1\r\nDO " + text)) << command;
  }
}

TEST_F(ConsoleTest, SendControlCommandLogsAfterTheSend) {
  ASSERT_TRUE(Done(SendControlCommand("IRC", " ", -7, "par")));
  EXPECT_EQ(Log(), LogLine("Sent [SET SOURCE = 0.0.0.0\r\nDO ] to [" + consolePath + "]") +
                       LogLine(" SourceComputer =  ") + LogLine(" ToComputer = 0.0.0.0") +
                       LogLine(" Text = ") +
                       LogLine("Converted control command; output = []") +
                       LogLine("AppName = IRC") + LogLine("SourceComputer = 0.0.0.0") +
                       LogLine("Command = -7") + LogLine("Parameter = par"));
}

// --- console input ---

class ReadInputTest : public ConsoleTest {
 protected:
  // Registers APP's type-0 file under the key "APP interface". inbox is the registered text;
  // inboxNative is the same file as the test reads it.
  ReadInputTest() {
    inbox = world.TempText() + "\\APP.in";
    inboxNative = world.InTemp("APP.in");
    EXPECT_TRUE(Done(Set(kFileLoc, "APP interface", inbox)));
  }
  std::string Inbox() const { return TempWorld::Read(inboxNative); }

  std::string inbox;
  std::string inboxNative;
};

// Type 0 maps to the suffix "interface", 1 to "outbox" and any other value to an empty suffix. An
// unregistered key gets the default path RUN\NAME.suffix.POF registered on the first read, which
// returns nothing, leaves the source alone and logs nothing. After that, an entry written to the
// default outbox is read on type 1 and sets the source.
TEST_F(ReadInputTest, AnUnregisteredKeyGetsItsDefaultPath) {
  const std::string run = world.RunText();
  const struct {
    int type;
    std::string key, path;
  } cases[] = {
      {0, "NEW interface", run + "\\NEW.interface.POF"},
      {1, "NEW outbox", run + "\\NEW.outbox.POF"},
      {2, "NEW ", run + "\\NEW..POF"},
      {-5, "NEW ", run + "\\NEW..POF"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(Done(Set(kFileLoc, c.key, "")));
    SourceComputer() = "before";
    EXPECT_EQ(ReadInput("NEW", c.type), "") << c.type;
    EXPECT_EQ(Query(kFileLoc, c.key), c.path) << c.type;
    EXPECT_EQ(SourceComputer(), "before");
  }
  EXPECT_EQ(Log(), "");
  ASSERT_TRUE(Done(WriteEntry(run + "\\NEW.outbox.POF", "SET SOURCE = PC9\r\nout")));
  EXPECT_EQ(ReadInput("NEW", 1), "out");
  EXPECT_EQ(SourceComputer(), "PC9");
}

// The key keeps the name's blanks: " NEW " plus " interface" gives " NEW  interface". The default
// path is built from the trimmed name.
TEST_F(ReadInputTest, ABlankAppNameIsTrimmedOnlyInTheDefaultPath) {
  EXPECT_EQ(ReadInput(" NEW ", 0), "");
  EXPECT_EQ(Query(kFileLoc, " NEW  interface"), world.RunText() + "\\NEW.interface.POF");
}

// The header "SET SOURCE = x" is matched without regard to case, but only at the very start. It
// sets SourceComputer to the value as written, and the text after it is returned without a
// trailing line end. An entry with no header is returned whole, CRLF included, with the source set
// to 0.0.0.0. A header without "=" returns nothing and keeps the source, but its entry is still
// removed. Each read removes exactly one entry.
TEST_F(ReadInputTest, WhatReadInputHandsBack) {
  struct Case {
    const char* name;
    std::string content;
    std::string result;
    std::string source;  // "unchanged" keeps the value from before
    std::string rest;
  } cases[] = {
      {"header and text", Entry("SET SOURCE = PC1\r\nhello") + Entry("next"), "hello", "PC1",
       Entry("next")},
      {"small letters", Entry("set source = pc1\r\nhello"), "hello", "pc1", ""},
      {"no header keeps its line end", Entry("plain"), "plain\r\n", "0.0.0.0", ""},
      {"header word not at the start", Entry("x SET SOURCE = A"), "x SET SOURCE = A\r\n",
       "0.0.0.0", ""},
      {"split fails", Entry("SET SOURCE A\r\nB=C") + Entry("next"), "", "unchanged",
       Entry("next")},
      {"entry without text lines is removed", std::string(kSeparator) + "\r\n" + Entry("next"), "",
       "0.0.0.0", Entry("next")},
      {"a bare ! without header", Entry("!"), "!\r\n", "0.0.0.0", ""},
  };
  for (const Case& c : cases) {
    TempWorld::Write(inboxNative, c.content);
    SourceComputer() = "before";
    EXPECT_EQ(ReadInput("APP", 0), c.result) << c.name;
    EXPECT_EQ(SourceComputer(), c.source == "unchanged" ? "before" : c.source) << c.name;
    EXPECT_EQ(Inbox(), c.rest) << c.name;
  }
  EXPECT_EQ(Console(), "");  // only "!" under a header is answered
}

// Neither a missing file nor an empty one changes the source or adds a log line.
TEST_F(ReadInputTest, MissingOrEmptyFilesGiveNothingAndLogNothing) {
  SourceComputer() = "before";
  EXPECT_EQ(ReadInput("APP", 0), "");
  TempWorld::Write(inboxNative, "");
  EXPECT_EQ(ReadInput("APP", 0), "");
  EXPECT_EQ(SourceComputer(), "before");
  EXPECT_EQ(Log(), "");
}

TEST_F(ReadInputTest, TheBangIsAnsweredOnTheConsoleInputFile) {
  TempWorld::Write(inboxNative, Entry("SET SOURCE = PC7\r\n!"));
  EXPECT_EQ(ReadInput("APP", 0), "");
  EXPECT_EQ(SourceComputer(), "PC7");
  EXPECT_EQ(Inbox(), "");
  EXPECT_EQ(Console(), Entry("SET SOURCE = 0.0.0.0\r\nSENDTO [PC7] User:!!"));
  EXPECT_EQ(Log(), LogLine("Sent [SET SOURCE = 0.0.0.0\r\nSENDTO [PC7] User:!!] to [" +
                           consolePath + "]") +
                       LogLine(" SourceComputer = 0.0.0.0") + LogLine(" ToComputer = PC7") +
                       LogLine(" Text = User:!!") + LogLine("Recieved []") +
                       LogLine(" AppName = APP") + LogLine(" AppType = 0"));
}

TEST_F(ReadInputTest, TheBangFromNoComputerIsAnsweredWithDo) {
  TempWorld::Write(inboxNative, Entry("SET SOURCE = 0.0.0.0\r\n!"));
  EXPECT_EQ(ReadInput("APP", 0), "");
  EXPECT_EQ(Console(), Entry("SET SOURCE = 0.0.0.0\r\nDO User:!!"));
}

// A received entry logs its text, then the application name and type.
TEST_F(ReadInputTest, ReadInputLogsThreeLines) {
  TempWorld::Write(inboxNative, Entry("SET SOURCE = PC1\r\na\r\nb"));
  EXPECT_EQ(ReadInput("APP", 0), "a\r\nb");
  EXPECT_EQ(Log(), LogLine("Recieved [a\r\nb]") + LogLine(" AppName = APP") +
                       LogLine(" AppType = 0"));
}

// The failRead hook makes reading the registered path fail: nothing is returned and the file keeps
// both entries. Once the hook is cleared, the first entry is delivered.
TEST_F(ReadInputTest, AnUnreadableFileKeepsItsEntries) {
  TempWorld::Write(inboxNative, Entry("SET SOURCE = PC1\r\nkeep") + Entry("b"));
  world.host.failRead = [this](const std::string& p) { return p == inbox; };
  EXPECT_EQ(ReadInput("APP", 0), "");
  EXPECT_EQ(Inbox(), Entry("SET SOURCE = PC1\r\nkeep") + Entry("b"));
  world.host.failRead = nullptr;
  EXPECT_EQ(ReadInput("APP", 0), "keep");
}

// When the entry cannot be removed, it is not returned either, so no entry is handed out twice.
// After the hook is cleared, two calls deliver the two entries in order; "b" has no header, so it
// keeps its CRLF.
TEST_F(ReadInputTest, AnEntryThatCannotBeRemovedIsNotHandedOutYet) {
  TempWorld::Write(inboxNative, Entry("SET SOURCE = PC1\r\nonce") + Entry("b"));
  world.host.failReplace = [](const std::string&, const std::string&) { return true; };
  EXPECT_EQ(ReadInput("APP", 0), "");
  EXPECT_EQ(Inbox(), Entry("SET SOURCE = PC1\r\nonce") + Entry("b"));
  world.host.failReplace = nullptr;
  EXPECT_EQ(ReadInput("APP", 0), "once");
  EXPECT_EQ(ReadInput("APP", 0), "b\r\n");
}

// Input that could not be taken is no input: the call fails, the source
// computer stays and nothing counts as received.
TEST_F(ReadInputTest, InputThatCannotBeTakenFailsAndIsNotReceived) {
  // In one case this folder is registered as APP's file; it must still be empty at the end, so the
  // failed read puts nothing into it.
  std::filesystem::create_directories(world.InTemp("queue"));
  const std::string queue = world.TempText() + "\\queue";
  const struct {
    const char* name;
    std::function<void()> fault;
    std::string log;
  } cases[] = {
      {"unreadable", [this] { world.host.failRead = [this](const std::string& p) { return p == inbox; }; }, ""},
      {"not removable",
       [this] { world.host.failReplace = [](const std::string&, const std::string&) { return true; }; },
       ""},
      {"a folder registered", [&] { EXPECT_TRUE(Done(Set(kFileLoc, "APP interface", queue))); },
       LogLine("Not a file: [" + queue + "]")},
  };
  // Each case resets the file, the log and the source, then applies its fault. The output starts
  // as "stale" to show that a failing call clears it. The hooks and the registration are restored
  // before the checks, so the next case starts clean.
  for (const auto& c : cases) {
    TempWorld::Write(inboxNative, Entry("SET SOURCE = PC1\r\nkept"));
    ClearLog();
    SourceComputer() = "before";
    c.fault();
    std::string input = "stale";
    EXPECT_FALSE(ReadInput("APP", 0, &input)) << c.name;
    world.host.failRead = nullptr;
    world.host.failReplace = nullptr;
    EXPECT_TRUE(Done(Set(kFileLoc, "APP interface", inbox)));
    EXPECT_EQ(input, "") << c.name;
    EXPECT_EQ(SourceComputer(), "before") << c.name;
    EXPECT_EQ(Log(), c.log) << c.name;
    EXPECT_EQ(Inbox(), Entry("SET SOURCE = PC1\r\nkept")) << c.name;
  }
  EXPECT_TRUE(std::filesystem::is_empty(world.InTemp("queue")));
}

// Both creating and opening report ENOSPC, so the default file for NEW cannot be made. The call
// fails with that error number and reason prefix, and the key stays unregistered.
TEST_F(ReadInputTest, ADefaultFileThatCannotBeRegisteredFailsTheCall) {
  world.host.fail = [](testing::HostCall call, const std::string&, const std::string&) {
    return call == testing::HostCall::CreateNew || call == testing::HostCall::Open ? ENOSPC : 0;
  };
  std::string input = "stale";
  const Result read = ReadInput("NEW", 0, &input);
  world.host.fail = nullptr;
  EXPECT_EQ(read.ErrorNumber(), ENOSPC);
  EXPECT_EQ(read.Reason().rfind("default file of NEW interface not registered: ", 0), 0u)
      << read.Reason();
  EXPECT_EQ(input, "");
  EXPECT_EQ(Query(kFileLoc, "NEW interface"), "");
}

// The console file's folder does not exist, so answering "!" fails with ENOENT. The entry has
// still been taken from the inbox and its receipt logged.
TEST_F(ReadInputTest, AnAnswerThatCannotBeSentFailsTheCall) {
  ASSERT_TRUE(Done(Set(kFileLoc, "NUVIKC PO Input", world.TempText() + "\\missing\\console.in")));
  TempWorld::Write(inboxNative, Entry("SET SOURCE = PC7\r\n!"));
  std::string input = "stale";
  const Result read = ReadInput("APP", 0, &input);
  EXPECT_EQ(read.ErrorNumber(), ENOENT);
  EXPECT_EQ(read.Reason().rfind("answer to \"!\" not sent: writing ", 0), 0u) << read.Reason();
  EXPECT_EQ(input, "");
  EXPECT_EQ(Inbox(), "");
  EXPECT_NE(Log().find(LogLine("Recieved []")), std::string::npos);
}

// A Result converts to true on success. An unregistered console counts as success because the
// message is simply dropped; a missing folder gives ENOENT. Only the two successful messages reach
// the console file.
TEST_F(ConsoleTest, SendingSaysWhetherTheMessageWasWritten) {
  EXPECT_TRUE(SendToConsole("PC1", "", "hi"));
  EXPECT_TRUE(SendControlCommand("IRC", "", 2, ""));
  ASSERT_TRUE(Done(Set(kFileLoc, "NUVIKC PO Input", "")));
  EXPECT_TRUE(SendToConsole("PC1", "", "dropped: no console"));
  ASSERT_TRUE(Done(Set(kFileLoc, "NUVIKC PO Input", world.TempText() + "\\missing\\console.in")));
  EXPECT_EQ(SendToConsole("PC1", "", "lost").ErrorNumber(), ENOENT);
  EXPECT_EQ(SendControlCommand("IRC", "", 2, "").ErrorNumber(), ENOENT);
  EXPECT_EQ(Console(), Entry("SET SOURCE = PC1\r\nDO hi") +
                           Entry("SET SOURCE = 0.0.0.0\r\nDO Shell: Please synchronize"));
}

// With no APP.bare in the working directory, the first read gives nothing. Once a file of that
// name exists there, the entry comes from the run directory's APP.bare and is removed from it,
// while the working directory's file is left as it was. The working directory is restored before
// any check.
TEST_F(ReadInputTest, ABareRegisteredNameIsMeasuredInTheWorkingDirectory) {
  ASSERT_TRUE(Done(Set(kFileLoc, "APP interface", "APP.bare")));
  TempWorld::Write(world.InRun("APP.bare"), Entry("from the run directory"));
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::create_directories(world.root + "/cwd");
  std::filesystem::current_path(world.root + "/cwd");
  const std::string nothingHere = ReadInput("APP", 0);
  TempWorld::Write(world.root + "/cwd/APP.bare", "x");
  const std::string read = ReadInput("APP", 0);
  std::filesystem::current_path(before);
  EXPECT_EQ(nothingHere, "");
  EXPECT_EQ(read, "from the run directory\r\n");
  EXPECT_EQ(TempWorld::Read(world.InRun("APP.bare")), "");
  EXPECT_EQ(TempWorld::Read(world.root + "/cwd/APP.bare"), "x");
}

}  // namespace
}  // namespace nuvik
