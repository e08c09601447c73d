// Serial lists (list name + 1, 2, 3... without gaps) and databank stamps.
// The list operations are sequences of separate reads and rewrites; nothing
// holds a lock across a whole sequence.
#include <cctype>
#include <string>

#include "data/data.h"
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
// path (never emptying one another process made meanwhile).
bool CreateStampedDatabank(const std::string& path) {
  Host& host = CurrentHost();
  const int number = host.FreeFileNumber();
  if (!host.CreateNew(number, path)) return false;
  const LocalTime now = host.Now();
  const std::string lines = "INTERNAL FLAG = EXISTS!" + std::string(kLineEnd) + "TDS = " +
                            TimeText(now) + " " + DateText(now) + std::string(kLineEnd);
  // One write, so a reader meets the stamp whole or an empty databank.
  host.Write(number, lines);
  host.Close(number);
  return true;
}

}  // namespace

int NextFreeSerial(const std::string& databank, const std::string& listName) {
  int number = 0;
  do {
    ++number;
  } while (!Trim(Query(databank, SerialKey(listName, number))).empty());
  return number;
}

void AppendSerial(const std::string& databank, const std::string& listName,
                  const std::string& value) {
  ModuleLog(ModuleLogName::Databank, "Database " + databank + " Append serial [" + listName + "] [" + value + "]");
  const int number = NextFreeSerial(databank, listName);
  Set(databank, SerialKey(listName, number), value);
}

void RemoveSerial(const std::string& databank, const std::string& listName,
                  const std::string& value) {
  const int last = NextFreeSerial(databank, listName) - 1;
  if (last == 0) return;
  if (last == 1) {
    RemoveEntry(databank, SerialKey(listName, 1));
    return;
  }
  const std::string key = FindSerial(databank, listName, value);
  // Moving the last entry over anything but an entry of this list would
  // lose a value: then nothing is changed.
  if (!IsListEntry(key, listName, last)) return;
  const std::string lastValue = Query(databank, SerialKey(listName, last));
  Set(databank, key, lastValue);
  RemoveEntry(databank, SerialKey(listName, last));
}

void StampDatabank(const std::string& databank) {
  Host& host = CurrentHost();
  const std::string path = ResolveDatabankPath(databank);
  if (host.FirstMatch(path).empty()) {
    if (CreateStampedDatabank(path)) return;
    // Another process made the databank in the meantime: it is stamped
    // below like any existing one.
    if (host.FirstMatch(path).empty()) return;
  }
  if (Query(databank, "TDS").empty()) {
    const std::string changed = host.FileDateTime(path);
    if (!changed.empty()) Set(databank, "TDS", changed);
  }
  if (Query(databank, "INTERNAL FLAG") != "EXISTS!") Set(databank, "INTERNAL FLAG", "EXISTS!");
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
