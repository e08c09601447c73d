// TLS against a loopback TLS server of the test's own, with a test CA and
// certificates made by the openssl tool: the link connects when the CA is
// set and the name matches, and refuses (an error event naming the reason,
// the link closed) a wrong host name, an expired certificate, a self-signed
// one, and one the system's store alone does not trust.
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "data/data.h"
#include "host/paths.h"
#include "link/winsock.h"
#include "link_fixture.h"
#include "support/done.h"

namespace nuvik::link::testing {
namespace {

using nuvik::testing::Done;

// A CA, a server certificate it signed for "localhost", the same expired,
// and a self-signed one; EC keys, so that making them takes little time.
const char* const kMakeCertificates = R"(set -e
cd "$1"
key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:prime256v1 -out "$1" 2>/dev/null; }
key ca.key
openssl req -x509 -key ca.key -out ca.pem -subj "/CN=NUVIK test CA" -days 30 \
  -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
key server.key
openssl req -new -key server.key -out server.csr -subj /CN=localhost \
  -addext subjectAltName=DNS:localhost 2>/dev/null
touch index.txt
echo 01 > serial
printf '[ca]\ndefault_ca = test\n[test]\ndatabase = index.txt\nnew_certs_dir = .\nserial = serial\ndefault_md = sha256\npolicy = any\ncopy_extensions = copy\nunique_subject = no\n[any]\ncommonName = supplied\n' > ca.cnf
openssl ca -batch -config ca.cnf -cert ca.pem -keyfile ca.key -in server.csr -out server.pem \
  -days 30 -notext 2>/dev/null
openssl ca -batch -config ca.cnf -cert ca.pem -keyfile ca.key -in server.csr -out expired.pem \
  -startdate 20200101000000Z -enddate 20200102000000Z -notext 2>/dev/null
openssl req -x509 -key server.key -out self.pem -subj /CN=localhost -days 30 \
  -addext subjectAltName=DNS:localhost 2>/dev/null
openssl req -x509 -newkey rsa:2048 -nodes -keyout rsa.key -out rsa.pem -subj /CN=localhost -days 30 \
  -addext subjectAltName=DNS:localhost -addext basicConstraints=critical,CA:TRUE 2>/dev/null
)";

// Returns the whole file, or an empty array when it cannot be opened; callers pass the bytes
// straight to QSslCertificate or QSslKey without checking them.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The certificates are made once per suite in a folder that every test shares, while each test
// gets its own QSslServer in tls_ and points the link at it through Configure.
class TlsTest : public LinkTest {
 protected:
  // Writes the script into the temporary folder and runs it with bash, with the folder as $1.
  // Because of set -e, any failing openssl step gives a nonzero exit. made_ is true only when
  // bytes were written and the script returned 0. A failure is not asserted here but in SetUp, so
  // each test reports it.
  static void SetUpTestSuite() {
    folder_ = new QTemporaryDir();
    const std::string script = folder_->filePath("make.sh").toStdString();
    QFile file(QString::fromStdString(script));
    made_ = file.open(QIODevice::WriteOnly) && file.write(kMakeCertificates) > 0;
    // Closing first flushes the script to disk before bash reads it.
    file.close();
    made_ = made_ && nuvik::testing::RunCommand("bash " + script + " " +
                                                folder_->path().toStdString() + " 2>&1") == 0;
  }
  static void TearDownTestSuite() {
    // Deleting the QTemporaryDir removes the folder together with every certificate made in it.
    delete folder_;
    folder_ = nullptr;
  }

  void SetUp() override {
    // Skipping comes before the made_ check, so a build without TLS skips these tests even if
    // openssl failed as well.
    if (!QSslSocket::supportsSsl()) GTEST_SKIP() << "Qt has no TLS backend here";
    ASSERT_TRUE(made_) << "openssl could not make the test certificates";
  }

  // The TLS server presents `certificate` (a file made above).
  void Serve(const char* certificate) {
    // Starts from the default configuration, so only the certificate, key and verify mode differ.
    // One key fits server.pem, expired.pem and self.pem because the script made all three from
    // server.key.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(QSslCertificate(ReadAll(folder_->filePath(certificate))));
    configuration.setPrivateKey(QSslKey(ReadAll(folder_->filePath("server.key")), QSsl::Ec));
    // The server does not ask the link for a certificate of its own.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    tls_.setSslConfiguration(configuration);
    // Port 0 lets the system choose a free port, which serverPort() then reports for the link's
    // address.
    ASSERT_TRUE(tls_.listen(QHostAddress::LocalHost, 0));
  }

  std::string CaSetting() const {
    // The ca.pem path passed through DriveText, in the form given as the value of the Remote TLS
    // CA setting.
    return DriveText(folder_->filePath("ca.pem").toStdString());
  }

  // folder_ and made_ are static so that every test of the suite reuses one set of certificates.
  static QTemporaryDir* folder_;
  static bool made_;
  QSslServer tls_;
};

QTemporaryDir* TlsTest::folder_ = nullptr;
bool TlsTest::made_ = false;

// Checks both directions over the encrypted link: the server side must receive exactly the typed
// line, and the link must log the line the server writes back.
TEST_F(TlsTest, ConnectsWithTheCaSetAndTheRightName) {
  Serve("server.pem");
  Configure({{"Remote TLS CA", CaSetting()}}, ServerAddress{"localhost", tls_.serverPort(), true});
  ASSERT_TRUE(ConnectAndWait()) << Log();
  EXPECT_TRUE(Log().starts_with(LogLine("Connecting..."))) << Log();
  EXPECT_NE(Log().find(LogLine("Connected")), std::string::npos) << Log();

  // The accepted socket is taken only after it shows up as pending, so peer is never null below.
  ASSERT_TRUE(WaitFor([&] { return tls_.hasPendingConnections(); }));
  QTcpSocket* peer = tls_.nextPendingConnection();
  link_->SendTyped("NICK secure\r\n");
  std::string received;
  // Reads are appended because the line may arrive in pieces; the wait ends once the whole line
  // has come, and any extra byte makes the final comparison fail.
  WaitFor([&] {
    received += peer->readAll().toStdString();
    return received == "NICK secure\r\n";
  });
  EXPECT_EQ(received, "NICK secure\r\n");
  peer->write(":irc 001 secure :Hi\r\n");
  EXPECT_TRUE(WaitFor([&] { return Log().find("Recieved: [:irc 001 secure :Hi") != std::string::npos; }));
}

TEST_F(TlsTest, RefusesWhatItCannotVerify) {
  struct Row {
    const char* name;
    const char* certificate;
    const char* host;
    bool caSet;
    const char* reason;
  };
  const Row rows[] = {
      {"wrong host name", "server.pem", "127.0.0.1", true, "host name did not match"},
      {"expired", "expired.pem", "localhost", true, "expired"},
      {"self-signed", "self.pem", "localhost", false, "self-signed"},
      {"CA not set", "server.pem", "localhost", false, "issuer certificate"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Closes the previous row's server before listening again; in the first row the server has not
    // listened yet.
    tls_.close();
    Serve(row.certificate);
    // A new Link for each row, so nothing of the previous attempt carries over.
    link_ = std::make_unique<Link>();
    // The log grows across rows, so the checks below look only at what this row added after
    // `before`.
    const std::string before = Log();
    // Drops any CA setting left by an earlier row, so a row without caSet really has none.
    EXPECT_TRUE(Done(RemoveEntry(settingsFile_, "Remote TLS CA")));
    Configure(row.caSet ? std::map<std::string, std::string>{{"Remote TLS CA", CaSetting()}}
                        : std::map<std::string, std::string>{},
              ServerAddress{row.host, tls_.serverPort(), true});
    EXPECT_FALSE(ConnectAndWait());
    const std::string log = Log().substr(before.size());
    // The refusal must appear as a Winsock error with this code, followed by the TLS reason of the
    // row.
    EXPECT_NE(log.find("| Error: [Error Winsock: (10053,"), std::string::npos) << log;
    EXPECT_NE(log.find(") TLS certificate refused: "), std::string::npos)
        << log;
    EXPECT_NE(log.find(row.reason), std::string::npos) << log;
    EXPECT_EQ(log.find("| Connected"), std::string::npos) << log;
    // After a refusal the socket stays in kError and refuses to send, so nothing typed can leak
    // out unencrypted.
    EXPECT_EQ(link_->Socket().State(), Winsock::kError);
    EXPECT_FALSE(link_->Socket().SendData("NICK x\r\n")) << "nothing goes out";
  }
}

// The missing CA file is reported as soon as it is configured, in the POSIX form of the drive
// path. Since it adds no trust, the server's certificate, signed by the test CA, is still refused.
TEST_F(TlsTest, UnreadableCaFileIsSaidAndTrustsNothingMore) {
  Serve("server.pem");
  Configure({{"Remote TLS CA", "Z:\\no\\such\\ca.pem"}},
            ServerAddress{"localhost", tls_.serverPort(), true});
  EXPECT_NE(Log().find(LogLine("Error: [Remote TLS CA /no/such/ca.pem: no such file or directory]")),
            std::string::npos)
      << Log();
  EXPECT_FALSE(ConnectAndWait());
}

// An openssl s_server on a free local port with the RSA certificate,
// speaking only TLS 1.2 with the one cipher given.
class OpensslServer {
 public:
  // Finds a free port by letting a QTcpServer take port 0 and then releasing it for s_server to
  // bind.
  OpensslServer(const QString& folder, const char* cipher) {
    QTcpServer probe;  // a free port, let go for the server to take
    probe.listen(QHostAddress::LocalHost, 0);
    port_ = probe.serverPort();
    probe.close();
    process_.setWorkingDirectory(folder);
    // Runs in the certificate folder, so the relative names rsa.pem and rsa.key resolve. With
    // -tls1_2 and a single cipher, the handshake can only succeed on that cipher.
    process_.start("openssl", {"s_server", "-quiet", "-accept", QString::number(port_), "-cert", "rsa.pem",
                               "-key", "rsa.key", "-tls1_2", "-cipher", cipher});
  }
  ~OpensslServer() {
    // Killed, then waited on for at most 5 s, so the process does not outlive the test.
    process_.kill();
    process_.waitForFinished(5000);
  }
  // Waits (bounded) until it accepts connections.
  bool Listening() {
    // Up to 200 tries of a 100 ms connect and a 50 ms sleep: about 30 s at most before giving up.
    for (int i = 0; i < 200; ++i) {
      QTcpSocket socket;
      socket.connectToHost(QHostAddress::LocalHost, port_);
      if (socket.waitForConnected(100)) return true;
      QThread::msleep(50);
    }
    return false;
  }
  std::uint16_t Port() const { return port_; }
  // Drains what s_server has written to standard output so far, where it prints the data it
  // receives. A second call returns only what came after the first.
  std::string Received() { return process_.readAllStandardOutput().toStdString(); }

 private:
  QProcess process_;
  std::uint16_t port_ = 0;
};

// The ECDHE row uses a forward-secret key exchange and must connect. AES128-SHA uses RSA key
// exchange, and the link must refuse it even though the certificate is trusted.
TEST_F(TlsTest, OnlyForwardSecretCiphersOnTls12) {
  // rsa.pem is self-signed with CA:TRUE, so it serves as the trust anchor for itself.
  const std::string ca = DriveText(folder_->filePath("rsa.pem").toStdString());
  struct Row {
    const char* cipher;
    bool connects;
  };
  for (const Row& row : {Row{"ECDHE-RSA-AES128-GCM-SHA256", true}, Row{"AES128-SHA", false}}) {
    SCOPED_TRACE(row.cipher);
    OpensslServer server(folder_->path(), row.cipher);
    ASSERT_TRUE(server.Listening()) << "openssl s_server did not start";
    link_ = std::make_unique<Link>();
    // The Register lines setting gives the link a secret to send, which a refused connection must
    // not let through.
    Configure({{"Remote TLS CA", ca}, {"Register lines", "PASS secret"}},
              ServerAddress{"localhost", server.Port(), true});
    EXPECT_EQ(ConnectAndWait(), row.connects) << Log();
    if (row.connects) continue;
    link_->SendTyped("PASS secret\r\n");
    // Lets any pending write go out before s_server's output is checked for the secret.
    QCoreApplication::processEvents();
    EXPECT_EQ(server.Received().find("secret"), std::string::npos) << "nothing reached the server";
  }
}

// A CA file that another user could change is rejected when it is configured and trusts nothing. A
// copy of rsa.pem would otherwise vouch for this very server, so a refused connection shows the
// file was ignored.
TEST_F(TlsTest, ACaFileAnotherUserCouldChangeIsNotTrusted) {
  OpensslServer server(folder_->path(), "ECDHE-RSA-AES128-GCM-SHA256");
  ASSERT_TRUE(server.Listening()) << "openssl s_server did not start";
  struct Row {
    const char* name;
    bool needsRoot;
    std::function<void(const std::string&)> spoil;
    std::string problem;
  };
  const Row rows[] = {
      {"writable by others", false, [](const std::string& file) { ::chmod(file.c_str(), 0666); },
       "is writable by others; use chmod go-w"},
      {"of another user", true, [](const std::string& file) { (void)!::chown(file.c_str(), 65534, 65534); },
       "is owned by user nobody; use a file of your own"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Only root can give a file away with chown, so that row is skipped for other users.
    if (row.needsRoot && ::geteuid() != 0) continue;  // only root can give a file away
    // The row name's first letter gives ca-w.pem and ca-o.pem, so the rows never share a file.
    const std::string file = folder_->filePath(QString("ca-%1.pem").arg(row.name[0])).toStdString();
    // Removed first because QFile::copy does not overwrite an existing file.
    QFile::remove(QString::fromStdString(file));
    QFile::copy(folder_->filePath("rsa.pem"), QString::fromStdString(file));
    row.spoil(file);
    link_ = std::make_unique<Link>();
    Configure({{"Remote TLS CA", DriveText(file)}}, ServerAddress{"localhost", server.Port(), true});
    EXPECT_NE(Log().find(LogLine("Error: [Remote TLS CA " + file + " " + row.problem + "]")), std::string::npos)
        << Log();
    EXPECT_FALSE(ConnectAndWait()) << "the server its CA vouches for is refused";
  }
}

}  // namespace
}  // namespace nuvik::link::testing
