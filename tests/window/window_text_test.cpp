// The window's text rules: masking secrets in the log, showing received
// bytes, reading a server address, and twips to pixels.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStringListModel>

#include "window/display_text.h"
#include "window/received_rows.h"
#include "link/log_mask.h"
#include "link/server_address.h"
#include "window/window.h"

namespace nuvik::window {
namespace {

// One case: a text as typed or received, and the text the log must hold for it.
struct MaskRow {
  const char* line;
  const char* logged;
};

// GoogleTest calls PrintTo to name a parameter in its output; only the line is printed, with CR
// and LF written as \r and \n so each case stays on one output line.
void PrintTo(const MaskRow& row, std::ostream* out) {
  *out << "line ";
  for (const char* c = row.line; *c != '\0'; ++c) *out << (*c == '\r' ? "\\r" : *c == '\n' ? "\\n" : std::string(1, *c));
}

class MaskTest : public ::testing::TestWithParam<MaskRow> {};

// As sent: one text at a time.
TEST_P(MaskTest, SentTextIsLoggedWithItsSecretsMasked) {
  // The whole text goes through at once, with no line end added, so the rows without CR LF check a
  // line that is still unfinished.
  EXPECT_EQ(MaskSecrets(GetParam().line), GetParam().logged);
}

// As received: a server or bouncer echoes the line with its prefix, and the
// line may come in two arrivals, split anywhere; the two log entries joined
// are the whole line masked, and no entry holds the secret.
TEST_P(MaskTest, ReceivedLineIsMaskedWhereverItIsSplit) {
  // A tagged row already has its source after the tags, and a prefix in front of "@" would no
  // longer be a valid line; every other row gets a source prefix that the mask has to step over.
  const std::string prefix = GetParam().line[0] == '@' ? "" : ":bob!b@host ";
  // The CR LF ends the line, so the second arrival also closes it; a row that holds line ends of
  // its own gets one more.
  const std::string line = prefix + GetParam().line + "\r\n";
  const std::string logged = prefix + GetParam().logged + "\r\n";
  // The split runs from 0 to size inclusive, so one case has an empty first arrival and another an
  // empty second one.
  for (std::size_t split = 0; split <= line.size(); ++split) {
    // A fresh mask for each split, so what an earlier split left unfinished cannot change this
    // one.
    StreamMask mask;
    const std::string first = mask.Mask(std::string_view(line).substr(0, split));
    const std::string second = mask.Mask(std::string_view(line).substr(split));
    EXPECT_EQ(first + second, logged) << "split at " << split;
    // Only rows whose logged form holds the mask are checked for leaks. "pw" is the secret in most
    // rows, and neither entry may show it whole, whether the split falls before, inside or after
    // it.
    if (logged.find(kSecretMask) != std::string::npos) {
      for (const std::string& entry : {first, second})
        EXPECT_EQ(entry.find("pw"), std::string::npos) << "split at " << split << ": " << entry;
    }
  }
}

// The rows cover PASS, OPER and AUTHENTICATE, service commands sent as PRIVMSG, SQUERY or NOTICE
// or through their short forms, and near misses that must stay unchanged: HELP IDENTIFY,
// IDENTIFYING, a channel target and PASS inside message text.
INSTANTIATE_TEST_SUITE_P(
    Commands, MaskTest,
    ::testing::Values(
        MaskRow{"PASS hunter2", "PASS ****"},
        MaskRow{"pass :with blanks", "pass ****"},
        MaskRow{"PASS", "PASS"},    // nothing typed yet that could be secret
        MaskRow{"PASS ", "PASS "},
        MaskRow{"PAS", "PAS"},
        MaskRow{"PASS\tpw", "PASS\t****"},
        MaskRow{"OPER admin s3cret", "OPER ****"},
        MaskRow{"AUTHENTICATE PLAIN", "AUTHENTICATE ****"},
        MaskRow{"AUTHENTICATE Ym9iAGJvYgBodW50ZXIy", "AUTHENTICATE ****"},
        MaskRow{"PRIVMSG NickServ :IDENTIFY pw", "PRIVMSG NickServ :IDENTIFY ****"},
        MaskRow{"PRIVMSG NickServ : IDENTIFY pw", "PRIVMSG NickServ : IDENTIFY ****"},
        MaskRow{"PRIVMSG  NickServ  :  IDENTIFY   pw", "PRIVMSG  NickServ  :  IDENTIFY   ****"},
        MaskRow{"privmsg nickserv :identify bob pw", "privmsg nickserv :identify ****"},
        MaskRow{"SQUERY NickServ :IDENTIFY pw", "SQUERY NickServ :IDENTIFY ****"},
        MaskRow{"NOTICE NickServ :IDENTIFY pw", "NOTICE NickServ :IDENTIFY ****"},
        MaskRow{"PRIVMSG NickServ :REGISTER pw bob@example.org",
                "PRIVMSG NickServ :REGISTER ****"},
        MaskRow{"PRIVMSG NickServ :GHOST bob pw", "PRIVMSG NickServ :GHOST ****"},
        MaskRow{"PRIVMSG NickServ :RECOVER bob pw", "PRIVMSG NickServ :RECOVER ****"},
        MaskRow{"PRIVMSG NickServ :RELEASE bob pw", "PRIVMSG NickServ :RELEASE ****"},
        MaskRow{"PRIVMSG NickServ :SET PASSWORD pw", "PRIVMSG NickServ :SET PASSWORD ****"},
        MaskRow{"PRIVMSG NickServ :set  password pw", "PRIVMSG NickServ :set  password ****"},
        MaskRow{"PRIVMSG NickServ :SET EMAIL bob@example.org",
                "PRIVMSG NickServ :SET EMAIL bob@example.org"},
        MaskRow{"PRIVMSG NickServ :ID pw", "PRIVMSG NickServ :ID ****"},
        MaskRow{"PRIVMSG NickServ :LOGIN bob pw", "PRIVMSG NickServ :LOGIN ****"},
        MaskRow{"PRIVMSG NickServ,ChanServ :IDENTIFY pw", "PRIVMSG NickServ,ChanServ :IDENTIFY ****"},
        MaskRow{"PRIVMSG #chan,NickServ :IDENTIFY pw", "PRIVMSG #chan,NickServ :IDENTIFY ****"},
        MaskRow{"PRIVMSG ChanServ :IDENTIFY #chan pw", "PRIVMSG ChanServ :IDENTIFY ****"},
        MaskRow{"PRIVMSG HostServ :LOGIN pw", "PRIVMSG HostServ :LOGIN ****"},
        MaskRow{"PRIVMSG NickServ@services.example IDENTIFY pw",
                "PRIVMSG NickServ@services.example IDENTIFY ****"},
        MaskRow{"NS IDENTIFY pw", "NS IDENTIFY ****"},
        MaskRow{"ns id pw", "ns id ****"},
        MaskRow{"NICKSERV IDENTIFY pw", "NICKSERV IDENTIFY ****"},
        MaskRow{"NICKSERV IDENTIFY bob pw", "NICKSERV IDENTIFY ****"},
        MaskRow{"CS IDENTIFY #chan pw", "CS IDENTIFY ****"},
        MaskRow{"CHANSERV :IDENTIFY #chan pw", "CHANSERV :IDENTIFY ****"},
        MaskRow{"PRIVMSG NickServ :IDENTIFY", "PRIVMSG NickServ :IDENTIFY"},
        MaskRow{"PRIVMSG NickServ :HELP IDENTIFY", "PRIVMSG NickServ :HELP IDENTIFY"},
        MaskRow{"PRIVMSG NickServ :IDENTIFYING pw", "PRIVMSG NickServ :IDENTIFYING pw"},
        MaskRow{"PRIVMSG #chan :IDENTIFY pw", "PRIVMSG #chan :IDENTIFY pw"},
        MaskRow{"PRIVMSG NickServer :IDENTIFY pw", "PRIVMSG NickServer :IDENTIFY pw"},
        MaskRow{"PRIVMSG #chan :my PASS word", "PRIVMSG #chan :my PASS word"},
        MaskRow{"@label=1 :me!u@h PASS x", "@label=1 :me!u@h PASS ****"},
        MaskRow{"NICK bob\r\nPASS pw\r\nUSER b 0 * :B\r\n",
                "NICK bob\r\nPASS ****\r\nUSER b 0 * :B\r\n"},
        MaskRow{"PASS a\rPASS b\nPASS c", "PASS ****\rPASS ****\nPASS ****"},
        MaskRow{"", ""}));

// After "PASS ", every following piece up to the line end belongs to the secret, so 100 pieces of
// 1000 characters still log as one "****", and the NICK line after the CR LF is shown as it is.
TEST(StreamMask, ALongUnfinishedLineIsJudgedOnItsStart) {
  StreamMask mask;
  std::string logged = mask.Mask("PASS ");
  for (int i = 0; i < 100; ++i) logged += mask.Mask(std::string(1000, 'x'));
  logged += mask.Mask("\r\nNICK bob");
  EXPECT_EQ(logged, "PASS ****\r\nNICK bob");

  // After Reset, a 100000-character line with no line end has not started with a secret command,
  // so " PASS pw" later in that same line is message text and is not masked.
  mask.Reset();
  std::string plain(100000, 'y');
  logged = mask.Mask(plain);  // before the next piece: the operands of + are unordered
  logged += mask.Mask(" PASS pw");
  // EXPECT_TRUE instead of EXPECT_EQ, so a failure does not print two strings of 100000
  // characters.
  EXPECT_TRUE(logged == plain + " PASS pw");
}

// The log is written from where an arrival lies: only a mask is new text.
TEST(StreamMask, PartsAreViewsOfThePieceAndTheMask) {
  // This overload fills `parts` with string views rather than returning a new string.
  StreamMask mask;
  const std::string plain = ":a PRIVMSG #c :hello\r\n:a PRIVMSG #c :PASS x\r\n";
  std::vector<std::string_view> parts;
  // Neither line is a secret command (the PASS sits inside message text), so the result is one
  // part that points at the piece's own bytes, with the same data pointer and size.
  mask.Mask(plain, parts);
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].data(), plain.data());
  EXPECT_EQ(parts[0].size(), plain.size());

  const std::string secret = "NICK a\r\nPASS pw\r\nUSER a";
  // Cleared so that only the second call's parts are counted.
  parts.clear();
  mask.Mask(secret, parts);
  // The secret splits the piece into three parts: the text up to "PASS ", the mask, and the rest
  // from the CR LF on. The first and the last are views into `secret` itself.
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0].data(), secret.data());
  EXPECT_EQ(parts[0], "NICK a\r\nPASS ");
  EXPECT_EQ(parts[1], kSecretMask);
  // The masked span ends before the CR, so the line end and the next line are logged from the
  // piece as they came.
  EXPECT_EQ(parts[2].data(), secret.data() + secret.find("\r\nUSER"));
  EXPECT_EQ(parts[2], "\r\nUSER a");
}

TEST(StreamMask, ResetStartsANewStream) {
  StreamMask mask;
  // A secret is masked before its line end arrives, so "PASS hun" already logs as "PASS ****".
  EXPECT_EQ(mask.Mask("PASS hun"), "PASS ****");
  mask.Reset();
  // After Reset, "ter2\r\n" opens a new stream rather than continuing the secret, so it is shown
  // as it came.
  EXPECT_EQ(mask.Mask("ter2\r\n"), "ter2\r\n");
}

TEST(DisplayText, DecodesUtf8AndTakesInvalidBytesAsLatin1) {
  struct Row {
    std::string_view bytes;
    const char16_t* shown;
  };
  // Valid UTF-8 is decoded, and each byte of an invalid sequence becomes its own Latin-1
  // character. C0 never leads a sequence, after ED the second byte must be at most 9F, and after
  // F4 at most 8F, so those rows keep every byte. CR, LF, NUL, ESC and DEL become escapes, and a
  // tab stays a tab.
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
  // The raw bytes are printed with a failure to name the row.
  for (const Row& row : rows)
    EXPECT_EQ(DisplayText(row.bytes), QString::fromUtf16(row.shown)) << row.bytes;
}

// A row draws only what fits the list's width, and looks as its whole text
// would, elided there; the list never scrolls sideways, also once its rows
// need a scroll bar.
TEST(ReceivedRows, ALongRowIsCutToTheListsWidthAndLooksAsItsWholeText) {
  // The subclass only makes the protected initStyleOption callable here and takes over the
  // delegate's constructors.
  struct Rows : ReceivedRows {
    using ReceivedRows::initStyleOption;
    using ReceivedRows::ReceivedRows;
  };
  // Each long text has at least 3000 characters: wide letters, the narrowest letter, an accented
  // letter, and an emoji written as a surrogate pair repeated 1000 times.
  QStringList texts = {QString(3000, QLatin1Char('w')) + QStringLiteral("end"),
                       QString(3000, QLatin1Char('i')),  // the narrowest
                       QString(3000, QChar(0x00E9)),
                       QString::fromUtf16(u"\U0001F600x").repeated(1000)};
  QStringListModel model(texts);
  QListView view;
  view.setUniformItemSizes(true);
  view.setModel(&model);
  view.resize(240, 120);
  // The delegate is given the view as its parent.
  auto* rows = new Rows(&view);
  view.setItemDelegate(rows);
  view.show();
  // Processing events lets the view lay itself out before its scroll bars are read.
  QCoreApplication::processEvents();
  // The four long rows still fit the 120-pixel height, so no vertical bar has appeared yet.
  ASSERT_FALSE(view.verticalScrollBar()->isVisible());
  for (int i = 0; i < 20; ++i) texts.append(QStringLiteral("short\\r\\n"));
  texts.append(texts.front());  // the list measures its last row
  // Twenty short rows, then a long one again at the end, make the vertical bar appear, which
  // narrows the viewport the long rows have to fit.
  model.setStringList(texts);
  QCoreApplication::processEvents();
  ASSERT_TRUE(view.verticalScrollBar()->isVisible());
  // A horizontal maximum of 0 means the list cannot scroll sideways at all.
  EXPECT_EQ(view.horizontalScrollBar()->maximum(), 0);

  // A plain QStyledItemDelegate draws each row's whole text, elided, as the reference image.
  const QStyledItemDelegate whole;
  const int width = view.viewport()->width();
  for (int row = 0; row < model.rowCount(); ++row) {
    const QModelIndex index = model.index(row);
    QStyleOptionViewItem option;
    option.initFrom(view.viewport());
    // The option is built as the view builds it: the viewport's width, a 24-pixel row, and right
    // elision.
    option.rect = QRect(0, 0, width, 24);
    option.textElideMode = Qt::ElideRight;
    option.widget = &view;
    const auto draw = [&](const QStyledItemDelegate& delegate) {
      QImage image(width, 24, QImage::Format_ARGB32);
      image.fill(Qt::white);
      QPainter painter(&image);
      delegate.paint(&painter, option, index);
      return image;
    };
    // The two images must match pixel for pixel, so the row looks exactly as its whole text would.
    EXPECT_TRUE(draw(*rows) == draw(whole)) << "row " << row;
    QStyleOptionViewItem drawn = option;
    rows->initStyleOption(&drawn, index);
    const QString& text = texts[row];
    // 100 separates the long rows (3000 characters or more) from the short ones ("short\\r\\n" is
    // 9 characters). A long row hands the style fewer than 400 characters, all a start of its
    // text; a short row hands over its text unchanged.
    if (text.size() > 100) {
      EXPECT_LT(drawn.text.size(), 400) << "row " << row;
      EXPECT_TRUE(text.startsWith(drawn.text)) << "row " << row;
    } else {
      EXPECT_EQ(drawn.text, text);
    }
  }
}

TEST(ServerAddressText, ReadsHostAndOptionalPort) {
  using Parsed = std::optional<ServerAddress>;
  struct Row {
    const char* text;
    Parsed parsed;
  };
  // Blanks around the text are dropped. A bare "::1" is read as a host with the default port 6667,
  // not as a host with a port. A port is accepted only from 1 to 65535, and an empty host, an
  // empty or non-numeric port, a missing "]" or text after "]" is rejected.
  const Row rows[] = {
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
  // At 1440 twips to the inch, 6990 twips at 96 dots per inch are 6990 × 96 / 1440 = 466 pixels,
  // and 15 twips are exactly 1 pixel.
  EXPECT_EQ(TwipsToPixels(6990, 96), 466);
  EXPECT_EQ(TwipsToPixels(4020, 96), 268);
  // At 120 dots per inch, one inch of twips (1440) is 120 pixels.
  EXPECT_EQ(TwipsToPixels(1440, 120), 120);
  EXPECT_EQ(TwipsToPixels(285, 96), 19);
  EXPECT_EQ(TwipsToPixels(15, 96), 1);
}

}  // namespace
}  // namespace nuvik::window
