// Writing properties. Every rewrite goes through the swap lock and the
// sound rewrite (swap_lock.h, rewrite.h); the log lines are those the
// family knows, with the file numbers its steps take. A rewrite that cannot
// be made leaves the databank as it was, says why in one log line and
// returns the reason to the caller.
#include <optional>
#include <string>
#include <vector>

#include "data/data.h"
#include "data/databank_files.h"
#include "data/rewrite.h"
#include "data/swap_lock.h"
#include "host/host.h"
#include "data/logged_value.h"
#include "host/log.h"
#include "host/text.h"

namespace nuvik {

namespace {

void Log(const std::string& message) { ModuleLog(ModuleLogName::Databank, message); }

std::string NumberOf(int number) { return TrimmedNumberText(number); }

// True when the path names a folder rather than a file.
bool NamesFolder(const std::string& path) {
  const std::size_t cut = path.find_last_of("\\/:");
  const std::string last = cut == std::string::npos ? path : path.substr(cut + 1);
  if (last.empty() || last == "." || last == "..") return true;
  const std::optional<FileStatus> status = CurrentHost().Status(path);
  return status && status->directory;
}

// Takes the swap lock (the AllocateSwap lines), rewrites, lets the lock go.
RewriteResult RewriteUnderLock(const std::string& databank, const LineFilter& keep,
                               const std::vector<std::string>& extraLines) {
  const std::string path = ResolveDatabankPath(databank);
  SwapLock lock;
  Result taken;
  const std::string swap = AllocateSwapHeld(databank, path, lock, taken);
  RewriteResult result;
  if (taken)
    result = RewriteDatabank(path, swap, lock, keep, extraLines);
  else
    result.outcome = taken;
  lock.Release();
  if (!result.outcome) result.outcome = NotRewritten(databank, result.outcome);
  return result;
}

// Set, with one more line (written as it is) after the new property, in the
// same rewrite. With `onlyIfStillEmpty` (a removal that Query asked for),
// the rewrite is abandoned when the first line of the key, as Query reads
// it, no longer holds an empty value.
Result SetProperty(const std::string& databank, const std::string& key, const std::string& value,
                   const std::string* lineAfter, bool onlyIfStillEmpty = false) {
  if (HoldsCR(key) || HoldsCR(value) || (lineAfter && HoldsCR(*lineAfter))) return RefuseCR(databank);
  if (Result refused = RefuseFolder(databank); !refused) return refused;
  const std::string wanted = UpperCase(Trim(key));
  bool found = false;
  bool decided = !onlyIfStillEmpty;
  const LineFilter keep = [&](std::string_view line) {
    const std::size_t equals = line.find('=');
    const bool isKey =
        equals != std::string_view::npos && MatchesIgnoringCase(line.substr(0, equals), wanted);
    if (!decided && isKey) {
      decided = true;
      if (!TrimmedView(line.substr(equals + 1)).empty()) return LineVerdict::Abandon;
    }
    if (equals != 0 && isKey) {
      found = true;
      return LineVerdict::Drop;
    }
    // Blank lines, empty properties and lines without a key are cleaned away.
    const std::string_view trimmed = TrimmedView(line);
    return !trimmed.empty() && trimmed.front() != '=' && trimmed.back() != '='
               ? LineVerdict::Keep
               : LineVerdict::Drop;
  };
  std::vector<std::string> extraLines;
  if (!value.empty()) extraLines.push_back(Trim(key) + "=" + Trim(value));
  if (lineAfter) extraLines.push_back(*lineAfter);

  const RewriteResult result = RewriteUnderLock(databank, keep, extraLines);
  if (!result.outcome) return result.outcome;
  if (result.abandoned) {
    // Another process set a value since Query read the databank.
    Log("!!! Database " + databank + " property [" + key + "] is no longer empty, not removed");
    return Result();
  }

  Log("Database " + databank + " serial " + NumberOf(result.databankNumber) + " Set [" + key +
      "], [" + LoggedValue(key, value) + "]");
  Log("Swap serial " + NumberOf(result.swapNumber) + " Set");
  if (value.empty()) {
    Log(found ? " Blank entry ==>> Property removed from databank"
              : " Blank entry ==>> Property not found in databank!!");
    return Result();
  }
  // The number a last open of the databank takes, with the others closed.
  const std::string appendNumber = NumberOf(CurrentHost().FreeFileNumber());
  if (found) {
    Log(" Replace serial " + appendNumber + " Set");
  } else {
    Log(" Append/Replace serial " + appendNumber + " Set");
    Log(" Append serial " + appendNumber + " Set");
  }
  return Result();
}

void LogRemoveEntry(const std::string& databank, const std::string& key) {
  Log("Database " + databank + " serial 0 RemoveEntry [" + key + "]");
}

}  // namespace

bool HoldsCR(const std::string& text) { return text.find('\r') != std::string::npos; }

Result RefuseCR(const std::string& databank) {
  Log("!!! Databank [" + databank + "] not rewritten: a key or value holds a CR");
  return Result::Refusal("databank " + databank +
                         " not rewritten: a key or value holds a CR, which would end its line");
}

Result RefuseFolder(const std::string& databank) {
  if (!NamesFolder(ResolveDatabankPath(databank))) return Result();
  Log("Not a file: [" + databank + "]");
  return Result::Refusal("not a file: " + databank);
}

Result NotRewritten(const std::string& databank, const Result& why) {
  Log("!!! Databank [" + databank + "] not rewritten, it keeps its lines: " + why.Reason());
  return why.During("databank " + databank + " not rewritten");
}

Result HoldDatabank(const std::string& databank, SwapLock& lock) {
  if (Trim(databank).empty()) return Result();
  if (Result refused = RefuseFolder(databank); !refused) return refused;
  const Result taken = lock.Take(SwapPathOf(databank), ResolveDatabankPath(databank));
  return taken ? taken : NotRewritten(databank, taken);
}

Result RemoveEmptyProperty(const std::string& databank, const std::string& key) {
  LogRemoveEntry(databank, key);
  if (Trim(databank).empty() || Trim(key).empty()) return Result();
  return SetProperty(databank, key, "", nullptr, true);
}

Result Set(const std::string& databank, const std::string& key, const std::string& value) {
  if (Trim(databank).empty() || Trim(key).empty()) return Result();
  return SetProperty(databank, key, value, nullptr);
}

Result RemoveEntry(const std::string& databank, const std::string& key) {
  if (HoldsCR(key)) return RefuseCR(databank);
  LogRemoveEntry(databank, key);
  return Set(databank, key, "");
}

Result RemoveAllSerials(const std::string& databank, const std::string& name) {
  if (Result refused = RefuseFolder(databank); !refused) return refused;
  const std::string sought = Trim(name);
  const LineFilter keep = [&](std::string_view line) {
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return LineVerdict::Keep;
    // An empty key contains nothing; every other line but a match stays.
    const std::string_view key = TrimmedView(line.substr(0, equals));
    return key.empty() || Search(key, sought, 1, true) == 0 ? LineVerdict::Keep : LineVerdict::Drop;
  };
  const RewriteResult result = RewriteUnderLock(databank, keep, {});
  if (!result.outcome) return result.outcome;
  Log("Database " + databank + " serial " + NumberOf(result.databankNumber) +
      " RemoveAllSerials [" + name + "]");
  Log("Swap serial " + NumberOf(result.swapNumber) + " RemoveAllSerials");
  return Result();
}

Result SimpleAddSerial(const std::string& databank, const std::string& listName,
                       const std::string& value, int entryNumber) {
  Host& host = CurrentHost();
  if (HoldsCR(listName) || HoldsCR(value)) return RefuseCR(databank);
  if (Result refused = RefuseFolder(databank); !refused) return refused;
  const std::string path = ResolveDatabankPath(databank);
  const std::string key = Trim(listName) + TrimmedNumberText(entryNumber);
  const int number = host.FreeFileNumber();
  const std::string line = key + "=" + value;

  LogRemoveEntry(databank, key);
  Result done;
  if (Trim(databank).empty()) {
    // The removal does nothing for a blank name; the line is appended alone.
    OpenedFile file;
    done = file.Open(path, OpenMode::Append);
    if (done) done = host.Write(file.Number(), line + std::string(kLineEnd));
    if (const Result closed = file.Close(); done) done = closed;
    if (!done) done = done.During("databank " + databank + " not written: " + path);
  } else {
    // The removal and the new last line make one rewrite, so no other
    // process's rewrite can come between them and lose the line.
    done = SetProperty(databank, key, "", &line);
  }
  if (!done) return done;
  Log("Database " + databank + " serial " + NumberOf(number) + " SimpleAddSerial [" + listName +
      "], [" + value + "]");
  return done;
}

Result DeleteDatabank(const std::string& databank) {
  if (Result refused = RefuseFolder(databank); !refused) return refused;
  const std::string path = ResolveDatabankPath(databank);
  // Literally: a name with wildcards names no one databank to delete.
  if (CurrentHost().FirstMatch(path).empty() || !IsFile(path)) return Result();
  return DeleteFile(path).During("databank " + databank + " not deleted");
}

}  // namespace nuvik
