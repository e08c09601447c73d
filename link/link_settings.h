// The link's settings in the settings databank, all of them optional: with
// none set, the link is the plain one (the server "Remote host" or the
// default, port 6667, no TLS, nothing answered, no queues).
//
//   "Remote host"     HOST, HOST:PORT, [IPv6]:PORT, or ircs://HOST[:PORT]
//   "Remote port"     1 to 65535; wins over a port written in "Remote host"
//   "Remote TLS"      "Yes" or "No" (default "No")
//   "Remote TLS CA"   a CA certificate file (path text) trusted besides the
//                     system's store
//   "Answer PING"     "Yes": a PING from the server is answered with PONG
//   "Bridge queues"   "Yes": entries of the interface file "IRC interface"
//                     are sent to the server while connected
//   "Register lines"  raw IRC lines sent on every connect, before the queue;
//                     several lines are separated by LF (or the two
//                     characters "\n")
//   "Deliver to"      with "Bridge queues" on: the application whose
//                     interface file receives every line from the server
//   "SASL user"       log in to this account with SASL PLAIN at connect
//   "SASL password file"  a file (path text) whose first line is the
//                     password; it must be the user's own and readable by
//                     no one else
//   "TLS client certificate"  a PEM file (path text) with the certificate
//                     and its private key, presented on the TLS link, under
//                     the same rule; without "SASL user", SASL EXTERNAL
//   "Nick"            the bridge's own nick: it sends NICK and USER itself
//   "Real name"       with "Nick": the real name of its USER line (default:
//                     the nick)
//
// While bridging ("Bridge queues" or "Deliver to" on, or an account set), also:
//   "Send burst"      lines sent at once before pacing starts (default 5)
//   "Send interval"   milliseconds per line after the burst (default 2000;
//                     0 turns pacing off)
//   "Idle ping"       seconds without arrivals before the bridge pings the
//                     server (default 120; 0 never)
//   "Rejoin delay"    seconds before joining again a channel of "Register
//                     lines" after a kick (default 5; 0 never)
//
// A server given on the command line wins over the settings' server (host
// and port); without a scheme it keeps the TLS of the settings (and, with no
// port written, the port that goes with it), so "--server host:port" never
// drops TLS unsaid. An explicit "irc://" turns TLS off for the run, and the
// link says so. The settings are read with the databank log switch
// off, so that reading them leaves no trace in "Database_IO.log".
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "link/server_address.h"

namespace nuvik::link {

struct LinkSettings {
  ServerAddress server;
  std::string tlsCaFile;
  // "irc://" on the command line over "Remote TLS" = Yes.
  bool tlsOffForRun = false;
  // Lines for the log that warn and go on (a settings databank with a
  // password that others can read).
  std::vector<std::string> warnings;
  bool answerPing = false;
  bool bridgeQueues = false;
  std::vector<std::string> registerLines;  // without line ends
  std::string deliverTo;
  int sendBurst = 5;
  int sendIntervalMs = 2000;
  int idlePingSeconds = 120;
  int rejoinDelaySeconds = 5;
  // The bridge's account (account.h): texts as set, the files unread.
  std::string saslUser;
  std::string saslPasswordFile;
  std::string tlsClientCertificate;
  std::string nick;
  std::string realName;
  // Settings that could not be used, one text each for the log.
  std::vector<std::string> problems;
};

// The link bridges (registers before anything else, paces, keeps alive)
// while either direction of the queues is on, and for an account, which
// logs in before anything else is sent.
bool Bridging(const LinkSettings& settings);
// Any account setting is given ("SASL user", "SASL password file", "TLS
// client certificate", "Nick").
bool HasAccount(const LinkSettings& settings);

LinkSettings ReadLinkSettings(const std::string& settingsFile,
                              const std::optional<ServerAddress>& commandLineServer);

// Query with the databank log switch off for the one call: for settings
// the family's start-up lines never read.
std::string QuietQuery(const std::string& databank, const std::string& key);
// "Yes" in any case, blanks around it allowed; anything else is no.
bool IsYes(const std::string& value);
// The lines of a "Register lines" value: split at LF and at the text "\n",
// a CR before a split dropped, empty lines left out.
std::vector<std::string> SplitRegisterLines(const std::string& value);

}  // namespace nuvik::link
