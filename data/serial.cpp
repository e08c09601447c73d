// Serial lists (list name + 1, 2, 3... without gaps) and databank stamps.
// The list operations are sequences of reads and rewrites, held together by
// one turn of the databank's lock (HoldDatabank), so that two processes
// working on one list never interleave their steps; without contention
// they log exactly the lines of those steps.
#include <cctype>
#include <string>

#include "data/data.h"
#include "data/databank_files.h"
#include "data/rewrite.h"
#include "data/swap_lock.h"
#include "host/log.h"
#include "host/host.h"
#include "host/text.h"

namespace nuvik {

namespace {

std::string SerialKey(const std::string& listName, int number) {
  return listName + TrimmedNumberText(number);
}

// Whether `key` names entry 1 to `lastNumber` of the list, as the list
// operations spell and match its keys.
bool IsListEntry(const std::string& key, const std::string& listName, int lastNumber) {
  std::size_t digits = 0;
  while (digits < key.size() && std::isdigit(static_cast<unsigned char>(key[key.size() - 1 - digits])))
    ++digits;
  if (digits == 0 || digits > 9) return false;
  const int number = std::stoi(key.substr(key.size() - digits));
  if (number < 1 || number > lastNumber) return false;
  return UpperCase(Trim(SerialKey(listName, number))) == UpperCase(key);
}

// Creates the databank with its two stamp lines, only when no file has the
// path (never emptying one another process made meanwhile). A stamp that
// cannot be written whole is taken away again while it is still the file
// made here.
Result CreateStampedDatabank(const std::string& path) {
  Host& host = CurrentHost();
  OpenedFile file;
  if (Result created = file.CreateNew(path); !created) return created.During("creating " + path);
  const LocalTime now = host.Now();
  const std::string lines = "INTERNAL FLAG = EXISTS!" + std::string(kLineEnd) + "TDS = " +
                            TimeText(now) + " " + DateText(now) + std::string(kLineEnd);
  // One write, so a reader meets the stamp whole or an empty databank.
  Result written = host.Write(file.Number(), lines);
  // On the disk before it counts as made, as a rewrite's new databank is.
  if (written) written = host.Sync(file.Number());
  const std::optional<FileStatus> made = host.OpenStatus(file.Number());
  if (const Result closed = file.Close(); written) written = closed;
  if (written) {
    if (Result synced = host.SyncFolderOf(path); !synced)
      ModuleLog(ModuleLogName::Databank,
                "!!! Folder of [" + path + "] not synced: " + synced.Reason());
    return written;
  }
  const std::optional<FileStatus> there = host.LinkStatus(path);
  if (made && there && made->device == there->device && made->inode == there->inode)
    IgnoreBestEffort(DeleteFile(path), "the write's failure is given; a torn stamp is restamped");
  return written.During("writing " + path);
}

}  // namespace

int NextFreeSerial(const std::string& databank, const std::string& listName) {
  int number = 0;
  do {
    ++number;
  } while (!Trim(Query(databank, SerialKey(listName, number))).empty());
  return number;
}

Result AppendSerial(const std::string& databank, const std::string& listName,
                    const std::string& value) {
  // Refused before its line, which would hold the CR too.
  if (HoldsCR(listName) || HoldsCR(value)) return RefuseCR(databank);
  ModuleLog(ModuleLogName::Databank,
            "Database " + databank + " Append serial [" + listName + "] [" + value + "]");
  SwapLock turn;
  if (Result held = HoldDatabank(databank, turn); !held) return held;
  const int number = NextFreeSerial(databank, listName);
  return Set(databank, SerialKey(listName, number), value);
}

Result RemoveSerial(const std::string& databank, const std::string& listName,
                    const std::string& value) {
  SwapLock turn;
  if (Result held = HoldDatabank(databank, turn); !held) return held;
  const int last = NextFreeSerial(databank, listName) - 1;
  if (last == 0) return Result();
  if (last == 1) return RemoveEntry(databank, SerialKey(listName, 1));
  const std::string key = FindSerial(databank, listName, value);
  // Moving the last entry over anything but an entry of this list would
  // lose a value: then nothing is changed.
  if (!IsListEntry(key, listName, last)) return Result();
  const std::string lastValue = Query(databank, SerialKey(listName, last));
  // Should the move fail, the last entry must stay: its value is nowhere else.
  if (Result moved = Set(databank, key, lastValue); !moved) return moved;
  return RemoveEntry(databank, SerialKey(listName, last));
}

Result StampDatabank(const std::string& databank) {
  if (Result refused = RefuseFolder(databank); !refused) return refused;
  Host& host = CurrentHost();
  const std::string path = ResolveDatabankPath(databank);
  if (host.FirstMatch(path).empty()) {
    const Result created = CreateStampedDatabank(path);
    if (created) return created;
    // Another process made the databank in the meantime: it is stamped
    // below like any existing one.
    if (host.FirstMatch(path).empty()) return created.During("databank " + databank + " not stamped");
  }
  Result done;
  if (Query(databank, "TDS").empty()) {
    const std::string changed = host.FileDateTime(path);
    done = changed.empty() ? Result::Refusal("databank " + databank +
                                             " not stamped: its time of change cannot be read")
                           : Set(databank, "TDS", changed);
  }
  if (done && Query(databank, "INTERNAL FLAG") != "EXISTS!")
    done = Set(databank, "INTERNAL FLAG", "EXISTS!");
  return done;
}

std::string FreeNumberedName(std::string& directory) {
  if (directory.empty() || directory.back() != '\\') directory += '\\';
  Host& host = CurrentHost();
  int number = 0;
  do {
    ++number;
  } while (!host.FirstMatch(directory + TrimmedNumberText(number)).empty());
  return directory + TrimmedNumberText(number);
}

}  // namespace nuvik
