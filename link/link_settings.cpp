/*
 * Reads the link's settings from the settings databank into one LinkSettings, fetching every key
 * through QuietQuery so none of the reads reaches the databank log. ReadLinkSettings first settles
 * the server, either from the command line with its gaps filled from the settings or from the
 * settings alone. It then reads the flags, the register lines, the paced numbers and the account
 * texts. A value that cannot be used goes into `problems` and the struct's default stays in place.
 * A readable databank whose register lines hold a password adds one line to `warnings`.
 */
#include "link/link_settings.h"

#include <algorithm>
#include <charconv>

#include "data/data.h"
#include "host/host.h"
#include "host/paths.h"
#include "host/state.h"
#include "host/text.h"
#include "link/log_mask.h"
#include "link/log_switch.h"

namespace nuvik::link {

std::string QuietQuery(const std::string& databank, const std::string& key) {
  // The switch is put back when `quiet` goes out of scope, which happens after Query has produced
  // its result, and also if Query throws.
  LogSwitchOff quiet(Shared().DatabankLogOn);
  return Query(databank, key);
}

namespace {

// TLS as the settings ask for it: "Remote TLS" = Yes, or an "ircs://" host.
bool TlsFromSettings(const std::string& settingsFile, const std::optional<ServerText>& host) {
  // Either source alone turns TLS on. A host text that does not parse passes nullopt, so only
  // "Remote TLS" counts for it.
  return (host && host->tls) || IsYes(QuietQuery(settingsFile, "Remote TLS"));
}

// The command line's server; what its text left out comes from the settings.
ServerAddress CommandLineServer(const std::string& settingsFile, const ServerAddress& given,
                                bool* tlsOffForRun) {
  ServerAddress server = given;
  // The settings' host is read here only for its scheme, because the command line's host and port
  // replace it.
  const bool settingsTls =
      TlsFromSettings(settingsFile, ParseServerText(QuietQuery(settingsFile, "Remote host")));
  // Without a scheme, TLS follows the settings, and an unwritten port becomes the one that matches
  // it. For example, "h" with "Remote TLS" = Yes gets kIrcTlsPort. With a scheme, the given TLS
  // stands, and `tlsOffForRun` is set only when the settings want TLS and the scheme gives none.
  if (!given.schemeGiven) {
    server.tls = settingsTls;
    if (!given.portGiven) server.port = server.tls ? kIrcTlsPort : kIrcPort;
  } else {
    *tlsOffForRun = settingsTls && !given.tls;
  }
  return server;
}

ServerAddress ServerFromSettings(const std::string& settingsFile,
                                 std::vector<std::string>& problems) {
  // These defaults remain when "Remote host" is empty.
  ServerAddress server{kDefaultRemoteHost, kIrcPort, false};
  std::optional<std::uint16_t> port;
  const std::string host = QuietQuery(settingsFile, "Remote host");
  const std::optional<ServerText> parsed = ParseServerText(host);
  if (!host.empty()) {
    if (parsed) {
      server.host = parsed->host;
      port = parsed->port;
    } else {
      // Taken as the host name: the first connect then reports it.
      server.host = host;
    }
  }
  // Decided from `parsed` even when the text did not parse, and then only "Remote TLS" can turn it
  // on.
  server.tls = TlsFromSettings(settingsFile, parsed);
  const std::string portText = QuietQuery(settingsFile, "Remote port");
  // A valid "Remote port" replaces a port parsed from the host. An invalid one is reported, and
  // the host's own port, if any, is still used.
  if (!portText.empty()) {
    if (const std::optional<std::uint16_t> setPort = ParsePort(portText))
      port = setPort;
    else
      problems.push_back("Setting \"Remote port\" = [" + portText +
                         "] is not a port from 1 to 65535; not used");
  }
  server.port = port.value_or(server.tls ? kIrcTlsPort : kIrcPort);
  return server;
}

// A whole number from `least` up, or the default when the setting is
// missing; anything else is said and not used.
int NumberSetting(const std::string& settingsFile, const std::string& key, int fallback,
                  int least, std::vector<std::string>& problems) {
  // Trim lets blanks around the number pass. from_chars fails on a leading '+' and on overflow,
  // and `stop == end` rejects trailing text such as "12ms". For example, "Send burst" = "0" is
  // below `least` = 1, so a problem is recorded and the fallback is returned.
  const std::string text = Trim(QuietQuery(settingsFile, key));
  if (text.empty()) return fallback;
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error == std::errc() && stop == end && value >= least) return value;
  problems.push_back("Setting \"" + key + "\" = [" + text + "] is not a whole number from " +
                     std::to_string(least) + " up; not used");
  return fallback;
}

// Files made by earlier versions were readable by all: a settings databank
// whose register lines hold a password and that group or others can read
// is named, with the fix; "" when there is nothing to say.
std::string ExposedSettingsWarning(const std::string& settingsFile, const std::vector<std::string>& registerLines) {
  // A line counts as holding a password when masking changes it.
  const bool holdsPassword = std::any_of(registerLines.begin(), registerLines.end(),
                                         [](const std::string& line) { return MaskSecrets(line) != line; });
  if (!holdsPassword) return "";
  const std::string path = ResolveDatabankPath(settingsFile);
  const std::optional<FileStatus> status = CurrentHost().Status(path);
  // No status means no warning.
  if (!status || (status->mode & 0044) == 0) return "";
  const std::string native = NativePath(path);
  return "Settings [" + native + "] can be read by others; chmod 600 [" + native + "]";
}

}  // namespace

bool Bridging(const LinkSettings& settings) {
  // Here `deliverTo` counts only if it has more than blanks, while the flag must be exactly "Yes".
  return settings.bridgeQueues || !Trim(settings.deliverTo).empty() || HasAccount(settings);
}

bool HasAccount(const LinkSettings& settings) {
  // "Real name" is left out: on its own it makes no account.
  for (const std::string* value : {&settings.saslUser, &settings.saslPasswordFile,
                                   &settings.tlsClientCertificate, &settings.nick})
    if (!Trim(*value).empty()) return true;
  return false;
}

bool IsYes(const std::string& value) { return UpperCase(Trim(value)) == "YES"; }

// For example, "NICK a\\nUSER b\r\n" gives ["NICK a", "USER b"]. A backslash not followed by 'n'
// is kept. Kept lines are not trimmed, and only a CR just before a split is removed.
std::vector<std::string> SplitRegisterLines(const std::string& value) {
  std::vector<std::string> lines;
  std::string line;
  const auto finish = [&] {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!Trim(line).empty()) lines.push_back(line);
    line.clear();
  };
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\n') {
      finish();
    } else if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == 'n') {
      finish();
      ++i;
    } else {
      line += value[i];
    }
  }
  finish();
  return lines;
}

LinkSettings ReadLinkSettings(const std::string& settingsFile,
                              const std::optional<ServerAddress>& commandLineServer) {
  LinkSettings settings;
  // `tlsOffForRun` can only be set on the command-line path, and `problems` is only added to on
  // the settings path.
  settings.server = commandLineServer
                        ? CommandLineServer(settingsFile, *commandLineServer, &settings.tlsOffForRun)
                        : ServerFromSettings(settingsFile, settings.problems);
  settings.tlsCaFile = QuietQuery(settingsFile, "Remote TLS CA");
  settings.answerPing = IsYes(QuietQuery(settingsFile, "Answer PING"));
  settings.bridgeQueues = IsYes(QuietQuery(settingsFile, "Bridge queues"));
  settings.registerLines = SplitRegisterLines(QuietQuery(settingsFile, "Register lines"));
  // The warning must come after `registerLines` is filled, since it judges those lines.
  if (std::string exposed = ExposedSettingsWarning(settingsFile, settings.registerLines); !exposed.empty())
    settings.warnings.push_back(exposed);
  settings.deliverTo = QuietQuery(settingsFile, "Deliver to");
  std::vector<std::string>& problems = settings.problems;
  // Each fallback is the struct's initial value, so an absent or rejected setting keeps that
  // default.
  settings.sendBurst = NumberSetting(settingsFile, "Send burst", settings.sendBurst, 1, problems);
  settings.sendIntervalMs =
      NumberSetting(settingsFile, "Send interval", settings.sendIntervalMs, 0, problems);
  settings.idlePingSeconds =
      NumberSetting(settingsFile, "Idle ping", settings.idlePingSeconds, 0, problems);
  settings.rejoinDelaySeconds =
      NumberSetting(settingsFile, "Rejoin delay", settings.rejoinDelaySeconds, 0, problems);
  settings.saslUser = QuietQuery(settingsFile, "SASL user");
  settings.saslPasswordFile = QuietQuery(settingsFile, "SASL password file");
  settings.tlsClientCertificate = QuietQuery(settingsFile, "TLS client certificate");
  settings.nick = QuietQuery(settingsFile, "Nick");
  settings.realName = QuietQuery(settingsFile, "Real name");
  return settings;
}

}  // namespace nuvik::link
