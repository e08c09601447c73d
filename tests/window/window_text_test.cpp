// The window's text rules: masking secrets in the log, showing received
// bytes, reading a server address, and twips to pixels.
#include <gtest/gtest.h>

#include "window/display_text.h"
#include "link/log_mask.h"
#include "link/server_address.h"
#include "window/window.h"

namespace nuvik::window {
namespace {

struct MaskRow {
  const char* typed;
  const char* logged;
};

void PrintTo(const MaskRow& row, std::ostream* out) {
  *out << "typed ";
  for (const char* c = row.typed; *c != '\0'; ++c) *out << (*c == '\r' ? "\\r" : *c == '\n' ? "\\n" : std::string(1, *c));
}

class MaskTest : public ::testing::TestWithParam<MaskRow> {};

TEST_P(MaskTest, LogsTheTextWithItsSecretsMasked) {
  EXPECT_EQ(MaskSecrets(GetParam().typed), GetParam().logged);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, MaskTest,
    ::testing::Values(
        MaskRow{"PASS hunter2", "PASS ****"},
        MaskRow{"pass :with blanks", "pass ****"},
        MaskRow{"PASS", "PASS"},    // nothing typed yet that could be secret
        MaskRow{"PASS ", "PASS "},
        MaskRow{"PAS", "PAS"},
        MaskRow{"OPER admin s3cret", "OPER ****"},
        MaskRow{"AUTHENTICATE PLAIN", "AUTHENTICATE ****"},
        MaskRow{"AUTHENTICATE Ym9iAGJvYgBodW50ZXIy", "AUTHENTICATE ****"},
        MaskRow{"PRIVMSG NickServ :IDENTIFY hunter2", "PRIVMSG NickServ :IDENTIFY ****"},
        MaskRow{"PRIVMSG nickserv :identify bob hunter2", "PRIVMSG nickserv :identify bob ****"},
        MaskRow{"PRIVMSG NickServ@services.example IDENTIFY pw",
                "PRIVMSG NickServ@services.example IDENTIFY ****"},
        MaskRow{"PRIVMSG NickServ :IDENTIFY", "PRIVMSG NickServ :IDENTIFY"},
        MaskRow{"PRIVMSG NickServ :HELP IDENTIFY", "PRIVMSG NickServ :HELP IDENTIFY"},
        MaskRow{"PRIVMSG #chan :IDENTIFY hunter2", "PRIVMSG #chan :IDENTIFY hunter2"},
        MaskRow{"NS IDENTIFY hunter2", "NS IDENTIFY ****"},
        MaskRow{"NICKSERV IDENTIFY bob hunter2", "NICKSERV IDENTIFY bob ****"},
        MaskRow{"@label=1 :me!u@h PASS x", "@label=1 :me!u@h PASS ****"},
        MaskRow{"NICK bob\r\nPASS pw\r\nUSER b 0 * :B\r\n",
                "NICK bob\r\nPASS ****\r\nUSER b 0 * :B\r\n"},
        MaskRow{"PASS a\rPASS b\nPASS c", "PASS ****\rPASS ****\nPASS ****"},
        MaskRow{"PRIVMSG #chan :my PASS word", "PRIVMSG #chan :my PASS word"},
        MaskRow{"", ""}));

TEST(DisplayText, DecodesUtf8AndTakesInvalidBytesAsLatin1) {
  struct Row {
    std::string_view bytes;
    const char16_t* shown;
  };
  const Row rows[] = {
      {"plain", u"plain"},
      {"caf\xC3\xA9", u"caf\u00E9"},
      {"\xE2\x82\xAC 5", u"\u20AC 5"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"caf\xE9", u"caf\u00E9"},                  // Latin-1 text
      {"\xC3", u"\u00C3"},                        // cut sequence
      {"\xC0\xAF", u"\u00C0\u00AF"},              // overlong
      {"\xED\xA0\x80", u"\u00ED\u00A0\u0080"},    // surrogate
      {"\xF4\x90\x80\x80", u"\u00F4\u0090\u0080\u0080"},  // above U+10FFFF
      {"a\r\nb", u"a\\r\\nb"},                   // line ends visible
      {std::string_view("\0\x1B\x7F\t", 4), u"\\x00\\x1B\\x7F\t"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(DisplayText(row.bytes), QString::fromUtf16(row.shown)) << row.bytes;
}

TEST(ServerAddressText, ReadsHostAndOptionalPort) {
  using Parsed = std::optional<ServerAddress>;
  struct Row {
    const char* text;
    Parsed parsed;
  };
  const Row rows[] = {
      {"irc.example.org", ServerAddress{"irc.example.org", 6667}},
      {" irc.example.org:7000 ", ServerAddress{"irc.example.org", 7000}},
      {"127.0.0.1:1", ServerAddress{"127.0.0.1", 1}},
      {"[::1]:6697", ServerAddress{"::1", 6697}},
      {"[::1]", ServerAddress{"::1", 6667}},
      {"::1", ServerAddress{"::1", 6667}},
      {"host:65535", ServerAddress{"host", 65535}},
      {"host:65536", std::nullopt},
      {"host:0", std::nullopt},
      {"host:", std::nullopt},
      {"host:6x", std::nullopt},
      {":6667", std::nullopt},
      {"", std::nullopt},
      {"two words", std::nullopt},
      {"[::1", std::nullopt},
      {"[::1]x", std::nullopt},
  };
  for (const Row& row : rows) EXPECT_EQ(ParseServerAddress(row.text), row.parsed) << row.text;
}

TEST(Twips, BecomePixelsAtTheScreensResolution) {
  EXPECT_EQ(TwipsToPixels(6990, 96), 466);
  EXPECT_EQ(TwipsToPixels(4020, 96), 268);
  EXPECT_EQ(TwipsToPixels(1440, 120), 120);
  EXPECT_EQ(TwipsToPixels(285, 96), 19);
  EXPECT_EQ(TwipsToPixels(15, 96), 1);
}

}  // namespace
}  // namespace nuvik::window
