// The link core's rules on texts: server texts with TLS, the server and the
// options the settings give (and in which order they win), register lines,
// IRC lines cut from arrivals and the answer to PING.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "data/data.h"
#include "host/paths.h"
#include "host/text.h"
#include "link/bridge.h"
#include "link/irc_lines.h"
#include "link/link_settings.h"
#include "link/registration.h"
#include "link/server_address.h"
#include "support/done.h"
#include "support/temp_world.h"

namespace nuvik::link {
namespace {

using nuvik::testing::Done;

TEST(ServerText, IrcsMeansTlsOnPort6697UnlessGiven) {
  using Parsed = std::optional<ServerAddress>;
  struct Row {
    const char* text;
    Parsed parsed;
  };
  // The "[::1]:6698/" row shows that the brackets around an IPv6 host are dropped from the host
  // and a trailing slash is accepted.
  const Row rows[] = {
      {"ircs://irc.example.org", ServerAddress{"irc.example.org", 6697, true}},
      {"IRCS://irc.example.org:7000", ServerAddress{"irc.example.org", 7000, true}},
      {"ircs://[::1]:6698/", ServerAddress{"::1", 6698, true}},
      {"irc://irc.example.org", ServerAddress{"irc.example.org", 6667, false}},
      {"irc.example.org", ServerAddress{"irc.example.org", 6667, false}},
      {"ircs://", std::nullopt},
      {"ircs://host:0", std::nullopt},
      {"ircs:/host", std::nullopt},
  };
  for (const Row& row : rows) EXPECT_EQ(ParseServerAddress(row.text), row.parsed) << row.text;
}

// Each test gets its own TempWorld and a settings file from StartBridge. The constructor body runs
// only after world_ has been built.
class SettingsTest : public ::testing::Test {
 protected:
  SettingsTest() { settingsFile_ = StartBridge(); }

  // Writes the given keys, reads the server from them, then removes the same keys, so the next row
  // starts from the file as StartBridge left it.
  ServerAddress ServerFrom(const std::map<std::string, std::string>& settings,
                           std::optional<ServerAddress> commandLine = std::nullopt) {
    for (const auto& [key, value] : settings) EXPECT_TRUE(Done(Set(settingsFile_, key, value)));
    const ServerAddress server = ReadLinkSettings(settingsFile_, commandLine).server;
    for (const auto& [key, value] : settings) EXPECT_TRUE(Done(RemoveEntry(settingsFile_, key)));
    return server;
  }

  nuvik::testing::TempWorld world_;
  std::string settingsFile_;
};

// Traced rows: with nothing set the host is irc.libera.chat on 6667. With "h:7000" and "Remote
// port" 7001, the port setting gives 7001. With "Remote port" "x", the x is no port, so the 7000
// from the host stays. " yes " shows that the TLS value is trimmed and read in any case.
TEST_F(SettingsTest, ServerPrecedence) {
  struct Row {
    const char* name;
    std::map<std::string, std::string> settings;
    ServerAddress server;
  };
  const Row rows[] = {
      {"nothing set", {}, {"irc.libera.chat", 6667, false}},
      {"host only", {{"Remote host", "h"}}, {"h", 6667, false}},
      {"TLS without a port", {{"Remote host", "h"}, {"Remote TLS", "Yes"}}, {"h", 6697, true}},
      {"TLS in any case", {{"Remote host", "h"}, {"Remote TLS", " yes "}}, {"h", 6697, true}},
      {"TLS No", {{"Remote host", "h"}, {"Remote TLS", "No"}}, {"h", 6667, false}},
      {"ircs host", {{"Remote host", "ircs://h"}}, {"h", 6697, true}},
      {"port in host", {{"Remote host", "h:7000"}, {"Remote TLS", "Yes"}}, {"h", 7000, true}},
      {"port setting wins", {{"Remote host", "h:7000"}, {"Remote port", "7001"}}, {"h", 7001, false}},
      {"port without host", {{"Remote port", "7002"}}, {"irc.libera.chat", 7002, false}},
      {"bad port ignored", {{"Remote host", "h:7000"}, {"Remote port", "x"}}, {"h", 7000, false}},
  };
  // Only the server part of LinkSettings is compared here. The row name tells which case failed.
  for (const Row& row : rows) EXPECT_EQ(ServerFrom(row.settings), row.server) << row.name;

  // The command line wins over the host and port settings; what its text
  // leaves out (the scheme, the port) follows the settings' TLS.
  const std::map<std::string, std::string> tls{{"Remote host", "h:7000"}, {"Remote port", "7001"},
                                               {"Remote TLS", "Yes"}};
  struct CommandLineRow {
    const char* text;
    std::map<std::string, std::string> settings;
    ServerAddress server;
    bool tlsOffForRun;
  };
  const CommandLineRow commandLineRows[] = {
      {"c:7000", tls, {"c", 7000, true}, false},
      {"c", tls, {"c", 6697, true}, false},
      {"c", {{"Remote host", "ircs://h"}}, {"c", 6697, true}, false},
      {"c:7000", {}, {"c", 7000, false}, false},
      {"irc://c:7000", tls, {"c", 7000, false}, true},
      {"irc://c", {}, {"c", 6667, false}, false},
      {"ircs://c", {}, {"c", 6697, true}, false},
  };
  // The keys are removed before the checks run, so a failing row leaves nothing behind for the
  // next one.
  for (const CommandLineRow& row : commandLineRows) {
    for (const auto& [key, value] : row.settings)
      EXPECT_TRUE(Done(Set(settingsFile_, key, value))) << row.text;
    const LinkSettings settings = ReadLinkSettings(settingsFile_, ParseServerAddress(row.text));
    for (const auto& [key, value] : row.settings)
      EXPECT_TRUE(Done(RemoveEntry(settingsFile_, key))) << row.text;
    EXPECT_EQ(settings.server, row.server) << row.text;
    EXPECT_EQ(settings.tlsOffForRun, row.tlsOffForRun) << row.text;
  }
}

// The warning is expected only when two things hold: the file mode lets group or others read it
// (0644 or 0640), and the register lines carry a password (IDENTIFY or PASS). A file at 0600, or
// lines with no password, give no warnings.
TEST_F(SettingsTest, ASettingsDatabankOthersCanReadIsNamedWhenItHoldsAPassword) {
  // chmod and the warning both use the native path of the resolved databank, not the settings name
  // as given.
  const std::string native = NativePath(ResolveDatabankPath(settingsFile_));
  const std::string warning = "Settings [" + native + "] can be read by others; chmod 600 [" + native + "]";
  struct Row {
    mode_t mode;
    const char* registerLines;
    bool warned;
  };
  const Row rows[] = {
      {0644, R"(NICK bot\nPRIVMSG NickServ :IDENTIFY pw)", true},
      {0640, "PASS pw", true},
      {0600, R"(NICK bot\nPRIVMSG NickServ :IDENTIFY pw)", false},
      {0644, R"(NICK bot\nJOIN #t)", false},
  };
  for (const Row& row : rows) {
    EXPECT_TRUE(Done(Set(settingsFile_, "Register lines", row.registerLines)));
    ::chmod(native.c_str(), row.mode);
    // Each row reads the settings fresh, after both the register lines and the mode have been
    // changed.
    const LinkSettings settings = ReadLinkSettings(settingsFile_, std::nullopt);
    EXPECT_EQ(settings.warnings, row.warned ? std::vector<std::string>{warning} : std::vector<std::string>{})
        << row.registerLines << " " << row.mode;
  }
}

// Reading the settings must add nothing to Database_IO.log. The log is compared as a whole before
// and after the read.
TEST_F(SettingsTest, DefaultsAreOffAndReadingLeavesNoDatabankLogLine) {
  const std::string before = world_.Read(world_.InRun("Database_IO.log"));
  const LinkSettings settings = ReadLinkSettings(settingsFile_, std::nullopt);
  EXPECT_EQ(world_.Read(world_.InRun("Database_IO.log")), before);
  EXPECT_FALSE(settings.answerPing);
  EXPECT_FALSE(settings.bridgeQueues);
  EXPECT_FALSE(settings.server.tls);
  EXPECT_TRUE(settings.registerLines.empty());
  EXPECT_EQ(settings.deliverTo, "");
  EXPECT_EQ(settings.tlsCaFile, "");
  EXPECT_TRUE(settings.problems.empty());

  // 70000 is above 65535, so it is reported in problems with the range and "not used", instead of
  // being taken.
  ASSERT_TRUE(Done(Set(settingsFile_, "Remote port", "70000")));
  EXPECT_EQ(ReadLinkSettings(settingsFile_, std::nullopt).problems,
            std::vector<std::string>{
                "Setting \"Remote port\" = [70000] is not a port from 1 to 65535; not used"});
}

// A real LF and the two characters backslash-n both split the text. A CR is trimmed from a line,
// and pieces that are empty or only spaces are dropped: "NICK a\r\n\n  \\n" gives just "NICK a".
TEST(RegisterLines, SplitAtLfOrBackslashN) {
  EXPECT_EQ(SplitRegisterLines("NICK a\nUSER a 0 * :A b\\nJOIN #t"),
            (std::vector<std::string>{"NICK a", "USER a 0 * :A b", "JOIN #t"}));
  EXPECT_EQ(SplitRegisterLines("NICK a\r\n\n  \\n"), std::vector<std::string>{"NICK a"});
  EXPECT_TRUE(SplitRegisterLines("").empty());
}

// The assembler keeps an unfinished line between Feed calls. ":a 001 b :Hi" waits for "
// there\r\n", and "PI" joins "NG :y\n" into "PING :y". Reset drops the held "left over", so "new"
// arrives alone.
TEST(IrcLines, CompleteLinesOnlyWhateverTheArrivals) {
  LineAssembler lines;
  EXPECT_TRUE(lines.Feed(":a 001 b :Hi").empty());
  EXPECT_EQ(lines.Feed(" there\r\nPING :x\r\nPI"),
            (std::vector<std::string>{":a 001 b :Hi there", "PING :x"}));
  EXPECT_EQ(lines.Feed("NG :y\n"), std::vector<std::string>{"PING :y"});
  lines.Feed("left over");
  lines.Reset();
  EXPECT_EQ(lines.Feed("new\r\n"), std::vector<std::string>{"new"});
}

// Servers end a line at CR LF, LF or a lone CR: each piece between them is a
// line of its own, so none can carry a line end (or a NUL) into an entry or
// a reply built from it.
TEST(IrcLines, EveryLineEndEndsALineAndNoLineHoldsOne) {
  using Lines = std::vector<std::string>;
  struct Row {
    const char* name;
    std::vector<std::string_view> arrivals;
    Lines lines;
  };
  using namespace std::string_view_literals;
  // In "a\r\0\nb\n" the CR ends "a" at once and the NUL is dropped. The LF then ends an empty
  // line, which is left out, so the NUL can neither join nor split anything.
  const Row rows[] = {
      {"lone CR", {"a\rSET SOURCE = x\r\n"}, {"a", "SET SOURCE = x"}},
      {"LF alone", {"a\nb\n"}, {"a", "b"}},
      {"CR ends one arrival, LF starts the next", {"a\r", "\nb\r\n"}, {"a", "b"}},
      {"CR at an arrival's end is an end at once", {"a\r"}, {"a"}},
      {"LF CR is two ends", {"a\n\rb\n"}, {"a", "b"}},
      {"empty lines left out", {"\r\n\r\r\n\na\r\n"}, {"a"}},
      {"NUL dropped", {"a\0b\r\n\0\r\n"sv}, {"ab"}},
      {"NUL does not join a CR to its LF", {"a\r\0\nb\n"sv}, {"a", "b"}},
      {"every kind in one arrival, in any order", {"a\0b\nc\rd\r\ne\0\0f\n\rg"sv, "\n"},
       {"ab", "c", "d", "ef", "g"}},
  };
  // A fresh assembler for each row keeps an unfinished line from one row out of the next.
  for (const Row& row : rows) {
    LineAssembler assembler;
    Lines got;
    for (std::string_view arrival : row.arrivals)
      for (std::string& line : assembler.Feed(arrival)) got.push_back(std::move(line));
    EXPECT_EQ(got, row.lines) << row.name;
  }
}

// A line is handed out whole up to 8,703 bytes; a longer one is cut there as
// soon as it is that long, and its rest up to the line end is dropped.
TEST(IrcLines, LongLinesAreCutAt8703Bytes) {
  // This is exactly the longest length. Followed by CR LF it comes out whole and nothing is marked
  // as cut.
  const std::string longest(8703, 'x');
  LineAssembler lines;
  std::vector<std::size_t> cut;
  EXPECT_EQ(lines.Feed(longest + "\r\n", &cut), std::vector<std::string>{longest});
  EXPECT_TRUE(cut.empty());

  EXPECT_EQ(lines.Feed("a\r\n" + longest, &cut), std::vector<std::string>{"a"});
  EXPECT_TRUE(cut.empty()) << "a line of the longest length waits for its end";
  EXPECT_EQ(lines.Feed("y", &cut), std::vector<std::string>{longest});
  EXPECT_EQ(cut, std::vector<std::size_t>{0});
  cut.clear();
  EXPECT_TRUE(lines.Feed(std::string(100000, 'z'), &cut).empty()) << "the rest is dropped";
  // The z's dropped earlier and these "zz" belong to the cut line until the CR ends it. Only
  // "next" comes out after that.
  EXPECT_EQ(lines.Feed("zz\rnext\r\n", &cut), std::vector<std::string>{"next"});
  EXPECT_TRUE(cut.empty());

  EXPECT_EQ(lines.Feed("b\n" + longest + "yy\r\nc\n", &cut),
            (std::vector<std::string>{"b", longest, "c"}));
  // The cut line is the second one returned, so its index is 1. Its "yy" is dropped and "c" still
  // follows.
  EXPECT_EQ(cut, std::vector<std::size_t>{1});
}

// A handler that resets the assembler (a new connection) ends the taking:
// the rest of the arrival belonged to the connection before.
TEST(IrcLines, AResetWhileTakingEndsTheArrival) {
  LineAssembler assembler;
  std::vector<std::string> got;
  // The handler resets the assembler after the first line. After that, "b" is never handed out and
  // the unfinished "c" is not kept.
  assembler.Take("a\r\nb\r\nc", [&](std::string_view line, bool) {
    got.emplace_back(line);
    assembler.Reset();
  });
  EXPECT_EQ(got, std::vector<std::string>{"a"});
  // "d" comes out alone, which shows that no part of "c" survived the reset.
  EXPECT_EQ(assembler.Feed("d\r\n"), std::vector<std::string>{"d"});
}

// The command the line handlers look at first, found past tags and prefix
// in any case, as the parser finds it.
TEST(IrcLines, CommandWordSkipsTagsAndPrefix) {
  struct Row {
    const char* line;
    const char* command;
  };
  const Row rows[] = {
      {"PING :x", "PING"},
      {":nick!u@h privmsg #c :hello", "privmsg"},
      {"@time=2024-01-01T00:00:00Z :srv 001 me :Welcome", "001"},
      {"   :srv   NOTICE  * :x\r\n", "NOTICE"},
      {":srv", ""},
      {"", ""},
  };
  // CommandWord keeps the case as written, while ParseIrcMessage gives the command in upper case.
  // A prefix with nothing after it, as in ":srv", gives an empty word from both.
  for (const Row& row : rows) {
    EXPECT_EQ(CommandWord(row.line), row.command) << row.line;
    EXPECT_EQ(ParseIrcMessage(row.line).command, UpperCase(row.command)) << row.line;
  }
  // HasCommand matches whole words in any case. "NICKS" does not match NICK, and "0001" does not
  // match "001", because numerics are compared as text.
  EXPECT_TRUE(HasCommand(":old!u@h nick :new", {"KICK", "NICK"}));
  EXPECT_FALSE(HasCommand(":old!u@h NICKS :new", {"NICK"}));
  EXPECT_FALSE(HasCommand(":srv 0001 me", {"001"}));
}

// A PONG is built only when the command word is PING, and it keeps the argument as written, with
// the tags and prefix dropped. CR and LF inside the argument are removed, so "a\rb\nc" becomes
// "abc". A bare PING gives a bare PONG, and "PING" inside PRIVMSG text gives nothing.
TEST(IrcLines, PongCarriesThePingsArgument) {
  struct Row {
    const char* line;
    std::optional<std::string> pong;
  };
  const Row rows[] = {
      {"PING :irc.example.org", "PONG :irc.example.org"},
      {"PING 12345", "PONG 12345"},
      {"ping :x y", "PONG :x y"},
      {":irc.example.org PING :tok", "PONG :tok"},
      {"@time=2024-01-01T00:00:00Z :srv PING srv2", "PONG srv2"},
      {"@a=b PING :t", "PONG :t"},
      {"PING", "PONG"},
      {"PINGS :x", std::nullopt},
      {":srv PONG :x", std::nullopt},
      {":nick!u@h PRIVMSG #c :PING :x", std::nullopt},
      {"PING :a\rb\nc", "PONG :abc"},
      {"", std::nullopt},
  };
  for (const Row& row : rows) EXPECT_EQ(PongFor(row.line), row.pong) << row.line;
}

}  // namespace
}  // namespace nuvik::link
