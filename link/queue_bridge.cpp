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
  if (Shared().InterfaceLogOn) WriteLog("CFP_use.log", message);
}

enum class TopState { Empty, NoText, Unreadable };

// What stands at the top of a file whose top entry read as "": nothing, an
// entry without text lines (a separator followed by a separator or the
// end), or something that could not be read.
TopState LookAtTop(const std::string& path) {
  Host& host = CurrentHost();
  OpenedFile file;
  if (!file.Open(path, OpenMode::Read)) {
    return host.Length(path).value_or(0) == 0 ? TopState::Empty : TopState::Unreadable;
  }
  std::string first;
  if (!host.ReadLine(file.Number(), &first)) return TopState::Empty;
  std::string second;
  if (first.starts_with("---") &&
      (!host.ReadLine(file.Number(), &second) || second.starts_with("---")))
    return TopState::NoText;
  return TopState::Unreadable;
}

// A text of nothing but line ends and blanks: no IRC line to send.
bool HoldsNoLine(const std::string& text) {
  return text.find_first_not_of("\r\n ") == std::string::npos;
}

}  // namespace

std::string InterfaceFileOf(const std::string& application) {
  LogSwitchOff quiet(Shared().DatabankLogOn);
  const std::string key = application + " interface";
  std::string path = Query(kFileLoc, key);
  if (path.empty()) {
    path = CurrentHost().RunDirectory() + "\\" + Trim(application) + ".interface.POF";
    Set(kFileLoc, key, path);
  }
  return ResolveInterfacePath(path);
}

QueueBridge::QueueBridge(std::function<bool(const std::string&)> send, QObject* parent)
    : QObject(parent), send_(std::move(send)) {
  fallback_.setInterval(kFallbackIntervalMs);
  connect(&fallback_, &QTimer::timeout, this, &QueueBridge::ScheduleDrain);
  connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &QueueBridge::ScheduleDrain);
  connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &QueueBridge::ScheduleDrain);
}

void QueueBridge::Start() {
  path_ = InterfaceFileOf(kApplicationName);
  Watch();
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
  Host& host = CurrentHost();
  int taken = 0;
  bool stuck = false;
  while (connected_ && taken < kEntriesPerTurn && host.Length(path_).value_or(0) > 0) {
    if (!SendTopEntry()) {
      stuck = true;  // the timer tries again
      break;
    }
    ++taken;
  }
  Watch();
  // More entries (or one that came before the watch was renewed): on in
  // the next turn, after the events that wait.
  if (!stuck && connected_ && host.Length(path_).value_or(0) > 0) ScheduleDrain();
}

bool QueueBridge::SendTopEntry() {
  const int number = CurrentHost().FreeFileNumber();
  std::string text;
  {
    LogSwitchOff quiet(Shared().InterfaceLogOn);
    text = ReadTopEntry(path_);
  }
  if (text.empty()) {
    switch (LookAtTop(path_)) {
      case TopState::Empty: return false;
      case TopState::Unreadable:
        LogInterfaceUse("Could not read " + path_ + "; its entries stay in place");
        return false;
      case TopState::NoText: break;
    }
  } else {
    LogInterfaceUse("Read (" + path_ + "," + NumberText(number) + "): [" + MaskSecrets(text) +
                    "]");
    // The entry stays in the file until it is on its way.
    if (!HoldsNoLine(text) && !send_(text)) return false;
  }
  const std::optional<FileStatus> before = CurrentHost().Status(path_);
  DeleteTopEntry(path_);  // its log line holds no text
  // A removal puts a new file in the place of the old; one that failed
  // leaves the old file, the entry on top: sending it again at once would
  // repeat it without end.
  const std::optional<FileStatus> after = CurrentHost().Status(path_);
  return before && after && (before->inode != after->inode || before->device != after->device);
}

void QueueBridge::Deliver(const std::vector<std::string>& lines, const std::string& source) {
  if (deliverTo_.empty() || lines.empty()) return;
  const std::string path = InterfaceFileOf(deliverTo_);
  Host& host = CurrentHost();
  for (const std::string& line : lines) {
    const std::string entry = AddSourceHeader(source, line);
    if (Trim(line).empty() || entry.empty()) continue;
    const int number = host.FreeFileNumber();
    const std::string fraction = SecondFraction(host.Now().clock);
    {
      LogSwitchOff quiet(Shared().InterfaceLogOn);
      WriteEntry(path, entry);
    }
    const LocalTime now = host.Now();
    LogInterfaceUse("Wrote down (" + path + "," + NumberText(number) + "):" +
                    std::string(kLineEnd) + " --- Entry by CFP Default on " + DateText(now) + " " +
                    TimeText(now) + fraction + "| " + MaskSecrets(entry));
  }
}

}  // namespace nuvik::link
