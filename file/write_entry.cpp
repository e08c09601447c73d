// WriteEntry: appends one CFP entry to an interface file.
//
// An entry is written whole or not at all, as far as this process can see
// to it: the bytes go to the kernel while the lock is held, and when that
// fails part-way (a full disk, a file size limit) the file is cut back to
// its length before the call, provided it still ends with nothing but what
// this write put there. A writer killed mid-entry leaves a last line without
// its line end; the next writer ends that line first, so the torn text stays
// in its own entry and the new one starts on a line of its own.
#include "file/file.h"
#include "file/file_internal.h"
#include "file/interface_lock.h"
#include "host/host.h"
#include "host/log.h"
#include "host/state.h"

namespace nuvik {

using namespace file_internal;

namespace {

constexpr const char* kSeparatorLabel = "--- Entry by CFP Default on ";

// What must come before the entry so that it starts on a line of its own:
// nothing when the file is empty or ends in CR LF; LF after a lone CR;
// else CR LF (a writer was stopped in the middle of a line).
std::string LineEndMissingAt(int number, std::int64_t length) {
  if (length <= 0) return "";
  std::string tail;
  const std::int64_t from = length >= 2 ? length - 2 : 0;
  if (!CurrentHost().ReadAt(number, from, &tail, static_cast<std::size_t>(length - from)))
    return "";  // a file we may only write to: append as ever
  if (tail.ends_with(kLineEnd)) return "";
  return tail.ends_with('\r') ? "\n" : std::string(kLineEnd);
}

// After a write that failed: cuts the file back to `length` when everything
// behind that point is the beginning of `bytes`, this write's own.
void CutOwnPart(int number, std::int64_t length, const std::string& bytes) {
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
  if (found == std::string_view(bytes).substr(0, written)) host.Truncate(number, length);
}

// Appends the entry's bytes to the locked file and hands them to the kernel.
Result AppendEntry(int number, const std::string& entry) {
  Host& host = CurrentHost();
  const std::optional<FileStatus> before = host.OpenStatus(number);
  if (!before) return Result::Refusal("cannot be examined");
  const std::string bytes = LineEndMissingAt(number, before->size) + entry;
  Result written = host.Write(number, bytes);
  if (written) written = host.Flush(number);
  if (!written) CutOwnPart(number, before->size, bytes);
  return written;
}

}  // namespace

Result WriteEntry(const std::string& path, const std::string& text) {
  if (Trim(text).empty() || Trim(path).empty()) return Result();
  const std::string fullPath = ResolveInterfacePath(path);
  if (NamesAFolder(path, fullPath)) return RefuseFolder(ModuleLogName::Interface, path);
  Host& host = CurrentHost();
  const std::string fraction = SecondFraction(host.Now().clock);

  int number = 0;
  Result written;
  {
    LockedInterfaceFile file(fullPath, OpenMode::Append);
    number = file.Number();
    const LocalTime now = host.Now();
    if (file.IsOpen()) {
      std::string entry = kSeparatorLabel + DateText(now) + " " + TimeText(now) + fraction;
      entry += kLineEnd;
      entry += text;
      entry += kLineEnd;
      written = AppendEntry(number, entry);
      const Result closed = file.Close();
      if (written) written = closed;
    } else {
      written = file.Failure();
    }
  }

  if (!Shared().InterfaceLogOn) return written;
  const LocalTime now = host.Now();
  std::string message = written ? "Wrote down (" : "Could not write down, entry lost (";
  message += fullPath + "," + NumberText(number) + "):";
  message += kLineEnd;
  message += " ";
  message += kSeparatorLabel + DateText(now) + " " + TimeText(now) + fraction + "| " + text;
  ModuleLog(ModuleLogName::Interface, message);
  return written;
}

}  // namespace nuvik
