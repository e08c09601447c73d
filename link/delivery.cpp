#include "link/delivery.h"

#include "file/file.h"
#include "host/log.h"
#include "host/text.h"
#include "link/bridge.h"
#include "link/irc_lines.h"
#include "link/log_mask.h"
#include "link/queue_bridge.h"

namespace nuvik::link {

namespace {

void Log(const std::string& message) {
  IgnoreBestEffort(WriteLog(kApplicationName, message), "the link's own log");
}

// Readers take a line that begins so for the start of the next entry.
constexpr std::string_view kSeparatorStart = "---";

}  // namespace

Delivery::Delivery(std::string application, QObject* parent, int retryMs)
    : QObject(parent), application_(std::move(application)) {
  retry_.setSingleShot(true);
  retry_.setInterval(retryMs);
  connect(&retry_, &QTimer::timeout, this, &Delivery::WriteHeld);
}

void Delivery::Deliver(const std::vector<std::string>& lines, const std::vector<std::size_t>& cut,
                       const std::string& source) {
  std::size_t nextCut = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (nextCut < cut.size() && cut[nextCut] == i) {
      ++nextCut;
      Log("Line cut at " + std::to_string(LineAssembler::kMaxLine) + " bytes for delivery");
    }
    if (line.starts_with(kSeparatorStart)) {
      Log("Not delivered, not an IRC line: [" + MaskSecrets(line) + "]");
      continue;
    }
    std::string entry = AddSourceHeader(source, line);
    if (entry.empty()) continue;  // a blank line
    heldBytes_ += entry.size();
    held_.push_back(std::move(entry));
  }
  // Behind entries that wait for a retry, new ones wait too: order is kept.
  if (!held_.empty() && !retry_.isActive()) WriteHeld();
  if (heldBytes_ > kMaxHeldBytes && !readingPaused_) {
    readingPaused_ = true;
    emit ReadingPaused(true);
  }
}

void Delivery::WriteHeld() {
  if (held_.empty()) return;
  if (path_.empty()) {
    if (Result found = InterfaceFileOf(application_, &path_); !found) {
      path_.clear();
      Pause(found.Reason());
      return;
    }
  }
  EntriesAppended appended;
  if (Result written = WriteEntries(path_, held_, &appended); !written) {
    Pause(written.Reason());
    return;
  }
  if (paused_) {
    paused_ = false;
    Log("Deliver to [" + application_ + "] resumed");
  }
  if (ModuleLogOn(ModuleLogName::Interface)) {
    // The lines WriteEntry would log for each, masked, in one append.
    const std::string stamp = LogStamp();
    const std::string start = stamp + "Wrote down (" + path_ + "," + NumberText(appended.number) +
                              "):" + std::string(kLineEnd) + " --- Entry by CFP Default on " +
                              appended.stamp + "| ";
    std::vector<std::string> logged;
    logged.reserve(held_.size());
    for (const std::string& entry : held_) logged.push_back(start + MaskSecrets(entry));
    ModuleLogLines(ModuleLogName::Interface, logged);
  }
  held_.clear();
  heldBytes_ = 0;
  if (readingPaused_) {
    readingPaused_ = false;
    emit ReadingPaused(false);
  }
  WarnWhenUnread(appended.length);
}

void Delivery::Pause(const std::string& reason) {
  if (!paused_) {
    paused_ = true;
    Log("Deliver to [" + application_ + "] paused: " + reason);
  }
  retry_.start();
}

void Delivery::WarnWhenUnread(std::int64_t length) {
  if (length < kUnreadWarningBytes) {
    nextWarning_ = kUnreadWarningBytes;  // a reader caught up
    return;
  }
  if (length < nextWarning_) return;
  Log("Deliver to [" + application_ + "]: [" + std::to_string(length) + "] bytes wait unread");
  while (nextWarning_ <= length) nextWarning_ *= 2;
}

}  // namespace nuvik::link
