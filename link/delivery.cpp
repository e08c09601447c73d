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

void Delivery::Add(std::string_view line, bool cut, std::string_view source) {
  if (cut)
    arrivalLog_.push_back("Line cut at " + std::to_string(LineAssembler::kMaxLine) +
                          " bytes for delivery");
  if (line.starts_with(kSeparatorStart)) {
    arrivalLog_.push_back("Not delivered, not an IRC line: [" + MaskSecrets(line) + "]");
    return;
  }
  const std::size_t before = held_.size();
  if (!AppendSourceHeader(source, line, held_)) return;  // a blank line
  heldBytes_ += held_.size() - before;
  heldEnds_.push_back(held_.size());
  held_.append(kLineEnd);
}

void Delivery::Deliver() {
  for (const std::string& line : arrivalLog_) Log(line);
  arrivalLog_.clear();
  // Behind entries that wait for a retry, new ones wait too: order is kept.
  if (!heldEnds_.empty() && !retry_.isActive()) WriteHeld();
  if (heldBytes_ > kMaxHeldBytes && !readingPaused_) {
    readingPaused_ = true;
    emit ReadingPaused(true);
  }
}

void Delivery::WriteHeld() {
  if (heldEnds_.empty()) return;
  if (path_.empty()) {
    if (Result found = InterfaceFileOf(application_, &path_); !found) {
      path_.clear();
      Pause(found.Reason());
      return;
    }
  }
  written_.clear();
  std::size_t start = 0;
  for (const std::size_t end : heldEnds_) {
    written_.emplace_back(held_.data() + start, end - start);
    start = end + kLineEnd.size();
  }
  EntriesAppended appended;
  if (Result written = WriteEntries(path_, written_, &appended); !written) {
    Pause(written.Reason());
    return;
  }
  if (paused_) {
    paused_ = false;
    Log("Deliver to [" + application_ + "] resumed");
  }
  if (ModuleLogOn(ModuleLogName::Interface)) LogWritten(appended);
  held_.clear();
  heldEnds_.clear();
  heldBytes_ = 0;
  if (readingPaused_) {
    readingPaused_ = false;
    emit ReadingPaused(false);
  }
  WarnWhenUnread(appended.length);
}

// The lines WriteEntry would log for each entry, masked, in one append.
void Delivery::LogWritten(const EntriesAppended& appended) {
  const std::string start = LogStamp() + "Wrote down (" + path_ + "," + NumberText(appended.number) +
                            "):" + std::string(kLineEnd) + " --- Entry by CFP Default on " +
                            appended.stamp + "| ";
  // Each entry ends its own line in held_, so held_ masked as a whole is one
  // part, itself, when no entry holds a secret: then none is masked (or
  // copied) alone.
  maskParts_.clear();
  StreamMask().Mask(held_, maskParts_);
  const bool secrets = maskParts_.size() != 1;
  logLines_.clear();
  for (const std::string_view entry : written_) {
    logLines_.append(start);
    if (secrets)
      logLines_.append(MaskSecrets(entry));
    else
      logLines_.append(entry);
    logLines_.append(kLineEnd);
  }
  const std::string_view lines[] = {logLines_};
  ModuleLogPieces(ModuleLogName::Interface, lines);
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
