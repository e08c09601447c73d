#include "link/winsock.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QSignalBlocker>
#include <QSslCipher>
#include <QSslConfiguration>
#include <QSslSocket>

#include <algorithm>

namespace nuvik::link {

namespace {

// Addresses as dotted text; an IPv4 address seen through a dual-stack
// socket (::ffff:a.b.c.d) shows as a.b.c.d.
std::string DottedText(const QHostAddress& address) {
  if (address.isNull()) return "";
  bool isIPv4 = false;
  const quint32 ipv4 = address.toIPv4Address(&isIPv4);
  if (isIPv4) return QHostAddress(ipv4).toString().toStdString();
  return address.toString().toStdString();
}

// The control's error code: its facility (0x800A) over the error number.
int ErrorCode(int number) {
  return static_cast<int>(0x800A0000u | static_cast<unsigned>(number));
}

const QString kErrorSource = QStringLiteral("Winsock");

}  // namespace

int WinsockErrorNumber(QAbstractSocket::SocketError error) {
  switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return 10061;
    case QAbstractSocket::RemoteHostClosedError: return 10054;
    case QAbstractSocket::HostNotFoundError: return 11001;
    case QAbstractSocket::SocketAccessError: return 10013;
    case QAbstractSocket::SocketResourceError: return 10055;
    case QAbstractSocket::SocketTimeoutError: return 10060;
    case QAbstractSocket::NetworkError: return 10051;
    case QAbstractSocket::AddressInUseError: return 10048;
    case QAbstractSocket::SocketAddressNotAvailableError: return 10049;
    case QAbstractSocket::UnsupportedSocketOperationError: return 10045;
    case QAbstractSocket::TemporaryError: return 10035;
    // No Winsock number speaks of TLS: a refused handshake aborts the
    // connection, and the description says why.
    case QAbstractSocket::SslHandshakeFailedError: return 10053;
    default: return 10022;
  }
}

namespace {
// What the socket itself may hold while reading is paused.
constexpr qint64 kPausedReadBuffer = 64 * 1024;
// What the socket takes from the system at a time while reading: it is
// passed on at once, so its buffer stays small and is used again, where
// reading all that waits (megabytes in a flood) takes fresh memory each time.
constexpr qint64 kReadBuffer = 256 * 1024;
}  // namespace

Winsock::Winsock(QObject* parent) : QObject(parent), socket_(nullptr) { MakeSocket(); }

void Winsock::MakeSocket() {
  if (socket_ != nullptr) {
    socket_->disconnect(this);
    socket_->abort();
    socket_->deleteLater();
  }
  if (!tls_) {
    socket_ = new QTcpSocket(this);
    connect(socket_, &QTcpSocket::connected, this, [this] {
      Post([this] { emit Connected(); });
    });
  } else {
    auto* secure = new QSslSocket(this);
    socket_ = secure;
    connect(secure, &QSslSocket::encrypted, this, [this] {
      Post([this] { emit Connected(); });
    });
    connect(secure, &QSslSocket::sslErrors, this, &Winsock::OnSslErrors);
  }
  // Lines go out as they are written: the link paces its own writes, and
  // a confirming PING must not wait for the batch before it to be acked.
  connect(socket_, &QTcpSocket::connected, this,
          [this] { socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1); });
  connect(socket_, &QTcpSocket::readyRead, this, &Winsock::TakeIncoming);
  socket_->setReadBufferSize(readingPaused_ ? kPausedReadBuffer : kReadBuffer);
  connect(socket_, &QTcpSocket::errorOccurred, this, &Winsock::OnSocketError);
}

void Winsock::AddCaCertificates(const QList<QSslCertificate>& certificates) {
  caCertificates_ += certificates;
}

void Winsock::SetClientCertificate(const QSslCertificate& certificate, const QSslKey& key) {
  clientCertificate_ = certificate;
  clientKey_ = key;
}

template <typename Event>
void Winsock::Post(Event event) {
  const unsigned generation = generation_;
  QMetaObject::invokeMethod(
      this,
      [this, generation, event] {
        if (generation == generation_) event();
      },
      Qt::QueuedConnection);
}

namespace {

// TLS 1.3's suites all have forward secrecy; on TLS 1.2 only those whose
// key exchange is ephemeral (ECDHE, DHE) do: a recorded link must stay
// sealed when the server's key leaks later.
QList<QSslCipher> ForwardSecretCiphers(const QList<QSslCipher>& offered) {
  QList<QSslCipher> kept;
  for (const QSslCipher& cipher : offered) {
    const QString name = cipher.name();
    if (name.startsWith(QLatin1String("TLS_")) || name.startsWith(QLatin1String("ECDHE-")) ||
        name.startsWith(QLatin1String("DHE-")))
      kept.append(cipher);
  }
  return kept;
}

}  // namespace

bool Winsock::Connect() {
  if (State() != kClosed) return false;
  // Every attempt is a new connection: nothing of a refused or dropped one
  // (its error, its half-done state) carries over.
  MakeSocket();
  sslFailure_.clear();
  if (!BindLocalPort()) {
    heldState_ = kError;
    ReportError(WinsockErrorNumber(socket_->error()), socket_->errorString());
    return true;
  }
  const QString host = QString::fromStdString(remoteHost_);
  if (auto* secure = qobject_cast<QSslSocket*>(socket_)) {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    if (!caCertificates_.isEmpty()) configuration.addCaCertificates(caCertificates_);
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    configuration.setCiphers(ForwardSecretCiphers(configuration.ciphers()));
    if (!clientCertificate_.isNull()) {
      configuration.setLocalCertificate(clientCertificate_);
      configuration.setPrivateKey(clientKey_);
    }
    secure->setSslConfiguration(configuration);
    secure->connectToHostEncrypted(host, remotePort_);
  } else {
    socket_->connectToHost(host, remotePort_);
  }
  return true;
}

bool Winsock::BindLocalPort() {
  boundInstead_ = 0;
  // A refused bind is reported once, by Connect(), not also as the socket's
  // own error.
  const QSignalBlocker quiet(socket_);
  // Address reuse lets a quick reconnect take the local port again while
  // the last connection from it is still winding down.
  const auto mode = QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint;
  if (socket_->bind(QHostAddress::Any, localPort_, mode)) return true;
  // Another program holds the port (a listener, say): a port of the
  // system's choosing serves as well, where failing would let anyone on the
  // computer keep the bridge off the network.
  if (localPort_ == 0 || socket_->error() != QAbstractSocket::AddressInUseError) return false;
  socket_->abort();
  if (!socket_->bind(QHostAddress::Any, 0, mode)) return false;
  boundInstead_ = socket_->localPort();
  return true;
}

void Winsock::OnSslErrors(const QList<QSslError>& errors) {
  // Nothing is ignored: the handshake fails after this, and the error event
  // carries these reasons.
  QStringList reasons;
  for (const QSslError& error : errors) reasons << error.errorString();
  sslFailure_ = reasons.join(QStringLiteral("; "));
}

void Winsock::Close() {
  ++generation_;
  pending_.clear();
  arrivalPosted_ = false;
  heldState_ = kClosed;
  if (socket_->state() == QAbstractSocket::ConnectedState) socket_->flush();
  socket_->abort();
}

bool Winsock::SendData(std::string_view bytes) {
  if (State() != kConnected) return false;
  const qint64 size = static_cast<qint64>(bytes.size());
  if (socket_->write(bytes.data(), size) != size) return false;
  socket_->flush();
  return true;
}

void Winsock::GetData(std::string& data) {
  ReadIntoPending();
  data.clear();
  pending_.swap(data);
}

void Winsock::ReadIntoPending() {
  const qint64 available = socket_->bytesAvailable();
  if (available <= 0) return;
  const std::size_t held = pending_.size();
  pending_.resize(held + static_cast<std::size_t>(available));
  const qint64 read = socket_->read(pending_.data() + held, available);
  pending_.resize(held + static_cast<std::size_t>(std::max<qint64>(read, 0)));
}

void Winsock::PauseReading(bool paused) {
  readingPaused_ = paused;
  // The socket stops reading from the kernel once its own buffer is full.
  socket_->setReadBufferSize(paused ? kPausedReadBuffer : kReadBuffer);
  if (!paused) TakeIncoming();
}

void Winsock::TakeIncoming() {
  if (readingPaused_) return;
  ReadIntoPending();
  if (arrivalPosted_ || pending_.empty()) return;
  arrivalPosted_ = true;
  Post([this] {
    arrivalPosted_ = false;
    if (!pending_.empty()) emit DataArrival(static_cast<qint64>(pending_.size()));
  });
}

void Winsock::OnSocketError(QAbstractSocket::SocketError error) {
  TakeIncoming();
  if (error == QAbstractSocket::RemoteHostClosedError) {
    if (heldState_ == kClosed) {
      heldState_ = kClosing;
      Post([this] { emit Closed(); });
    }
    return;
  }
  heldState_ = kError;
  QString description = socket_->errorString();
  if (error == QAbstractSocket::SslHandshakeFailedError && !sslFailure_.isEmpty())
    description = QStringLiteral("TLS certificate refused: ") + sslFailure_;
  ReportError(WinsockErrorNumber(error), description);
}

void Winsock::ReportError(int number, const QString& description) {
  Post([this, number, description] {
    emit Error(number, description, ErrorCode(number), kErrorSource);
  });
}

int Winsock::State() const {
  if (heldState_ != kClosed) return heldState_;
  switch (socket_->state()) {
    case QAbstractSocket::UnconnectedState: return kClosed;
    case QAbstractSocket::HostLookupState: return kResolvingHost;
    case QAbstractSocket::ConnectingState: return kConnecting;
    case QAbstractSocket::ConnectedState: {
      // A TLS link is connected once its handshake is done.
      const auto* secure = qobject_cast<const QSslSocket*>(socket_);
      return secure != nullptr && !secure->isEncrypted() ? kConnecting : kConnected;
    }
    case QAbstractSocket::BoundState: return kOpen;
    case QAbstractSocket::ListeningState: return kListening;
    case QAbstractSocket::ClosingState: return kClosing;
  }
  return kClosed;
}

std::string Winsock::LocalHostName() const { return QHostInfo::localHostName().toStdString(); }

std::string Winsock::LocalIP() const {
  const QHostAddress bound = socket_->localAddress();
  if (!bound.isNull() && bound != QHostAddress::Any && bound != QHostAddress::AnyIPv6)
    return DottedText(bound);
  // Idle: the computer's own address, as the control reports it.
  for (const QHostAddress& address : QNetworkInterface::allAddresses())
    if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
      return DottedText(address);
  return "127.0.0.1";
}

int Winsock::LocalPort() const {
  const quint16 bound = socket_->localPort();
  return bound != 0 ? bound : localPort_;
}

std::string Winsock::RemoteHostIP() const { return DottedText(socket_->peerAddress()); }

int Winsock::RemotePort() const { return remotePort_; }

std::int64_t Winsock::SocketHandle() const { return socket_->socketDescriptor(); }

}  // namespace nuvik::link
