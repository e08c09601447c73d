// Winsock: the bridge's TCP link, a small adapter over QTcpSocket that
// offers what the link uses and nothing more.
//
//   Connect()  starts connecting from the local port to the remote host and
//              port; it returns at once (false when the socket is not
//              closed) and the outcome arrives later as Connected or Error.
//              When another program holds the local port, it binds a port
//              the system chooses instead (BoundInstead() tells which).
//              Each call opens a fresh socket (TCP_NODELAY set once
//              connected).
//   Close()    ends the connection and forgets anything not yet taken.
//   SendData() queues bytes unchanged; GetData() takes everything received.
//
// Every event (Connected, Closed, DataArrival, Error) is delivered through
// the event loop, never from inside a call, so a handler never runs in the
// middle of another. State() gives the numbers the family's logs have always
// shown: 0 closed, 4 resolving, 6 connecting, 7 connected, 8 after the other
// side closed and 9 after an error; 8 and 9 stay until Close().
//
// With TLS on (SetTls), the link is encrypted and Connected comes once the
// handshake is done (the state reads 6 until then). The server's certificate
// is verified against the system's store, the CA certificates added with
// AddCaCertificates and the remote host's name; a failed verification is an
// Error event that names the reasons, and the link stays closed. There is no
// way to turn the verification off. A client certificate set with
// SetClientCertificate is presented to servers that ask for one.
#pragma once

#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslError>
#include <QSslKey>
#include <QString>
#include <QTcpSocket>

#include <cstdint>
#include <string>
#include <string_view>

namespace nuvik::link {

class Winsock : public QObject {
  Q_OBJECT

 public:
  enum StateNumber {
    kClosed = 0,
    kOpen = 1,
    kListening = 2,
    kConnectionPending = 3,
    kResolvingHost = 4,
    kHostResolved = 5,
    kConnecting = 6,
    kConnected = 7,
    kClosing = 8,
    kError = 9,
  };

  // Fixed settings of the link.
  static constexpr quint16 kDefaultLocalPort = 10109;
  static constexpr quint16 kDefaultRemotePort = 6667;

  explicit Winsock(QObject* parent = nullptr);

  void SetRemoteHost(const std::string& host) { remoteHost_ = host; }
  void SetRemotePort(quint16 port) { remotePort_ = port; }
  void SetTls(bool tls) { tls_ = tls; }
  bool Tls() const { return tls_; }
  // Trusted besides the system's store (a private server's CA).
  void AddCaCertificates(const QList<QSslCertificate>& certificates);
  // Presented to the server on a TLS link (none when null).
  void SetClientCertificate(const QSslCertificate& certificate, const QSslKey& key);

  bool Connect();
  void Close();
  // False when nothing can be sent (not connected, or the socket refused).
  bool SendData(std::string_view bytes);
  // Everything received, into `data` (what it held is dropped). The buffer
  // that `data` brings is kept to read the next arrivals into, so a caller
  // that hands back the same buffer reads a flood into warm memory.
  void GetData(std::string& data);
  // While paused, nothing more is taken from the connection: the kernel's
  // buffers fill and the server is made to wait. What was taken already
  // still arrives. Holds for later connections too, until undone.
  void PauseReading(bool paused);

  int State() const;
  std::string LocalHostName() const;
  std::string LocalIP() const;
  int LocalPort() const;
  std::string RemoteHost() const { return remoteHost_; }
  std::string RemoteHostIP() const;
  int RemotePort() const;
  std::int64_t SocketHandle() const;
  // The port the last Connect() bound because the local port was taken by
  // another program; 0 when it bound the local port itself.
  int BoundInstead() const { return boundInstead_; }
  int FixedLocalPort() const { return localPort_; }

 signals:
  void Connected();
  void Closed();
  void DataArrival(qint64 bytesTotal);
  void Error(int number, const QString& description, int scode, const QString& source);

 private:
  // A fresh socket for the next connection (plain or TLS), wired to the
  // handlers below.
  void MakeSocket();
  bool BindLocalPort();
  void OnSslErrors(const QList<QSslError>& errors);
  void TakeIncoming();
  void ReadIntoPending();
  void OnSocketError(QAbstractSocket::SocketError error);
  void ReportError(int number, const QString& description);
  // Runs `event` from the event loop, unless Close() comes first.
  template <typename Event>
  void Post(Event event);

  QTcpSocket* socket_;
  std::string remoteHost_;
  quint16 remotePort_ = kDefaultRemotePort;
  quint16 localPort_ = kDefaultLocalPort;
  bool tls_ = false;
  QList<QSslCertificate> caCertificates_;
  QSslCertificate clientCertificate_;
  QSslKey clientKey_;
  int boundInstead_ = 0;
  // The reasons the last TLS handshake gave for refusing the server.
  QString sslFailure_;
  // 8 (closed by the other side) or 9 (error) until Close(); 0 otherwise.
  int heldState_ = kClosed;
  std::string pending_;  // received, not yet taken
  bool arrivalPosted_ = false;
  bool readingPaused_ = false;
  // Bumped by Close() so that events of the old connection are dropped.
  unsigned generation_ = 0;
};

// The Winsock error number for a socket error (10061 refused, 11001 host
// not found...).
int WinsockErrorNumber(QAbstractSocket::SocketError error);

}  // namespace nuvik::link
