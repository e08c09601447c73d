// The link's handlers against a loopback server the test owns: what goes on
// the wire, what the list shows and every line of "IRC.log".
#include <QNetworkInterface>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "host/text.h"
#include "window/display_text.h"
#include "window/received_list.h"
#include "link/winsock.h"
#include "window_fixture.h"

namespace nuvik::window::testing {
namespace {

// The computer's name as the system gives it.
std::string HostName() {
  // The buffer is zero-filled and the read is given one byte less than its size, so the name stays
  // terminated even when gethostname truncates it.
  char name[256] = {};
  EXPECT_EQ(gethostname(name, sizeof name - 1), 0);
  return name;
}

// What the idle control reports as its address: the computer's first IPv4
// address that is not loopback, else 127.0.0.1.
std::string ComputerAddress() {
  // Takes the first match in the order Qt lists addresses, so on a machine with several IPv4
  // interfaces the expected value depends on that order.
  for (const QHostAddress& address : QNetworkInterface::allAddresses())
    if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
      return address.toString().toStdString();
  return "127.0.0.1";
}

// The value between the brackets of the log line that starts with `message`.
std::string LoggedValue(const std::string& log, const std::string& message) {
  const std::size_t at = log.find("| " + message + "[");
  if (at == std::string::npos) return "";
  // The offset 3 skips the two bytes of "| " and the one byte of "[". If no "]" follows, find
  // gives npos and substr takes the rest of the log.
  const std::size_t start = at + message.size() + 3;
  return log.substr(start, log.find(']', start) - start);
}

TEST_F(WindowTest, FormHasItsControlsAtTheirTwipPlacesInTabOrder) {
  // Pixels at the test screen's 96 dots per inch: 15 twips a pixel.
  ASSERT_EQ(window_->logicalDpiX(), 96);
  ASSERT_EQ(window_->logicalDpiY(), 96);
  struct Row {
    const char* name;
    const char* text;
    QRect place;
  };
  const Row rows[] = {
      {"Connect", "Connect", QRect(8, 8, 113, 33)},
      {"Disconnect", "Disconnect", QRect(8, 40, 113, 33)},
      {"AllInfo", "Record all info", QRect(8, 80, 113, 33)},
      {"Label", "", QRect(8, 120, 113, 145)},
      {"RecList", nullptr, QRect(128, 8, 337, 238)},
      {"Outbox", "", QRect(128, 248, 337, 19)},
  };
  for (const Row& row : rows) {
    QWidget* control = Control(row.name);
    ASSERT_NE(control, nullptr) << row.name;
    EXPECT_EQ(control->geometry(), row.place) << row.name;
    // A null text means the control's text is not checked; an empty text means it must be empty.
    if (row.text != nullptr) {
      EXPECT_EQ(control->property("text").toString(), QString::fromLatin1(row.text)) << row.name;
    }
  }
  // Equal minimum and maximum sizes mean the form cannot be resized.
  EXPECT_EQ(window_->minimumSize(), window_->maximumSize()) << "fixed size";
  EXPECT_EQ(window_->size(), QSize(466, 268));
  EXPECT_TRUE(window_->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_FALSE(window_->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_EQ(window_->windowTitle(), QStringLiteral("NUVIK Project"));

  // Walks the focus chain once round from Connect and keeps only widgets that take focus by Tab,
  // which leaves the Label out of the order.
  std::vector<std::string> order;
  QWidget* widget = Control("Connect");
  do {
    if (widget->focusPolicy() & Qt::TabFocus) order.push_back(widget->objectName().toStdString());
    widget = widget->nextInFocusChain();
  } while (widget != Control("Connect"));
  EXPECT_EQ(order, (std::vector<std::string>{"Connect", "Disconnect", "RecList", "Outbox", "AllInfo"}));
}

TEST_F(LinkTest, ConnectLogsTheRequestThenTheConnectionWithAllItsInfo) {
  ConnectToServer();
  // The window always connects from local port 10109.
  EXPECT_EQ(peer_->peerPort(), 10109);
  const std::string log = Log();
  // The handle is the system's number for the connected socket: " 23".
  const std::string handle = LoggedValue(log, "Info: Socket Handle = ");
  EXPECT_EQ(log, LogLines({
                     "Connecting...",
                     "Info: Socket State = [ 6]",
                     "Connected",
                     "Info: Local Host Name = [" + HostName() + "]",
                     "Info: Local IP = [127.0.0.1]",
                     "Info: Local Port = [ 10109]",
                     "Info: Remote Host = [127.0.0.1]",
                     "Info: Remote Host IP = [127.0.0.1]",
                     "Info: Remote Port = [ " + std::to_string(server_.serverPort()) + "]",
                     "Info: Socket Handle = [" + handle + "]",
                     "Info: Socket State = [ 7]",
                 }));
  ASSERT_TRUE(handle.size() > 1 && handle[0] == ' ') << handle;
  // stoi skips the leading space. The socket calls then prove that the logged number is the live
  // connected socket: its local port is 10109 and its peer port is the server's.
  const int number = std::stoi(handle);
  sockaddr_in local{}, remote{};
  socklen_t size = sizeof local;
  ASSERT_EQ(getsockname(number, reinterpret_cast<sockaddr*>(&local), &size), 0) << handle;
  size = sizeof remote;
  ASSERT_EQ(getpeername(number, reinterpret_cast<sockaddr*>(&remote), &size), 0) << handle;
  EXPECT_EQ(ntohs(local.sin_port), 10109);
  EXPECT_EQ(ntohs(remote.sin_port), server_.serverPort());
}

TEST_F(LinkTest, ThreeTypedCharactersSendThreeWholeTexts) {
  ConnectToServer();
  Mark();
  QTest::keyClicks(Control("Outbox"), "abc");
  // Each keystroke sends the whole box text, not just the new character: "a", "ab" and "abc" make
  // 1 + 2 + 3 = 6 bytes.
  EXPECT_EQ(ServerReceives(6), QByteArray("aababc"));
  EXPECT_EQ(LogSinceMark(), LogLine("Sent: [a]") + StateLine(7) + LogLine("Sent: [ab]") +
                                StateLine(7) + LogLine("Sent: [abc]") + StateLine(7));
}

TEST_F(LinkTest, DeletingSendsTheRestAndEmptyingSendsAnEmptyText) {
  ConnectToServer();
  QTest::keyClicks(Control("Outbox"), "ab");
  Mark();
  QTest::keyClick(Control("Outbox"), Qt::Key_Backspace);
  QTest::keyClick(Control("Outbox"), Qt::Key_Backspace);
  // The four bytes are "a" and "ab" from the typing plus "a" from the first Backspace; the second
  // Backspace sends an empty text, which shows only in the log.
  EXPECT_EQ(ServerReceives(4), QByteArray("aaba"));
  EXPECT_EQ(LogSinceMark(),
            LogLine("Sent: [a]") + StateLine(7) + LogLine("Sent: []") + StateLine(7));
}

TEST_F(LinkTest, ConnectWhileConnectedIsRefusedButLogged) {
  ConnectToServer();
  Mark();
  Click("Connect");
  // A second Connect still logs the request, but the state line stays 7 and no new connection
  // reaches the server within 100 ms.
  EXPECT_EQ(LogSinceMark(), LogLine("Connecting...") + StateLine(7));
  QTest::qWait(100);
  EXPECT_FALSE(server_.hasPendingConnections());
  EXPECT_EQ(window_->Socket().State(), Winsock::kConnected);
}

TEST_F(LinkTest, EachArrivalIsOneItemAndOneEntryWithItsLineEnds) {
  ConnectToServer();
  Mark();
  // The first arrival ends in CR LF. The second has no line end and ends with a UTF-8 é followed
  // by a byte that is not valid UTF-8, which checks that the item keeps the raw bytes.
  peer_->write(":irc 001 bob :Hi\r\n");
  ASSERT_TRUE(WaitFor([&] { return window_->Received().ListCount() == 1; }));
  peer_->write("PING :x\xC3\xA9\xFF");
  ASSERT_TRUE(WaitFor([&] { return window_->Received().ListCount() == 2; }));

  EXPECT_EQ(LogSinceMark(), LogLine("Recieved: [:irc 001 bob :Hi\r\n]") + StateLine(7) +
                                LogLine("Recieved: [PING :x\xC3\xA9\xFF]") + StateLine(7));
  ReceivedList& list = window_->Received();
  EXPECT_EQ(list.Item(1), "PING :x\xC3\xA9\xFF");
  ASSERT_TRUE(WaitFor([&] { return list.rowCount() == 2; }));
  // The shown text escapes CR and LF as \r\n, while the item keeps them raw.
  EXPECT_EQ(list.data(list.index(0)).toString(),
            QStringLiteral(":irc 001 bob :Hi\\r\\n"));
  // The display decodes the valid é and shows the stray 0xFF byte as U+00FF.
  EXPECT_EQ(list.data(list.index(1)).toString(), QString::fromUtf8("PING :x\u00E9\u00FF"));
}

TEST_F(LinkTest, RecordAllInfoWhileIdleReportsTheIdleSocket) {
  // While idle, the report still gives the fixed local port and the configured server's host and
  // port, with an empty remote IP, a handle of -1 and state 0.
  Click("AllInfo");
  EXPECT_EQ(Log(), LogLines({
                       "Info: Local Host Name = [" + HostName() + "]",
                       "Info: Local IP = [" + ComputerAddress() + "]",
                       "Info: Local Port = [ 10109]",
                       "Info: Remote Host = [127.0.0.1]",
                       "Info: Remote Host IP = []",
                       "Info: Remote Port = [ " + std::to_string(server_.serverPort()) + "]",
                       "Info: Socket Handle = [-1]",
                       "Info: Socket State = [ 0]",
                   }));
}

TEST_F(LinkTest, RefusedConnectionIsAnErrorEventHeldUntilDisconnect) {
  // Closing the listener frees its port, so a connection to it is refused.
  const quint16 closedPort = server_.serverPort();
  server_.close();
  window_->SetServer({"127.0.0.1", closedPort});
  Click("Connect");
  QLabel* label = qobject_cast<QLabel*>(Control("Label"));
  ASSERT_TRUE(WaitFor([&] { return !label->text().isEmpty(); }));
  const std::string status = "Error Winsock: (10061,-2146818227) Connection refused";
  EXPECT_EQ(label->text().toStdString(), status);
  EXPECT_EQ(Log(), LogLine("Connecting...") + StateLine(6) + LogLine("Error: [" + status + "]") +
                       StateLine(9));
  EXPECT_EQ(window_->Socket().State(), Winsock::kError);

  Mark();
  Click("Disconnect");
  EXPECT_EQ(LogSinceMark(), LogLine("Disconnecting...") + StateLine(0));
  EXPECT_EQ(label->text().toStdString(), status) << "the buttons leave the status text alone";
}

TEST_F(LinkTest, ServerCloseIsHeldAsClosingAndAReconnectFromTheSamePortWorks) {
  ConnectToServer();
  Mark();
  peer_->disconnectFromHost();
  // After the peer closes, the socket stays in closing (logged as state 8) instead of closing by
  // itself, and typing is then logged as not sent.
  ASSERT_TRUE(WaitFor([&] { return window_->Socket().State() == Winsock::kClosing; }));
  QLabel* label = qobject_cast<QLabel*>(Control("Label"));
  ASSERT_TRUE(WaitFor([&] { return label->text() == QStringLiteral("Disconnected"); }));
  EXPECT_EQ(LogSinceMark(), LogLine("Disconnected") + StateLine(8));
  QTest::keyClicks(Control("Outbox"), "x");  // the other side is gone: nothing to send to
  EXPECT_EQ(LogSinceMark(), LogLine("Disconnected") + StateLine(8) + LogLine("Not sent: [x]") +
                                StateLine(8));

  // Only Disconnect takes the socket to closed, after which the fixed local port can connect
  // again.
  Click("Disconnect");
  EXPECT_EQ(window_->Socket().State(), Winsock::kClosed);
  ConnectToServer();
  EXPECT_EQ(peer_->peerPort(), 10109);
}

TEST_F(LinkTest, ChangeWhileNotConnectedSendsNothingAndSaysSo) {
  QTest::keyClicks(Control("Outbox"), "x");
  EXPECT_EQ(Log(), LogLine("Not sent: [x]") + StateLine(0));
}

TEST_F(LinkTest, PasswordsAreMaskedInTheLogButSentUnchanged) {
  ConnectToServer();
  Mark();
  // The PASS argument and the word after IDENTIFY are both masked as ****, while the account name
  // before the password is kept.
  const QByteArray typed = "PASS hunter2\r\nNICK bob\r\nPRIVMSG NickServ :IDENTIFY bob s3cret\r\n";
  Paste(QString::fromUtf8(typed));
  EXPECT_EQ(ServerReceives(typed.size()), typed);
  EXPECT_EQ(LogSinceMark(),
            LogLine("Sent: [PASS ****\r\nNICK bob\r\nPRIVMSG NickServ :IDENTIFY ****\r\n]") +
                StateLine(7));
}

TEST_F(LinkTest, ArrivingPasswordsAreMaskedInTheLogEvenWhenALineIsSplit) {
  ConnectToServer();
  Mark();
  // The log masks the rest of the first arrival after IDENTIFY and carries that over: the tail
  // "ter2" at the start of the second arrival is left out of its log line too, while the list
  // items keep the raw bytes.
  peer_->write(":bob!b@h PRIVMSG NickServ :IDENTIFY hun");
  ASSERT_TRUE(WaitFor([&] { return window_->Received().ListCount() == 1; }));
  peer_->write("ter2\r\nPASS s3cret\r\n");
  ASSERT_TRUE(WaitFor([&] { return window_->Received().ListCount() == 2; }));

  EXPECT_EQ(LogSinceMark(), LogLine("Recieved: [:bob!b@h PRIVMSG NickServ :IDENTIFY ****]") +
                                StateLine(7) + LogLine("Recieved: [\r\nPASS ****\r\n]") +
                                StateLine(7));
  EXPECT_EQ(window_->Received().Item(0), ":bob!b@h PRIVMSG NickServ :IDENTIFY hun");
  EXPECT_EQ(window_->Received().Item(1), "ter2\r\nPASS s3cret\r\n");
}

TEST_F(LinkTest, PastedLineEndsStayAndCtrlEnterInsertsCrLf) {
  ConnectToServer();
  Paste(QStringLiteral("NICK a\r\nUSER"));
  // Ctrl+Return adds CR LF to the box, and each change sends the whole text: first the paste, then
  // the paste with CR LF.
  QTest::keyClick(Control("Outbox"), Qt::Key_Return, Qt::ControlModifier);
  const QString text = qobject_cast<QLineEdit*>(Control("Outbox"))->text();
  EXPECT_EQ(text, QStringLiteral("NICK a\r\nUSER\r\n"));
  const QByteArray expected = QByteArray("NICK a\r\nUSER") + "NICK a\r\nUSER\r\n";
  EXPECT_EQ(ServerReceives(expected.size()), expected);
}

TEST_F(LinkTest, TypedTextIsSentAsUtf8) {
  ConnectToServer();
  Paste(QString::fromUtf8("caf\u00E9"));
  // é takes two bytes in UTF-8, so "café" is 5 bytes.
  EXPECT_EQ(ServerReceives(5), QByteArray("caf\xC3\xA9"));
}

TEST_F(LinkTest, ConnectNowOpensTheLinkAndSendsTheFirstLinesOnceConnected) {
  const std::string lines = "NICK demo1\r\nUSER demo1 0 * :NUVIK demo\r\nJOIN #nuvik-demo\r\n";
  // The lines are held until the connect event and are then sent as one text.
  window_->ConnectNow(lines);
  EXPECT_EQ(Log(), LogLine("Connecting...") + StateLine(6)) << "as a click on Connect";
  ASSERT_TRUE(WaitFor([&] { return server_.hasPendingConnections(); }));
  peer_ = server_.nextPendingConnection();
  EXPECT_EQ(ServerReceives(static_cast<qsizetype>(lines.size())), QByteArray::fromStdString(lines));
  const std::string log = Log();
  EXPECT_TRUE(log.starts_with(LogLine("Connecting...") + StateLine(6) + LogLine("Connected")))
      << log;
  EXPECT_TRUE(log.ends_with(StateLine(7) + LogLine("Sent: [" + lines + "]") + StateLine(7))) << log;

  // Sent once: a later connection starts with nothing sent. (The server
  // closes first, so the local port is free again at once.)
  peer_->disconnectFromHost();
  ASSERT_TRUE(WaitFor([&] { return window_->Socket().State() == Winsock::kClosing; }));
  Click("Disconnect");
  Mark();
  ConnectToServer();
  QTest::qWait(100);
  // The held lines are cleared after their one send, so the reconnection sends nothing within 100
  // ms.
  EXPECT_EQ(LogSinceMark().find("Sent: ["), std::string::npos);
  EXPECT_EQ(peer_->bytesAvailable(), 0);
}

TEST_F(LinkTest, SendOnEnterSendsTheLineWithCrLfAtEnterThenClears) {
  // With send on Enter, typing sends nothing; Return or keypad Enter sends the box text with CR LF
  // added and then clears the box.
  window_->SetSendOnEnter(true);
  ConnectToServer();
  auto* outbox = qobject_cast<QLineEdit*>(Control("Outbox"));
  Mark();
  QTest::keyClicks(outbox, "JOIN #a");
  QTest::qWait(50);
  EXPECT_EQ(LogSinceMark(), "") << "nothing is sent while typing";
  EXPECT_EQ(peer_->bytesAvailable(), 0);

  QTest::keyClick(outbox, Qt::Key_Return);
  EXPECT_EQ(ServerReceives(9), QByteArray("JOIN #a\r\n"));
  EXPECT_EQ(outbox->text(), QString());
  EXPECT_EQ(LogSinceMark(), LogLine("Sent: [JOIN #a\r\n]") + StateLine(7));

  // Ctrl+Enter starts another line; Enter on the keypad sends both.
  Mark();
  QTest::keyClicks(outbox, "NICK b");
  QTest::keyClick(outbox, Qt::Key_Return, Qt::ControlModifier);
  QTest::keyClicks(outbox, "PASS pw");
  QTest::keyClick(outbox, Qt::Key_Enter, Qt::KeypadModifier);
  // Ctrl+Return inserts CR LF instead of sending, so the keypad Enter sends both lines at once: 6
  // + 2 + 7 + 2 = 17 bytes.
  EXPECT_EQ(ServerReceives(17), QByteArray("NICK b\r\nPASS pw\r\n"));
  EXPECT_EQ(LogSinceMark(), LogLine("Sent: [NICK b\r\nPASS ****\r\n]") + StateLine(7));

  Mark();
  QTest::keyClick(outbox, Qt::Key_Return);  // an empty box sends nothing
  QTest::qWait(50);
  EXPECT_EQ(LogSinceMark(), "");
  EXPECT_EQ(peer_->bytesAvailable(), 0);
}

TEST_F(LinkTest, SendOnEnterWithoutAConnectionKeepsTheText) {
  window_->SetSendOnEnter(true);
  auto* outbox = qobject_cast<QLineEdit*>(Control("Outbox"));
  QTest::keyClicks(outbox, "x");
  QTest::keyClick(outbox, Qt::Key_Return);
  // Without a connection, Enter logs the text with its CR LF as not sent and leaves the box text
  // as it was.
  EXPECT_EQ(Log(), LogLine("Not sent: [x\r\n]") + StateLine(0));
  EXPECT_EQ(outbox->text(), QStringLiteral("x"));
}

}  // namespace
}  // namespace nuvik::window::testing
