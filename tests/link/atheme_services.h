// Atheme services for the tests, linked to a test InspIRCd as a server of
// its network: NickServ (accounts, certificate fingerprints) and SaslServ
// (PLAIN, EXTERNAL), so that logins meet a real account database. The
// services keep their database in a folder of their own.
//
//   InspircdConfig()  what the InspIRCd configuration needs (a server port
//                     for the services, the link, SASL handed to them, and a
//                     TLS port that asks for client certificates)
//   Start()           starts atheme-services and waits until the network
//                     knows NickServ
#pragma once

#include <QProcess>
#include <QTemporaryDir>

#include <cstdint>
#include <string>

namespace nuvik::link::testing {

class AthemeServices {
 public:
  static constexpr const char* kServerName = "services.nuvik.test";

  AthemeServices() = default;
  ~AthemeServices();
  AthemeServices(const AthemeServices&) = delete;
  AthemeServices& operator=(const AthemeServices&) = delete;

  // The atheme-services program, "" when it is not installed.
  static std::string FindProgram();

  // InspIRCd configuration that takes the services on `serversPort` and
  // hands SASL to them; with a certificate and key, also a TLS client port
  // `tlsPort` that asks clients for their certificate (SHA-256 fingerprint).
  std::string InspircdConfig(std::uint16_t serversPort, std::uint16_t tlsPort,
                             const std::string& certificateFile,
                             const std::string& keyFile) const;
  // Starts the services linked to the InspIRCd on `serversPort` and waits
  // until a client on `clientPort` sees NickServ. False with a reason.
  bool Start(std::string* error, std::uint16_t serversPort, std::uint16_t clientPort);
  void Stop();
  std::string Log() const;

 private:
  QTemporaryDir folder_;
  QProcess process_;
  std::string linkPassword_ = "nuvik-test-link";
};

}  // namespace nuvik::link::testing
