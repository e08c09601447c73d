// Writing properties. Every rewrite goes through the swap lock and the
// sound rewrite (swap_lock.h, rewrite.h); the log lines are those the
// family knows, with the file numbers its steps take.
#include <string>
#include <vector>

#include "data/data.h"
#include "data/databank_files.h"
#include "host/log.h"
#include "data/rewrite.h"
#include "data/swap_lock.h"
#include "host/host.h"
#include "host/text.h"

namespace nuvik {

namespace {

std::string NumberOf(int number) { return TrimmedNumberText(number); }

// Takes the swap lock (the AllocateSwap lines), rewrites, lets the lock go.
RewriteResult RewriteUnderLock(const std::string& databank, const LineFilter& keep,
                               const std::vector<std::string>& extraLines) {
  const std::string path = ResolveDatabankPath(databank);
  SwapLock lock;
  const std::string swap = AllocateSwapHeld(databank, path, lock);
  RewriteResult result;
  if (lock.Held()) result = RewriteDatabank(path, swap, lock, keep, extraLines);
  lock.Release();
  if (!result.done)
    ModuleLog(ModuleLogName::Databank, "!!! Databank [" + databank + "] not rewritten, it keeps its lines");
  return result;
}

// Set, with one more line (written as it is) after the new property, in the
// same rewrite.
void SetProperty(const std::string& databank, const std::string& key, const std::string& value,
                 const std::string* lineAfter) {
  const std::string wanted = UpperCase(Trim(key));
  bool found = false;
  const LineFilter keep = [&](const std::string& line) {
    const std::size_t equals = line.find('=');
    if (equals != std::string::npos && equals > 0 && UpperCase(*KeyOf(line)) == wanted) {
      found = true;
      return false;
    }
    // Blank lines, empty properties and lines without a key are cleaned away.
    const std::string trimmed = Trim(line);
    return !trimmed.empty() && trimmed.front() != '=' && trimmed.back() != '=';
  };
  std::vector<std::string> extraLines;
  if (!value.empty()) extraLines.push_back(Trim(key) + "=" + Trim(value));
  if (lineAfter) extraLines.push_back(*lineAfter);

  const RewriteResult result = RewriteUnderLock(databank, keep, extraLines);
  if (!result.done) return;

  ModuleLog(ModuleLogName::Databank, "Database " + databank + " serial " + NumberOf(result.databankNumber) + " Set [" +
                  key + "], [" + value + "]");
  ModuleLog(ModuleLogName::Databank, "Swap serial " + NumberOf(result.swapNumber) + " Set");
  if (value.empty()) {
    ModuleLog(ModuleLogName::Databank, found ? " Blank entry ==>> Property removed from databank"
                          : " Blank entry ==>> Property not found in databank!!");
    return;
  }
  // The number a last open of the databank takes, with the others closed.
  const std::string appendNumber = NumberOf(CurrentHost().FreeFileNumber());
  if (found) {
    ModuleLog(ModuleLogName::Databank, " Replace serial " + appendNumber + " Set");
  } else {
    ModuleLog(ModuleLogName::Databank, " Append/Replace serial " + appendNumber + " Set");
    ModuleLog(ModuleLogName::Databank, " Append serial " + appendNumber + " Set");
  }
}

void LogRemoveEntry(const std::string& databank, const std::string& key) {
  ModuleLog(ModuleLogName::Databank, "Database " + databank + " serial 0 RemoveEntry [" + key + "]");
}

}  // namespace

void Set(const std::string& databank, const std::string& key, const std::string& value) {
  if (Trim(databank).empty() || Trim(key).empty()) return;
  SetProperty(databank, key, value, nullptr);
}

void RemoveEntry(const std::string& databank, const std::string& key) {
  LogRemoveEntry(databank, key);
  Set(databank, key, "");
}

void RemoveAllSerials(const std::string& databank, const std::string& name) {
  const std::string sought = Trim(name);
  const LineFilter keep = [&](const std::string& line) {
    const std::optional<std::string> key = KeyOf(line);
    // An empty key contains nothing; every other line but a match stays.
    return !key || key->empty() || Search(*key, sought, 1, true) == 0;
  };
  const RewriteResult result = RewriteUnderLock(databank, keep, {});
  if (!result.done) return;
  ModuleLog(ModuleLogName::Databank, "Database " + databank + " serial " + NumberOf(result.databankNumber) +
                  " RemoveAllSerials [" + name + "]");
  ModuleLog(ModuleLogName::Databank, "Swap serial " + NumberOf(result.swapNumber) + " RemoveAllSerials");
}

void SimpleAddSerial(const std::string& databank, const std::string& listName,
                     const std::string& value, int entryNumber) {
  Host& host = CurrentHost();
  const std::string path = ResolveDatabankPath(databank);
  const std::string key = Trim(listName) + TrimmedNumberText(entryNumber);
  const int number = host.FreeFileNumber();
  const std::string line = key + "=" + value;

  LogRemoveEntry(databank, key);
  if (Trim(databank).empty()) {
    // The removal does nothing for a blank name; the line is appended alone.
    if (host.Open(number, path, OpenMode::Append)) {
      host.Write(number, line);
      host.Write(number, kLineEnd);
      host.Close(number);
    }
  } else {
    // The removal and the new last line make one rewrite, so no other
    // process's rewrite can come between them and lose the line.
    SetProperty(databank, key, "", &line);
  }
  ModuleLog(ModuleLogName::Databank, "Database " + databank + " serial " + NumberOf(number) + " SimpleAddSerial [" +
                  listName + "], [" + value + "]");
}

void DeleteDatabank(const std::string& databank) {
  const std::string path = ResolveDatabankPath(databank);
  // Literally: a name with wildcards names no one databank to delete.
  if (!CurrentHost().FirstMatch(path).empty()) DeleteFile(path);
}

}  // namespace nuvik
