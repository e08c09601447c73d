// WriteEntry: appends one CFP entry to an interface file.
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
}

void WriteEntry(const std::string& path, const std::string& text) {
  if (Trim(text).empty() || Trim(path).empty()) return;
  const std::string fullPath = ResolveInterfacePath(path);
  Host& host = CurrentHost();
  const std::string fraction = SecondFraction(host.Now().clock);

  int number = 0;
  bool written = false;
  {
    LockedInterfaceFile file(fullPath, OpenMode::Append);
    number = file.Number();
    const LocalTime now = host.Now();
    if (file.IsOpen()) {
      // One write of the whole entry: a reader never meets half of it.
      std::string entry = kSeparatorLabel + DateText(now) + " " + TimeText(now) + fraction;
      entry += kLineEnd;
      entry += text;
      entry += kLineEnd;
      written = static_cast<bool>(host.Write(number, entry));
      written = file.Close() && written;
    }
  }

  if (!Shared().InterfaceLogOn) return;
  const LocalTime now = host.Now();
  std::string message = written ? "Wrote down (" : "Could not write down, entry lost (";
  message += fullPath + "," + NumberText(number) + "):";
  message += kLineEnd;
  message += " ";
  message += kSeparatorLabel + DateText(now) + " " + TimeText(now) + fraction + "| " + text;
  ModuleLog(ModuleLogName::Interface, message);
}

}  // namespace nuvik
