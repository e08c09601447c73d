#include "link/queue_bridge.h"

#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <cctype>
#include <optional>
#include <utility>

#include "data/data.h"
#include "file/file.h"
#include "host/host.h"
#include "host/log.h"
#include "host/paths.h"
#include "host/state.h"
#include "host/text.h"
#include "link/bridge.h"
#include "link/log_mask.h"
#include "link/log_switch.h"
#include "link/registration.h"

namespace nuvik::link {

namespace {

void LogInterfaceUse(const std::string& message) {
  ModuleLog(ModuleLogName::Interface, message);
}

void Log(const std::string& message) {
  IgnoreBestEffort(WriteLog(kApplicationName, message), "a log line that cannot be written");
}

// A text of nothing but line ends and blanks: no IRC line to send.
bool HoldsNoLine(const std::string& text) {
  return text.find_first_not_of("\r\n ") == std::string::npos;
}

// The IRC lines of an entry's text, without their line ends.
std::vector<std::string> EntryLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.pop_back();
    if (!line.empty()) lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

// A numeric error: 400 to 599.
bool IsRefusal(std::string_view command) {
  return command.size() == 3 && (command[0] == '4' || command[0] == '5') &&
         std::isdigit(static_cast<unsigned char>(command[1])) &&
         std::isdigit(static_cast<unsigned char>(command[2]));
}

}  // namespace

Result InterfaceFileOf(const std::string& application, std::string* path) {
  LogSwitchOff quiet(Shared().DatabankLogOn);
  const std::string key = application + " interface";
  std::string registered = Query(kFileLoc, key);
  if (registered.empty()) {
    registered = CurrentHost().RunDirectory() + "\\" + Trim(application) + ".interface.POF";
    // Unregistered, the file would be one its reader never looks at.
    if (Result set = Set(kFileLoc, key, registered); !set)
      return set.During("registering " + key + " in " + kFileLoc);
  }
  *path = ResolveInterfacePath(registered);
  return Result();
}

QueueBridge::QueueBridge(Send send, QObject* parent)
    : QObject(parent), send_(std::move(send)) {
  fallback_.setInterval(kFallbackIntervalMs);
  connect(&fallback_, &QTimer::timeout, this, &QueueBridge::LookForMissedEntries);
  connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &QueueBridge::ScheduleDrain);
  connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &QueueBridge::ScheduleDrain);
  removalRetry_.setSingleShot(true);
  connect(&removalRetry_, &QTimer::timeout, this, &QueueBridge::RetryRemoval);
}

Result QueueBridge::Start() {
  Result found = InterfaceFileOf(kApplicationName, &path_);
  Watch();
  return found;
}

void QueueBridge::SetConnected(bool connected) {
  if (!connected && !token_.empty()) LinkLost();
  connected_ = connected;
  if (!connected_) {
    fallback_.stop();
    return;
  }
  fallback_.start();
  ScheduleDrain();
}

// Watches the file itself while it exists (a removal puts a new file in its
// place, so the watch is renewed after each), else its folder, to see it
// come.
void QueueBridge::Watch() {
  if (path_.empty()) return;
  const QString file = QString::fromStdString(NativePath(path_));
  const QString folder = QFileInfo(file).absolutePath();
  if (!watcher_.files().isEmpty()) watcher_.removePaths(watcher_.files());
  if (CurrentHost().Length(path_)) {
    if (!watcher_.directories().isEmpty()) watcher_.removePaths(watcher_.directories());
    watcher_.addPath(file);
  } else if (!watcher_.directories().contains(folder)) {
    watcher_.addPath(folder);
  }
}

void QueueBridge::ScheduleDrain() {
  if (drainScheduled_ || !connected_) return;
  drainScheduled_ = true;
  QMetaObject::invokeMethod(this, &QueueBridge::Drain, Qt::QueuedConnection);
}

// An empty queue has nothing to send, so an idle bridge only asks the
// file's length here; a drain renews the watch, which costs more. An entry
// a stale watch misses is found at the next look.
void QueueBridge::LookForMissedEntries() {
  if (path_.empty()) return;
  const auto length = CurrentHost().Length(path_);
  if (length && *length == 0) return;  // one that cannot be asked is drained, to say why
  ScheduleDrain();
}

void QueueBridge::Drain() {
  drainScheduled_ = false;
  // One batch unconfirmed at a time, and none while a confirmed one still
  // waits for its removal.
  if (!connected_ || path_.empty() || !token_.empty() || removalDue_ > 0) return;
  const bool more = SendBatch();
  Watch();
  if (more) ScheduleDrain();
}

bool QueueBridge::HoldTopEntries() {
  std::vector<std::string> texts;
  const auto readTop = [&](std::size_t count) {
    LogSwitchOff quiet(Shared().InterfaceLogOn);
    Result read = ReadTopEntries(path_, count, &texts);
    if (!read)
      LogInterfaceUse("Could not read " + path_ + ": " + read.Reason() +
                      "; its entries stay in place");
    return read;
  };
  if (!held_.empty()) {
    if (!readTop(held_.size())) return false;
    if (texts.size() == held_.size() &&
        std::equal(texts.begin(), texts.end(), held_.begin(),
                   [](const std::string& text, const Entry& entry) { return text == entry.text; }))
      return true;
    // Someone else took them: what is on top now is a new batch.
    held_.clear();
    oneByOne_ = false;
    drops_ = 0;
  }
  if (!readTop(kEntriesPerRead)) return false;
  // Whole entries up to the batch's size; the first goes even when larger.
  std::size_t bytes = 0;
  for (std::string& text : texts) {
    if (!held_.empty() && bytes + text.size() > kMaxBatchBytes) break;
    bytes += text.size();
    held_.push_back({std::move(text)});
  }
  return true;
}

bool QueueBridge::SendBatch() {
  if (CurrentHost().Length(path_).value_or(0) == 0) {
    held_.clear();
    return false;
  }
  if (!HoldTopEntries() || held_.empty()) return false;
  const std::size_t count = oneByOne_ ? 1 : held_.size();
  // What "CFP_use.log" would get for each read: written in one go, sharing
  // the stamp of the one read.
  const bool logReads = ModuleLogOn(ModuleLogName::Interface);
  const std::string stamp = logReads ? LogStamp() : "";
  const std::string readStart =
      "Read (" + path_ + "," + NumberText(CurrentHost().FreeFileNumber()) + "): [";
  std::vector<std::string> readLines;
  std::vector<std::string> sends;
  std::vector<std::string> logged;  // each send as the logs show it
  for (std::size_t i = 0; i < count; ++i) {
    const Entry& entry = held_[i];
    if (entry.text.empty()) continue;
    std::string masked = MaskSecrets(entry.text);
    if (logReads) {
      std::string& line = readLines.emplace_back();
      line.reserve(stamp.size() + readStart.size() + masked.size() + 1);
      line.append(stamp).append(readStart).append(masked).append("]");
    }
    if (entry.refused || HoldsNoLine(entry.text)) continue;
    sends.push_back(entry.text);
    logged.push_back(std::move(masked));
  }
  if (sends.empty()) {
    // Nothing for the server (no text, or refused): removed unsent.
    ModuleLogLines(ModuleLogName::Interface, readLines);
    if (Result removed = RemoveHeld(count, false); !removed) {
      RemovalFailed(count, removed);
      return false;
    }
    return true;
  }
  const std::string token = kTokenPrefix + std::to_string(++batches_);
  sends.push_back("PING :" + token + "\r\n");
  logged.push_back(sends.back());
  if (!send_(sends, logged)) return false;  // the link is going: sent after the next welcome
  ModuleLogLines(ModuleLogName::Interface, readLines);
  token_ = token;
  inFlight_ = count;
  return false;
}

bool QueueBridge::OnServerLine(std::string_view line) {
  if (token_.empty()) return false;
  // Only the confirmation and refusals concern the batch in flight.
  if (!HasCommand(line, {"PONG"}) && !IsRefusal(CommandWord(line))) return false;
  const IrcMessage message = ParseIrcMessage(line);
  if (message.command == "PONG") {
    if (message.params.empty() || message.params.back() != token_) return false;
    Confirm();
    return true;
  }
  if (IsRefusal(message.command) && message.params.size() >= 2)
    Refuse(line, UpperCase(message.params[1]));
  return false;
}

void QueueBridge::Confirm() {
  token_.clear();
  drops_ = 0;
  const std::size_t count = std::exchange(inFlight_, 0);
  if (Result removed = RemoveHeld(count, false); !removed) {
    RemovalFailed(count, removed);
    return;
  }
  ScheduleDrain();
}

// The numeric names the target (or, for 421 and 461, the command) of the
// line it answers; the server answers in order, so it is the first entry
// of the batch not yet refused that has such a line.
void QueueBridge::Refuse(std::string_view reply, const std::string& subject) {
  for (std::size_t i = 0; i < inFlight_; ++i) {
    Entry& entry = held_[i];
    if (entry.refused) continue;
    for (const std::string& line : EntryLines(entry.text)) {
      const IrcMessage sent = ParseIrcMessage(line);
      if (sent.command != subject &&
          (sent.params.empty() || UpperCase(sent.params.front()) != subject))
        continue;
      entry.refused = true;
      Log("Refused by the server: [" + MaskSecrets(line) + "] [" + MaskSecrets(reply) + "]");
      return;
    }
  }
}

void QueueBridge::LinkLost() {
  token_.clear();
  const std::size_t count = std::exchange(inFlight_, 0);
  if (++drops_ < kDropsToSplit) return;
  drops_ = 0;
  if (count > 1) {
    oneByOne_ = true;
    return;
  }
  SetAsideFirst();
}

void QueueBridge::SetAsideFirst() {
  const std::string& text = held_.front().text;
  const std::string entry = text.ends_with(kLineEnd) ? text.substr(0, text.size() - 2) : text;
  Result written;
  {
    // The family's write line would show the text unmasked; IRC.log tells.
    LogSwitchOff quiet(Shared().InterfaceLogOn);
    written = WriteEntry(AsidePath(), entry);
  }
  if (!written) {
    Log("Could not set aside [" + MaskSecrets(entry) + "] in " + AsidePath() + ": " +
        written.Reason() + "; it stays in the queue");
    return;
  }
  Log("Set aside after 3 dropped links: [" + MaskSecrets(entry) + "]");
  if (Result removed = RemoveHeld(1, false); !removed) RemovalFailed(1, removed);
}

Result QueueBridge::RemoveHeld(std::size_t count, bool quiet) {
  std::vector<std::string> texts;
  Result done;
  {
    LogSwitchOff quietRead(Shared().InterfaceLogOn);
    done = ReadTopEntries(path_, count, &texts);
  }
  if (!done) return done;
  // Only the entries that are still the ones sent; the rest are not ours.
  std::size_t same = 0;
  while (same < texts.size() && same < count && texts[same] == held_[same].text) ++same;
  if (same > 0) {
    std::optional<LogSwitchOff> quietRemoval;
    if (quiet) quietRemoval.emplace(Shared().InterfaceLogOn);
    done = DeleteTopEntries(path_, same);
    if (!done) return done;
  }
  held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(count));
  if (held_.empty()) oneByOne_ = false;
  return done;
}

void QueueBridge::RemovalFailed(std::size_t count, const Result& failure) {
  removalDue_ = count;
  if (removalFailures_.insert(failure.Reason()).second)
    LogInterfaceUse("Could not remove " + std::to_string(count) + " delivered entries from " +
                    path_ + ": " + failure.Reason() + "; trying again, without sending them again");
  removalRetry_.start(retryMs_);
  retryMs_ = std::min(2 * retryMs_, kLastRetryMs);
}

void QueueBridge::RetryRemoval() {
  ++retries_;
  // Each try would log the module's failure line again: the tries are
  // quiet, and this says how it ended.
  if (Result removed = RemoveHeld(removalDue_, true); !removed) {
    RemovalFailed(removalDue_, removed);
    return;
  }
  LogInterfaceUse("Removed " + std::to_string(removalDue_) + " delivered entries from " + path_ +
                  " after " + std::to_string(retries_) + " more tries");
  removalDue_ = 0;
  retries_ = 0;
  retryMs_ = kFirstRetryMs;
  removalFailures_.clear();
  ScheduleDrain();
}

}  // namespace nuvik::link
