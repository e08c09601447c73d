#include "link/queue_bridge.h"

#include <QFileInfo>
#include <QString>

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

namespace nuvik::link {

namespace {

void LogInterfaceUse(const std::string& message) {
  ModuleLog(ModuleLogName::Interface, message);
}

// A text of nothing but line ends and blanks: no IRC line to send.
bool HoldsNoLine(const std::string& text) {
  return text.find_first_not_of("\r\n ") == std::string::npos;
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
  connect(&fallback_, &QTimer::timeout, this, &QueueBridge::ScheduleDrain);
  connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &QueueBridge::ScheduleDrain);
  connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &QueueBridge::ScheduleDrain);
}

Result QueueBridge::Start() {
  Result found = InterfaceFileOf(kApplicationName, &path_);
  Watch();
  return found;
}

void QueueBridge::SetConnected(bool connected) {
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

void QueueBridge::Drain() {
  drainScheduled_ = false;
  if (!connected_ || path_.empty()) return;
  const bool sentAll = SendTopEntries();
  Watch();
  // More entries (or one that came before the watch was renewed): on in
  // the next turn, after the events that wait. After a failure the timer
  // tries again.
  if (sentAll && connected_ && CurrentHost().Length(path_).value_or(0) > 0) ScheduleDrain();
}

bool QueueBridge::SendTopEntries() {
  if (CurrentHost().Length(path_).value_or(0) == 0) return true;
  const int number = CurrentHost().FreeFileNumber();
  std::vector<std::string> texts;
  Result read;
  {
    LogSwitchOff quiet(Shared().InterfaceLogOn);
    read = ReadTopEntries(path_, kEntriesPerTurn, &texts);
  }
  if (!read) {
    LogInterfaceUse("Could not read " + path_ + ": " + read.Reason() +
                    "; its entries stay in place");
    return false;
  }
  // Each entry stays in the file until it is on its way; an entry without
  // text goes unsent. The lines "CFP_use.log" would get for each read are
  // written in one go, before the removal's lines, and they share the
  // stamp of the one read.
  const bool logReads = ModuleLogOn(ModuleLogName::Interface);
  const std::string stamp = logReads ? LogStamp() : "";
  const std::string readStart = "Read (" + path_ + "," + NumberText(number) + "): [";
  std::vector<std::string> readLines;
  std::vector<std::string> sends;
  std::vector<std::string> logged;  // each send as the logs show it
  std::size_t firstSend = texts.size();
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string& text = texts[i];
    if (text.empty()) continue;
    std::string masked = MaskSecrets(text);
    if (logReads) {
      std::string& line = readLines.emplace_back();
      line.reserve(stamp.size() + readStart.size() + masked.size() + 1);
      line.append(stamp).append(readStart).append(masked).append("]");
    }
    if (HoldsNoLine(text)) continue;
    if (sends.empty()) firstSend = i;
    sends.push_back(text);
    logged.push_back(std::move(masked));
  }
  // Nothing goes when the send fails: what stays logged as read is what one
  // read after another would have read, up to the first that could not go.
  const bool sent = sends.empty() || send_(sends, logged);
  std::size_t done = texts.size();
  if (!sent) {
    done = firstSend;
    std::size_t keep = 0;
    for (std::size_t i = 0; i <= firstSend; ++i)
      if (!texts[i].empty()) ++keep;
    readLines.resize(keep);
  }
  ModuleLogLines(ModuleLogName::Interface, readLines);
  // A removal that failed leaves the entries on top: sending them again at
  // once would repeat them without end, so the timer tries again later.
  if (done > 0 && !DeleteTopEntries(path_, done)) return false;
  return sent;
}

void QueueBridge::Deliver(const std::vector<std::string>& lines, const std::string& source) {
  if (deliverTo_.empty() || lines.empty()) return;
  std::string path;
  if (Result found = InterfaceFileOf(deliverTo_, &path); !found) {
    LogInterfaceUse("Could not deliver " + std::to_string(lines.size()) + " line(s) to " +
                    deliverTo_ + ": " + found.Reason());
    return;
  }
  Host& host = CurrentHost();
  for (const std::string& line : lines) {
    const std::string entry = AddSourceHeader(source, line);
    if (Trim(line).empty() || entry.empty()) continue;
    const int number = host.FreeFileNumber();
    const std::string fraction = SecondFraction(host.Now().clock);
    Result written;
    {
      LogSwitchOff quiet(Shared().InterfaceLogOn);
      written = WriteEntry(path, entry);
    }
    const LocalTime now = host.Now();
    LogInterfaceUse((written ? "Wrote down (" : "Could not write down, entry lost (") + path +
                    "," + NumberText(number) + "):" +
                    std::string(kLineEnd) + " --- Entry by CFP Default on " + DateText(now) + " " +
                    TimeText(now) + fraction + "| " + MaskSecrets(entry));
  }
}

}  // namespace nuvik::link
