// WriteEntry: appends one CFP entry to an interface file; WriteEntries
// appends several in one go.
//
// Entries are written whole or not at all, as far as this process can see
// to it: the bytes go to the kernel while the lock is held, and when that
// fails part-way (a full disk, a file size limit) the file is cut back to
// its length before the call, provided it still ends with nothing but what
// this write put there. A writer killed mid-entry leaves a last line without
// its line end; the next writer ends that line first, so the torn text stays
// in its own entry and the new one starts on a line of its own.
//
// An append costs the open, the lock and its same-file check, one look at
// the file's last two bytes, one write and the close: nothing is looked up
// by name beforehand (a folder at the path shows as the open's EISDIR).
#include <cerrno>
#include <span>

#include "file/file.h"
#include "file/file_internal.h"
#include "file/interface_lock.h"
#include "host/host.h"
#include "host/log.h"
#include "host/state.h"

namespace nuvik {

using namespace file_internal;

namespace {

constexpr std::string_view kSeparatorLabel = "--- Entry by CFP Default on ";

// The file this thread appended to last, and its length after the append:
// found again unchanged (the same file and length), it still ends with that
// append's line end and need not be read. (A rewrite makes a new file.)
struct LastAppend {
  std::uint64_t device = 0, inode = 0;
  std::int64_t length = -1;
};
thread_local LastAppend lastAppend;

// What must come before the entry so that it starts on a line of its own:
// nothing when the file is empty or ends in CR LF; LF after a lone CR;
// else CR LF (a writer was stopped in the middle of a line).
std::string_view LineEndMissingAt(int number, const FileStatus& file) {
  const std::int64_t length = file.size;
  if (length <= 0) return "";
  if (file.device == lastAppend.device && file.inode == lastAppend.inode &&
      length == lastAppend.length)
    return "";
  std::string tail;
  const std::int64_t from = length >= 2 ? length - 2 : 0;
  if (!CurrentHost().ReadAt(number, from, &tail, static_cast<std::size_t>(length - from)))
    return "";  // a file we may only write to: append as ever
  if (tail.ends_with(kLineEnd)) return "";
  return tail.ends_with('\r') ? "\n" : kLineEnd;
}

// After a write that failed: cuts the file back to `length` when everything
// behind that point is the beginning of `bytes`, this write's own.
void CutOwnPart(int number, std::int64_t length, std::string_view bytes) {
  Host& host = CurrentHost();
  const std::optional<FileStatus> now = host.OpenStatus(number);
  if (!now || now->size <= length ||
      now->size - length > static_cast<std::int64_t>(bytes.size()))
    return;
  const std::size_t written = static_cast<std::size_t>(now->size - length);
  std::string found, block;
  while (found.size() < written &&
         host.ReadAt(number, length + static_cast<std::int64_t>(found.size()), &block,
                     written - found.size()))
    found += block;
  if (found == bytes.substr(0, written))
    IgnoreBestEffort(host.Truncate(number, length), "the entry is said lost either way");
}

// The separator line's text after its label: the date and time read now and
// the second fraction taken at the call's start.
std::string StampText(const LocalTime& now, const std::string& fraction) {
  return DateText(now) + " " + TimeText(now) + fraction;
}

// The stamp of one reading of the clock. Formatting it costs about as much
// as a system call, and a writer of many entries reads the same second (the
// clock being single precision, often the same fraction too) again and
// again, so the last one is kept.
const std::string& StampOf(const LocalTime& now) {
  thread_local LocalTime last{0, 0, 0, 0, 0, 0, -1.0f};
  thread_local std::string stamp;
  if (now.clock != last.clock || now.second != last.second || now.minute != last.minute ||
      now.hour != last.hour || now.day != last.day || now.month != last.month ||
      now.year != last.year) {
    stamp = StampText(now, SecondFraction(now.clock));
    last = now;
  }
  return stamp;
}

// Opens and locks the completed path and appends the entries of `texts`
// (blank ones skipped) behind the separator stamp `appended->stamp`, all or
// none. The bytes are built in a buffer this thread keeps from call to call:
// a writer of megabytes at a time does not fault in fresh memory each time.
Result AppendEntries(const std::string& fullPath, std::span<const std::string_view> texts,
                     EntriesAppended* appended) {
  Host& host = CurrentHost();
  LockedInterfaceFile file(fullPath, OpenMode::Append);
  appended->number = file.Number();
  if (!file.IsOpen()) return file.Failure();
  const std::optional<FileStatus> before =
      file.LockedStatus() ? file.LockedStatus() : host.OpenStatus(file.Number());
  if (!before) return Result::Refusal("cannot be examined");

  std::size_t size = 0;
  for (const std::string_view text : texts)
    size += kSeparatorLabel.size() + appended->stamp.size() + text.size() + 2 * kLineEnd.size();
  thread_local std::string bytes;
  bytes.clear();
  bytes.reserve(size + kLineEnd.size());
  bytes += LineEndMissingAt(file.Number(), *before);
  for (const std::string_view text : texts) {
    if (TrimmedView(text).empty()) continue;
    bytes.append(kSeparatorLabel).append(appended->stamp).append(kLineEnd);
    bytes.append(text).append(kLineEnd);
  }
  // Straight to the kernel, in one write, not through the file's buffer.
  const std::string_view pieces[] = {bytes};
  const Result written = host.WritePieces(file.Number(), pieces);
  if (!written) {
    CutOwnPart(file.Number(), before->size, bytes);
    appended->length = before->size;
    return written;
  }
  appended->length = before->size + static_cast<std::int64_t>(bytes.size());
  lastAppend = {before->device, before->inode, appended->length};
  return file.Close();
}

}  // namespace

Result WriteEntries(const std::string& fullPath, const std::vector<std::string_view>& texts,
                    EntriesAppended* appended) {
  EntriesAppended ignored;
  if (appended == nullptr) appended = &ignored;
  bool any = false;
  for (const std::string_view text : texts) any = any || !TrimmedView(text).empty();
  if (!any) return Result();
  // One reading of the clock stamps them all.
  appended->stamp = StampOf(CurrentHost().Now());
  return AppendEntries(fullPath, texts, appended);
}

Result WriteEntry(const std::string& path, const std::string& text) {
  if (TrimmedView(text).empty() || TrimmedView(path).empty()) return Result();
  const std::string fullPath = ResolveInterfacePath(path);
  if (path.ends_with('\\')) return RefuseFolder(ModuleLogName::Interface, path);
  Host& host = CurrentHost();
  // The second fraction and the separator's date and time come from one
  // reading of the clock: they can never disagree about the second.
  const LocalTime now = host.Now();
  EntriesAppended appended;
  appended.stamp = StampOf(now);
  const std::string_view texts[] = {text};
  const Result written = AppendEntries(fullPath, texts, &appended);
  if (written.ErrorNumber() == EISDIR) return RefuseFolder(ModuleLogName::Interface, path);

  if (!Shared().InterfaceLogOn) return written;
  std::string message = written ? "Wrote down (" : "Could not write down, entry lost (";
  message += fullPath + "," + NumberText(appended.number) + "):";
  message += kLineEnd;
  message += " ";
  message.append(kSeparatorLabel)
      .append(StampText(host.Now(), SecondFraction(now.clock)))
      .append("| ")
      .append(text);
  ModuleLog(ModuleLogName::Interface, message);
  return written;
}

}  // namespace nuvik
