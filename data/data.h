// The databank store (module Data): small key=value text files that several
// processes read and rewrite, with the databank swap file as the lock.
//
// A databank name becomes a path anew on every call (ResolveDatabankPath).
// Every operation is error-tolerant: a failed step is skipped, and the lines
// in "Database_IO.log" (while DatabankLogOn) are the family's record. The
// operations that write also tell their caller whether they took effect: a
// failed Result says why the databank was left as it was (a fault, a wait
// given up, a name that names a folder, a key or value holding a CR).
// The no-ops of the rules (a blank key, nothing to remove) are done.
//
// Rewrites (Set, RemoveAllSerials) are sound between processes: they take
// turns through kernel locks and the swap file (swap_lock.h), the new
// databank is put in place by one atomic rename, and a process killed at
// any instant leaves a complete databank. The serial list operations read,
// decide and write inside one lock.
#pragma once

#include <optional>
#include <string>

#include "host/result.h"
#include "host/text.h"

namespace nuvik {

// --- names, swap lock, lines ---
// Sets DatabankTempDir and RunPath, writes the start lines.
void InitDatabankAccess();
std::string ResolveDatabankPath(const std::string& name);
// The swap path of a databank; returns once no other process holds it, or
// once the wait was given up (`taken`, when given, tells which).
std::string AllocateSwap(const std::string& name, Result* taken = nullptr);
// The trimmed text before the first "="; nullopt for a line without "=".
std::optional<std::string> KeyOf(const std::string& line);
// The trimmed text after the first "=" (the whole line trimmed without one).
std::string ValueOf(const std::string& line);

// --- reading ---
std::string Query(const std::string& databank, const std::string& key);
// The same; `removal` tells whether the removal of an empty property, when
// one was found, took effect.
std::string Query(const std::string& databank, const std::string& key, Result* removal);
TextPair QueryByLineNumber(const std::string& databank, int lineNumber);
std::string FindEntry(const std::string& databank, const std::string& searchText);
std::string FindSerial(const std::string& databank, const std::string& listName,
                       const std::string& value);
int FindSerialNumber(const std::string& databank, const std::string& listName,
                     const std::string& value);
int CountEntries(const std::string& databank);

// --- writing ---
Result Set(const std::string& databank, const std::string& key, const std::string& value);
Result RemoveEntry(const std::string& databank, const std::string& key);
Result RemoveAllSerials(const std::string& databank, const std::string& name);
Result SimpleAddSerial(const std::string& databank, const std::string& listName,
                       const std::string& value, int entryNumber);
Result DeleteDatabank(const std::string& databank);

// --- serial lists and stamps ---
int NextFreeSerial(const std::string& databank, const std::string& listName);
Result AppendSerial(const std::string& databank, const std::string& listName,
                    const std::string& value);
Result RemoveSerial(const std::string& databank, const std::string& listName,
                    const std::string& value);
Result StampDatabank(const std::string& databank);
// Appends "\" to `directory` when missing (the caller's text changes too).
std::string FreeNumberedName(std::string& directory);

// The family's file-location registry.
inline constexpr const char* kFileLoc = "C:\\FileLoc";

}  // namespace nuvik
